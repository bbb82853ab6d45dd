// What the field-output calls do to a text before it leaves: link processing over the
// form's linked fields ([LinkField] and each field's LinkField), the MaxFieldLen cut and the
// trailing-blank cut; and the value texts of the number forms.
#pragma once
#include <string>
#include <string_view>

namespace printapi {

// A field call's value text, read where the caller keeps it until something changes it (a
// link, a cut, a number's text): the first change copies it into storage of its own, the
// spare of the last call that needed one (a nested call of the link processing finds it
// taken and makes its own). Its bytes are always followed by a zero byte.
class ValueText {
 public:
  ValueText() = default;
  ~ValueText();
  ValueText(const ValueText&) = delete;
  ValueText& operator=(const ValueText&) = delete;
  // The caller's text (zero-ended), before any change.
  void Read(const char* text) { view_ = text; }
  std::string_view view() const { return copy_ ? std::string_view(*copy_) : view_; }
  size_t size() const { return view().size(); }
  // The text to change; view() shows it from now on.
  std::string& Edit();

 private:
  std::string_view view_;
  std::string* copy_ = nullptr;
  bool spare_ = false;  // copy_ is the spare storage
};

// The settings of the field calls, read once on first use.
int MaxFieldLen();
int CutSpaceSetting();
int BackStatusSetting();
// Forgets every cached setting: a new session reads them afresh.
void ResetFieldSettings();
// Forgets the delimiter list (KyQuit): it is read again at the next text call.
void FreeLinkFieldDelimiters();

// Link processing and the MaxFieldLen cut on text (repeat is 0-based); may set the session
// status to -21 or -20 and may send the overflow to linked fields first.
void PrepareFieldData(const char* name, int repeat, ValueText* text);
// Removes trailing single-byte and ideographic blanks.
void CutTrailingBlanks(ValueText* text);
// Index of name in the engine's Field table (ASCII case ignored, first match); -1.
int FindFieldIndex(const char* name);
// The engine's Field table may have changed (a form was set, a page composed, the table
// handed over): FindFieldIndex rebuilds its name index.
void FieldTableChanged();

// Decimal text of a real value: 16 significant digits, fixed point. False for values that
// have no such text (magnitude 10^16 or more, infinities, not-a-numbers).
bool RealText(double value, std::string* text, int* negative, int* point);

// The repeat form of the text call, as the link processing sends overflow with it.
int SendRepeatText(int handle, const char* name, int repeat, const char* text);

}  // namespace printapi
