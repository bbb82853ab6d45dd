; RensyaInf Order XPitch YPitch Template(X1 Y1 X2 Y2) Area(X1 Y1 X2 Y2) DropRest Separator
Page 2 0 0 0 0 0 1 1 "Example"
RensyaInf 0 1600 800 100 100 1600 800 100 100 3300 1700 0 -1
Box 1 1 0 0 1 150 150 1550 750 15 40 0 0 "1" 0 0 0
Field 1 NAME 0 30 1 1 1 1 1420 0 250 300 140 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
