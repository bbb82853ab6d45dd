// What the LIPS III writer's files share: the byte road into the print buffer (LIPS III has
// no packet wrapper, so every byte goes straight to the engine's print buffer).
#pragma once
#include <string>

namespace lips3 {

void Emit(const std::string& bytes);
// ESC followed by the formatted text.
void EmitEsc(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The box fill of the LIPS III dialect (lips::LipsDialect).
void BoxFillLIPS3(int pattern, int density, int outline, bool outline_place);
void AfterDensityBoxLIPS3();

}  // namespace lips3
