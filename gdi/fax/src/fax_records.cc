// The fax verbs' argument lists and the sender and recipient records, and the shared hooks
// (log, waits, error boxes) of the fax routes.
#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gdifax/fax.h"
#include "platform/sjis.h"

namespace fax {
namespace {

LogFn g_log = nullptr;
SleepFn g_sleep = nullptr;

constexpr size_t kFieldRoom = 255;  // bytes kept of one field of a command list

void Fill(std::vector<uint8_t>* rec, const int* widths, int count, const std::vector<std::string>& f) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (i < static_cast<int>(f.size()))
      memcpy(rec->data() + at, f[i].data(), std::min(f[i].size(), static_cast<size_t>(widths[i])));
    at += widths[i] + 1;
  }
}

std::string Field(const std::vector<uint8_t>& rec, const int* widths, int count, int n) {
  if (n < 1 || n > count) return "";
  size_t at = 0;
  for (int i = 0; i < n - 1; ++i) at += widths[i] + 1;
  const char* p = reinterpret_cast<const char*>(rec.data() + at);
  return std::string(p, strnlen(p, widths[n - 1]));
}

}  // namespace

void SetLog(LogFn fn) { g_log = fn; }

void Log(int level, const char* fmt, ...) {
  if (!g_log) return;
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_log(level, buf);
}

void SetSleep(SleepFn fn) { g_sleep = fn; }

void Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  if (g_sleep) return g_sleep(milliseconds);
  timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

std::vector<std::string> ParseCommandList(const std::string& text) {
  std::vector<std::string> fields;
  size_t i = std::min<size_t>(6, text.size());
  while (i < text.size() && text[i] == ' ') ++i;
  std::string cur;
  bool quoted = false, any = false;
  // A field keeps its first kFieldRoom bytes, never half a character.
  auto close = [&] { fields.push_back(cur.substr(0, plat::SjisCutLength(cur, kFieldRoom))); };
  for (; i < text.size(); ++i) {
    char c = text[i];
    // A double-byte character goes whole: its second byte may be "}" (as in 0x83 0x7D).
    if (plat::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      if (cur.size() <= kFieldRoom) cur.append(text, i, 2);
      ++i;
      any = true;
      continue;
    }
    // "}/" ends the list, within double quotes too.
    if (c == '}' && i + 1 < text.size() && text[i + 1] == '/') break;
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ',' && !quoted) {
      close();
      cur.clear();
      any = false;
    } else {
      if (cur.size() <= kFieldRoom) cur += c;
      any = true;
    }
  }
  if (any) close();
  return fields;
}

FaxSendInfo::FaxSendInfo() : sender_(kSenderRecordSize), recipient_(kRecipientRecordSize) {}

int FaxSendInfo::SetFrom(const std::string& text) {
  Log(5, "<FAX_SetFromInfo> pStr=[%s]", text.c_str());
  std::vector<std::string> f = ParseCommandList(text);
  std::fill(sender_.begin(), sender_.end(), 0);
  if (f.size() >= 10) return -40;
  if (!f.empty() && (f.size() < 2 || f[0].empty() || f[1].empty())) return -40;
  Fill(&sender_, kSenderWidths, 9, f);
  return 0;
}

int FaxSendInfo::SetDear(const std::string& text) {
  Log(5, "<FAX_SetDearInfo> pStr=[%s]", text.c_str());
  std::vector<std::string> f = ParseCommandList(text);
  std::fill(recipient_.begin(), recipient_.end(), 0);
  if (f.size() < 2 || f.size() > 16 || f[0].empty() || f[1].empty()) return -40;
  Fill(&recipient_, kRecipientWidths, 16, f);
  return 0;
}

std::string FaxSendInfo::S(int n) const { return Field(sender_, kSenderWidths, 9, n); }
std::string FaxSendInfo::R(int n) const { return Field(recipient_, kRecipientWidths, 16, n); }

}  // namespace fax
