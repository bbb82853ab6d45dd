// EnumPPDFileData: the back-end's export over the PPD reader. Every call makes, reads and
// frees one tree; the answer is a run of zero-terminated strings in the caller's buffer.
#include <cstring>
#include <string>
#include <type_traits>

#include "abi/backend_entries.h"

#include "platform/paths.h"
#include "platform/sjis.h"
#include "ppd_internal.h"
#include "pswriter/ps_output.h"

namespace ps {
namespace {

// Writes whole strings only: one that would not fit with its zero ends the list, so the
// buffer never holds a cut string and nothing is written past size.
class StringList {
 public:
  StringList(char* data, int size) : data_(data), size_(size > 0 && data ? size : 0) {}
  void Add(const char* text) {
    if (full_ || !text || !text[0]) return;  // an entry without the text adds nothing
    size_t n = std::strlen(text) + 1;
    if (used_ + n > static_cast<size_t>(size_)) {
      full_ = true;
      return;
    }
    std::memcpy(data_ + used_, text, n);
    used_ += n;
    ++count_;
  }
  int bytes() const { return static_cast<int>(used_); }
  int count() const { return count_; }

 private:
  char* data_;
  int size_;
  size_t used_ = 0;
  int count_ = 0;
  bool full_ = false;
};

const char* KeyText(const PpdKey* k, bool option) {
  if (option)
    return k->optionTranslation && k->optionTranslation[0] ? k->optionTranslation : k->option;
  if (k->valueTranslation && k->valueTranslation[0]) return k->valueTranslation;
  char* v = nullptr;
  return PPDGetKeyVal(const_cast<PpdKey*>(k), &v) == 0 ? v : nullptr;
}

void AddUiOptions(const PpdUi* ui, const char* keyName, bool option, StringList& out) {
  if (!ui->name || !plat::SjisEqualNoCase(ui->name, keyName)) return;
  for (const PpdKey* k = ui->options; k; k = k->next)
    if (k->keyword && k->keyword[0]) out.Add(KeyText(k, option));
}

void Collect(PpdRequest* req, const char* keyName, const char* keyKind, StringList& out) {
  char* text = nullptr;
  if (plat::SjisEqualNoCase(keyKind, "Main")) {
    if (PPDGet(kPpdRequest, req, kPpdMainKeyValue, keyName, &text) == 0) out.Add(text);
    return;
  }
  if (plat::SjisEqualNoCase(keyKind, "Default")) {
    if (PPDGet(kPpdRequest, req, kPpdDefaultValue, keyName, &text) == 0) out.Add(text);
    return;
  }
  bool option = plat::SjisEqualNoCase(keyKind, "Option");
  if (!option && !plat::SjisEqualNoCase(keyKind, "Value")) return;
  for (const PpdGroup* g = req->groups; g; g = g->next) {
    if (g->name && g->name[0] == '*') continue;
    for (const PpdUi* ui = g->uis; ui; ui = ui->next) AddUiOptions(ui, keyName, option, out);
  }
  for (const PpdUi* ui = req->uis; ui; ui = ui->next)
    if (ui->type) AddUiOptions(ui, keyName, option, out);
  for (const PpdKey* k = req->keys; k; k = k->next)
    if (k->keyword && plat::SjisEqualNoCase(k->keyword, keyName)) out.Add(KeyText(k, option));
}

int Enum(const char* ppdFile, const char* keyName, const char* keyKind, char* data, int size,
         int* count) {
  if (PsDebugOn())
    PsLog(Fmt("<EnumPPDFileData> PPDFile=[%s] KeyName=[%s] KeyKind=[%s]\r\n",
              ppdFile ? ppdFile : "", keyName ? keyName : "", keyKind ? keyKind : ""),
          5);
  if (data && size > 0) std::memset(data, 0, static_cast<size_t>(size));
  if (count) *count = 0;
  std::string local = plat::WinPathToLocal(ppdFile ? ppdFile : "");
  std::string folder = plat::DirName(local);
  std::string name = plat::BaseName(local);
  if (PPDInit(folder.c_str(), name.c_str()) != 0) return -302;
  PpdRequest* req = PPDCreate(kPpdRequest, kPpdGroupNames, "*", nullptr, kPpdUiNames, "*", nullptr,
                              kPpdKeyNames, "*", nullptr, kPpdEnd);
  StringList out(data, size);
  if (req) {
    PPDParse(req);
    if (keyName && keyKind) Collect(req, keyName, keyKind, out);
  }
  PPDFree(req);  // also closes the file when the request could not be made
  if (count) *count = out.count();
  return out.bytes();
}

}  // namespace
}  // namespace ps

extern "C" int EnumPPDFileData(const char* ppdFile, const char* keyName, const char* keyKind,
                               char* data, int size, int* count) {
  try {
    return ps::Enum(ppdFile, keyName, keyKind, data, size, count);
  } catch (...) {
    ps::PPDFree(nullptr);
    if (count) *count = 0;
    return 0;
  }
}
static_assert(std::is_same_v<decltype(&EnumPPDFileData), PaxEnumPPDFileData>);
