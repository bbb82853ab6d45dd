// The data checks of barcode fields: the light check (completion only) and the full check
// ([Barcode] Check), in the order and with the statuses the system gives. They edit the data
// slot's text in place; completion never grows a text past the slot's room (a text that has
// no room for the NW-7 start and stop characters is refused as too long).
#include <cstring>

#include "barcode_internal.h"
#include "engine/barcode_field.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "picture_texts.h"

namespace engine {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Lower case only: in the full check an NW-7 text such as "A1A" counts as having neither start nor
// stop, and its "A" then fails Nw7Char.
bool IsStartStop(char c) { return c >= 'a' && c <= 'd'; }
// strchr also finds the terminating zero of its list, so the test on c keeps a zero byte from
// passing as a data character.
bool Nw7Char(char c) { return IsDigit(c) || (c && strchr("+-./$:", c)); }
bool C39Char(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c && strchr("$%+-./ ", c)); }

// The check of the call under way (CheckBarcodeData sets it).
BarcodeCheck g_how;

// Gives the -1 that the checks hand back; quiet suppresses only the status, not the refusal.
int Reject(int status, const char* detail) {
  if (!g_how.quiet) SetErrStatus(status, detail);
  return -1;
}

// "a" + text + "a", when the slot has room for two more bytes.
bool FrameNw7(char* s) {
  size_t n = strlen(s);
  if (n + 2 > static_cast<size_t>(SlotRoom())) return false;
  // n + 1 bytes take the old zero along; the closing "a" then overwrites it, so a new zero is
  // written behind: "123" becomes "a123a".
  memmove(s + 1, s, n + 1);
  s[0] = 'a';
  s[n + 1] = 'a';
  s[n + 2] = '\0';
  return true;
}

int Light(const FieldRecord& f, char* s) {
  const BarcodeSettings& set = Barcode();
  size_t n = strlen(s);
  if ((f.ZenFont == 11 || f.ZenFont == 12) && g_how.code39_length && g_how.code39_length_always) {
    // The stars around the data do not count (the data is left as it is).
    size_t chars = n;
    // For "*ABC*" chars goes from 5 to 3, which passes with Keta 5. A lone "*" is down to 0 here,
    // so the next line cannot count it twice.
    if (chars > 0 && s[0] == '*') --chars;
    if (chars > 0 && n > 1 && s[n - 1] == '*') --chars;
    if (static_cast<long>(chars) > f.Keta - 2) return Reject(-75, texts::kBarC39Length);
  }
  if (f.ZenFont == 13 || f.ZenFont == 14) {
    int code = f.ZenFont == 13 ? set.jan13_check_code : set.jan8_check_code;
    size_t cut = code == 1 || code == 2 ? 13 : 12;
    if (n > cut) s[cut] = '\0';
  } else if (f.ZenFont == 10) {
    // An empty text is framed too and becomes "aa"; testing n first also keeps s[n - 1] below from
    // reading ahead of the text.
    if (n == 0 || !IsStartStop(s[0])) {
      // FrameNw7 edits in place, so the log needs a copy of the old text.
      std::string before = s;
      if (!FrameNw7(s)) return Reject(-75, texts::kBarTooLong);
      EngineLog(7, texts::kBarNw7Frame, before.c_str(), s);
    } else if (s[n - 1] != s[0] && set.nw7_start_stop_check) {
      return Reject(-76, "");
    }
  }
  return 1;
}

