// SATO barcodes: every barcode field of a label as the printer's own barcode command, no
// image. The data is prepared the way the printer takes it (NW-7 start and stop characters,
// the Code 39 asterisks, ITF's even length, JAN and UPC check digits, CODE128 code-set
// switches); NW-7, Code 39 and ITF print with element widths registered by ESC BT or with a
// fixed-ratio command; a turned barcode's start point moves by its length or height so it
// stays where the form put it.
//
// Data holding a control byte never reaches the printer (-73). A kind the printer has no
// command for (-73) and JAN-8 data too short to make a symbol (-75) send their place and no
// command. Every barcode field that prints on the part makes a label, empty or not.
#include <cstring>
#include <functional>

#include "abi/status.h"
#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "sato_internal.h"

namespace sato {

std::string AddJanCheckDigit(const std::string& digits) {
  int sum = 0;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    const int v = digits[n - 1 - i] - '0';
    sum += (i % 2 == 0 ? 3 : 1) * v;
  }
  return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

namespace {

struct Widths {
  int nb = 0, wb = 0, ns = 0, ws = 0;
};

int Clamp99(int v) { return v < 1 ? 1 : v > 99 ? 99 : v; }

Widths ElementWidths(int kind) {
  const SatoSettings& s = W().set;
  const engine::EngineTables& t = engine::Tables();
  Widths w;
  if (t.page.BarcodeMode2) {
    const int32_t* e = kind == 10 ? t.bar_nw7 : kind == 15 ? t.bar_itf : t.bar_code39;
    w.nb = Clamp99(e[0]), w.wb = Clamp99(e[1]), w.ns = Clamp99(e[2]), w.ws = Clamp99(e[3]);
    return w;
  }
  const int def = kind == 10 ? s.nw7_def : kind == 15 ? s.itf_def : s.c39_def;
  if (def == 0) {
    w.nb = w.ns = 3;
    w.wb = w.ws = s.bar_ratio == 120 ? 6 : s.bar_ratio == 125 ? 8 : 9;
  } else {
    w.nb = w.ns = s.bar_ratio == 120 ? 1 : s.bar_ratio == 125 ? 2 : 1;
    w.wb = w.ws = s.bar_ratio == 120 ? 2 : s.bar_ratio == 125 ? 5 : 3;
  }
  return w;
}

void LogWidths(const char* name, const Widths& w) {
  if (!DetailLog()) return;
  engine::EngineLog(
      5, "%s.nNarrowBar=[%d], %s.nWideBar=[%d], %s.nNarrowSpace=[%d], %s.nWideSpace=[%d]\r\n", name,
      w.nb, name, w.wb, name, w.ns, name, w.ws);
}

bool IsStartStop(char c) { return c >= 'A' && c <= 'D'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasControlByte(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// NW-7 with its start and stop characters, and its length in dots before the magnification.
std::string PrepareNw7(std::string d, bool checked, const Widths& w, int* length) {
  if (!d.empty()) d.front() = Upper(d.front()), d.back() = Upper(d.back());
  if (!checked && !d.empty()) {
    if (!IsStartStop(d.front())) d.insert(d.begin(), IsStartStop(d.back()) ? d.back() : 'A');
    if (!IsStartStop(d.back())) d.push_back(d.front());
  }
  int sum = 0;
  for (char c : d) {
    if (strchr(":/.+", c) && c)
      sum += 3 * w.ns + 3 * w.wb + w.nb;
    else if (IsStartStop(c))
      sum += 3 * w.nb + w.wb + w.ns + 2 * w.ws;
    else
      sum += 3 * w.nb + w.wb + w.ws + 2 * w.ns;
  }
  *length = sum + (static_cast<int>(d.size()) - 1) * w.ns;
  return d;
}

std::string PrepareCode39(std::string d, const Widths& w, int* length) {
  // Data the check has framed already keeps its one pair of asterisks.
  if (d.empty() || d.front() != '*') d.insert(d.begin(), '*');
  if (d.size() < 2 || d.back() != '*') d.push_back('*');
  int sum = 0;
  for (char c : d) {
    if (c && strchr("$/+%", c))
      sum += 3 * w.ws + 5 * w.nb + w.ns;
    else
      sum += 3 * w.ns + 3 * w.nb + w.ws + 2 * w.wb;
  }
  *length = sum + (static_cast<int>(d.size()) - 1) * w.ns;
  return d;
}

std::string PrepareItf(std::string d, const Widths& w, int* length) {
  if (d.size() % 2) d.insert(d.begin(), '0');
  *length = (3 * w.nb + 2 * w.wb + 3 * w.ns + 2 * w.ws) * static_cast<int>(d.size() / 2) +
            3 * w.nb + 3 * w.ns + w.wb;
  return d;
}

// Symbols of a converted CODE128 text: ">" with its letter one, each further pair after
// ">I" or ">C" one, every other character one.
int Code128Symbols(const std::string& t) {
  int symbols = 0;
  bool set_c = false;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == '>' && i + 1 < t.size()) {
      const char letter = Upper(t[i + 1]);
      if (letter == 'I' || letter == 'C')
        set_c = true;
      else if (letter == 'H' || letter == 'D' || letter == 'G' || letter == 'E')
        set_c = false;
      ++symbols;
      i += 2;
    } else if (set_c && i + 1 < t.size()) {
      ++symbols;
      i += 2;
    } else {
      ++symbols;
      ++i;
    }
  }
  return symbols;
}

std::string PrepareCode128(const std::string& d) {
  if (d.size() >= 2 && d[0] == '>') {
    const char letter = Upper(d[1]);
    if (letter == 'G' || letter == 'H' || letter == 'I') {
      std::string out = d;
      out[1] = letter;
      return out;
    }
  }
  const bool fnc1 = d.compare(0, 2, ">F") == 0;
  const std::string s = fnc1 ? d.substr(2) : d;
  bool set_c = s.size() >= 2 && IsDigit(s[0]) && IsDigit(s[1]);
  std::string out = set_c ? ">I" : ">H";
  if (fnc1) out += ">F";
  const size_t even = s.size() / 2 * 2;
  size_t i = 0;
  while (i < even) {
    if (i + 1 < even && IsDigit(s[i]) && IsDigit(s[i + 1])) {
      if (!set_c) out += ">C", set_c = true;
      out += s.substr(i, 2);
      i += 2;
    } else {
      if (set_c) out += ">D", set_c = false;
      out += s[i];
      ++i;
    }
  }
  if (i < s.size()) {
    if (set_c) out += ">D";
    out += s[i];
  }
  return out;
}

// ESC BT with the widths, then ESC BW; or the fixed-ratio command of [MR410] BarRatio.
void RatioCommand(int kind, char type, int m, int h, const std::string& data, const Widths& w) {
  const SatoSettings& s = W().set;
  const int def = kind == 10 ? s.nw7_def : kind == 15 ? s.itf_def : s.c39_def;
  if (engine::Tables().page.BarcodeMode2 || def == 0) {
    Pctl_Bar_Ratio_Entry(type, w.ns, w.ws, w.nb, w.wb);
    Pctl_Bar_Ratio_Print(m, h, data);
  } else if (s.bar_ratio == 120) {
    Pctl_Bar_Ratio_120(type, m, h, data);
  } else if (s.bar_ratio == 125) {
    Pctl_Bar_Ratio_125(type, m, h, data);
  } else {
    Pctl_Bar_Ratio_130(type, m, h, data);
  }
}

// A barcode ready to send: its command and its length (dots) for a turned start point.
struct Prepared {
  std::function<void()> send;
  int length = 0;
};

// The command of an occurrence and its length; no command (send empty, the status set) for a
// kind the printer has none for and for JAN-8 data too short to make a symbol.
void Prepare(const engine::FieldRecord& f, int kind, const std::string& data, int h,
             Prepared* out) {
  const SatoSettings& s = W().set;
  const bool checked = s.check != 0;
  switch (kind) {
    case 10:
    case 11:
    case 12:
    case 15: {
      const Widths w = ElementWidths(kind);
      const int m = s.bar_bairitsu;
      int length = 0;
      std::string d;
      char type = '0';
      if (kind == 10) {
        if (DetailLog()) engine::EngineLog(5, "Barcode Kind=NW7\r\n");
        d = PrepareNw7(data, checked, w, &length);
      } else if (kind == 15) {
        if (DetailLog()) engine::EngineLog(5, "Barcode Kind=ITF\r\n");
        LogWidths("BAR_ITF", w);
        d = PrepareItf(data, w, &length);
        type = '2';
      } else {
        if (DetailLog()) engine::EngineLog(5, "Barcode Kind=CODE39 or CODE39_C\r\n");
        LogWidths("BAR_CODE39", w);
        d = PrepareCode39(data, w, &length);
        type = '1';
      }
      out->length = length * m;
      out->send = [kind, type, m, h, d, w] { RatioCommand(kind, type, m, h, d, w); };
      return;
    }
    case 16: {
      const int m = s.bar_bairitsu + (s.c128_def ? 0 : 2);
      const std::string d = PrepareCode128(data);
      if (DetailLog())
        engine::EngineLog(5, "CODE128 Data=[%s] -> [%s]\r\n", data.c_str(), d.c_str());
      out->length = ((Code128Symbols(d) + 1) * 11 + 13) * m;
      out->send = [m, h, d] { Pctl_Bar_Code128(m, h, d); };
      return;
    }
    case 13:
    case 14: {
      const int m = s.bar_bairitsu + (s.jan_def ? 0 : 2);
      const size_t n = data.size();
      char type = 0;
      std::string d, readable;
      int modules = 0;
      if (kind == 13 && n >= 12) {
        type = '3', modules = 95;
        d = n == 12 ? AddJanCheckDigit(data) : data.substr(0, 13);
        if (DetailLog()) engine::EngineLog(5, "Barcode Kind=JAN13 or JAN8\r\n");
        if (n == 12 && DetailLog())
          engine::EngineLog(5, "Barcode Kind=JAN13, Barcode Data + C/D=[%s]\r\n", d.c_str());
        readable = d;
      } else if (n == 11 || n == 10) {
        type = 'H', modules = 95;
        d = n == 11 ? data : std::to_string(s.upc_number_system) + data;
        if (DetailLog()) engine::EngineLog(5, "Barcode Kind=UPC-A\r\n");
        readable = AddJanCheckDigit(d);
        if (DetailLog())
          engine::EngineLog(5, "Barcode Kind=UPC-A, Barcode Data + C/D=[%s]\r\n", readable.c_str());
      } else if (n == 6) {
        type = 'E', modules = 52;
        d = data;
        if (DetailLog()) engine::EngineLog(5, "Barcode Kind=UPC-E\r\n");
      } else if (n >= 7) {
        type = '4', modules = 67;
        d = n == 7 ? AddJanCheckDigit(data) : data.substr(0, 8);
        if (DetailLog()) engine::EngineLog(5, "Barcode Kind=JAN13 or JAN8\r\n");
        if (n == 7 && DetailLog())
          engine::EngineLog(5, "Barcode Kind=JAN8, Barcode Data + C/D=[%s]\r\n", d.c_str());
        readable = d;
      } else {
        // JAN-8 data too short for a symbol: its place is sent and no command. The caller
        // hears of it (the label prints without it); the page goes on.
        engine::SetErrStatus(paxabi::kBarcodeDigits, data.c_str());
        return;
      }
      out->length = modules * m;
      // UPC-E has one command whatever the bar ratio.
      const int ratio = type == 'E' ? 130 : s.bar_ratio;
      out->send = [ratio, type, m, h, d, readable] {
        if (ratio == 120) {
          Pctl_Bar_Ratio_120(type, m, h, d);
          Pctl_EscText(m > 3 ? "OB" : "X22,", readable);
        } else if (ratio == 125) {
          Pctl_Bar_Ratio_125(type, m, h, d);
        } else {
          Pctl_Bar_Ratio_130(type, m, h, d);
        }
      };
      return;
    }
  }
  // A kind the printer has no command for: its place is sent and nothing else.
  engine::SetErrStatus(paxabi::kBarcodeOutsideStandard, data.c_str());
  (void)f;
}

}  // namespace

void BarcodeLM() {
  WriterState& w = W();
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (DetailLog()) engine::EngineLog(5, "SATO <BarcodeLM> Start\r\n");
  w.bar_rotation = 0;
  if (!t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  const int in_use = engine::SlotsInUse();
  for (int i = 0; i < t.field.count; ++i) {
    const engine::FieldRecord& f = t.field.rec[i];
    if (f.DataStyle != 2) continue;
    if (DetailLog()) {
      const int part = engine::StackPosition();
      const char mask =
          part >= 0 && part < static_cast<int>(sizeof f.Tsuzuri) ? f.Tsuzuri[part] : 0;
      engine::EngineLog(5, "SATO <BarcodeLM> Field[%d].Type:[%d] \r\n", i, f.ZenFont);
      engine::EngineLog(5, "SATO <BarcodeLM> Field[%d].fValid:[%d] \r\n", i, f.Printable);
      engine::EngineLog(5, "SATO <BarcodeLM> Field[%d].Cpy[%d]:[%c] \r\n", i, part,
                        mask ? mask : ' ');
      engine::EngineLog(5, "SATO <BarcodeLM> Field[%d].RpCnt:[%d] \r\n", i, f.RpCnt);
    }
    if (!f.Printable || !engine::PartMaskPrints(f.Tsuzuri, sizeof f.Tsuzuri)) continue;
    // A barcode field that prints on this part makes the label, whatever its data.
    OpenBlock();
    const int repeats = f.RpCnt > 0 ? f.RpCnt : 0;
    for (int r = 0; r <= repeats; ++r) {
      const int slot = t.field_slot_start[i] + r;
      if (slot < 0 || slot >= in_use || !st.pFieldBuff[slot] || !st.pFieldBuff[slot]->str) continue;
      char* text = st.pFieldBuff[slot]->str;
      if (!*text) continue;
      if (DetailLog())
        engine::EngineLog(5, "SATO <BarcodeLM> pFieldBuff[%d]->str:[%s] \r\n", slot, text);
      if (HasControlByte(text)) {
        engine::SetErrStatus(paxabi::kBarcodeOutsideStandard, f.Name);
        continue;
      }
      const int kind = f.ZenFont;
      if (w.set.check != 0 && kind >= 10 && kind <= 16) {
        const size_t n = strlen(text);
        if (kind == 10 && n > 0) {
          for (char* c : {text, text + n - 1})
            if (IsStartStop(*c)) *c = static_cast<char>(*c - 'A' + 'a');
        }
        if (engine::CheckBarcodeData(i, slot) == -1) continue;
      }
      const std::string data = text;
      if (DetailLog())
        engine::EngineLog(5, "Barcode Kind=[%d], Barcode Data=[%s]\r\n", kind, data.c_str());
      const int h = Dots(f.Size);
      int turn = 0;
      if (f.Direction) turn = w.set.angle == 90 ? 1 : w.set.angle == 270 ? 3 : 0;
      Prepared p;
      Prepare(f, kind, data, h, &p);
      // The printer draws the barcode: the page's adjustment is the writer's to add.
      const engine::PageRecord& page = engine::Tables().page;
      int x = Dots(f.X + page.AdjustX), y = Dots(f.Y + page.AdjustY);
      if (turn == 1) y += p.length;
      if (turn == 3) x += h;
      if (f.RpCnt > 0)
        (f.RepeatDir ? y : x) += Dots(f.RepeatPitch) * r + Dots(engine::ScaleByFieldRatio(f, r));
      Pctl_VPos(y);
      Pctl_HPos(x);
      if (turn != w.bar_rotation) {
        Pctl_Rotate(turn);
        w.bar_rotation = turn;
      }
      if (p.send) p.send();
    }
  }
  if (w.bar_rotation != 0) Pctl_Rotate(0);
  w.bar_rotation = 0;
}

}  // namespace sato
