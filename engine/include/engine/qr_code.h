// QR codes of the form's QRCode objects: the request string, the outside encoder's entry
// (CreateQRCode) and the hand-over of its bitmap to the writer as raster blocks.
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/tables.h"

namespace engine {

// The outside encoder's entry: ten arguments, a monochrome bitmap handle (plat::BitmapHandle,
// 0 bits black) that the caller owns, and an error code (0 = success).
using CreateQRCodeFn = void* (*)(int one, int field_count, FieldRecord* fields,
                                 int32_t* first_slots, FieldSlot** slots, int record_count,
                                 RecordRecord* records, const char* request, int32_t* field_list,
                                 int* error);

// Binding of the encoder library: load returns the entry or null with a system error code.
struct QrLibraryBinding {
  CreateQRCodeFn (*load)(int* error) = nullptr;
  void (*unload)() = nullptr;
};
// Replaces the binding (tests); null restores the default, which loads DO32VA.DLL through
// the module loader and, where no such library is installed, binds the engine's own
// encoder over libqrencode.
void SetQrLibraryBinding(const QrLibraryBinding* binding);

void QRCodeField();
int IsQRDataEmpty(int index);
void FreeQRLibrary();
bool QRLibraryLoaded();

// The request string for record index at the given resolution; temp_name is its FileName.
std::string BuildQRRequest(const QRCodeRecord& rec, int dpi_x, int dpi_y, const char* temp_name);

// The engine's encoder (the stand-in for the outside library): joins the listed fields'
// data as the request describes and encodes it with libqrencode.
void* StandInCreateQRCode(int one, int field_count, FieldRecord* fields, int32_t* first_slots,
                          FieldSlot** slots, int record_count, RecordRecord* records,
                          const char* request, int32_t* field_list, int* error);

// The Field table index of a field number of a QRCode field list (-1 when none).
int QrFieldIndex(int number, int field_count, const FieldRecord* fields);

}  // namespace engine
