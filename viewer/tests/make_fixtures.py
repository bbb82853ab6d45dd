#!/usr/bin/env python3
"""Writes the reader's test documents into the folder given as the only argument; with
"--pack <container> <zlib file> <page file>", packs a container the GDI back-end wrote.

The container and the compressed page file are written here from their layout, with struct and
zlib, independently of the C++ reader, so that a reader that agrees with itself but not with
the format fails. Page i of every document is the metafile emf_<i % 5>.emf (written too) with
the page record record(i), which the test computes the same way.

Damaged documents, each with what it gets wrong, are listed at the end."""

import os
import struct
import sys
import zlib


def emf(i, width_mm=210, height_mm=297, dpi=400):
    """A small enhanced metafile: a header, a black brush and one rectangle placed by i."""
    dev_w, dev_h = round(width_mm / 25.4 * dpi), round(height_mm / 25.4 * dpi)
    left, top = 200 + 300 * i, 200 + 400 * i
    body = struct.pack("<II", 37, 12) + struct.pack("<I", 0x80000004)  # SELECTOBJECT black
    body += struct.pack("<II4i", 43, 24, left, top, left + 800, top + 500)  # RECTANGLE
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    records = 4
    size = 108 + len(body) + len(eof)
    header = struct.pack("<II4i4iIIIIHHIIIiiiiIIIii", 1, 108, left, top, left + 800, top + 500,
                         0, 0, width_mm * 100, height_mm * 100, 0x464D4520, 0x10000, size,
                         records, 1, 0, 0, 0, 0, dev_w, dev_h, width_mm, height_mm, 0, 0, 0,
                         width_mm * 1000, height_mm * 1000)
    assert len(header) == 108
    return header + body + eof


def record(i):
    """The 96-byte page record of page i (the values the test expects back)."""
    ints = [1, 400 if i % 2 == 0 else 2540, i % 8, i % 2, 1000 + i, 60 + i, i % 6, i % 5, i % 4,
            100 + i, 200 + i, 300 + i, 400 + i, 500 + i]
    return struct.pack("<14i2d", *ints, 210.5 + i, 297.25 + i) + bytes(24)


def page_entry(i):
    data = emf(i % 5)
    return record(i) + struct.pack("<I", len(data)) + data


def container(pages, header=b"", count=None, trailing=None):
    out = header + struct.pack("<ii", pages if count is None else count, 0)
    out += b"".join(page_entry(i) for i in range(pages))
    if trailing is not None:
        out += struct.pack("<ii", trailing, 0)
    return out


def page_file(pages, tag=b"#SQZEMF#", count=None, damage=None):
    """The compressed page file: each page's head and metafile as one zlib stream in a block
    of 12 unread bytes, the u32 length and the stream; then the count, 4 unread bytes, the
    index tag, the block offsets, and the u32 offset of the tag."""
    out = bytearray(tag + b"\0" * 8)
    offsets = []
    for i in range(pages):
        packed = zlib.compress(page_entry(i)[: 100] + emf(i % 5))
        if damage == "stream" and i == 1:
            packed = packed[:10] + bytes(b ^ 0x5A for b in packed[10:])
        offsets.append(len(out))
        out += b"BLK\0" + bytes(8) + struct.pack("<I", len(packed)) + packed
    out += struct.pack("<ii", pages if count is None else count, 0)
    index = len(out)
    out += b"IDX\0" + b"".join(struct.pack("<I", o) for o in offsets)
    out += struct.pack("<I", index)
    return bytes(out)


def print_container(pages):
    """A container of pages (paper, landscape, width mm, height mm, tray, duplex) at 400 dpi,
    each page's metafile the size of its paper as it lies."""
    out = struct.pack("<ii", len(pages), 0)
    for i, (paper, landscape, w, h, tray, duplex) in enumerate(pages):
        data = emf(i, w, h)
        rec = struct.pack("<14i2d", 1, 400, paper, landscape, 0, 0, 0, tray, duplex, 0, 0, 0, 0,
                          0, w, h) + bytes(24)
        out += rec + struct.pack("<I", len(data)) + data
    return out


