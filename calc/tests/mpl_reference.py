#!/usr/bin/env python3
"""Arithmetic formulas for calcmpl with their results, computed with Python's decimal module.

The number rules are numlib's reference model (numlib/tests/decimal_reference.py: ten
base-10000 groups, truncation toward zero at whole groups); this script adds the formula
language's own rules on top of them:

  a % b      a - int(a / b) * b, 0 when b is 0 (the remainder keeps the dividend's sign)
  a / b      0 when b is 0
  -a         a times -1
  INT(a)     cut toward zero;  ABS(a)  -a when a < 0
  ROUND(a,p) p <= 0: half of the (-p)-th decimal place added away from zero, then cut to -p
             decimals; p > 0: 5 x 10^(p-1) added away from zero, divided by 10^p, cut, times 10^p

Each line: formula TAB expected result in the exact form (numlib's width-1 text).
Usage: mpl_reference.py NUMLIB_TESTS_DIR [--seed N] [--count N]
"""

import random
import sys

sys.path.insert(0, sys.argv[1])
import decimal_reference as ref  # noqa: E402
from decimal import Decimal  # noqa: E402

PREC = {"+": 1, "-": 1, "*": 2, "/": 2, "%": 2}


def literal(rng):
    """A number literal as formulas write it: digits and at most one point, up to 40 digits."""
    k = rng.random()
    if k < 0.1:
        return rng.choice(["0", "1", "0.1", "0.2", "0.3", "0.01", "9999", "10000", "2.5", "0.5"])
    ndig = rng.choice([1, 2, 3, 4, 5, 6, 8, 12, 20, 36, 40])
    digits = str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(ndig - 1))
    point = rng.randint(-6, ndig + 4)
    if point <= 0:
        return "0." + "0" * (-point) + digits
    if point >= ndig:
        return digits + "0" * (point - ndig)
    return digits[:point] + "." + digits[point:]


def neg(a):
    return ref.mul(a, Decimal(-1))


def mod(a, b):
    if b == 0:
        return Decimal(0)
    return ref.sub(a, ref.mul(ref.to_int(ref.div(a, b)), b))


def round_to(a, p):
    if p <= 0:
        return ref.round_places(a, -p)
    half = Decimal(5).scaleb(p - 1)
    b = ref.add(a, half if a > 0 else -half if a < 0 else Decimal(0))
    unit = Decimal(1).scaleb(p)
    return ref.mul(ref.to_int(ref.div(b, unit)), unit)


def apply(op, a, b):
    if op == "+":
        return ref.add(a, b)
    if op == "-":
        return ref.sub(a, b)
    if op == "*":
        return ref.mul(a, b)
    if op == "/":
        return ref.div(a, b)
    return mod(a, b)


def gen(rng, depth):
    """(text, value, precedence of the top operator; 9 for an atom)."""
    if depth == 0 or rng.random() < 0.2:
        t = literal(rng)
        return t, ref.from_str(t)[0], 9
    k = rng.random()
    if k < 0.08:
        t, v, _ = gen(rng, depth - 1)
        return "-(" + t + ")", neg(v), 9
    if k < 0.14:
        t, v, _ = gen(rng, depth - 1)
        p = rng.randint(-5, 3)
        return "ROUND(%s, %d)" % (t, p), round_to(v, p), 9
    if k < 0.18:
        t, v, _ = gen(rng, depth - 1)
        return "INT(" + t + ")", ref.to_int(v), 9
    if k < 0.21:
        t, v, _ = gen(rng, depth - 1)
        return "ABS(" + t + ")", (neg(v) if v < 0 else v), 9
    op = rng.choice("+-*/%")
    lt, lv, lp = gen(rng, depth - 1)
    rt, rv, rp = gen(rng, depth - 1)
    if lp < PREC[op]:
        lt = "(" + lt + ")"
    if rp <= PREC[op]:
        rt = "(" + rt + ")"
    sep = rng.choice(["", " "])
    return lt + sep + op + sep + rt, apply(op, lv, rv), PREC[op]


def main():
    args = sys.argv[2:]
    seed = int(args[args.index("--seed") + 1]) if "--seed" in args else 121
    count = int(args[args.index("--count") + 1]) if "--count" in args else 2000
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        t, v, _ = gen(rng, 4)
        out.append(t + "\t" + ref.exact_text(v))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
