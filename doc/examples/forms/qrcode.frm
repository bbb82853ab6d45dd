; QRCode X Y Width Height Model ECC Adjust Rotate Header Format Delimiter(hex) Name 0
;        Enclosure(hex) EndOfLine EndOfData Fields(numbers, comma-separated)
Page 2 0 0 0 0 0 1 1 "Example"
Field 1 ORDER 0 20 1 1 1 1 780 0 200 300 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Field 2 CUSTOMER 0 30 1 1 1 1 1070 0 200 400 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
QRCode 200 600 500 500 2 1 0 0 0 0 2C qr 0 0 null null 1,2
