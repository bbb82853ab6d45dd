// Message texts of the messages library, their safe formatting, and printapi's message box.
#pragma once
#include <initializer_list>
#include <string>

#include "platform/module.h"

namespace printapi {

// One argument of a message text: an int for "%d", a text for "%s".
struct MsgArg {
  MsgArg(int v) : is_int(true), i(v) {}     // NOLINT: implicit on purpose
  MsgArg(const std::string& v) : s(v) {}    // NOLINT
  MsgArg(const char* v) : s(v ? v : "") {}  // NOLINT
  bool is_int = false;
  int i = 0;
  std::string s;
};

// Message id of module (at most 255 bytes, never half a character); "" when not there.
std::string LoadMessage(plat::ModuleHandle module, int id);

// Fills "%d" and "%s" of a message text in order from args ("%%" is a percent sign). The
// text comes from a library, so nothing else in it is taken as a conversion: a stray or
// surplus conversion stays as written and can never read a missing argument.
std::string FormatMessageText(const std::string& text, std::initializer_list<MsgArg> args);

// The message box of printapi (caption, style as plat::MessageBox).
int ShowMessage(const std::string& text, const std::string& caption, unsigned style);

// The text of status in the messages library, cut to what a caller's 256 bytes hold; "" when
// it cannot be loaded.
std::string ErrorText(plat::ModuleHandle messages, int status);
// A text cut at a character boundary to what a caller's 256 bytes hold.
std::string CutErrorText(std::string text);

}  // namespace printapi
