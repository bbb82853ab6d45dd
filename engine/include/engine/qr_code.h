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

// The encoder entry through the binding, loaded once and kept until FreeQRLibrary; every
// writer that makes its own QR pictures takes it here. Null: the library could not be
// loaded (error holds the system's error code).
CreateQRCodeFn LoadQRLibrary(int* error);
// As LoadQRLibrary; a library that cannot be loaded sets status -31 with its log text.
CreateQRCodeFn LoadQRLibraryOrFail();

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

// --- QR codes of repeated copies (layout_rensya.cc) ------------------------------------------
// The writers that make their own QR pictures (PDF, PostScript) keep one picture file per
// repeated copy in the record's copy list (index = copy number) and print them with the page.

// Copies made on this page (the copy the writer's QR step is called for), and the offset of
// copy n from the template. Without repeated copies: 0 and false.
int RensyaCopiesMade();
bool RensyaCopyOffset(int n, int* dx, int* dy);
// QRCode record index lies wholly inside the template region of the first RensyaInf record.
bool QrInsideRensyaTemplate(int index);
// One QR picture file of record index from its fields' current data, made by create at one
// symbol pixel per 1/dpi inch (the writers that scale pictures themselves take 400): the
// file the library wrote, or the BMP of the bitmap it returned. 1: name (kTempNameRoom
// bytes) holds the file; 0: the library reported an error (status -31 set) or no file could
// be made. The request is logged at log_level.
int MakeQrPictureFile(int index, CreateQRCodeFn create, int log_level, char* name,
                      int dpi_x = 400, int dpi_y = 400);
// For every QR object inside the template: the picture of the copy being laid out, or an
// empty entry when its data is empty or the picture failed, so entry k stays copy k.
void MakeQrCopyPictures(CreateQRCodeFn create, int log_level, int dpi_x = 400, int dpi_y = 400);
// The QR step of a repeated copy for writers that take QR codes as rasters (QRCodeField's
// own copies): the copy's pictures at the writer's resolution. QRCodeField prints them, each
// at its copy's place, on the page of copies and empties the lists.
void QrCopyPicturesStep();
// Entry copy of record index := file ("" for none), the list grown with empty entries.
bool SetQrCopyPicture(int index, int copy, const char* file);
// Deletes the files of record index's copy list and empties it.
void ClearQrCopyPictures(int index);

}  // namespace engine
