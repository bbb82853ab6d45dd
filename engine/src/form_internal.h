// What the form reader's files share and nobody else needs.
#pragma once
#include <cstdarg>

#include "engine/form.h"

namespace engine {

// Item kinds of the reading table (23 names, in this order) plus SubRepeat, which only the
// counting pass knows.
enum class Kind {
  Box,
  Line,
  Text,
  Field,
  fBox,
  fLine,
  fText,
  fField,
  Bitmap,
  fBitmap,
  Page,
  Mask,
  Move,
  AdjtF,
  Paintptn,
  mField,
  SubForm,
  Record,
  RensyaInf,
  BarcodeElement,
  Image,
  QRCode,
  NewAdjust,
  SubRepeat,
  Unknown
};
// Token 0 looked up case-sensitively among the 23 reading names and SubRepeat.
Kind LookupKind(const char* word);
const char* KindName(Kind k);

// The one rule of the counting and the reading pass for a Box line: stored as an overlay box
// (fBox) when no SubForm or RensyaInf line came before it and its page-part mask (token 14)
// holds no '0'; in a build whose reader keeps filled boxes on the page, only when its fill
// (token 4) is 0 as well. The count sizes the tables, so both passes must agree.
bool BoxIsOverlay(const char* mask, bool layout_seen, int32_t paint);

// Frees the blocks records own (LinkDelimiters, layout buffers, QR lists, Hdr/Com texts).
void FreeOwnedBlocks(EngineTables& t);

// The one place a malformed form is reported: status code with the formatted detail, and the
// detail as a level-1 log line.
void FormError(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace engine
