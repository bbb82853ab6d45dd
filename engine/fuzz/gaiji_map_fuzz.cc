// Fuzz target of the user-character font map: any bytes as the map file that [GaijiFontName]
// FontExchange names, and each of its lines as the text of an SFNT command. No crash and no
// overflow (the map's log lines included), and every code the map answers for lies in the
// range of the entry that took it, on the face of that entry.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/gaiji.h"
#include "testing/fuzz.h"
#include "testing/fuzz_files.h"

namespace {

void NoLog(const char*, int) {}

const std::string& MapFile() {
  static const std::string path = [] {
    std::string dir = paxfuzz::Folder("gaiji_fuzz");
    setenv("PAXMERE_HOME", dir.c_str(), 1);
    std::string ini = "[GaijiFontName]\r\nFontExchange=" + dir + "/GAIJI.MAP\r\n";
    paxfuzz::PlaceFile(dir + "/QZREPORT.INI", ini.data(), ini.size());
    engine::SetEngineLogSink(NoLog);
    engine::State().trace_level = 5;  // the log lines are formatted too
    return dir + "/GAIJI.MAP";
  }();
  return path;
}

// Every code the map answers for comes from an entry whose range holds it.
void CheckMapping(int code, int font_index) {
  engine::GaijiFont font;
  unsigned char bytes[2] = {static_cast<unsigned char>(code >> 8),
                            static_cast<unsigned char>(code & 0xFF)};
  if (!engine::MapGaijiCode(&font, bytes, font_index)) return;
  int mapped = bytes[0] * 256 + bytes[1];
  for (const engine::GaijiMapEntry& e : engine::GaijiFontMap()) {
    if (e.font != 99 && e.font != font_index) continue;
    long long span = static_cast<long long>(e.to) - e.from + 1;
    if (code < e.assign || code >= e.assign + span) continue;
    // The first entry that holds the code decides.
    if ((((static_cast<long long>(e.from) + code - e.assign) & 0xFFFF) != mapped) ||
        font.face != std::string(e.face, strnlen(e.face, sizeof e.face)))
      std::abort();
    return;
  }
  std::abort();  // mapped by no entry
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = MapFile();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  engine::FreeGaijiFontMap();
  engine::ResetGaijiSettings();
  if (!paxfuzz::PlaceFile(path, bytes.data(), bytes.size())) return 0;
  // A glyph of no height: the settings and the map file are read, nothing is drawn.
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, count = 0, status = 0;
  engine::RenderGaijiGlyph(0, 0, 0xF040, &bits, &row_bytes, &rows, &count, &status, 0, 0);
  // Each line as an SFNT command's text.
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    if (nl == std::string::npos) nl = bytes.size();
    std::string command = "/{SFNT " + bytes.substr(at, nl - at) + "}/";
    engine::AddGaijiFontMap(command.c_str());
    at = nl + 1;
  }
  for (const engine::GaijiMapEntry& e : engine::GaijiFontMap())
    for (long long code : {0LL + e.assign, e.assign + 1LL, 0LL + e.to, 0xF040LL, 0xF9FCLL})
      for (int font : {0, 1}) CheckMapping(static_cast<int>(code & 0xFFFF), font);
  return 0;
}
