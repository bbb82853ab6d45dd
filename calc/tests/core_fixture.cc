/*
 * Takes a formula through the core for a test: Compile turns the text into code, Execute runs that
 * code into a buffer, and Show renders the buffer as text. Run covers the whole path, while Status
 * and Value condense its Outcome. The core's state and the current callback are global, so SetUp
 * has to come before a formula is run.
 */
#include "core_fixture.h"

#include <charconv>

#include "compiler.h"
#include "core.h"
#include "evaluator.h"

namespace calctest {

void CoreTest::SetUp() {
  Callback::current = &cb;
  Reload();
}
void CoreTest::TearDown() {
  Callback::current = nullptr;
  fcl::G().debug = false;
}
void CoreTest::Reload() {
  fcl::G().marks_loaded = false;
  fcl::Attach(model ? *model : fcl::DoubleModel());
}
void CoreTest::Ini(const std::string& text) {
  home.WriteIni("QZREPORT.INI", text);
  Reload();
}

Outcome CoreTest::Run(const std::string& formula) {
  Outcome o;
  fcl::G().callback = &Callback::Call;
  fcl::G().context = nullptr;
  o.compile = fcl::Compile(formula, o.code);
  if (o.compile) return o;
  unsigned char result[600];
  // Bytes that Execute leaves unwritten stay 0xEE, so they cannot pass for a NUL or a zero in the
  // shown value.
  std::memset(result, 0xEE, sizeof result);
  o.run = fcl::Execute(reinterpret_cast<const uint8_t*>(o.code.data()), o.code.size(), result);
  o.value = Show(result, number_mode);
  return o;
}

uint16_t CoreTest::Status(const std::string& formula) {
  Outcome o = Run(formula);
  return o.compile ? o.compile : o.run;
}

std::string CoreTest::Value(const std::string& formula) {
  Outcome o = Run(formula);
  if (o.compile) return "compile " + std::to_string(o.compile);
  if (o.run) return "run " + std::to_string(o.run) + " " + o.value;
  return o.value;
}

}  // namespace calctest
