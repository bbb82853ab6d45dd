// The platform's log lines go to KyDebugPrint when the process has it (printapi linked or
// loaded, globally or not), or to a sink a test installs.
#include "platform/log.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/password_mask.h"
#include "platform/sjis.h"

namespace plat {
namespace {
std::atomic<LogSink> g_sink{nullptr};

// The global symbol table answers first (printapi loaded globally, or a program with a
// KyDebugPrint of its own, as the tests have). A program that loads libreportrt.so with
// RTLD_LOCAL leaves printapi out of it, so printapi is then found among the loaded modules and
// its export taken from its own handle; without this the data libraries' lines were lost.
// Until a sink is found every line looks again. The reference taken keeps printapi as long
// as this library, which may call it at any time.
// The report runtime's KyDebugPrint answers an int (as all its exports do), printapi's and a
// program's own none: each is called through its own type.
using IntLogSink = int (*)(const char* text, int level);

struct DefaultBinding {
  std::mutex lock;
  std::atomic<LogSink> sink{nullptr};
  std::atomic<IntLogSink> int_sink{nullptr};
  ModuleHandle module = nullptr;
  ~DefaultBinding() {
    if (module) FreeModule(module);
  }
};

DefaultBinding& Binding() {
  static DefaultBinding binding;
  return binding;
}

void CallIntSink(const char* text, int level) {
  if (IntLogSink sink = Binding().int_sink.load()) sink(text, level);
}

// The sink found in the global symbol table, called through its own type.
LogSink GlobalSink(DefaultBinding& binding) {
  void* found = dlsym(RTLD_DEFAULT, "KyDebugPrint");
  if (!found) return nullptr;
  std::string owner = ModulePathOf(found);
  if (owner.size() >= 15 && owner.compare(owner.size() - 15, 15, "/libreportrt.so") == 0) {
    binding.int_sink = reinterpret_cast<IntLogSink>(found);
    return CallIntSink;
  }
  return reinterpret_cast<LogSink>(found);
}

LogSink DefaultSink() {
  DefaultBinding& binding = Binding();
  if (LogSink found = binding.sink.load()) return found;
  std::lock_guard<std::mutex> hold(binding.lock);
  if (LogSink found = binding.sink.load()) return found;
  LogSink found = GlobalSink(binding);
  if (!found) {
    uint32_t caller_error = LastError();  // a log line never changes the caller's last error
    if (ModuleHandle printapi = LoadedModule("printapi")) {
      found = reinterpret_cast<LogSink>(ModuleSymbol(printapi, "KyDebugPrint"));
      // printapi's own lines hold no reference to printapi, which could then never unload.
      if (found && ModulePathOf(reinterpret_cast<const void*>(found)) !=
                       ModulePathOf(reinterpret_cast<const void*>(&DefaultSink)))
        binding.module = printapi;
      else
        FreeModule(printapi);
    }
    SetLastError(caller_error);
  }
  binding.sink = found;
  return found;
}
}  // namespace

namespace {

// A blank of any kind, as a command text may hold one: ASCII white space and the full-width
// blank (Shift-JIS 0x81 0x40). Its length at at, 0 for none.
size_t BlankAt(std::string_view line, size_t at) {
  if (at >= line.size()) return 0;
  char c = line[at];
  if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n') return 1;
  if (static_cast<unsigned char>(c) == 0x81 && at + 1 < line.size() && line[at + 1] == '\x40')
    return 2;
  return 0;
}

// What may stand between the verb and its item, or around the item, in a text the command
// reader or a writer could still take for the password item: blanks, commas, quotes and the
// "=" or ":" of a key=value habit.
size_t SeparatorAt(std::string_view line, size_t at) {
  if (size_t n = BlankAt(line, at)) return n;
  if (at >= line.size()) return 0;
  char c = line[at];
  return c == ',' || c == '"' || c == '\'' || c == '=' || c == ':' ? 1 : 0;
}

size_t SkipSeparators(std::string_view line, size_t at) {
  while (size_t n = SeparatorAt(line, at)) at += n;
  return at;
}

// The text at at begins with word, in any case.
bool HasWordAt(std::string_view line, size_t at, std::string_view word) {
  if (line.size() < at + word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = line[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

// The verb "XATR" at at, after a "{" with nothing but blanks between.
bool XatrVerbAt(std::string_view line, size_t at) {
  static constexpr std::string_view kVerb = "XATR";
  if (!HasWordAt(line, at, kVerb)) return false;
  size_t i = at;
  // Walk back over blanks (a full-width blank is two bytes ending in 0x40).
  while (i > 0) {
    if (BlankAt(line, i - 1) == 1) {
      --i;
    } else if (i >= 2 && BlankAt(line, i - 2) == 2) {
      i -= 2;
    } else {
      break;
    }
  }
  return i > 0 && line[i - 1] == '{';
}

}  // namespace

std::string MaskPcFaxPassword(std::string_view text) {
  // The password is the seventh field: after the sixth comma, up to the next comma, the
  // command's closing "}/" or the line end. A lone "}" is the password's own byte: the reader
  // takes everything before the closing "}/".
  size_t at = 0;
  for (int comma = 0; comma < 6; ++comma) {
    at = text.find(',', at);
    if (at == std::string_view::npos) return std::string(text);
    ++at;
  }
  size_t end = at;
  while (end < text.size() && text[end] != ',' && text[end] != '\r' && text[end] != '\n' &&
         !(text[end] == '}' && (end + 1 == text.size() || text[end + 1] == '/')))
    ++end;
  if (end == at) return std::string(text);
  return std::string(text.substr(0, at)) + "****" + std::string(text.substr(end));
}

namespace {
// Every PCFD command in the line ("{PCFD", any case, blanks allowed after the brace) with its
// password masked.
std::string MaskPcFaxCommands(std::string line) {
  static constexpr std::string_view kVerb = "PCFD";
  for (size_t brace = line.find('{'); brace != std::string::npos; brace = line.find('{', brace + 1)) {
    size_t at = brace + 1;
    while (size_t n = BlankAt(line, at)) at += n;
    if (!HasWordAt(line, at, kVerb)) continue;
    size_t start = at + kVerb.size();
    size_t end = line.find("}/", start);
    if (end == std::string::npos) end = line.size();
    std::string masked = MaskPcFaxPassword(std::string_view(line).substr(start, end - start));
    line.replace(start, end - start, masked);
  }
  return line;
}

// The job password of every XATR command in the line, whatever separates the verb, the item
// and the value: the command reader splits at blanks and commas, but a text with quotes, "=",
// a full-width blank, a blank inside "{ XATR" or a vertical tab may still carry the password as
// typed, and a log line is no place for it. Any item that holds a password key counts
// ("UseJobPassword", a mistyped "JobPasswd"): what follows the key is left out.
std::string MaskJobPassword(std::string_view line) {
  std::string out;
  size_t from = 0;
  for (size_t at = 0; at + 4 <= line.size(); ++at) {
    if (!XatrVerbAt(line, at)) continue;
    size_t item = SkipSeparators(line, at + 4);
    size_t item_end = item;
    while (item_end < line.size() && !SeparatorAt(line, item_end))
      item_end += IsLeadByte(static_cast<unsigned char>(line[item_end])) && item_end + 1 < line.size()
                      ? 2
                      : 1;
    size_t key_end = PasswordKeyEnd(line.substr(item, item_end - item));
    if (key_end == 0) continue;
    // The value runs to the command's last "}" (the engine takes all of it), else to the end
    // of the line, its line end kept.
    size_t value = item + key_end;
    size_t end = line.rfind('}');
    if (end == std::string_view::npos || end < value) {
      end = line.size();
      while (end > value && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    }
    out.append(line.substr(from, value - from));
    out += " ********";
    from = end;
    at = end > at ? end - 1 : at;
  }
  if (from == 0) return std::string(line);
  out.append(line.substr(from));
  return out;
}

}  // namespace

std::string MaskSecrets(std::string_view line) {
  return MaskPcFaxCommands(MaskJobPassword(line));
}

void SetLogSink(LogSink sink) { g_sink = sink; }

void Log(const std::string& text, int level) {
  LogSink sink = g_sink.load();
  if (!sink) sink = DefaultSink();
  if (sink) sink(text.c_str(), level);
}

}  // namespace plat
