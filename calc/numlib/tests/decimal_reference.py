#!/usr/bin/env python3
"""Reference cases for numlib's decimal kind, computed with Python's decimal module.

The decimal number keeps ten base-10000 groups; where the groups run out it truncates toward
zero at whole groups. This model states those rules on decimal values (not on group arrays, as
the C++ does): exact arithmetic at a precision far above 40 digits, then quantize with
ROUND_DOWN at the group the rule names. Each output line is one case, tab-separated:

  add|sub|mul|div  a  b  expected        (operands and results in the exact form, width 1)
  cmp              a  b  -1|0|1
  int|frac         a  expected
  round            a  places  expected   (add half a unit away from zero, cut, read back)
  fromstr          text  expected  flag  (flag 0 when integer digits were dropped)
  tostr            a  width  decimals  expected

Usage: decimal_reference.py [--seed N] [--count N]
"""

import argparse
import decimal
import random
import sys
from decimal import Decimal, ROUND_DOWN, ROUND_HALF_UP

CTX = decimal.Context(prec=2000, rounding=ROUND_DOWN, Emax=10**6, Emin=-(10**6))
decimal.setcontext(CTX)

GROUPS = 10
MIN_EXP, MAX_EXP = -128, 127
MAX_VALUE = Decimal(int("9" * 40)).scaleb(4 * MAX_EXP)


def group_exp(v):
    """(exponent, top): the group of the lowest and of the highest non-zero digit."""
    sign, digits, exp = v.normalize().as_tuple()
    low_digit = exp  # power of ten of the last (non-zero) digit
    high_digit = exp + len(digits) - 1
    return low_digit // 4, high_digit // 4


def keep_top_groups(v, n=GROUPS):
    if v == 0:
        return Decimal(0)
    low, top = group_exp(v)
    if top - low + 1 <= n:
        return v
    return v.quantize(Decimal(1).scaleb(4 * (top - n + 1)), rounding=ROUND_DOWN)


def cut_at_group(v, g):
    """v truncated toward zero to whole groups of exponent g."""
    return v.quantize(Decimal(1).scaleb(4 * g), rounding=ROUND_DOWN)


def store(v):
    """What the 24 bytes can hold: low groups below exponent -128 are lost, beyond 127 is Max."""
    if v == 0:
        return Decimal(0)
    v = keep_top_groups(v)
    low, top = group_exp(v)
    if low < MIN_EXP:
        v = cut_at_group(v, MIN_EXP)
        if v == 0:
            return Decimal(0)
        low, top = group_exp(v)
    if low > MAX_EXP:
        return MAX_VALUE if v > 0 else -MAX_VALUE
    return v


def count(v):
    low, top = group_exp(v)
    return top - low + 1


def add(a, b):
    if b == 0:
        return a
    if a == 0:
        return b
    (ea, _), (eb, _) = group_exp(a), group_exp(b)
    hi, lo = (a, b) if ea >= eb else (b, a)
    ehi, elo = max(ea, eb), min(ea, eb)
    e = ehi - min(ehi - elo, GROUPS - count(hi))
    s = hi + cut_at_group(lo, e)
    return store(keep_top_groups(s))


def sub(a, b):
    return add(a, -b)


def mul(a, b):
    return store(keep_top_groups(a * b))


def div(a, b):
    if a == 0 or b == 0:
        return Decimal(0)
    q = decimal.Context(prec=120, rounding=ROUND_DOWN).divide(a, b)
    return store(keep_top_groups(q))


def to_int(a):
    return store(a.quantize(Decimal(1), rounding=ROUND_DOWN))


def frac(a):
    return sub(a, to_int(a))


def from_str(text):
    """The number at the start of text, and 0 when integer digits had to be dropped."""
    i = 0
    while i < len(text) and text[i] in " \t":
        i += 1
    neg = False
    if i < len(text) and text[i] in "+-":
        neg = text[i] == "-"
        i += 1
    j = i
    while j < len(text) and text[j].isdigit():
        j += 1
    int_digits = text[i:j].lstrip("0")
    frac_digits = ""
    if j < len(text) and text[j] == ".":
        k = j + 1
        while k < len(text) and text[k].isdigit():
            k += 1
        frac_digits = text[j + 1 : k]
        j = k
    digits_seen = (text[i:j].replace(".", "") != "")
    ok = 1
    value = Decimal(0)
    fraction = Decimal("0." + frac_digits) if frac_digits else Decimal(0)
    if int_digits:
        whole = Decimal(int_digits)
        kept = keep_top_groups(whole)
        if kept != whole:
            ok = 0
        groups_up_to_top = (len(int_digits) + 3) // 4
        room = GROUPS - groups_up_to_top
        value = kept + (cut_at_group(fraction, -room) if room > 0 else 0)
    else:
        value = keep_top_groups(fraction)
    n = 0
    if digits_seen and j < len(text) and text[j] in "eE":
        k = j + 1
        sign = 1
        if k < len(text) and text[k] in "+-":
            sign = -1 if text[k] == "-" else 1
            k += 1
        m = k
        while m < len(text) and text[m].isdigit():
            m += 1
        if m > k:
            n = sign * min(int(text[k:m]), 100000)
    if value != 0 and n != 0:
        q = abs(n) // 4 * (1 if n > 0 else -1)
        value = value.scaleb(4 * q)
        r = abs(n) % 4
        if r:
            value = mul(value, Decimal(10**r)) if n > 0 else div(value, Decimal(10**r))
    value = store(value)
    if neg:
        value = -value
    return value, ok


def exact_text(v):
    if v == 0:
        return "0"
    low, top = group_exp(v)
    m = int(abs(v).scaleb(-4 * low))
    s = ("-" if v < 0 else "") + str(m)
    return s + ("E%d" % (4 * low) if low else "")


