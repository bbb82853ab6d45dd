// Shared core of both formula-library builds: value types, the number model that is the one
// point where calclib (doubles) and calcmpl (decimal text) differ, the module state, the
// handler contract and the value helpers every built-in uses.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calc/fcl.h"
#include "fcl_limits.h"
#include "platform/constinit.h"

namespace fcl {

enum Type : uint8_t { kC = 1, kN = 2, kB = 4, kT = 8, kD = 16, kAny = 31 };

// A working number: room for the decimal build's 24-byte number; calclib keeps a double in
// the first 8 bytes.
struct Number {
  alignas(8) unsigned char bytes[24];
};

// The number build. Everything numeric that the compiler, the evaluator and the built-ins do
// goes through one of these; the rest of the library never looks inside a number.
class NumberModel {
 public:
  virtual ~NumberModel() = default;
  // FCLMODE's answer.
  virtual int Mode() const = 0;
  // Bytes of an N payload in a value on the evaluator's stack (0 = no valid payload within
  // avail).
  virtual size_t PayloadLength(const uint8_t* payload, size_t avail) const = 0;
  // The same for a number item of a compiled code, which only ever holds the payload that
  // leaves the library (a model's working form is refused there).
  virtual size_t LiteralLength(const uint8_t* payload, size_t avail) const {
    return PayloadLength(payload, avail);
  }
  // Payload of a number literal's text (digits, one point, optional sign).
  virtual std::string LiteralPayload(const std::string& text) const = 0;
  virtual Number FromPayload(const uint8_t* payload) const = 0;
  // Writes the payload (at most 510 bytes) and returns its length. It may be a working form
  // private to one run (calcmpl keeps the number itself between the steps of a formula);
  // OutPayload turns it into what leaves the library.
  virtual size_t ToPayload(const Number& n, uint8_t* out) const = 0;
  virtual size_t OutPayload(const uint8_t* payload, uint8_t* out) const {
    size_t n = PayloadLength(payload, kMaxText + 1);
    std::memmove(out, payload, n);
    return n;
  }
  // A numeric callback answer: type word and the value buffer.
  virtual Number FromAnswer(uint16_t word, const uint8_t* value) const = 0;
  // Text read as the C library reads a number (leading blanks, sign, digits, exponent).
  virtual Number FromText(const char* text) const = 0;
  // The payload VAL gives a text or a date's digits (calcmpl keeps the text as it is).
  virtual size_t TextAsPayload(const std::string& text, uint8_t* out) const {
    return ToPayload(FromText(text.c_str()), out);
  }
  virtual Number FromInt(int64_t v) const = 0;
  virtual Number FromDouble(double v) const = 0;
  // Truncated toward zero, clamped to the 32-bit range.
  virtual int32_t ToInt(const Number& n) const = 0;
  virtual void Add(Number& a, const Number& b) const = 0;
  virtual void Sub(Number& a, const Number& b) const = 0;
  virtual void Mul(Number& a, const Number& b) const = 0;
  // Division and remainder by zero give 0; the remainder has the dividend's sign.
  virtual void Div(Number& a, const Number& b) const = 0;
  virtual void Mod(Number& a, const Number& b) const = 0;
  virtual void Neg(Number& a) const = 0;
  virtual void Abs(Number& a) const = 0;
  virtual void Trunc(Number& a) const = 0;
  // Half away from zero to a multiple of 10^e.
  virtual void Round(Number& a, int e) const = 0;
  virtual int Compare(const Number& a, const Number& b) const = 0;
  virtual bool IsZero(const Number& a) const = 0;
  // FclFixedText: d decimals, half away from zero; a negative number showing only zeros loses
  // its sign unless minus_zero.
  virtual std::string FixedText(const Number& a, int decimals, bool minus_zero) const = 0;
  // The number of an N payload in debug lines ("%s (N)"); calcmpl shows the text as it
  // stands, so it gets the payload rather than the number.
  virtual std::string DebugNumber(const uint8_t* payload) const = 0;
  // The numbers of SUM's debug lines.
  virtual std::string LogNumber(const Number& a) const = 0;
  // FORMAT's digits: the integer digits without leading zeros, then exactly `decimals`
  // fraction digits cut (not rounded), and the sign; debug, the text of the value used, is
  // made only while the debug log is on. Written into the caller's room, as FORMAT runs once
  // for every printed amount.
  struct Digits {
    // The widest decimal has 548 integer digits (40 digits at the largest exponent), a double
    // 309; a picture of at most 512 bytes asks for at most 512 decimals.
    static constexpr size_t kRoom = 548 + kMaxText + 8;
    char digits[kRoom];
    size_t integer = 0;  // integer digits at the start of digits
    size_t count = 0;    // all digits
    bool negative = false;
    std::string debug;
  };
  virtual void FormatDigits(const Number& a, int decimals, Digits& out) const = 0;
};

// The double build's model (double_model.cc).
const NumberModel& DoubleModel();

struct RunningTable {
  // Sums, averages (sum with a count), minima and maxima share one slot layout.
  struct Slot {
    Number value;
    double count = 0;
    bool used = false;
  };
  // The built-in table (kBuiltinSlots, COUNT's kCountSlots) and the one FCLINIT 1 reserves
  // from the settings; SUM, AVG, MIN and MAX grow the table in use to the running totals a
  // page holds (aggregates.cc), COUNT's stays at its 64.
  std::vector<Slot> builtin;
  std::vector<Slot> heap;
  bool on_heap = false;
  int index = 0;
  int remembered_page = 1;
  std::vector<Slot>& table() { return on_heap ? heap : builtin; }
  Slot* slots() { return table().data(); }
  int size() const { return static_cast<int>((on_heap ? heap : builtin).size()); }
};

enum Family { kSum, kAvg, kMin, kMax, kCount, kFamilies };
// The settings that reserve the tables of SUM, AVG, MIN and MAX at FCLINIT 1.
inline constexpr const char* kTableKeys[kCount] = {"SumSize", "AvgSize", "MinSize", "MaxSize"};

// Module state: one formula compile or run at a time per process.
struct State {
  const NumberModel* model = nullptr;
  bool debug = false;
  // Where log lines go (KyDebugPrint); tests put their own sink here.
  void (*sink)(const char* text, int level) = nullptr;
  FclCallback callback = nullptr;
  void* context = nullptr;
  // The code item before the one being run (aggregates read their field name from it).
  const uint8_t* prev_item = nullptr;
  // Settings read at load.
  std::string months[12];
  int date_error = 1;
  int time_error = 1;
  bool minus_zero = false;
  int birch = 0;
  int load_date[3] = {0, 0, 0};
  int load_time[3] = {0, 0, 0};
  // Minus marks of FORMAT, read the first time a picture is laid out.
  bool marks_loaded = false;
  std::vector<std::string> marks;
  // Running totals and the page counter.
  RunningTable tables[kFamilies];
  Number page_counter{}, page_step{};
};

// Constant-initialised, so it is ready before any constructor of the library runs, and inline
// to read: a run asks for it at every step.
extern PAXMERE_CONSTINIT_DECL State g_state;
inline State& G() { return g_state; }
inline const NumberModel& M() { return *g_state.model; }

// Selects the number build and reads the load-time settings, date and time.
void Attach(const NumberModel& model);
// FCLINIT.
void InitTables(int function);
// Back to the state of a library just loaded: the next call attaches afresh.
void Detach();

// Debug line at level 4, only while FCLDEBUG is on.
void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A line that is written whatever FCLDEBUG says: faults the caller must learn of.
void Report(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Settings read when they are used.
int ProfileInt(const char* key, int def);
std::string ProfileText(const char* key);

// Handler contract: the arguments (first first), their count and the result buffer; writes
// exactly one value and returns a status.
using Handler = uint16_t (*)(const uint8_t* const* args, int count, uint8_t* result);

// --- values -------------------------------------------------------------------------------

// Length of a value by its type byte (0 = not a value).
size_t ValueLength(const uint8_t* v);
inline const char* TextOf(const uint8_t* v) { return reinterpret_cast<const char*>(v + 1); }
inline std::string_view ViewOf(const uint8_t* v) { return TextOf(v); }
inline bool BoolOf(const uint8_t* v) { return v[1] != 0; }
inline Number NumOf(const uint8_t* v) { return M().FromPayload(v + 1); }
int32_t IntArg(const uint8_t* v);  // truncated, clamped, negative becomes 0

// 1004 when the text is longer than 512 bytes.
uint16_t SetText(uint8_t* out, uint8_t type, std::string_view text);
// Its length, type byte included.
size_t SetNum(uint8_t* out, const Number& n);
void SetBool(uint8_t* out, bool b);
void SetEmpty(uint8_t* out, uint8_t type);
void CopyValue(uint8_t* out, const uint8_t* v);
// A value as it leaves the library (a number in its outside form); its length.
size_t FinishValue(uint8_t* out, const uint8_t* v);

// FclDebugText.
std::string DebugText(const uint8_t* v);
// The number VAL makes of a value (status 1003 for an invalid date or time).
uint16_t ValueToNumber(const uint8_t* v, Number& n);

// Shift-JIS: a byte class for every offset of a text, scanned from its start.
enum ByteClass : uint8_t { kSingle, kLead, kTrail };
std::vector<ByteClass> ClassifyBytes(std::string_view text);
// The same into out, which holds text.size() classes.
void ClassifyBytes(std::string_view text, ByteClass* out);
// Text comparison by characters (a double-byte character counts as one unit).
int CompareText(std::string_view a, std::string_view b);

// Date and time checks of the compiler, also used at run time. digits receives what the
// scan kept (century included), valid or not.
bool DateCheck(std::string_view text, std::string& digits);
bool TimeCheck(std::string_view text, std::string& digits);

}  // namespace fcl
