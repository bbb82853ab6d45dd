// EnumPPDFileData: the back-end's export over the PPD reader. Every call makes, reads and
// frees one tree; the answer is a run of zero-terminated strings in the caller's buffer.
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// Every option of keyName in the order the lists give them: the UIs of the groups (not
// those named "*..."), the typed UIs outside groups, then the main keys of that name.
template <class Fn>
void ForEachKeyOf(const PpdRequest* req, const char* keyName, Fn fn) {
  auto ui_options = [&](const PpdUi* ui) {
    if (!ui->name || !plat::SjisEqualNoCase(ui->name, keyName)) return;
    for (const PpdKey* k = ui->options; k; k = k->next)
      if (k->keyword && k->keyword[0]) fn(k);
  };
  for (const PpdGroup* g = req->groups; g; g = g->next) {
    if (g->name && g->name[0] == '*') continue;
    for (const PpdUi* ui = g->uis; ui; ui = ui->next) ui_options(ui);
  }
  for (const PpdUi* ui = req->uis; ui; ui = ui->next)
    if (ui->type) ui_options(ui);
  for (const PpdKey* k = req->keys; k; k = k->next)
    if (k->keyword && plat::SjisEqualNoCase(k->keyword, keyName)) fn(k);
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
  ForEachKeyOf(req, keyName, [&](const PpdKey* k) { out.Add(KeyText(k, option)); });
}

// Reads ppdFile into a tree collecting everything; -302 when it cannot be opened.
PpdRequest* ReadWholeFile(const char* ppdFile, int* result) {
  std::string local = plat::WinPathToLocal(ppdFile ? ppdFile : "");
  std::string folder = plat::DirName(local);
  std::string name = plat::BaseName(local);
  *result = 0;
  if (PPDInit(folder.c_str(), name.c_str()) != 0) {
    *result = -302;
    return nullptr;
  }
  PpdRequest* req = PPDCreate(kPpdRequest, kPpdGroupNames, "*", nullptr, kPpdUiNames, "*", nullptr,
                              kPpdKeyNames, "*", nullptr, kPpdEnd);
  if (req) PPDParse(req);
  return req;
}

int Enum(const char* ppdFile, const char* keyName, const char* keyKind, char* data, int size,
         int* count) {
  if (PsDebugOn())
    PsLog(Fmt("<EnumPPDFileData> PPDFile=[%s] KeyName=[%s] KeyKind=[%s]\r\n",
              ppdFile ? ppdFile : "", keyName ? keyName : "", keyKind ? keyKind : ""),
          5);
  if (data && size > 0) std::memset(data, 0, static_cast<size_t>(size));
  if (count) *count = 0;
  int opened = 0;
  PpdRequest* req = ReadWholeFile(ppdFile, &opened);
  if (opened < 0) return opened;
  StringList out(data, size);
  if (req && keyName && keyKind) Collect(req, keyName, keyKind, out);
  PPDFree(req);  // also closes the file when the request could not be made
  if (count) *count = out.count();
  return out.bytes();
}

}  // namespace

int EnumPPDOptionValues(const char* ppdFile, const char* keyName,
                        std::vector<std::pair<std::string, std::string>>& pairs) {
  pairs.clear();
  int opened = 0;
  PpdRequest* req = ReadWholeFile(ppdFile, &opened);
  if (opened < 0) return opened;
  try {
    if (req && keyName)
      ForEachKeyOf(req, keyName, [&](const PpdKey* k) {
        const char* option = KeyText(k, true);
        const char* value = KeyText(k, false);
        if (option && option[0] && value && value[0]) pairs.emplace_back(option, value);
      });
  } catch (...) {
    PPDFree(req);
    throw;
  }
  PPDFree(req);
  return static_cast<int>(pairs.size());
}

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
