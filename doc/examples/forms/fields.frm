; Field: Number Name ZenFont Keta TateBai(2) YokoBai(2) EndPos Direction X Y Size 0 0 Meido
;        Bold Italic OutLine Shadow 0 0 0 Hensyu Edit Calc 0 Tsuzuri BarcodeAdjust Rotation
;        DataStyle RpID RpCnt RepeatDir RepeatPitch LinkField HanZen MaskRefCount MaskRefs...
Page 2 0 0 0 0 0 1 1 "Example"
AdjtF 0 0
NewAdjust 0 0
Field 10 ALIGN0 0 20 1 1 1 1 780 0 200 300 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 11 ALIGN1 0 20 1 1 1 1 780 0 200 400 105 0 0 0 0 0 0 0 0 0 0 1 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 12 ALIGN2 0 20 1 1 1 1 780 0 200 500 105 0 0 0 0 0 0 0 0 0 0 2 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 13 ALIGN3 0 20 1 1 1 1 780 0 200 600 105 0 0 0 0 0 0 0 0 0 0 3 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 14 ALIGN4 0 20 1 1 1 1 780 0 200 700 105 0 0 0 0 0 0 0 0 0 0 4 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 15 ALIGN5 0 20 1 1 1 1 780 0 200 800 105 0 0 0 0 0 0 0 0 0 0 5 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 20 CUT 0 5 1 1 1 1 1345 0 1200 300 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 21 FIRST 0 10 1 1 1 1 1490 0 1200 400 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "SECOND" 0 0
Field 22 SECOND 0 20 1 1 1 1 1780 0 1200 500 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 23 ROWS 0 20 1 1 1 1 1780 0 1200 700 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 2 1 80 "" 0 0
Field 24 WIDE 0 20 1 1 1 1 1780 0 1200 1000 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 1 0
Field 25 MASKED 0 10 1 1 1 1 1490 0 1200 1100 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 1 1
Mask 0 1258 1080 1345 1180 "1"
Field 26 SOURCE 0 20 1 1 1 1 1780 0 1200 1200 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
mField 1 NOTE 0 20 1 1 1 1 1780 0 1200 1300 105 0 0 0 0 0 0 0 0 0 0 0 "1" 0 0 0 0 0 0 0 0
Move SOURCE 1 8 NOTE "1"
Field 27 VERTICAL 0 20 1 1 1 1 1400 1 2600 300 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
fField 1 OVERLAY 0 10 1 1 1 1 2000 0 200 2000 105 0 0 0 0 0 0 0 0 0 0 0 "" "" ""
