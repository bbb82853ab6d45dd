#!/usr/bin/env python3
"""Times 40-digit add, multiply and divide with Python's decimal module (libmpdec), on the
same operands as numlib_bench.cc, at 40 digits cut toward zero. Prints "<op> <ops per second>"."""
import decimal
import timeit

decimal.setcontext(decimal.Context(prec=40, rounding=decimal.ROUND_DOWN))
A = decimal.Decimal("12345678901234567890.12345678901234567890")
B = decimal.Decimal("98765432109876543210.98765432109876543210")

for name, stmt in (("add", "A + B"), ("mul", "A * B"), ("div", "A / B")):
    timer = timeit.Timer(stmt, globals={"A": A, "B": B})
    number, _ = timer.autorange()
    best = min(timer.repeat(repeat=5, number=number))
    print("%s %.0f" % (name, number / best))
