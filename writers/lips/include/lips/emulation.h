// The LIPS emulation level of a loaded form, shared by both LIPS back-ends: 0 the back-end's
// own command set, 1 LIPS2+ when the form keeps to LIPS2+'s restrictions, 2 LIPS2+ with the
// form changed until it does.
#pragma once

namespace lips {

// 1 when every Field, mField, Text and fText keeps to the LIPS2+ restrictions (standard
// half-width font, no barcode, 9.6 points, magnifications of 1/2, 1 or 2, no rotation).
int CheckLips2PlusForm();
// Brings the loaded form to those restrictions in place; barcode fields get a print mask of
// '0's, so they print at no stack position.
void ForceLips2PlusForm();
// The level in use for the form just loaded, from the level the settings reader stored (out
// of 0..2 counts as 0); native_mode names level 0 in the log ("LIPS4", "LIPS3").
int SelectLipsEmulation(int level, const char* native_mode);

}  // namespace lips
