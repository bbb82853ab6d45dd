#!/usr/bin/env python3
"""The peer of reportrt_bench's grouped report: the same pages written with ReportLab.

reportrt_reportlab.py <sales.db> <out.pdf>: the rows read with Python's sqlite3 in the
report's order (region, customer, then the input order), the amount calculated a row, a
header a group, a footer a customer and a region with COUNT, SUM, AVG, MIN and MAX, the grand
total, "#H N M" on every page (so the pages are laid out before the first is written) and the
page's total and count at its foot; A4, 8 pt text in ReportLab's built-in Japanese CID font,
page streams not compressed (as the report's PDF).
"""
import sqlite3
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfgen import canvas

DOT = 72.0 / 400.0  # one form unit in points
BODY_LINES = 73  # lines of the body under the page header
TOP, PITCH, FOOT_Y = 4530, 59, 38

# (x, width in half-width cells, right-aligned) of each record's fields, as the form has them.
DETAIL = [(100, 2, 0), (200, 8, 1), (500, 8, 0), (750, 8, 0), (1000, 6, 1), (1200, 8, 1),
          (1450, 12, 1)]
FOOTER = [(100, 2, 0), (200, 8, 0), (500, 16, 1), (950, 8, 1), (1200, 22, 1), (1800, 12, 1),
          (2150, 12, 1)]
HEAD = [(100, 2, 0), (200, 8, 0)]
PAGE_HEAD = [(100, 2, 0), (200, 6, 0), (400, 6, 0)]
PAGE_END = [(100, 2, 0), (200, 16, 1), (650, 8, 1), (900, 6, 0)]


def number(v):
    """A number as the report prints it: at most six decimals, no trailing zeros."""
    t = "%.6f" % v
    t = t.rstrip("0").rstrip(".")
    return "0" if t == "-0" else t


class Summary:
    def __init__(self):
        self.count, self.total, self.low, self.high = 0, 0, None, None

    def add(self, v):
        self.count += 1
        self.total += v
        self.low = v if self.low is None or v < self.low else self.low
        self.high = v if self.high is None or v > self.high else self.high

    def line(self, marker, key):
        return (FOOTER, [marker, key, str(self.total), str(self.count),
                         number(self.total / self.count), str(self.low), str(self.high)])


def lines_of(db):
    """The body lines in order; a detail line carries its amount for the page's total."""
    rows = sqlite3.connect(db).execute(
        "SELECT seq, region, cust, qty, price FROM sales ORDER BY region, cust, seq")
    out, region, cust = [], None, None
    grand, rsum, csum = Summary(), None, None
    for seq, reg, cus, qty, price in rows:
        if reg != region or cus != cust:
            if csum:
                out.append(csum.line("#C", cust) + (None,))
            if reg != region:
                if rsum:
                    out.append(rsum.line("#R", region) + (None,))
                out.append((HEAD, ["#r", reg], None))
                rsum, region = Summary(), reg
            out.append((HEAD, ["#c", cus], None))
            csum, cust = Summary(), cus
        amount = qty * price
        for s in (grand, rsum, csum):
            s.add(amount)
        out.append((DETAIL, ["#D", str(seq), reg, cus, str(qty), str(price), str(amount)], amount))
    if csum:
        out.append(csum.line("#C", cust) + (None,))
        out.append(rsum.line("#R", region) + (None,))
    out.append(grand.line("#G", "ALL") + (None,))
    return out


def draw(c, fields, texts, y):
    for (x, cells, right), t in zip(fields, texts):
        if right:
            c.drawRightString((x + cells * 23) * DOT, y * DOT, t)
        else:
            c.drawString(x * DOT, y * DOT, t)


def main():
    db, out = sys.argv[1], sys.argv[2]
    body = lines_of(db)
    # A page is laid out before any is written; a group's header never ends a page, it goes
    # over with its first line.
    pages, at = [], 0
    while at < len(body):
        end = min(at + BODY_LINES, len(body))
        while end < len(body) and end - 1 > at and body[end - 1][0] is HEAD:
            end -= 1
        pages.append(body[at:end])
        at = end
    pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3"))
    c = canvas.Canvas(out, pagesize=A4, pageCompression=0)
    for n, page in enumerate(pages, 1):
        c.setFont("HeiseiMin-W3", 8)
        draw(c, PAGE_HEAD, ["#H", str(n), str(len(pages))], TOP)
        total = count = 0
        for i, (fields, texts, amount) in enumerate(page):
            draw(c, fields, texts, TOP - PITCH * (i + 1))
            if amount is not None:
                total, count = total + amount, count + 1
        draw(c, PAGE_END, ["#T", str(total), str(count), str(n)], FOOT_Y)
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