def plain_text(v):
    if v == 0:
        return "0"
    return "{:f}".format(v.normalize())


def to_str(v, width, decimals):
    if width > 0:
        return exact_text(v)
    s = plain_text(v)
    if decimals == 0:
        s = s.split(".")[0]
    elif decimals > 0:
        if "." in s:
            whole, f = s.split(".")
            if len(f) > decimals:
                s = whole + "." + f[:decimals]
            elif width == 0:
                s = whole + "." + f.ljust(decimals, "0")
        elif width == 0:
            s += "." + "0" * decimals
    if (width < 0 or decimals < 0) and "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def round_places(a, places):
    half = Decimal(5).scaleb(-(places + 1))
    signed_half = half if a > 0 else -half if a < 0 else Decimal(0)
    b = add(a, signed_half)
    text = to_str(b, -1, places)
    r = from_str(text)[0]
    # Where the half fits in the groups (nothing was truncated), the rule is decimal's own
    # rounding of halves away from zero.
    if b == a + signed_half:
        assert r == a.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP), (a, places)
    return r


# Operands: up to 40 significant digits placed anywhere within a few groups of the point, so
# group boundaries, carries, cancellations and truncation all occur.
def random_text(rng):
    kind = rng.random()
    if kind < 0.05:
        return rng.choice(["0", "1", "-1", "9999", "10000", "0.0001", "-0.5", "2147483647"])
    ndig = rng.choice([1, 2, 3, 4, 5, 8, 12, 20, 36, 37, 38, 39, 40, 40, 40, 41, 44])
    if kind < 0.15:
        digits = rng.choice("19") * ndig  # runs of nines and ones carry and cancel
    else:
        digits = str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(ndig - 1))
    point = rng.randint(-8, ndig + 8)
    if point <= 0:
        text = "0." + "0" * (-point) + digits
    elif point >= ndig:
        text = digits + "0" * (point - ndig)
    else:
        text = digits[:point] + "." + digits[point:]
    if rng.random() < 0.1:
        text += "E%d" % rng.randint(-30, 30)
    return ("-" if rng.random() < 0.4 else "") + text


def random_operand(rng):
    return from_str(random_text(rng))[0]


def messy_text(rng):
    """Texts as callers hand them over: blanks, signs, leading zeros, junk after the number."""
    t = random_text(rng)
    r = rng.random()
    if r < 0.15:
        t = " " * rng.randint(1, 3) + t
    elif r < 0.25:
        t = "+" + t.lstrip("-")
    elif r < 0.35:
        t = "000" + t.lstrip("-")
    elif r < 0.45:
        t += rng.choice(["abc", " 12", "..5", "e", "E+", "-3", "x"])
    elif r < 0.55:
        t = str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(rng.randint(41, 60)))
    elif r < 0.6:
        t = rng.choice(["", "-", "+", ".", "abc", "-.", "E5", " ", "--1", "1e99999999", "1E-99999"])
    return t


# Divisions whose quotient comes out wrong unless every step of the long division corrects its
# guess fully: runs of 9999 and 0001 groups whose first guess is two too large, quotients that
# need the divisor added back once, and dividends whose scaling carries into a new top limb.
FIXED_DIVISIONS = (
    ("110001999900019984E-488", "110001999900019984E-488"),
    ("-999900019999000900184394999949956941E4", "-999900019999000900184394999949956941E4"),
    ("5296000039250001000580865005721699835003E16", "5296000039250001000580865005721600015003E16"),
    ("4644706239120132083998030905824724973721E12", "-46450010000049999999E-4"),
    ("-439880014000533960021074761820014E20", "3142000100003814000150534013000100000010E20"),
    ("3018870491357063207741873055495500010019E484", "499730275003000099800001E468"),
    ("99994668E12", "50041020433959425887E-492"),
    ("-19993E-108", "-135930020E-512"),
    ("-4749981714300149999E-500", "-4749981714300149999E-500"),
)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=20240613)
    ap.add_argument("--count", type=int, default=400)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    out = []
    for ta, tb in FIXED_DIVISIONS:
        a, b = from_str(ta)[0], from_str(tb)[0]
        out.append("div\t%s\t%s\t%s" % (exact_text(a), exact_text(b), exact_text(div(a, b))))
    for _ in range(args.count):
        a, b = random_operand(rng), random_operand(rng)
        A, B = exact_text(a), exact_text(b)
        out.append("add\t%s\t%s\t%s" % (A, B, exact_text(add(a, b))))
        out.append("sub\t%s\t%s\t%s" % (A, B, exact_text(sub(a, b))))
        out.append("mul\t%s\t%s\t%s" % (A, B, exact_text(mul(a, b))))
        out.append("div\t%s\t%s\t%s" % (A, B, exact_text(div(a, b))))
        out.append("cmp\t%s\t%s\t%d" % (A, B, (a > b) - (a < b)))
        out.append("int\t%s\t%s" % (A, exact_text(to_int(a))))
        out.append("frac\t%s\t%s" % (A, exact_text(frac(a))))
        places = rng.randint(0, 6)
        r = round_places(a, places)
        out.append("round\t%s\t%d\t%s" % (A, places, exact_text(r)))
        text = messy_text(rng)
        v, ok = from_str(text)
        out.append("fromstr\t%s\t%s\t%d" % (text, exact_text(v), ok))
        width = rng.choice([1, 0, 0, -1, -1])
        decimals = rng.choice([-1, 0, 1, 2, 4, 6, 12])
        out.append("tostr\t%s\t%d\t%d\t%s" % (A, width, decimals, to_str(a, width, decimals)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
