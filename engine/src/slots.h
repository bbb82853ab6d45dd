// The field data slots (FieldBuff) are made and freed in one place (lifecycle.cc), for a form
// read and for a stored page the print manager installs alike.
#pragma once

namespace engine {

// Frees every slot, its attribute block and the mField buffers.
void FreeSlots();
// Makes `fields` data slots and `mfields` mField buffers of MaxFieldLen (the slots made before
// are freed first); false when any block could not be made (or its size would not fit).
bool MakeSlots(int fields, int mfields);

}  // namespace engine
