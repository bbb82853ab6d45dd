// The two result files as form-definition records: the ruled lines as fLine or Line records
// under a heading per direction, the recognised text lines as fText or Text records with the
// character size estimated from the area and the longest line. The texts are built here and
// written by the operations, so the layouts are tested without files.
#pragma once
#include <optional>
#include <string>

#include "engines.h"

namespace formocr {

struct RecordOptions {
  int mask_length = 0;    // M
  int mask_position = 0;  // K: 0 writes records without a mask
  int x0 = 0, y0 = 0;     // origin added to every coordinate
};

// The page-part mask: M characters '0' with a '1' at position K.
std::string PartMask(const RecordOptions& o);

// The records of one ruled-line run ("" when neither direction has any). The records are
// taken by value: a direction alone is thinned to its centre lines here.
std::string LineFileText(RuledLineRecord* horizontal, int horizontal_count,
                         RuledLineRecord* vertical, int vertical_count, const RecordOptions& o);

// The records of one character run; nullopt when the file is not to be touched (no entries),
// "" when it is written empty. area is the area handed to the engine.
std::optional<std::string> WordFileText(const OcrResultEntry* entries, int count, int direction,
                                        const ScanArea& area, const RecordOptions& o);

// The size in tenths of a point whose cell fits q dots, and the pitch of size s in dots.
int SizeForDots(int q);
int PitchOfSize(int s);

}  // namespace formocr
