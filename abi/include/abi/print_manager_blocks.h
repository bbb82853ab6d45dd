// The blocks the engine, printapi and the print manager's libraries (document store
// DADE32.DLL, client ZUDERA32.DLL, server messages QZRSVRM.DLL) hand each other, and the
// entry types of those libraries. The blocks pass between libraries of one process by
// address, so they are native structs defined here once (pointers are full native pointers).
// Only the document record leaves the process (the print manager stores it with the
// document): it keeps its 2128-byte layout through an explicit reader and writer
// (DocumentRecord, src/document_record.cc).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/field_slot.h"
#include "abi/form_records.h"

namespace engine {

// --- Blocks passed to the outside libraries ----------------------------------------------

// Counts block: twelve u16 in the order of the engine tables.
struct PmCounts {
  uint16_t Line, fLine, Box, fBox, Text, fText, Field, Bitmap, mField, Mask, Slots, Move;
};
static_assert(sizeof(PmCounts) == 24);

// The BarcodeElement block of a form: the module tables, 160 bytes.
constexpr int kBarcodeElementInts = 40;

// Table set: the tables of one page. The input-slot pointer stays null when the engine hands
// a page over.
struct PmTableSet {
  PageRecord* page;
  LineRecord* line;
  FLineRecord* fline;
  BoxRecord* box;
  FBoxRecord* fbox;
  TextRecord* text;
  FTextRecord* ftext;
  BitmapRecord* bitmap;
  FieldRecord* field;
  MFieldRecord* mfield;
  MaskRecord* mask;
  MoveRecord* move;
  FieldSlot** out_slots;
  FieldSlot** in_slots;
  int32_t* slot_start;  // first slot of every field, Field count + 1 entries
  int32_t* barcode;     // kBarcodeElementInts ints
  char form[256];
  void** bitmap_ptrs;  // one per Bitmap object, or null
  void** slot_ptrs;    // one per slot, or null
  // The mField texts of the page when it was stored (before its Moves): one per occurrence.
  char** mfield_texts;
  int32_t mfield_slots;
};

// A block a conversion call of the document store made: plat::MemAlloc memory that the
// caller frees with plat::MemFree, and its size.
struct PmConverted {
  void* data;
  uint32_t size;
};

// Page header that the document store fills for each page read (312 bytes).
struct PmPageHeader {
  uint8_t spare0[6];
  uint16_t fields;  // page images of the document-file source
  uint8_t spare8[8];
  uint32_t command_len;
  uint32_t form_len;
  uint32_t object_pictures;
  uint32_t field_pictures;
  uint8_t spare32[8];
  uint32_t form_read;  // 1: the page's own lines read its form
  uint8_t spare44[268];
};
static_assert(sizeof(PmPageHeader) == 312);
static_assert(offsetof(PmPageHeader, command_len) == 16);
static_assert(offsetof(PmPageHeader, form_read) == 40);

// Pointer block of one page read.
struct PmPointerBlock {
  const char* commands;            // Comout: lines each ended by a NUL
  const uint8_t* form;             // the form bytes
  const uint8_t* object_pictures;  // sizes, object numbers, then the bytes
  const uint8_t* field_pictures;   // sizes, field numbers, repeats, then the bytes
  const char* reprint_flags;       // one character per page, "1": bitmap fields again
  uint32_t convert_arg;            // passed on to KyPmConvertPM2ZEV
  void* arena;                     // everything above lives in it; plat::MemFree frees it
};

// Kind block: the number of field data slots of a page image, 0 for a Comout page.
struct PmKindBlock {
  uint16_t slots;
  uint8_t spare[26];
};
static_assert(sizeof(PmKindBlock) == 28);

// Move block of KyPmMoveDocument.
struct PmMoveBlock {
  int32_t document;
  const char* group;
  const char* printer;
  int32_t one;
  int32_t pages;
  int32_t zero1, zero2;
};

// One entry of KyPmEnumPrinters.
struct PmPrinterEntry {
  const char* name;
  const char* port;
  uint32_t reserved;
};

// The print server message (268 bytes).
constexpr int kPrintServerMessageSize = 268;

// --- Entry types of the outside libraries --------------------------------------------------
extern "C" {
using KyPmCreateManageDataFn = int (*)(uint8_t* record);
using KyPmCreateTemporaryFileFn = int (*)(char* name300);
using KyPmWrite2TemporaryFn = int (*)(int file, const PmConverted* form, const PmConverted* info,
                                      const PmConverted* page);
using KyPmGetManageDataCountFn = int (*)();
using KyPmDeleteManageDataFn = int (*)(int number);
using KyPmReadManageDataFn = int (*)(uint8_t* record, int number);
using KyPmUpdateManageDataFn = int (*)(const uint8_t* record, int number, uint32_t flags);
using KyPmConvertZEV2PMFn = int (*)(int zero, const PmCounts* counts, PmConverted* form,
                                    const PmTableSet* set, PmConverted* info);
using KyPmFieldConvertZEV2PMExFn = int (*)(const PmCounts* counts, const PmTableSet* set,
                                           PmConverted* page, const char* part_mask);
using KyPmWriteEndTempFn = int (*)(int file);
using KyPmReadFromTemporaryEx2Fn = int (*)(int file, PmPageHeader* header, PmCounts* counts,
                                           PmPointerBlock* pointers, PmTableSet* set,
                                           PmKindBlock* kind, int constant, int page,
                                           char* part_flags, int mode, int last);

using KyPmInitFn = int (*)();
using KyPmQuitFn = int (*)();
using KyPmReqNoSpoolReportFn = int (*)(const char* server, uint32_t job, const char* computer,
                                       const char* printer);
using KyPmQueryPaperChangeFn = int (*)(const char* server, const char* paper, const char* printer);
using KyPmMoveDocumentFn = int (*)(const char* host, const PmMoveBlock* move);
using KyPmStopDocumentFn = int (*)(const char* host, int document);
using KyPmForMoveDocFn = int (*)();
using KyPmDeleteDocumentFn = int (*)(const char* host, int document);
using KyPmEnumPrintersFn = int (*)(const char* host, PmPrinterEntry* entries);
using KyPmGetDefaultPrinterFn = int (*)(const char* host, char* name);
using KyPmSetSpoolInfoFn = int (*)(const char* host, int kind, int index, int value);
}

// QZRSVRM.DLL's event-log entry: ZevMsg_PutEventLog(3, three texts).
using PutEventLogFn = int (*)(int kind, const char** texts);

// --- The document record (2128 bytes, little-endian) ----------------------------------------
constexpr int kDocRecordSize = 2128;

struct SystemTime {
  uint16_t year = 0, month = 0, weekday = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};
SystemTime LocalSystemTime();

struct DocumentRecord {
  uint16_t state = 0;  // 5 being written, 1 complete, 3 complete (method 2), 7 move failed
  uint16_t pages = 0;  // offsets 6 and 10
  uint16_t parts = 0;
  SystemTime created, ended, created_method2, ended_method2, updated;
  uint32_t size = 0;
  std::string file_name, doc_name, user_name, computer_name, form_name, printer, group;
  int32_t look_ahead = 0, paper_size = 0, landscape = 0;
  int32_t save_mode = 0, save_value1 = 0, save_value2 = 0;
  std::string save_text, paper_name;
  uint8_t duplex = 0;
  int32_t binding = 0;
  uint8_t method2 = 0;
  int32_t copies = 0;
  uint8_t language = 0, group_flag = 0, comout = 0;
  // Bytes of the record this struct does not name (the print manager may set them); kept
  // so a record read and written again comes back unchanged.
  uint8_t raw[kDocRecordSize] = {};
};
// The record as bytes: every named field written over the kept raw bytes.
void WriteDocumentRecord(const DocumentRecord& rec, uint8_t* out);
// Reads a record; texts are taken up to their first NUL within their room.
void ReadDocumentRecord(const uint8_t* in, DocumentRecord* rec);

}  // namespace engine
