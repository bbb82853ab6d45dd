; Boxes: frame only, solid fill, grey tint, a user pattern, rounded and cut corners.
; Lines: line types 0-5 (solid, dashes) and widths 0-6, and a width in dots.
Page 2 0 0 0 0 0 1 1 "Example"
Paintptn 18 8 8 "HATCH.TXT"
; an overlay box and line (drawn once per form by the writers that keep overlays)
fBox 0 1 100 100 3200 4500 0 0 0
fLine 0 1 100 300 3200 300 0 0
Field 1 TITLE 0 40 1 1 1 1 1360 0 200 150 105 0 0 0 1 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
; Box: LineType LineWidth 0 Paint Frame X1 Y1 X2 Y2 Corners Radius 0 Tint Tsuzuri
Box 0 1 0 0 1 200 400 900 800 0 0 0 0 "1" 0 0 0
Box 0 1 0 1 1 1000 400 1700 800 0 0 0 0 "1" 0 0 0
Box 0 1 0 17 1 1800 400 2500 800 0 0 0 70 "1" 0 0 0
Box 0 1 0 17 0 2600 400 3100 800 0 0 0 20 "1" 0 0 0
Box 0 1 0 0 1 200 900 900 1300 15 80 0 0 "1" 0 0 0
Box 0 2 0 0 1 1000 900 1700 1300 15 80 0 0 "1" 0 1 0
Box 0 1 0 18 1 1800 900 2500 1300 0 0 0 0 "1" 0 0 0
; Line: LineType LineWidth 0 X1 Y1 X2 Y2 0 Tsuzuri - WidthDirect
Line 0 2 0 200 1500 3100 1500 0 "1" 0 0
Line 1 2 0 200 1600 3100 1600 0 "1" 0 0
Line 2 2 0 200 1700 3100 1700 0 "1" 0 0
Line 3 2 0 200 1800 3100 1800 0 "1" 0 0
Line 4 2 0 200 1900 3100 1900 0 "1" 0 0
Line 5 2 0 200 2000 3100 2000 0 "1" 0 0
Line 0 0 0 200 2200 200 2800 0 "1" 0 0
Line 0 1 0 600 2200 600 2800 0 "1" 0 0
Line 0 2 0 1000 2200 1000 2800 0 "1" 0 0
Line 0 3 0 1400 2200 1400 2800 0 "1" 0 0
Line 0 4 0 1800 2200 1800 2800 0 "1" 0 0
Line 0 5 0 2200 2200 2200 2800 0 "1" 0 0
Line 0 6 0 2600 2200 2600 2800 0 "1" 0 0
Line 0 12 0 3000 2200 3000 2800 0 "1" 0 1