// Returns 1 or -1. Stars and postal hyphens are removed before the later tests, so a refused text
// may already have been changed.
int Full(const FieldRecord& f, char* s) {
  const BarcodeSettings& set = Barcode();
  int type = f.ZenFont;
  size_t n = strlen(s);
  if (type == 10 || type == 15 || type == 16 || type == 19) {
    // A leading ">F" counts as one character: ">F123" has length 4 against Keta.
    size_t len = type == 16 && strncmp(s, ">F", 2) == 0 ? n - 1 : n;
    if (static_cast<long>(len) > f.Keta) return Reject(-75, texts::kBarTooLong);
  }
  if (type == 15) {
    for (size_t i = 0; i < n; ++i)
      if (!IsDigit(s[i])) return Reject(-73, texts::kBarItf);
  }
  if (type == 13 || type == 14) {
    int code = type == 13 ? set.jan13_check_code : set.jan8_check_code;
    // These three lengths pass whatever the check code setting; the others depend on it, by the
    // same rule for both types.
    bool ok = n == 6 || n == 10 || n == 11;
    if (!ok) {
      if (code == 1)
        ok = n == 8 || n == 13;
      else if (code == 2)
        ok = n == 7 || n == 8 || n == 12 || n == 13;
      else
        ok = n == 7 || n == 12;
    }
    if (!ok) return Reject(-75, texts::kBarJanLength);
    for (size_t i = 0; i < n; ++i)
      if (!IsDigit(s[i])) return Reject(-73, texts::kBarJan);
  }
  if (type == 10) {
    bool start = n > 0 && IsStartStop(s[0]);
    bool stop = n > 0 && IsStartStop(s[n - 1]);
    if (start && stop) {
      if (s[0] != s[n - 1] && set.nw7_start_stop_check) return Reject(-76, "");
      // A single "a" is its own start and stop, so it gets this far and is refused here, as is
      // "aa".
      if (n < 3) return Reject(-75, texts::kBarNw7NoData);
      for (size_t i = 1; i + 1 < n; ++i)
        if (!Nw7Char(s[i])) return Reject(-73, texts::kBarNw7);
    } else if (!start && !stop) {
      if (n < 1) return Reject(-75, texts::kBarNw7NoData);
      for (size_t i = 0; i < n; ++i)
        if (!Nw7Char(s[i])) return Reject(-73, texts::kBarNw7);
      // Leaves two positions for the frame: with Keta 10, at most 8 unframed characters pass, and
      // the framed text is 10 long.
      if (static_cast<long>(n) > f.Keta - 2) return Reject(-75, texts::kBarNw7Length);
      if (!FrameNw7(s)) return Reject(-75, texts::kBarNw7Length);
    } else if (start) {
      return Reject(-76, texts::kBarNw7NoStop);
    } else {
      return Reject(-76, texts::kBarNw7NoStart);
    }
  }
  if (type == 11 || type == 12) {
    // The old n is the byte count, so the zero moves along, and n then matches the shortened text.
    // Only one star goes from each end; a further one fails C39Char.
    if (n > 0 && s[0] == '*') memmove(s, s + 1, n--);
    if (n > 0 && s[n - 1] == '*') s[--n] = '\0';
    if (g_how.code39_length && static_cast<long>(n) > f.Keta - 2)
      return Reject(-75, texts::kBarC39Length);
    for (size_t i = 0; i < n; ++i)
      if (!C39Char(s[i])) return Reject(-73, texts::kBarC39);
  }
  if (type == 16) {
    if (n == 0) return Reject(-75, texts::kBar128NoData);
    // Bytes from 0x80 up fail either way: they are negative where char is signed, and above '~'
    // where it is not.
    for (size_t i = 0; i < n; ++i)
      if (s[i] < ' ' || s[i] > '~') return Reject(-73, texts::kBar128);
  }
  if (type == 19) {
    if (n == 0) return Reject(-75, texts::kBarPostalNoData);
    for (size_t i = 0; i < n && i < 7; ++i)
      if (s[i] == '-' && i != 3) return Reject(-73, texts::kBarPostalHyphen);
    // "123-4567" moves 5 bytes, zero included, and becomes "1234567". The next line relies on this
    // shift: in "123-4567-8" the second hyphen is at index 7 only once the first is gone.
    if (n > 3 && s[3] == '-') memmove(s + 3, s + 4, n-- - 3);
    if (n > 7 && s[7] == '-') memmove(s + 7, s + 8, n-- - 7);
    for (size_t i = 0; i < n; ++i)
      if (!strchr("0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ", s[i]) || !s[i])
        return Reject(-73, texts::kBarPostalChar);
  }
  return 1;
}

}  // namespace

int CheckBarcodeData(int field, int slot) { return CheckBarcodeData(field, slot, BarcodeCheck{}); }

int CheckBarcodeData(int field, int slot, const BarcodeCheck& how) {
  const Table<FieldRecord>& t = Tables().field;
  char* s = SlotText(slot);
  if (field < 0 || field >= t.count || !t.rec || !s) return -1;
  // Light, Full and Reject read the options from this shared variable, so two checks must not
  // overlap. The early return above comes before it is set and needs no reset.
  g_how = how;
  int rc = 1;
  if (how.refuse_controls) {
    for (const char* p = s; *p && rc == 1; ++p)
      if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) rc = Reject(-73, s);
  }
  // A control character found above skips both checks, leaving the text unedited.
  if (rc == 1) rc = Barcode().check == 0 ? Light(t.rec[field], s) : Full(t.rec[field], s);
  g_how = BarcodeCheck{};
  return rc;
}

}  // namespace engine
