// The stand-in Oracle 7 client library (libociw32.so, loaded as "OCIW32.DLL"): the calls of
// query/oracle/oci7.h over the SQLite sessions of standin.h. The caller's logon and cursor
// data areas carry the return code and rows-processed count; the sessions and cursors they
// stand for are kept here by address.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "oci7.h"
#include "standin.h"

namespace {

// Passes Oracle 7 calls on to the standin functions and turns their codes into the code fields of
// the caller's area, a result of 0 or -1, and a stored message that oerhms reads back. A query
// goes through olog, oopen, oparse, odefin or odefinps, oexec, ofen, oclose and ologof; oexfet
// joins the run and the first fetch. State is found in maps keyed by the area's address, so an
// area must stay in place while in use. Cursors point into their logon, which must outlive them.
struct Logon {
  standin::Session session;
  std::map<int, std::string> messages;  // the text of each code this logon answered
};
std::map<const Oci7Logon*, std::unique_ptr<Logon>> g_logons;
std::map<const Oci7Cursor*, std::unique_ptr<standin::Cursor>> g_cursors;
// Has the same keys as g_cursors: oopen sets both and oclose erases both. Once CursorOf has found
// a cursor, g_cursor_logon[cursor] therefore finds its logon and adds no empty entry.
std::map<const Oci7Cursor*, Logon*> g_cursor_logon;
std::map<int, std::string> g_messages;  // of calls without a logon

// Code 1403 gives code 1403, v2_code -1403 and the result -1; code 0 gives 0 in all three and
// stores no message. A later message of the same code replaces the earlier one.
int Answer(Oci7Cursor* area, Logon* logon, int code, const std::string& message) {
  area->code = static_cast<uint16_t>(code);
  area->v2_code = static_cast<int16_t>(code ? -code : 0);
  if (code) (logon ? logon->messages : g_messages)[code] = message;
  return code ? -1 : 0;
}

// A negative length means the text ends at its NUL; otherwise exactly length bytes are taken, so
// the caller's text needs no NUL. Null gives the empty text whatever the length.
std::string Text(const char* text, int length) {
  if (!text) return "";
  return length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
}

// Uses find, not [], so that asking for an area never opened or already closed adds no entry.
standin::Cursor* CursorOf(Oci7Cursor* area) {
  auto it = g_cursors.find(area);
  return it == g_cursors.end() ? nullptr : it->second.get();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int opinit(uint32_t) { return 0; }

__attribute__((visibility("default"))) int olog(Oci7Logon* lda, Oci7Host*, const char* user,
                                                int user_length, const char* password,
                                                int password_length, const char* connect,
                                                int connect_length, uint32_t) {
  // On the heap because its address must not change: SQLite keeps a pointer to the session for
  // standin_user(), and cursors point at it too. Moving the unique_ptr into the map leaves the
  // object where it is.
  auto logon = std::make_unique<Logon>();
  std::string message;
  int code = standin::Logon(logon->session, Text(user, user_length),
                            Text(password, password_length), Text(connect, connect_length),
                            &message);
  // The new Logon is dropped here, so its message goes to g_messages, where oerhms looks second.
  if (code) return Answer(lda, nullptr, code, message);
  g_logons[lda] = std::move(logon);
  return Answer(lda, nullptr, 0, "");
}

__attribute__((visibility("default"))) int ologof(Oci7Logon* lda) {
  auto it = g_logons.find(lda);
  if (it == g_logons.end()) return Answer(lda, nullptr, 1012, "ORA-01012: not logged on");
  standin::Logoff(it->second->session);
  // Its messages stay readable after it.
  for (const auto& m : it->second->messages) g_messages[m.first] = m.second;
  // Erasing frees the messages as well, so it comes after the copy.
  g_logons.erase(it);
  return Answer(lda, nullptr, 0, "");
}

__attribute__((visibility("default"))) int oopen(Oci7Cursor* cursor, Oci7Logon* lda, const char*,
                                                 int, int, const char*, int) {
  auto it = g_logons.find(lda);
  if (it == g_logons.end()) return Answer(cursor, nullptr, 1012, "ORA-01012: not logged on");
  auto c = std::make_unique<standin::Cursor>();
  c->session = &it->second->session;
  g_cursors[cursor] = std::move(c);
  g_cursor_logon[cursor] = it->second.get();
  return Answer(cursor, it->second.get(), 0, "");
}

__attribute__((visibility("default"))) int oclose(Oci7Cursor* cursor) {
  // Close finalizes the SQLite statement, which erasing the Cursor would not do. An unknown cursor
  // is skipped and still answers 0.
  if (standin::Cursor* c = CursorOf(cursor)) standin::Close(*c);
  g_cursors.erase(cursor);
  g_cursor_logon.erase(cursor);
  return Answer(cursor, nullptr, 0, "");
}

// Ends a query but keeps its statement: with done set, an ofen of one or more rows answers 1403
// until the next oexec clears it.
__attribute__((visibility("default"))) int ocan(Oci7Cursor* cursor) {
  if (standin::Cursor* c = CursorOf(cursor)) c->done = true;
  return Answer(cursor, nullptr, 0, "");
}

__attribute__((visibility("default"))) int oparse(Oci7Cursor* cursor, const char* text,
                                                  int32_t length, int, uint32_t) {
  standin::Cursor* c = CursorOf(cursor);
  if (!c) return Answer(cursor, nullptr, 1001, "ORA-01001: invalid cursor");
  std::string message;
  // oopen has set the session, so Parse also prepares the statement, and a syntax error is
  // answered here rather than at oexec.
  int code = standin::Parse(*c, Text(text, length), &message);
  return Answer(cursor, g_cursor_logon[cursor], code, message);
}

__attribute__((visibility("default"))) int oexec(Oci7Cursor* cursor) {
  standin::Cursor* c = CursorOf(cursor);
  if (!c) return Answer(cursor, nullptr, 1001, "ORA-01001: invalid cursor");
  std::string message;
  int code = standin::Execute(*c, &message);
  // Copied whatever the code is: Execute clears the count first, so a failed run shows 0.
  cursor->rows_processed = c->rows_processed;
  return Answer(cursor, g_cursor_logon[cursor], code, message);
}

__attribute__((visibility("default"))) int ofen(Oci7Cursor* cursor, int rows) {
  standin::Cursor* c = CursorOf(cursor);
  if (!c) return Answer(cursor, nullptr, 1001, "ORA-01001: invalid cursor");
  std::string message;
  uint32_t got = 0;
  int code = standin::Fetch(*c, rows < 0 ? 0 : static_cast<uint32_t>(rows), &got, &message);
  // A running total since oexec: 7 rows fetched 3 at a time give 3, 6, then 7 with code 1403. Rows
  // that come with 1403 are in the buffers, and the growth of the total tells how many.
  cursor->rows_processed = c->rows_processed;
  if (code == standin::kNoData) message = "ORA-01403: no data found";
  return Answer(cursor, g_cursor_logon[cursor], code, message);
}

__attribute__((visibility("default"))) int oexfet(Oci7Cursor* cursor, uint32_t rows, int, int) {
  standin::Cursor* c = CursorOf(cursor);
  if (!c) return Answer(cursor, nullptr, 1001, "ORA-01001: invalid cursor");
  std::string message;
  int code = standin::Execute(*c, &message);
  if (code) return Answer(cursor, g_cursor_logon[cursor], code, message);
  // A statement that is not a query has run, and has no rows.
  if (!standin::IsQuery(*c)) {
    // Clears the count of changed rows too: after an UPDATE of 3 rows the caller sees 0 and 1403,
    // which here does not mean that the statement failed.
    cursor->rows_processed = 0;
    return Answer(cursor, g_cursor_logon[cursor], standin::kNoData, "ORA-01403: no data found");
  }
  return ofen(cursor, static_cast<int>(rows));
}

__attribute__((visibility("default"))) int odescr(Oci7Cursor* cursor, int position,
                                                  int32_t* db_size, int16_t* db_type, char* name,
                                                  int32_t* name_length, int32_t* display_size,
                                                  int16_t* precision, int16_t* scale,
                                                  int16_t* nullable) {
  standin::Cursor* c = CursorOf(cursor);
  if (!c) return Answer(cursor, nullptr, 1001, "ORA-01001: invalid cursor");
  standin::Column col;
  std::string message;
  if (int code = standin::Describe(*c, position, &col, &message))
    return Answer(cursor, g_cursor_logon[cursor], code, message);
  if (db_size) *db_size = col.size;
  if (db_type) *db_type = static_cast<int16_t>(col.type);
  // *name_length is the room on the way in and the bytes copied on the way out, with no NUL added:
  // AMOUNT with room for 4 gives AMOU and 4.
  if (name && name_length) {
    size_t n = std::min<size_t>(col.name.size(), *name_length > 0 ? *name_length : 0);
    memcpy(name, col.name.data(), n);
    *name_length = static_cast<int32_t>(n);
  }
  if (display_size) *display_size = col.display;
  if (precision) *precision = static_cast<int16_t>(col.precision);
  if (scale) *scale = static_cast<int16_t>(col.scale);
  if (nullable) *nullable = col.nullable ? 1 : 0;
  return Answer(cursor, g_cursor_logon[cursor], 0, "");
}

__attribute__((visibility("default"))) int odefinps(Oci7Cursor* cursor, uint8_t, int position,
                                                    void* buffer, int32_t size, int, int,
                                                    int16_t* indicator, const char*, int32_t, int,
                                                    uint16_t*, uint16_t*, int32_t value_skip,
                                                    int32_t indicator_skip, int32_t, int32_t) {
  standin::Cursor* c = CursorOf(cursor);
  if (!c || position < 1) return Answer(cursor, nullptr, 1001, "ORA-01001: invalid cursor");
  // Positions count from 1 and may come in any order. Defining position 3 first makes three
  // entries, and Fetch skips the two without a buffer.
  if (c->defines.size() < static_cast<size_t>(position)) c->defines.resize(position);
  // Only the pointers are kept and ofen writes through them, so buffer and indicator must live
  // until the last fetch. oparse clears the entries, so defines come after it.
  c->defines[position - 1] = {buffer, size, indicator, static_cast<uint32_t>(value_skip),
                              static_cast<uint32_t>(indicator_skip)};
  return Answer(cursor, g_cursor_logon[cursor], 0, "");
}

__attribute__((visibility("default"))) int odefin(Oci7Cursor* cursor, int position, void* buffer,
                                                  int size, int type, int scale,
                                                  int16_t* indicator, const char* format,
                                                  int format_length, int format_type,
                                                  uint16_t* length, uint16_t* code) {
  // Skips of 0 make Fetch step by the buffer size, and by 2 bytes for indicators: one array per
  // column.
  return odefinps(cursor, 0, position, buffer, size, type, scale, indicator, format,
                  format_length, format_type, length, code, 0, 0, 0, 0);
}

__attribute__((visibility("default"))) int ocom(Oci7Logon* lda) {
  auto it = g_logons.find(lda);
  if (it == g_logons.end()) return Answer(lda, nullptr, 1012, "ORA-01012: not logged on");
  standin::Commit(it->second->session);
  return Answer(lda, nullptr, 0, "");
}

__attribute__((visibility("default"))) int orol(Oci7Logon* lda) {
  auto it = g_logons.find(lda);
  if (it == g_logons.end()) return Answer(lda, nullptr, 1012, "ORA-01012: not logged on");
  standin::Rollback(it->second->session);
  return Answer(lda, nullptr, 0, "");
}

// Looks in the logon's messages, then in g_messages, and otherwise makes a text from the code
// alone. Messages are kept under positive codes, so the caller passes code, not v2_code.
__attribute__((visibility("default"))) int oerhms(Oci7Logon* lda, int16_t code, char* text,
                                                  int size) {
  if (!text || size <= 0) return 0;
  auto it = g_logons.find(lda);
  const auto& messages = it == g_logons.end() ? g_messages : it->second->messages;
  auto m = messages.find(code);
  std::string message =
      m != messages.end() ? m->second : standin::MessageText(code, "message not found");
  // Failures of a logon are kept without one.
  if (m == messages.end()) {
    auto g = g_messages.find(code);
    if (g != g_messages.end()) message = g->second;
  }
  snprintf(text, static_cast<size_t>(size), "%s", message.c_str());
  // The length of what fitted, not of the whole message: with size 10, ORA-01017 is left and the
  // answer is 9.
  return static_cast<int>(strlen(text));
}

}  // extern "C"
