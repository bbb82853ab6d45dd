#!/usr/bin/env python3
"""Writes the seed pictures of picture_fuzz into picture_seeds/: small BMPs (1, 4, 8, 24 bits),
an uncompressed TIFF, an outline picture, a WMF and an EMF. Run from this folder."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "picture_seeds")


def bmp(w, h, bits, palette, pixel):
    stride = ((w * bits + 31) // 32) * 4
    offset = 54 + 4 * len(palette)
    data = bytearray(stride * h)
    for y in range(h):
        row = (h - 1 - y) * stride
        for x in range(w):
            v = pixel(x, y)
            if bits == 1:
                if v:
                    data[row + x // 8] |= 0x80 >> (x % 8)
            elif bits == 4:
                data[row + x // 2] |= v if x % 2 else v << 4
            elif bits == 8:
                data[row + x] = v
            else:
                data[row + 3 * x: row + 3 * x + 3] = struct.pack("<I", v)[:3]
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(data), 0, 0, len(palette), 0)
    pal = b"".join(struct.pack("<I", c) for c in palette)
    return head + info + pal + bytes(data)


def tiff(w, h):
    rows = bytes(((x + y) % 7) * 30 for y in range(h) for x in range(w))
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, h), (279, 4, 1, len(rows))]
    ifd_at = 8 + len(rows)
    out = b"II*\x00" + struct.pack("<I", ifd_at) + rows + struct.pack("<H", len(entries))
    for tag, typ, count, value in entries:
        out += struct.pack("<HHI", tag, typ, count) + (struct.pack("<HH", value, 0) if typ == 3 else struct.pack("<I", value))
    return out + struct.pack("<I", 0)


def ve():
    stream = bytearray()
    def word(v):
        stream.extend(struct.pack(">h", v))
    for dy, dx, n in ((10, 10, 8), (20, 20, 4)):
        word(4 * n); word(dy); word(dx)
        stream.extend([0, 0x0A, n, 0, 0xA0, n, 242, 0, 0x0A, n, 241, 0, 0xA0, n])
    if len(stream) % 2:
        stream.append(0)
    body = b"".join(bytes([stream[i + 1], stream[i]]) for i in range(0, len(stream), 2))
    return struct.pack("<hhh", 100, 96, 2) + body


def wmf():
    recs = b""
    def rec(fn, *params):
        nonlocal recs
        recs += struct.pack("<IH", 3 + len(params), fn) + b"".join(struct.pack("<h", p) for p in params)
    rec(0x020B, 0, 0); rec(0x020C, 100, 100)
    rec(0x02FC, 0, 0, 0, 0); rec(0x012D, 0)
    rec(0x041B, 90, 50, 10, 10); rec(0x0418, 90, 95, 40, 55)
    rec(0x0324, 3, 60, 10, 90, 40, 60, 40)
    rec(0, )
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(recs) // 2, 1, 16, 0)
    return head + recs


def wmf_text():
    recs = b""
    def rec(fn, payload):
        nonlocal recs
        if len(payload) % 2:
            payload += b"\0"
        recs += struct.pack("<IH", 3 + len(payload) // 2, fn) + payload
    rec(0x020B, struct.pack("<hh", 0, 0)); rec(0x020C, struct.pack("<hh", 100, 200))
    rec(0x02FB, struct.pack("<hhhhhBBBBBBBB", -40, 0, 0, 0, 700, 0, 0, 0, 128, 0, 0, 0, 0) + b"IPAGothic".ljust(32, b"\0"))
    rec(0x012D, struct.pack("<H", 0))
    text = "MM日本".encode("cp932")
    rec(0x0521, struct.pack("<H", len(text)) + text + (b"\0" if len(text) % 2 else b"") + struct.pack("<hh", 10, 20))
    rec(0, b"")
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(recs) // 2, 1, 32, 0)
    return head + recs


def emf():
    recs = b""
    count = 0
    def rec(typ, *params):
        nonlocal recs, count
        recs += struct.pack("<II", typ, 8 + 4 * len(params)) + b"".join(struct.pack("<i", p) for p in params)
        count += 1
    rec(37, -2147483644)  # BLACK_BRUSH
    rec(43, 0, 0, 100, 50); rec(42, 20, 60, 80, 90)
    rec(39, 1, 0, 0xFFFFFF, 0); rec(37, 1); rec(43, 10, 10, 30, 30)
    rec(14, 0, 0, 20)
    head = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, 99, 99, 0, 0, 100, 100,
                       0x464D4520, 0x10000, 88 + len(recs), count + 1, 2, 0, 0, 0, 0,
                       1000, 1000, 10, 10)
    return head + recs


def v5_top_down(b):
    """The same image with a 124-byte head and its rows top first (the colour scaler's input)."""
    w, h = struct.unpack("<ii", b[18:26])
    bits = struct.unpack("<H", b[28:30])[0]
    offset = struct.unpack("<I", b[10:14])[0]
    stride = ((w * bits + 31) // 32) * 4
    rows = [b[offset + r * stride: offset + (r + 1) * stride] for r in range(h)][::-1]
    info = bytearray(b[14:54]) + bytes(84)
    info[0:4] = struct.pack("<I", 124)
    info[8:12] = struct.pack("<i", -h)
    pal = b[54:offset]
    new_offset = 14 + 124 + len(pal)
    data = b"".join(rows)
    head = b"BM" + struct.pack("<IHHI", new_offset + len(data), 0, 0, new_offset)
    return head + bytes(info) + pal + data


def main():
    os.makedirs(OUT, exist_ok=True)
    pal16 = [0xFFFFFF] * 16
    pal16[3] = 0
    files = {
        "mono.bmp": bmp(20, 9, 1, [0, 0xFFFFFF], lambda x, y: (x + y) % 3 != 0),
        "four.bmp": bmp(13, 7, 4, pal16, lambda x, y: 3 if x > y else 1),
        "grey.bmp": bmp(11, 6, 8, [i * 0x010101 for i in range(256)], lambda x, y: (x * 23) % 256),
        "colour.bmp": bmp(9, 5, 24, [], lambda x, y: 0x102030 if x < 4 else 0xF0F0F0),
        "v5down.bmp": v5_top_down(bmp(7, 4, 8, [i * 0x010203 for i in range(40)], lambda x, y: x * 5 + y)),
        "grey.tif": tiff(17, 9),
        "ring.ve": ve(),
        "shapes.wmf": wmf(),
        "shapes.emf": emf(),
        "text.wmf": wmf_text(),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
