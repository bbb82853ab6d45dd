// The document record: the 2128 bytes the print manager stores with each document. Written
// and read field by field at fixed little-endian offsets (never as a struct), so the layout
// is the same whatever the compiler does; bytes the struct does not name pass through.
#include <sys/time.h>

#include <cstring>
#include <ctime>

#include "abi/print_manager_blocks.h"
#include "platform/byte_reader.h"

namespace engine {

namespace {

// Stores the low 16 bits of v, low byte first, and silently drops the rest: 2128, which is 0x0850,
// becomes the bytes 50 08.
void PutU16(uint8_t* p, int at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v & 0xFF);
  p[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// Built from two 16-bit halves, low half first, through single-byte stores, so the offset needs no
// alignment; the copies value at 2011 relies on that.
void PutU32(uint8_t* p, int at, uint32_t v) {
  PutU16(p, at, v & 0xFFFF);
  PutU16(p, at + 2, v >> 16);
}
// Reads stay inside the record's 2128 bytes whatever offset a caller names.
uint32_t GetU16(const uint8_t* p, int at) {
  return plat::ByteReader(p, kDocRecordSize).U16(static_cast<size_t>(at));
}
uint32_t GetU32(const uint8_t* p, int at) {
  return plat::ByteReader(p, kDocRecordSize).U32(static_cast<size_t>(at));
}

// A text in a room of width bytes: at most width - 1 bytes and a NUL, the rest zero.
void PutText(uint8_t* p, int at, int width, const std::string& s) {
  // WriteDocumentRecord has already copied the raw bytes here, so without clearing the room first
  // the tail of a longer old text would survive behind a shorter new one.
  memset(p + at, 0, static_cast<size_t>(width));
  size_t n = s.size() < static_cast<size_t>(width - 1) ? s.size() : static_cast<size_t>(width - 1);
  memcpy(p + at, s.data(), n);
}
// The paper name room keeps its first 21 bytes without a terminator.
void PutBytes(uint8_t* p, int at, int width, const std::string& s) {
  memset(p + at, 0, static_cast<size_t>(width));
  // A text of 21 bytes or more fills the room completely, so a reader has to stop at the width and
  // not look for a NUL.
  size_t n = s.size() < static_cast<size_t>(width) ? s.size() : static_cast<size_t>(width);
  memcpy(p + at, s.data(), n);
}
std::string GetText(const uint8_t* p, int at, int width) {
  return plat::ByteReader(p, kDocRecordSize)
      .Text(static_cast<size_t>(at), static_cast<size_t>(width));
}

// Takes 16 bytes: eight 16-bit words with the weekday between month and day. GetTime must list the
// members in the same order, or times come back with their parts swapped.
void PutTime(uint8_t* p, int at, const SystemTime& t) {
  const uint16_t v[8] = {t.year, t.month, t.weekday, t.day, t.hour, t.minute, t.second, t.ms};
  for (int i = 0; i < 8; ++i) PutU16(p, at + 2 * i, v[i]);
}
SystemTime GetTime(const uint8_t* p, int at) {
  SystemTime t;
  uint16_t* v[8] = {&t.year, &t.month, &t.weekday, &t.day, &t.hour, &t.minute, &t.second, &t.ms};
  for (int i = 0; i < 8; ++i) *v[i] = static_cast<uint16_t>(GetU16(p, at + 2 * i));
  return t;
}

}  // namespace

// Seconds and milliseconds come from one clock sample, so they belong together; two separate calls
// could fall on either side of a second's change.
SystemTime LocalSystemTime() {
  SystemTime t;
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  struct tm lt {};
  time_t now = tv.tv_sec;
  localtime_r(&now, &lt);
  // The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is stored
  // as 2024 and 1.
  t.year = static_cast<uint16_t>(lt.tm_year + 1900);
  t.month = static_cast<uint16_t>(lt.tm_mon + 1);
  t.weekday = static_cast<uint16_t>(lt.tm_wday);
  t.day = static_cast<uint16_t>(lt.tm_mday);
  t.hour = static_cast<uint16_t>(lt.tm_hour);
  t.minute = static_cast<uint16_t>(lt.tm_min);
  t.second = static_cast<uint16_t>(lt.tm_sec);
  // Division truncates, so 999999 microseconds give 999 and the value stays below 1000.
  t.ms = static_cast<uint16_t>(tv.tv_usec / 1000);
  return t;
}

void WriteDocumentRecord(const DocumentRecord& r, uint8_t* p) {
  // Must come before the puts: it lays down the bytes no field names, and the puts then overwrite
  // their own places. Copied last, it would undo them. p needs room for all 2128 bytes.
  memcpy(p, r.raw, kDocRecordSize);
  // The words at 0, 2, 8 and 12 are constants written over whatever raw held there;
  // ReadDocumentRecord does not turn them into members.
  PutU16(p, 0, 0);
  PutU16(p, 2, kDocRecordSize);
  PutU16(p, 4, r.state);
  PutU16(p, 6, r.pages);
  PutU16(p, 8, 1);
  // The page count is stored twice, at 6 and 10; reading takes the one at 6.
  PutU16(p, 10, r.pages);
  PutU16(p, 12, 0);
  PutU16(p, 14, r.parts);
  PutTime(p, 16, r.created);
  PutTime(p, 32, r.ended);
  PutTime(p, 48, r.created_method2);
  PutTime(p, 64, r.ended_method2);
  PutTime(p, 80, r.updated);
  PutU32(p, 96, r.size);
  // The seven text rooms adjoin, each offset being the previous one plus its width (100 + 256 =
  // 356), up to 1367. Changing a width shifts what follows.
  PutText(p, 100, 256, r.file_name);
  PutText(p, 356, 81, r.doc_name);
  PutText(p, 437, 81, r.user_name);
  PutText(p, 518, 81, r.computer_name);
  PutText(p, 599, 256, r.form_name);
  PutText(p, 855, 256, r.printer);
  PutText(p, 1111, 256, r.group);
  // Signed values keep their bit pattern: -1 is stored as FF FF FF FF and the cast on reading
  // gives -1 again.
  PutU32(p, 1388, static_cast<uint32_t>(r.look_ahead));
  PutU32(p, 1392, static_cast<uint32_t>(r.paper_size));
  PutU32(p, 1396, static_cast<uint32_t>(r.landscape));
  PutU32(p, 1704, static_cast<uint32_t>(r.save_mode));
  PutU32(p, 1708, static_cast<uint32_t>(r.save_value1));
  PutU32(p, 1712, static_cast<uint32_t>(r.save_value2));
  PutText(p, 1716, 256, r.save_text);
  PutBytes(p, 1972, 21, r.paper_name);
  p[1993] = r.duplex;
  PutU32(p, 1996, static_cast<uint32_t>(r.binding));
  p[2007] = r.method2;
  PutU32(p, 2011, static_cast<uint32_t>(r.copies));
  p[2021] = r.language;
  p[2022] = r.group_flag;
  p[2033] = r.comout;
}

void ReadDocumentRecord(const uint8_t* p, DocumentRecord* r) {
  // Keeping the whole record lets a later WriteDocumentRecord return the unnamed bytes unchanged.
  // This copy and the single-byte reads below bypass GetU16's bounds, so p must hold 2128 bytes.
  memcpy(r->raw, p, kDocRecordSize);
  r->state = static_cast<uint16_t>(GetU16(p, 4));
  r->pages = static_cast<uint16_t>(GetU16(p, 6));
  r->parts = static_cast<uint16_t>(GetU16(p, 14));
  r->created = GetTime(p, 16);
  r->ended = GetTime(p, 32);
  r->created_method2 = GetTime(p, 48);
  r->ended_method2 = GetTime(p, 64);
  r->updated = GetTime(p, 80);
  r->size = GetU32(p, 96);
  r->file_name = GetText(p, 100, 256);
  r->doc_name = GetText(p, 356, 81);
  r->user_name = GetText(p, 437, 81);
  r->computer_name = GetText(p, 518, 81);
  r->form_name = GetText(p, 599, 256);
  r->printer = GetText(p, 855, 256);
  r->group = GetText(p, 1111, 256);
  r->look_ahead = static_cast<int32_t>(GetU32(p, 1388));
  r->paper_size = static_cast<int32_t>(GetU32(p, 1392));
  r->landscape = static_cast<int32_t>(GetU32(p, 1396));
  r->save_mode = static_cast<int32_t>(GetU32(p, 1704));
  r->save_value1 = static_cast<int32_t>(GetU32(p, 1708));
  r->save_value2 = static_cast<int32_t>(GetU32(p, 1712));
  r->save_text = GetText(p, 1716, 256);
  r->paper_name = GetText(p, 1972, 21);
  r->duplex = p[1993];
  r->binding = static_cast<int32_t>(GetU32(p, 1996));
  r->method2 = p[2007];
  r->copies = static_cast<int32_t>(GetU32(p, 2011));
  r->language = p[2021];
  r->group_flag = p[2022];
  r->comout = p[2033];
}

}  // namespace engine
