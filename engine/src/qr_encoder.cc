// The engine's QR encoder, standing in for the outside encoder library where none is
// installed: it takes exactly what CreateQRCode is handed (the field tables, the data slots,
// the request string and the field list) and returns what the caller expects, a monochrome
// bitmap of about the requested size and an error code.
//
// Its choices: the listed fields' non-empty slot texts (every repeat, in order) are joined,
// each value inside the Enclosure character when there is one, values separated by the
// Delimiter character, EndofLine after each field and EndofData at the end; ECC 0..3 is
// L, M, Q, H (anything else M); Shift-JIS double-byte text is coded in Kanji mode; the
// symbol has a quiet zone of four modules and whole-dot modules as large as the requested
// square allows. Header, Format, Model, Rotate and Adjust are accepted and not used.
// Error codes: 1 no data, 2 the data does not fit a symbol, 3 no memory.
#include <qrencode.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qr_code.h"
#include "platform/bitmap.h"

namespace engine {
namespace {

// The value of key in the request: one character for the character keys, the quoted text
// for FileName, else up to the next comma.
std::string Value(const std::string& req, const std::string& key, bool one_char = false) {
  size_t at;
  if (req.compare(0, key.size() + 1, key + "=") == 0) {
    at = key.size() + 1;
  } else {
    at = req.find("," + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
  }
  if (one_char) return at < req.size() ? req.substr(at, 1) : "";
  size_t end = req.find(',', at);
  return req.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string LineEndText(const std::string& v) {
  if (v == "CR") return "\r";
  if (v == "LF") return "\n";
  if (v == "CRLF") return "\r\n";
  return "";
}

// "0" stands for no character; "1" and "2" for the quote characters of the enclosure.
std::string EnclosureText(const std::string& v) {
  if (v.empty() || v == "0") return "";
  if (v == "1") return "\"";
  if (v == "2") return "'";
  return v;
}

}  // namespace

void* StandInCreateQRCode(int, int field_count, FieldRecord* fields, int32_t* first_slots,
                          FieldSlot** slots, int, RecordRecord*, const char* request,
                          int32_t* field_list, int* error) {
  int dummy;
  if (!error) error = &dummy;
  *error = 1;
  if (!request || !fields || !first_slots || !slots || !field_list) return nullptr;
  std::string req = request;
  int width = atoi(Value(req, "Width").c_str());
  int height = atoi(Value(req, "Height").c_str());
  int ecc = atoi(Value(req, "ECC").c_str());
  std::string delim = Value(req, "Delimiter", true);
  if (delim == "0" || delim == "1" || delim == "2") delim.clear();
  std::string encl = EnclosureText(Value(req, "Enclosure", true));
  std::string eol = LineEndText(Value(req, "EndofLine"));
  std::string eod = LineEndText(Value(req, "EndofData"));

  std::string data;
  bool first = true;
  int slots_in_use = SlotsInUse();
  for (int i = 0; field_list[i] != -1 && i < 4096; ++i) {
    int f = QrFieldIndex(field_list[i], field_count, fields);
    if (f < 0) continue;
    for (int r = 0; r <= fields[f].RpCnt; ++r) {
      int slot = first_slots[f] + r;
      if (slot < 0 || slot >= slots_in_use || !slots[slot] || !slots[slot]->str) continue;
      const char* s = slots[slot]->str;
      if (!*s) continue;
      if (!first) data += delim;
      first = false;
      data += encl + s + encl;
    }
    data += eol;
  }
  data += eod;
  if (first) return nullptr;  // no field had data

  static const QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
  QRecLevel level = ecc >= 0 && ecc <= 3 ? kLevels[ecc] : QR_ECLEVEL_M;
  QRcode* qr = QRcode_encodeString(data.c_str(), 0, level, QR_MODE_KANJI, 1);
  if (!qr) {
    *error = 2;
    return nullptr;
  }
  const int quiet = 4;
  int total = qr->width + 2 * quiet;
  int side = width < height ? width : height;
  int dot = side / total > 0 ? side / total : 1;
  void* handle = plat::CreateBitmap(total * dot, total * dot, 1);
  plat::Bitmap* bm = plat::BitmapFromHandle(handle);
  if (!bm) {
    QRcode_free(qr);
    *error = 3;
    return nullptr;
  }
  for (int my = 0; my < qr->width; ++my) {
    for (int mx = 0; mx < qr->width; ++mx) {
      if (!(qr->data[my * qr->width + mx] & 1)) continue;
      for (int y = (my + quiet) * dot; y < (my + quiet + 1) * dot; ++y) {
        uint8_t* row = bm->bits.data() + static_cast<size_t>(y) * bm->stride;
        for (int x = (mx + quiet) * dot; x < (mx + quiet + 1) * dot; ++x)
          row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));  // black = 0 bits
      }
    }
  }
  QRcode_free(qr);
  *error = 0;
  return handle;
}

}  // namespace engine
