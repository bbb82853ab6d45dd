// The fax verbs' texts on any bytes: the SDFP send information with its record, and the
// FAXF / FAXD argument lists with their records.
#include <string>

#include "gdifax/fax.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  fax::FaxPressSendInfo info;
  if (fax::GetFaxPressSendInfo(text, &info)) {
    volatile bool ok = info.Record().size() == fax::kFaxPressSendInfoSize && fax::FaxNumberValid(info.number);
    (void)ok;
  }
  fax::FaxSendInfo records;
  records.SetFrom("/{FAXF " + text);
  records.SetDear("/{FAXD " + text);
  volatile size_t n = records.S(2).size() + records.R(14).size();
  (void)n;
  return 0;
}
