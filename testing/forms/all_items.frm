; Every item kind once, in the order a designer saves them.
Page 2 0 0 1 0 0 1 3 "êøãÅèë (å©ñ{)" "Invoice sample" 0 0 0 "" 0 0 0 0 0 0 0 "A4" -1 0 0
NewAdjust 4 -4
AdjtF 2 3
BarcodeElement 2 5 2 5 3 2 5 2 5 3 2 5 2 5 3 3 3 3 3 3 3 3 1 2 3 4 1 2 3 4
Paintptn 17 8 8 "PATTERN1.TXT"
; overlay objects before any layout line
Box 1 2 0 0 1 100 100 3100 4400 15 40 0 0 "111" 0 1 0
fBox 1 1 150 150 3050 300 0 0 0
fLine 1 1 150 400 3050 400 0 0
fText 0 1 1 1 1 3000 0 200 200 140 0 0 0 1 0 0 0 0 0 0 "å‰êøãÅèë" 0 0 0 0 0 0 0
fField 1 "ovl" 0 10 1 1 1 1 2000 0 200 500 105 0 0 0 0 0 0 0 0 0 0 0 "" "" ""
Box 1 2 0 17 1 200 600 1500 900 0 0 0 50 "101" 0 0 0
Line 1 2 0 200 1000 3000 1000 0 "111" 0 0
Text 0 1 1 2 1 1500 0 200 1100 105 0 0 0 0 0 0 0 0 0 0 "Fixed text; with a semicolon" "111" 0 0 1 0 0 0 0
Field 1 customer 0 40 1 1 1 1 2200 0 200 1300 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "111" -1 0 0 0 0 0 0 "CUSTOMER2" 0 0
Field 2 customer2 0 40 1 1 1 1 2200 0 200 1400 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "111" -1 0 0 0 0 0 0 "" 0 0
Field 3 amount 0 12 1 1 1 1 3000 0 2200 1500 105 0 0 0 0 0 0 0 0 0 0 1 "" "" "" "111" -1 0 1 1 4 1 100 "" 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 50 0 0 ";" 0 2 0 "DETAIL" 0 0 0 0 0 "Amount" "Sum of lines"
Field 4 code 1 13 1 1 1 1 2400 0 200 2400 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "111" 0 0 2
mField 1 notes 0 30 1 1 1 1 3000 0 200 2600 105 0 0 0 0 0 0 0 0 0 0 0 "111" 0 0 0 0 2 1 120 0 0 0 0 0 0 0
Bitmap 2600 100 400 200 "LOGO.BMP" "111" 0 0
fBitmap 1 1 1 1 "IGNORED.BMP"
Image ignored line
Mask 0 2300 1500 2500 1560 "111"
Move customer 1 10 NOTES "111"
QRCode 2600 3000 400 400 2 1 0 0 0 0 2C qr1 0 22 CRLF null 1,2,3
; report layout
SubForm detail 200 3000 2400 4300 1 0 0 "" 1 0 0 0 1 1 2 0 1 2 0 -1 0 0 -1 0 0 0
Record line 0 0 2200 100 2 1 17 90 "10" 2 0 0 0 0 1 1 0 1 1 0 -1 0 0 -1 0 0 10 6 1
RensyaInf 0 2200 1300 200 3000 2400 4300 200 3000 2400 4300 0 -1
SubRepeat 1 2 3
Box 1 1 0 0 1 300 3100 2300 3200 0 0 0 0 "111" 0 0 0