def pack(container_path, zlib_path, sqz_path):
    """A container written by the back-end, compressed whole, and as a compressed page file
    of the same pages (each page's head and metafile one zlib stream)."""
    data = open(container_path, "rb").read()
    with open(zlib_path, "wb") as f:
        f.write(zlib.compress(data))
    at = 0
    if data[:1] == b"#":
        at = data.index(b"#", 1) + 1
    count = struct.unpack_from("<i", data, at)[0]
    at += 8
    out = bytearray(b"#SqzEmf#" + bytes(8))
    offsets = []
    for _ in range(count):
        size = struct.unpack_from("<I", data, at + 96)[0]
        packed = zlib.compress(data[at:at + 100 + size])
        offsets.append(len(out))
        out += bytes(12) + struct.pack("<I", len(packed)) + packed
        at += 100 + size
    out += struct.pack("<ii", count, 0)
    index = len(out)
    out += b"IDX\0" + b"".join(struct.pack("<I", o) for o in offsets) + struct.pack("<I", index)
    with open(sqz_path, "wb") as f:
        f.write(out)


def main():
    if sys.argv[1] == "--pack":
        pack(*sys.argv[2:5])
        return
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def put(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    for i in range(5):
        put("emf_%d.emf" % i, emf(i))
    three = container(3)
    put("plain.emf", emf(0))
    put("three.bin", three)
    put("header.bin", container(3, header=b"#Paxmere job 12#"))
    # A header text longer than one 256-byte block: the closing '#' lies in the second.
    put("long_header.bin", container(2, header=b"#" + b"h" * 300 + b"#"))
    # Count field 0: the count comes from the last 8 bytes.
    put("trailing.bin", container(3, count=0, trailing=3))
    # A count of 0 and nothing after the count field: no page (the first page's append failed).
    put("no_pages.bin", container(0, header=b"#h#"))
    # The page counts whose low byte is 0x78, the first byte of a zlib stream.
    put("p120.bin", container(120))
    put("p376.bin", container(376))
    put("p400.bin", container(400))
    put("compressed.bin", zlib.compress(three))
    put("compressed_header.bin", zlib.compress(container(3, header=b"#h#")))
    # Shorter than one 256-byte block: once inflated (an empty container), and after a header
    # text whose closing '#' lies in the file's last, partial block.
    put("compressed_short.bin", zlib.compress(container(0)))
    put("short_block_header.bin", container(0, header=b"#" + b"h" * 300 + b"#"))
    put("pages.sqz", page_file(3))
    put("pages_small.sqz", page_file(3, tag=b"#sqzemf#"))
    put("empty.sqz", page_file(0))

    # For printing: A4 portrait, B5 portrait, A4 landscape (the window's three pages too).
    put("print3.bin", print_container([(2, 0, 210, 297, 0, 0), (4, 0, 182, 257, 0, 0),
                                       (2, 1, 297, 210, 0, 0)]))

    # Damaged documents.
    put("short_pages.bin", container(2, count=3))  # says 3 pages, holds 2
    put("cut_emf.bin", three[:-40])  # the last page's metafile cut short
    cut_size = bytearray(container(1))  # EMF size past the end of the file
    struct.pack_into("<I", cut_size, 8 + 96, 5000000)
    put("size_past_end.bin", bytes(cut_size))
    big = bytearray(container(1))  # EMF size above the 30,000,000-byte page limit
    struct.pack_into("<I", big, 8 + 96, 30000001)
    put("size_above_limit.bin", bytes(big))
    put("count_32768.bin", container(1, count=32768))
    put("count_negative.bin", container(1, count=-5))
    put("no_closing_hash.bin", b"#" + b"x" * 600)
    put("empty.bin", b"")
    put("bad_zlib.bin", b"\x78\x9c" + bytes(range(200)))  # a zlib head over garbage
    put("cut_zlib.bin", zlib.compress(three)[:-30])  # a stream that ends too soon
    put("no_idx.sqz", page_file(3)[:-4] + struct.pack("<I", 20))  # no tag at the offset
    put("idx_past_end.sqz", page_file(3)[:-4] + struct.pack("<I", 0xFFFFFFF0))
    neg = page_file(3, count=-1)
    put("idx_negative.sqz", neg)
    put("idx_count_big.sqz", page_file(3, count=1000))  # the offset table runs past the end
    off = bytearray(page_file(3))  # the second page block's offset past the end
    index = struct.unpack_from("<I", off, len(off) - 4)[0]
    struct.pack_into("<I", off, index + 8, len(off) + 100)
    put("idx_block_past_end.sqz", bytes(off))
    length = bytearray(page_file(3))  # the first block's length past the end
    first = struct.unpack_from("<I", length, index + 4)[0]
    struct.pack_into("<I", length, first + 12, 0x7FFFFFFF)
    put("idx_length_past_end.sqz", bytes(length))
    put("idx_bad_stream.sqz", page_file(3, damage="stream"))  # page 2 does not inflate
    put("tiny.sqz", b"#SQZEMF#")


main()
