// What the form-information calls take from printapi's other parts: the picture names the
// print-manager bridge supplies (KyGetBmpFileName) and the preview's page print flags
// (KyGetPrintFlag).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace printapi {

// Replaces the list KyGetBmpFileName answers from (each name kept in a 256-byte text).
void SetBmpFileNames(const std::vector<std::string>& names);
void FreeBmpFileNames();
// The engine's Bitmap table as the last KyPutPointer handed it over (null, 0 when none).
void* PutPointerBitmaps(int* count);

// The preview's print flag per recorded page (one byte 0 or 1), or null when there is none.
void SetPreviewPrintFlags(const std::vector<uint8_t>* flags);

}  // namespace printapi
