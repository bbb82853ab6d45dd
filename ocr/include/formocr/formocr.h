// libformocr.so: reads the ruled lines (operation 1) or the characters (operation 2) of a
// scanned form, a 1-bit BMP or TIFF, and writes them as form-definition records into
// "qzrline.txt" (appended) or "qzrword.txt" (written anew) in the temporary folder.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 0 on success, else the status of ocr/README.md (negative) or an engine's error code.
int OcrRead(const char* image_path, int x1, int y1, int x2, int y2, int direction,
            int resolution_flag, int operation, int tabulation, int mask_length,
            int mask_position, int x0, int y0);

#ifdef __cplusplus
}
#endif
