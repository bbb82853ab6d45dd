#!/usr/bin/env python3
"""REL1 written from the format's description, as a reference for the C++ codec.

  rel1_reference.py encode IN OUT   writes the REL1 block of IN's bytes
  rel1_reference.py decode IN OUT   writes the bytes a REL1 block unpacks to
Several such triples may follow one another in one call.
"""
import struct
import sys


def put_count(out, count, literal):
    n = abs(count)
    if n <= (127 if literal else 128):
        out += struct.pack("<b", count)
    elif n <= (32766 if literal else 32767):
        out += b"\x00" + struct.pack("<h", count)
    else:
        out += b"\xff" + struct.pack("<i", count)


def encode(data):
    out = bytearray(b"REL1" + struct.pack("<I", len(data)))
    n = len(data)
    p = 0
    while p < n:
        start, m, run = p, 0, None
        while True:
            while p + 1 < n and data[p] != data[p + 1]:
                m += 1
                p += 1
            if p + 1 >= n:
                if p < n:
                    m += 1
                    p += 1
                break
            k = 2
            while p + k < n and data[p + k] == data[p]:
                k += 1
            if (k > 2 and m <= 127) or (k > 4 and m <= 32767) or k > 6:
                run = (k, data[p])
                break
            m += k
            p += k
        if m:
            put_count(out, m, True)
            out += data[start:start + m]
        if run:
            put_count(out, -run[0], False)
            out.append(run[1])
            p += run[0]
    return bytes(out)


def decode(block):
    if block[:4] != b"REL1":
        raise ValueError("not REL1")
    (total,) = struct.unpack_from("<I", block, 4)
    out = bytearray()
    at = 8
    while len(out) < total:
        (c,) = struct.unpack_from("<b", block, at)
        at += 1
        if c == 0:
            (c,) = struct.unpack_from("<h", block, at)
            at += 2
        elif c == -1:
            (c,) = struct.unpack_from("<i", block, at)
            at += 4
        if c > 0:
            out += block[at:at + c]
            at += c
        else:
            out += bytes([block[at]]) * -c
            at += 1
    return bytes(out)


if __name__ == "__main__":
    args = sys.argv[1:]
    for i in range(0, len(args) - 2, 3):
        mode, src, dst = args[i:i + 3]
        data = open(src, "rb").read()
        open(dst, "wb").write(encode(data) if mode == "encode" else decode(data))
