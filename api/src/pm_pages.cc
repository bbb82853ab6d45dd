// Page lists of the reprint: PAGESET.INI of the print manager's install folder, or the
// registry, and the parser of their text ("1,3,5-7").
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/page_list.h"
#include "debug_log.h"
#include "platform/memory.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "pm_bridge.h"
#include "session.h"

namespace printapi {

namespace {

constexpr const char* kPm = "QZRPRMNG.INI";
constexpr const char* kPartialPagesKey = "SOFTWARE\\QNT\\Ordwell Server\\Partial Pages";
constexpr int kPageSetRoom = 250;

bool IsTrue(const char* key) {
  return plat::SjisEqualNoCase(plat::ProfileString(kPm, "PrintManage", key), "True");
}

char* NewBlock(const std::string& text, size_t size) {
  char* block = static_cast<char*>(plat::MemAlloc(size));
  if (!block) return nullptr;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(block, text.data(), n);
  block[n] = '\0';
  return block;
}

}  // namespace

char* ReadPageSetIni(int n) {
  std::string dir = plat::ProfileString(kPm, "PrintManage", "InstallDir");
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  std::string file = dir + "\\PAGESET.INI";
  std::string key = std::to_string(n);
  char buf[kPageSetRoom] = {};
  int len = plat::GetProfileStr(file.c_str(), "PageSetting", key.c_str(), "", buf, sizeof buf);
  if (len <= 0) return nullptr;
  // The block is read again with the first read's length + 2 as its size, so a value longer
  // than the first buffer comes back as that buffer's worth.
  char* block = static_cast<char*>(plat::MemAlloc(static_cast<size_t>(len) + 10));
  if (!block) return nullptr;
  plat::GetProfileStr(file.c_str(), "PageSetting", key.c_str(), "", block, len + 2);
  return block;
}

char* ReadPartialPages(int n) {
  if (IsTrue("UsePageIniFile")) return ReadPageSetIni(n);
  plat::RegRoot root = plat::RegRoot::LocalMachine;
  if (IsTrue("Varnby")) {
    if (IsTrue("UseCurrentUser")) {
      root = plat::RegRoot::CurrentUser;
    } else if (IsTrue("UseRoot")) {
      return nullptr;  // no classes root on this system: the key does not open
    }
  }
  if (!plat::RegKeyExists(root, kPartialPagesKey)) return nullptr;
  std::optional<std::string> v = plat::RegGetString(root, kPartialPagesKey, std::to_string(n));
  if (!v || v->empty()) return nullptr;
  char* block = NewBlock(*v, v->size() + 1);
  if (block && DebugOn()) LogF(3, "Pages=[%s]", v->substr(0, 200).c_str());
  return block;
}

// The preview's reading of a page list: a list prints the same pages from either.
bool ParsePageList(const std::string& text, int total, std::vector<int>* pages) {
  pages->clear();
  return paxabi::ParsePageList(text, total, pages) > 0;
}

}  // namespace printapi
