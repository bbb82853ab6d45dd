#!/usr/bin/env python3
"""Times 40-digit add, subtract, multiply, divide and compare with Python's decimal module
(libmpdec), on the same operands as numlib_bench.cc, at 40 digits cut toward zero, and reading
and writing the operand's text (Decimal of the text, str). Prints "<op> <ops per second>" once
per repeat (the best of three timings each), as many repeats as the first argument asks.
With "--child OP N" it runs OP N times and prints nothing (the benchmark's alternated table)."""
import decimal
import sys
import timeit

decimal.setcontext(decimal.Context(prec=40, rounding=decimal.ROUND_DOWN))
T = "12345678901234567890.12345678901234567890"
A = decimal.Decimal(T)
B = decimal.Decimal("98765432109876543210.98765432109876543210")

CASES = (("add", "A + B"), ("sub", "A - B"), ("mul", "A * B"), ("div", "A / B"),
         ("cmp", "A < B"), ("fromstr", "D(T)"), ("tostr", "str(A)"))
GLOBALS = {"A": A, "B": B, "T": T, "D": decimal.Decimal}
if len(sys.argv) == 4 and sys.argv[1] == "--child":
    timeit.Timer(dict(CASES)[sys.argv[2]], globals=GLOBALS).timeit(number=int(sys.argv[3]))
    sys.exit(0)
for name, stmt in CASES:
    timer = timeit.Timer(stmt, globals=GLOBALS)
    number, _ = timer.autorange()
    for _ in range(int(sys.argv[1]) if len(sys.argv) > 1 else 1):
        best = min(timer.repeat(repeat=3, number=number))
        print("%s %.0f" % (name, number / best))
