// What the form reader's files share and nobody else needs.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/form.h"

namespace engine {

// Length of a line without its line end. Every CR before the LF goes with it: a file whose
// CR LF ends were converted once more ends its lines CR CR LF, and a CR left in the line
// would end its last token, so that a number read as 0.
inline size_t FormLineContent(const char* line, size_t len) {
  while (len > 0 && line[len - 1] == '\r') --len;
  return len;
}

// Item kinds of the reading table (23 names, in this order) plus SubRepeat, which only the
// counting pass knows.
enum class Kind {
  Box,
  Line,
  Text,
  Field,
  fBox,
  fLine,
  fText,
  fField,
  Bitmap,
  fBitmap,
  Page,
  Mask,
  Move,
  AdjtF,
  Paintptn,
  mField,
  SubForm,
  Record,
  RensyaInf,
  BarcodeElement,
  Image,
  QRCode,
  NewAdjust,
  SubRepeat,
  Unknown
};
// Token 0 looked up case-sensitively among the 23 reading names and SubRepeat.
Kind LookupKind(const char* word);
const char* KindName(Kind k);

// The one rule of the counting and the reading pass for a Box line: stored as an overlay box
// (fBox) when no SubForm or RensyaInf line came before it and its page-part mask (token 14)
// holds no '0'; in a build whose reader keeps filled boxes on the page, only when its fill
// (token 4) is 0 as well. The count sizes the tables, so both passes must agree.
bool BoxIsOverlay(const char* mask, bool layout_seen, int32_t paint);

// The kind a line of kind `kind` is stored as, read from the tokenizer's buffers of that line
// (pSepaStr, iNumValue): a Box as fBox or Box (BoxIsOverlay, and the build's
// plain_overlays_only); under plain_overlays_only an fBox, fLine or fText that the printer
// form cannot hold as Box, Line or Text. Every other kind is stored as itself. The counting
// and the reading pass both ask here.
Kind StoredKind(Kind kind, bool layout_seen);
// A line of this kind (its first token) is passed over by the reader: the build reads no
// overlay boxes, Moves or QR codes. The counter counts such lines all the same, so a table is
// never smaller than what the reader stores.
bool SkippedKind(Kind kind);

// Calls f(a's table, b's table) for each of the nineteen tables, in the order AllocInitialize
// makes them; a and b are anything with the tables' members (the engine tables, a copy).
template <typename A, typename B, typename F>
void EachTablePair(A& a, B& b, F&& f) {
  f(a.line, b.line), f(a.text, b.text), f(a.box, b.box), f(a.bitmap, b.bitmap);
  f(a.mask, b.mask), f(a.move, b.move), f(a.mfield, b.mfield), f(a.fline, b.fline);
  f(a.fline2, b.fline2), f(a.ftext, b.ftext), f(a.fbox, b.fbox), f(a.fbox2, b.fbox2);
  f(a.qrcode, b.qrcode), f(a.ffield, b.ffield), f(a.field, b.field);
  f(a.paintptn, b.paintptn), f(a.subform, b.subform), f(a.record, b.record);
  f(a.rensya, b.rensya);
}

// The Hdr and Com arrays, one zeroed entry per Field record the table can hold; false (none
// made) when memory ran out.
bool MakeHdrComArrays(EngineTables& t);

// Frees the blocks records own (LinkDelimiters, layout buffers, QR lists, Hdr/Com texts).
void FreeOwnedBlocks(EngineTables& t);

// Frees the blocks of the last freed tables, which the next tables of the same sizes reuse.
void DropKeptTables();

// Whether the tables are as AllocFormTables made them, owning no block, with no read since;
// true only once per AllocFormTables.
bool TakeTablesOwnNothing();

// The one place a malformed form is reported: status code with the formatted detail, and the
// detail as a level-1 log line.
void FormError(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// How many times FormError has run: a pass that left it unchanged reported nothing.
uint64_t FormErrorCount();

// What tells one form file's contents from another's without reading it: where it is and
// the identity, size and change times the system keeps for it.
struct FormFileId {
  std::string local;
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FormFileId&) const = default;
};

// Whether what a pass made of the file id is kept, and id alone proves it current.
using FormFileKnown = std::function<bool(const FormFileId& id)>;
// LoadFormFile in two steps. OpenFormFile resolves name along the search path and opens it:
// 1 with *fd open, *id filled, CurrentFormFile() set and the status reset; 0 with the status
// set. When known answers true for the file's id, the file is not opened (*fd is -1).
// ReadOpenedFormFile reads it whole as LoadFormFile does and closes it; CloseFormFile only
// closes it (its contents are known already).
int OpenFormFile(const char* name, int* fd, FormFileId* id, const FormFileKnown& known = nullptr);
int ReadOpenedFormFile(int fd, const FormFileId& id, char** image, size_t* size);
void CloseFormFile(int fd);

// The counting pass's tally, before the limit check and the spare records.
struct FormTally {
  int64_t box = 0, line = 0, text = 0, field = 0, fbox = 0, fline = 0, ftext = 0, ffield = 0,
          bitmap = 0, fbitmap = 0, mask = 0, move = 0, paintptn = 0, mfield = 0,
          field_lines = 0, subform = 0, record = 0, rensya = 0, qrcode = 0;
  bool repeated_fields = false;
};

// The parsed-form cache (form_cache.cc). A job that sets its form before every page reads
// the same unchanged file over and over; both passes keep what they made from a file,
// keyed by its FormFileId, and a later pass over the same file copies it instead of
// reading it again. Only what a pass derives from the file alone is kept: lines whose
// effect depends on more than the file (the Page line's print adjustment, colour token
// and base clip, NewAdjust, BarcodeElement, which writes values no read clears) are kept
// as text and run again by the caller, and a pass that reported anything is not kept.
// fd is the file id names, open (OpenFormFile), or -1: then only what id alone proves
// current is found; image and size its contents.
bool CachedTally(const FormFileId& id, int fd, FormTally* tally);
void KeepTally(const FormFileId& id, const char* image, size_t size, const FormTally& tally);

struct FormSideLine {
  std::string text;
  int line_no = 0;
};
struct ReadSnapshot;
// The snapshot of id read with the font check check_font into tables of exactly t's
// capacities, or null.
const ReadSnapshot* FindReadSnapshot(const FormFileId& id, int fd, bool check_font,
                                     const EngineTables& t);
// Copies the snapshot's records and the blocks they own into t (counts reset by the caller).
// False when a block could not be made (nothing half-copied is left counted).
bool RestoreReadSnapshot(const ReadSnapshot& snap, EngineTables& t);
const std::vector<FormSideLine>& SnapshotSideLines(const ReadSnapshot& snap);
// Keeps what a clean reading pass of id left in t; side lines to run again on a copy.
void KeepReadSnapshot(const FormFileId& id, const char* image, size_t size, bool check_font,
                      const EngineTables& t, std::vector<FormSideLine> side);
// Forgets where form names were found (OpenFormFile keeps it for the job).
void ForgetFormLocations();
// Whether a line of this kind is run again on a copy rather than kept in the snapshot.
bool IsSideLineKind(Kind kind);

}  // namespace engine
