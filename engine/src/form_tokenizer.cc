// The tokenizer of form definition lines. Rules: ";" outside quotes ends the line; blanks
// and tabs separate tokens (runs count once); a token opening with a double quote runs to
// the next single double quote, two double quotes inside standing for one; a line keeps at
// most 100 tokens, each at most 255 bytes in its slot. A token of only 0-9 and "-" is also a
// number. Separators and quotes are all below 0x40, so no trail byte of a double-byte
// character is ever taken for one of them.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "platform/memory.h"

namespace engine {

char (*pSepaStr)[kTokenSlot] = nullptr;
int32_t* iNumValue = nullptr;

namespace {

int g_last_count = 0;  // slots the previous line filled, cleared by the next line

// The buffers of the last load, kept from FreeSepaBuff to the next AllocSepaBuff: a job that
// sets its form before every page makes them each time, and taken again they need only the
// bytes written since they were last all zero cleared, not all 25.6 KB. Only the tokenizer
// writes them.
char (*g_kept_str)[kTokenSlot] = nullptr;
int32_t* g_kept_num = nullptr;
uint16_t g_written[kMaxTokens] = {};  // bytes of each slot written since it was all zero
int g_written_slots = 0;              // slots that may hold any

// Walks the tokens of line, handing each byte of token n to sink.Put after sink.Begin(n)
// (false stops the walk) and closing it with sink.End(n). Returns the tokens walked.
template <typename Sink>
int Scan(const char* line, Sink& sink) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
  int n = 0;
  while (true) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0 || *p == ';') break;
    if (!sink.Begin(n)) break;
    if (*p == '"') {
      ++p;
      while (*p) {
        if (*p == '"') {
          if (p[1] != '"') {
            ++p;
            break;
          }
          ++p;  // a doubled quote is one quote
        }
        sink.Put(*p++);
      }
    } else {
      while (*p && *p != ' ' && *p != '\t' && *p != ';') sink.Put(*p++);
    }
    sink.End(n);
    ++n;
  }
  return n;
}

// Fills the token slots, cutting each token at 255 bytes.
struct SlotSink {
  char* slot = nullptr;
  int len = 0;
  bool Begin(int n) {
    if (n >= kMaxTokens) return false;
    slot = pSepaStr[n];
    len = 0;
    return true;
  }
  void Put(unsigned char c) {
    if (len < kTokenSlot - 1) slot[len++] = static_cast<char>(c);
  }
  void End(int n) {
    slot[len] = 0;
    iNumValue[n] = TokenNumber(slot);
    if (len + 1 > g_written[n]) g_written[n] = static_cast<uint16_t>(len + 1);
    if (n >= g_written_slots) g_written_slots = n + 1;
  }
};

// Copies one token, uncut, into a caller's buffer.
struct OneTokenSink {
  int want;
  char* out;
  size_t room;
  size_t len = 0;
  bool found = false;
  bool Begin(int n) {
    if (n > want) return false;
    if (n == want) found = true;
    return true;
  }
  void Put(unsigned char c) {
    if (found && len + 1 < room) out[len++] = static_cast<char>(c);
  }
  void End(int) {
    if (found && room) out[len] = 0;
  }
};

}  // namespace

int32_t TokenNumber(const char* token) {
  if (!token) return 0;
  for (const char* p = token; *p; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '-')) return 0;
  const char* p = token;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) {
      v = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;  // saturate
    }
  }
  if (neg) return static_cast<int32_t>(-v);
  return v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                 : static_cast<int32_t>(v);
}

int AllocSepaBuff() {
  FreeSepaBuff();
  if (g_kept_str && g_kept_num) {
    pSepaStr = g_kept_str;
    iNumValue = g_kept_num;
    g_kept_str = nullptr;
    g_kept_num = nullptr;
    for (int i = 0; i < g_written_slots; ++i) memset(pSepaStr[i], 0, g_written[i]);
  } else {
    DropKeptSepaBuff();
    pSepaStr = static_cast<char(*)[kTokenSlot]>(GMemAlloc(sizeof(char[kTokenSlot]) * kMaxTokens));
    iNumValue = static_cast<int32_t*>(GMemAlloc(sizeof(int32_t) * kMaxTokens));
    if (!pSepaStr || !iNumValue) return -1;
    memset(pSepaStr, 0, sizeof(char[kTokenSlot]) * kMaxTokens);
  }
  memset(iNumValue, 0, sizeof(int32_t) * kMaxTokens);
  memset(g_written, 0, sizeof g_written);
  g_written_slots = 0;
  g_last_count = 0;
  EngineLog(5, "<AllocSepaBuff()>  pSepaStr[%p] (0)[%p] (1)[%p] (2)[%p]\r\n",
            static_cast<void*>(pSepaStr), static_cast<void*>(pSepaStr[0]),
            static_cast<void*>(pSepaStr[1]), static_cast<void*>(pSepaStr[2]));
  EngineLog(5, "                   (98)[%p] (99)[%p] iNumValue[%p]\r\n",
            static_cast<void*>(pSepaStr[98]), static_cast<void*>(pSepaStr[99]),
            static_cast<void*>(iNumValue));
  return 0;
}

void FreeSepaBuff() {
  if (pSepaStr && iNumValue) {
    DropKeptSepaBuff();
    g_kept_str = pSepaStr;
    g_kept_num = iNumValue;
  } else {
    GMemFree(pSepaStr);
    GMemFree(iNumValue);
  }
  pSepaStr = nullptr;
  iNumValue = nullptr;
  g_last_count = 0;
}

void DropKeptSepaBuff() {
  // At process exit the block registry is emptied before the back-end's detach runs: blocks
  // that can no longer be freed stay where they are, reachable, rather than dropped.
  if ((g_kept_str && !plat::MemIsOurs(g_kept_str)) || (g_kept_num && !plat::MemIsOurs(g_kept_num)))
    return;
  GMemFree(g_kept_str);
  GMemFree(g_kept_num);
  g_kept_str = nullptr;
  g_kept_num = nullptr;
}

int SplitSepaStr(const char* line) {
  if (!pSepaStr || !iNumValue) return 0;
  SlotSink sink;
  int n = line ? Scan(line, sink) : 0;
  // Tokens a line lacks read as "" and 0, never as the previous line's.
  for (int i = n; i < g_last_count; ++i) {
    pSepaStr[i][0] = 0;
    iNumValue[i] = 0;
  }
  g_last_count = n;
  return n;
}

namespace {

// Appends each token, uncut, to a vector.
struct VectorSink {
  std::vector<std::string>* tokens;
  bool Begin(int) {
    tokens->emplace_back();
    return true;
  }
  void Put(unsigned char c) { tokens->back() += static_cast<char>(c); }
  void End(int) {}
};

}  // namespace

int SplitTokens(const char* line, std::vector<std::string>* tokens) {
  tokens->clear();
  if (!line) return 0;
  VectorSink sink{tokens};
  return Scan(line, sink);
}

int GetSepaToken(const char* line, int n, char* out, size_t out_size) {
  if (out && out_size) out[0] = 0;
  if (!line || n < 0) return -1;
  OneTokenSink sink{n, out, out ? out_size : 0};
  Scan(line, sink);
  return sink.found ? static_cast<int>(sink.len) : -1;
}

}  // namespace engine
