; Bitmap X Y Width Height "file" Tsuzuri: a picture at a fixed place (BMP, JPEG, PNG, TIFF,
; metafile). A Field with DataStyle 3 takes the picture's file name as its data.
Page 2 0 0 0 0 0 1 1 "Example"
Field 1 TITLE 0 40 1 1 1 1 1360 0 200 150 105 0 0 0 1 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 0 0 "" 0 0
Bitmap 200 300 800 400 "LOGO.BMP" "1" 0 0
Field 2 PHOTO 0 20 1 1 1 1 2000 0 1200 300 400 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 3 0 0 0 0 "" 0 0
fBitmap 1 1 1 1 "IGNORED.BMP"
Image "IGNORED.BMP"
