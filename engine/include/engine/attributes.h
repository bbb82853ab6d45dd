// The field attribute commands: "/{ATTR field,item=value,...}/" and
// "/{ATTN field,repeat,item=value,...}/" store per-occurrence attribute entries in the output
// slots (applied at page time by the field output and the formula passes), and GetAttribute
// reads one attribute of a field back as text.
#pragma once
#include <string>
#include <vector>

namespace engine {

// One entry is a 256-byte text "<item>=<value>\n" and its zero.
constexpr int kAttrEntryBytes = 256;
// Items of one command split by SplitCommandArgs are at most this long.
constexpr int kAttrArgBytes = 255;

// The item names in table order (kAttrItemCount of them, field_output.h).
const char* AttrItemName(int item);
// The item number of a name (any case), -1 when there is none.
int FindAttrItem(const std::string& name);

// Items of a command text from its eighth byte on: split at "," outside parentheses, blanks
// dropped, ending at NUL, CR, LF or "}"; a double-byte character is never split.
std::vector<std::string> SplitCommandArgs(const std::string& text);
// 0 when text holds only digits and "." (an empty text too), else -1.
int IsNumberText(const char* text);
// 0 when the value is accepted for the item, else -1 with status -122.
int CheckAttrValue(int item, const std::string& value);
// Every single-byte "\" doubled (a trail byte that looks like one is left alone).
std::string DoubleBackslashes(const std::string& value);

// Appends "<item>=<value>\n" to the attribute entries of output slot `slot`. -10 without
// memory, -122 when the entry cannot fit its 256 bytes, -22 for a slot outside the slots in
// use; 0 appended.
int AppendAttrEntry(int slot, int item, const std::string& value);

// ATTR (with_repeat 0) and ATTN (1) on the command text.
void AttrCommand(const std::string& text, int with_repeat);

// The back-end export's work: the attribute as text into out (a caller's buffer of at least
// kAttrEntryBytes bytes). Returns the engine status.
int GetAttributeText(const char* field, const char* item, char* out);

// Installs the ATTR and ATTN verbs and the GetAttribute service (by FillEngineServices; tests that
// replaced the verb actions call it again).
void RegisterAttributeCommands();

}  // namespace engine
