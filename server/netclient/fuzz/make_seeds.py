#!/usr/bin/env python3
"""Writes the seed reply streams of netclient_reply_fuzz into reply_seeds/: what a report
server sends for the calls the target makes, in their order. Run from this folder."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reply_seeds")


def packet(payload):
    return struct.pack(">i", len(payload)) + payload


def status(n=0):
    return packet(struct.pack(">i", n))


def text(t):
    return struct.pack(">i", len(t)) + t


def session(attr, flags, euc_attr, end_doc, query):
    out = status(0)                                   # KyInitEx
    for lang in (b"sjis", b"sjis", b"sjis", b"sjis", b"sjis"):
        out += packet(text(lang))                     # the language exchanges
    out += status(0)                                  # the banner
    out += packet(struct.pack(">i", 0) + text(attr))  # KyGetAttribute
    out += packet(struct.pack(">i", 0) + text(flags)) # KyGetPrintFlag
    out += status(0)                                  # KysOut F1, sent at once
    out += status(0)                                  # the buffered packet (F1 again)
    out += status(74)                                 # KyiOutn F2[3], sent after it
    out += status(0)                                  # KyGetStatus
    out += packet(struct.pack(">i", 0) + text(euc_attr))
    out += status(0)                                  # KySetSpoolFileStream
    out += end_doc
    out += query
    return out


def inline_file(body, code=0):
    return packet(struct.pack(">ii", code, len(body)) + body)


def streamed_file(body, code=0):
    return packet(struct.pack(">ii", code, len(body))) + body


def long_streamed_file(body, code=0):
    # A size of -1 announces a 64-bit size in two more words.
    return packet(struct.pack(">iiiI", code, -1, 0, len(body))) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "plain.bin": session(b"RED", b"1,0,1", b"\xa4\xa2", inline_file(b"%PDF-1.4\n%%EOF\n"),
                             streamed_file(b"a,b\r\n1,2\r\n")),
        "long.bin": session(b"\x83\x65\x83\x58" * 70, b"F" * 1100, b"\xa4" * 300,
                            long_streamed_file(b"x" * 5000), inline_file(b"")),
        "failed.bin": session(b"", b"", b"", status(-3), packet(struct.pack(">ii", -12, 0))),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
