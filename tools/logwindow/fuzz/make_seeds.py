#!/usr/bin/env python3
"""Writes the seed datagram lists of logwindow_channel_fuzz into seeds/: each datagram a
2-byte little-endian length and its bytes, as the print API sends them. Run from this folder."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def gram(kind, w1=0, w2=0, body=b""):
    g = struct.pack("<IIII", kind, w1, w2, len(body)) + body
    return struct.pack("<H", len(g)) + g


def line(text, level):
    return gram(1, level, 0, text[:255] + b"\0")


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "lines.bin": line(b"KyInit(1) = [0]", 1) + line(b"KySetForm(\"INVOICE\", 0) = [0]", 3) +
                     line(b"\x83\x65\x83\x58\x83\x67 \x81\x7C field", 12) + gram(2, 0x7FF, 123123),
        "caption.bin": gram(1, 0, 0, b"Report \x81\x7C job 7\0") + gram(3) +
                       line(b"x" * 300, 15) + line(b"", 40),
        "odd.bin": gram(1, 5, 0, b"no terminator") + gram(4, 0, 0, b"answer") +
                   struct.pack("<H", 4) + b"\1\0\0\0" + gram(1, 0xFFFFFFFF, 0, b"negative\0"),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
