// KyConvertBMP2AWD(pageCount, documentNumber): joins the page bitmaps into one AWD fax
// document. The document's encoder is an outside image control that Linux does not have, so
// the call fails as any failure of the conversion does: -100. It never throws.
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

extern "C" PAXMERE_EXPORT int KyConvertBMP2AWD(int /*page_count*/, int /*document_number*/) {
  return -100;
}
