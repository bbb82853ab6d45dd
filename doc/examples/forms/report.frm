; SubForm Name X1 Y1 X2 Y2 Down Start OnDemand Link FrameKind Corners Radius 0 EdgeLines
;         Top(type width 0) Bottom(...) Left(...) Right(...) 0
; Record  Name X1 Y1 X2 Y2 (relative to its SubForm) Flags Alternate PaintPattern PaintValue
;         AltPattern FrameKind Corners Radius 0 0 Top Bottom Left Right Spacing PitchMode PitchCount
Page 2 0 0 0 0 0 1 1 "Example"
SubForm HEAD 200 200 3100 400 1 0 0 "" 0 0 0 0 0 -1 0 0 -1 0 0 -1 0 0 -1 0 0 0
Field 1 TITLE 0 40 1 1 1 1 1410 0 250 250 140 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
SubForm BODY 200 500 3100 1700 1 0 0 "" 1 0 0 0 0 0 1 0 0 1 0 0 1 0 0 1 0 0
Record DETAIL 0 0 2900 100 0 0 0 0 "" 2 0 0 0 0 -1 0 0 0 1 0 -1 0 0 -1 0 0 10 0 0
Field 2 ITEM 0 50 1 1 1 1 1700 0 250 520 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 3 PRICE 0 12 1 1 1 1 3050 0 2400 520 105 0 0 0 0 0 0 0 0 0 0 1 "" "" "" "1" -1 0 1 0 0 0 0 "" 0 0
SubForm FOOT 200 1800 3100 1900 1 0 0 "" 0 0 0 0 0 -1 0 0 -1 0 0 -1 0 0 -1 0 0 0
Text 0 1 1 1 1 2300 0 2000 1820 105 0 0 0 0 0 0 0 0 0 0 "çáåv" "1"
Field 4 SUM 0 12 1 1 1 1 3050 0 2400 1820 105 0 0 0 0 0 0 0 0 0 0 1 "" "" "" "1" -1 0 1 0 0 0 0 "" 0 0
