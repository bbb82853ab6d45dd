// What the LIPS III writer's files share: the byte road into the print buffer (LIPS III has
// no packet wrapper, so every byte goes straight to the engine's print buffer).
#pragma once
#include <string>

#include "lips/lips_binding.h"

namespace lips3 {

void Emit(const std::string& bytes);
// ESC followed by the formatted text.
void EmitEsc(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The box fill of the LIPS III dialect (lips::LipsDialect).
void BoxFillLIPS3(int pattern, int density, int outline, bool outline_place);
void AfterDensityBoxLIPS3();

// The text passes and the attribute block of an item (lips::LipsDialect).
void TextPassBeginLIPS3();
void TextPassEndLIPS3();
void CharsetAttrsLIPS3(const lips::TextAttrs& a);
void ItemAttrsLIPS3(const lips::TextAttrs& a);
// The five-value header of a user-defined character's raster at the writer's resolution.
void GaijiHeaderLIPS3(long bytes, int row_bytes, int rows);

}  // namespace lips3
