#!/usr/bin/env python3
"""The peer of pdfout_bench: the same invoice page content written with ReportLab.

pdfout_reportlab.py <pages> <out.pdf> <compress 0|1>: A4 pages with a frame, a title, 41 row lines and
40 rows of 8 Japanese and numeric cells, in ReportLab's built-in Japanese CID font; page
streams Flate-compressed or not, as the third argument says.
"""
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfgen import canvas

DOT = 72.0 / 400.0  # one engine dot in points
X = [200, 500, 1300, 1700, 1950, 2250, 2600, 2900]


def cell(page, row, column):
    qty, unit = row % 9 + 1, 100 + row * 10
    return [str(row + 1), "商品名サンプル%d" % ((page * 7 + row) % 100), "A-%d" % (1000 + row),
            str(qty), str(unit), str(qty * unit), str(qty * unit // 10),
            str(qty * unit * 11 // 10)][column]


def main():
    pages, out, compress = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3"))
    c = canvas.Canvas(out, pagesize=A4, pageCompression=compress)
    height = A4[1]
    for p in range(pages):
        c.setLineWidth(8 * DOT)
        c.roundRect(150 * DOT, height - 4550 * DOT, 3010 * DOT, 4400 * DOT, 40 * DOT)
        c.setFont("HeiseiMin-W3", 28)
        c.drawString(1200 * DOT, height - 250 * DOT, "請求書")
        c.setLineWidth(2 * DOT)
        for r in range(41):
            y = height - (500 + r * 100) * DOT
            c.line(150 * DOT, y, 3160 * DOT, y)
        c.setFont("HeiseiMin-W3", 9)
        for r in range(40):
            y = height - (570 + r * 100) * DOT
            for col in range(8):
                c.drawString(X[col] * DOT, y, cell(p, r, col))
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
