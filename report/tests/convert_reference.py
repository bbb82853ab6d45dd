#!/usr/bin/env python3
"""Reference model of the record store's conversions, on Python's own formatting.

Prints one case per line: direction, field type, display length, decimals, source type,
destination type, source bytes (hex), then the expected destination bytes (hex; for a text
without its final zero byte) or OVERFLOW. Fixed seed: the cases are the same every run.
"""
import math
import random
import re
import struct

GROUP, BINARY, STRING, FLOAT, DOUBLE, EXTEND, SMALL, USMALL, SHORT, USHORT, LONG, ULONG = range(12)
INTS = {SMALL: ('b', -128, 127), USMALL: ('B', 0, 255), SHORT: ('h', -32768, 32767),
        USHORT: ('H', 0, 65535), LONG: ('i', -2**31, 2**31 - 1), ULONG: ('I', 0, 2**32 - 1)}
FLOATS = {FLOAT: 'f', DOUBLE: 'd', EXTEND: 'd'}
WRITE, READ = 1, 2


class Overflow(Exception):
    pass


def width(ftype, length, dec):
    d = 1 if dec > 0 else 0
    if ftype == BINARY:
        return 2 * length
    if ftype in (STRING, GROUP):
        return length
    if ftype in (USMALL, USHORT, ULONG):
        return length + d
    return length + 1 + d


def scale_of(ftype, dec):
    return 10 ** dec if ftype in INTS and dec > 0 else 1


def pack(t, v):
    if t in INTS:
        fmt, lo, hi = INTS[t]
        if not lo <= v <= hi:
            raise Overflow
        return struct.pack('<' + fmt, v)
    if t == FLOAT:
        try:
            return struct.pack('<f', v)
        except OverflowError:
            raise Overflow
    return struct.pack('<d', v)


def unpack(t, b):
    if t in INTS:
        return struct.unpack('<' + INTS[t][0], b)[0]
    return struct.unpack('<' + FLOATS[t], b)[0]


def trunc(x):
    if not math.isfinite(x):
        raise Overflow
    return int(math.trunc(x))


def idiv(v, s):
    q = abs(v) // s
    return q if v >= 0 else -q


def whole(text):
    m = re.match(r'[ \t]*([+-]?)(\d*)', text)
    digits = m.group(2)
    v = int(digits) if digits else 0
    return -v if m.group(1) == '-' else v


def fraction(text):
    m = re.match(r'[ \t]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)', text)
    if not m:
        return 0.0
    return float(m.group(1))


def to_text(ftype, length, dec, value, direction):
    w = width(ftype, length, dec)
    s = scale_of(ftype, dec)
    if ftype in FLOATS:
        t = '%*.*f' % (w, max(dec, 0), value)
    elif s > 1 and direction == READ:
        t = '%*.*f' % (w, dec, value / s)
    else:
        t = '%*d' % (w, value)
    if len(t) > w:
        raise Overflow
    return t.encode()


def convert(direction, ftype, length, dec, src, dst, value):
    """value: a number for number sources, bytes for a text source."""
    s = scale_of(ftype, dec)
    scaling = s > 1
    writing = direction == WRITE
    if dst == STRING:
        return to_text(ftype, length, dec, value, direction)
    if src == STRING:
        w = width(ftype, length, dec)
        text = value.split(b'\0')[0][:w].decode('latin-1').ljust(w)
        if dst in FLOATS:
            return pack(dst, fraction(text))
        if not scaling:
            return pack(dst, whole(text))
        f = fraction(text)
        if writing:
            x = f * s
            x = x - 0.001 if x < 0 else x + 0.001
        else:
            x = f / s
        return pack(dst, trunc(x))
    if src in FLOATS and dst in FLOATS:
        return pack(dst, value)
    if src in FLOATS:
        x = value
        if scaling:
            x = value * s
            x = x - 0.001 if x < 0 else x + 0.001
        return pack(dst, trunc(x))
    if dst in FLOATS:
        x = float(value)
        if scaling:
            x = x * s if writing else x / s
        return pack(dst, x)
    v = value
    if scaling:
        v = v * s if writing else idiv(v, s)
    return pack(dst, v)


def rand_int(rng, t):
    _, lo, hi = INTS[t]
    r = rng.random()
    if r < 0.3:
        return rng.randint(lo, hi)
    if r < 0.6:
        return rng.randint(max(lo, -1000), min(hi, 1000))
    return rng.choice([lo, hi, 0, 1, max(lo, -1), 99999 if hi >= 99999 else hi])


def rand_float(rng):
    return rng.choice([
        rng.uniform(-1000, 1000), rng.uniform(-1e7, 1e7), round(rng.uniform(-100, 100), 2),
        0.0, -0.0, 0.5, -2.5, 1e20, -1e-5, 123.456, -1.006])


TEXTS = ['123.456', '-1.006', '  42', '+7', 'abc', '', '12e2', '-0', '99999999999', '3.',
         '.5', '1234567890', '  -12.5x', '0.001', '1e400', '65535', '65536', '-129', '255']


def main():
    rng = random.Random(35)
    out = []

    def emit(direction, ftype, length, dec, src, dst, raw, value):
        try:
            exp = convert(direction, ftype, length, dec, src, dst, value).hex()
        except Overflow:
            exp = 'OVERFLOW'
        out.append('%d %d %d %d %d %d %s %s' % (direction, ftype, length, dec, src, dst,
                                                raw.hex() or '-', exp))

    numeric = list(INTS) + list(FLOATS)
    for _ in range(2500):
        ftype = rng.choice(numeric)
        length = rng.choice([1, 2, 3, 5, 7, 10, 12])
        dec = rng.choice([0, 0, 1, 2, 3])
        kind = rng.random()
        if kind < 0.35:  # reading the stored value as text
            v = rand_int(rng, ftype) if ftype in INTS else rand_float(rng)
            if ftype == FLOAT:
                v = struct.unpack('<f', struct.pack('<f', v))[0] if abs(v) < 3e38 else 1.5
            emit(READ, ftype, length, dec, ftype, STRING, pack(ftype, v), v)
        elif kind < 0.6:  # writing a text into the field
            t = rng.choice(TEXTS + ['%d' % rng.randint(-99999, 99999),
                                    '%.3f' % rng.uniform(-999, 999)])
            raw = t.encode() + b'\0'
            emit(WRITE, ftype, length, dec, STRING, ftype, raw, raw)
        elif kind < 0.8:  # writing a number of another type
            src = rng.choice(numeric)
            v = rand_int(rng, src) if src in INTS else rand_float(rng)
            if src == FLOAT:
                v = struct.unpack('<f', struct.pack('<f', v))[0] if abs(v) < 3e38 else 1.5
            emit(WRITE, ftype, length, dec, src, ftype, pack(src, v), v)
        else:  # reading the stored value as another number type
            dst = rng.choice(numeric)
            v = rand_int(rng, ftype) if ftype in INTS else rand_float(rng)
            if ftype == FLOAT:
                v = struct.unpack('<f', struct.pack('<f', v))[0] if abs(v) < 3e38 else 1.5
            emit(READ, ftype, length, dec, ftype, dst, pack(ftype, v), v)
    print('\n'.join(out))


if __name__ == '__main__':
    main()
