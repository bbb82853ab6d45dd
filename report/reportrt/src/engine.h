// The report engine of libreportrt.so: one open report form at a time, driven record by
// record. The form's fields, records and subforms come from printapi's information calls; the
// engine keeps every report record in six occurrences (input, working, fetched, next, saved),
// computes formulas through calclib or calcmpl with its own callback, keeps summaries in
// accumulator blocks, and prints through the ordinary print API of printapi.
//
// Invariants: every node is owned by the ReportForm; the record store's record $RECORD-DATA
// lays out the values of a field, one data field (and for a link-chain head a link field) per
// node, RpCnt + 1 elements in each of the six occurrences, which the engine keeps itself.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "report/filesort.h"
#include "report/hashtable.h"
#include "report/recordstore.h"

namespace rrt {

// Statuses of the engine (the report writer's own range, and the subform row limit).
enum Status {
  kNoSession = -1,
  kNoMemory = -500,
  kStoreFailed = -501,
  kUnknownField = -505,
  kUnknownRecord = -506,
  kUnknownSubform = -507,
  kCancelled = -508,
  kExecFailed = -510,
  kCompileFailed = -511,
  kRewriteFailed = -512,
  kNoFormulaLibrary = -32,  // no formula library could be loaded (a library load failure)
  kFormulaCycle = -512,     // calculation formulas that read each other in a ring
  kRecordCreate = -520,
  kRecordExtend = -521,
  kRecordBuild = -522,
  kMoveFailed = -523,
  kRecordRead = -524,
  kSortObject = -530,
  kSortRefused = -532,
  kNoRow = -133,
};

// One number of the number routines (a double, or numlib's decimal of 24 bytes).
struct Num {
  alignas(16) unsigned char b[32] = {};
};

// Occurrences of the report record ($RECORD-DATA of the record store).
enum Occ { kWork = 0, kSummaryKeys = 1, kNext = 2, kSaved = 3, kFetched = 4, kInput = 5 };

// Summary functions (bits) and scopes.
enum SumBit : uint32_t {
  kCount = 0x10, kRank = 0x20, kSum = 0x40, kAvg = 0x80, kMin = 0x100, kMax = 0x200,
  kDCount = 0x400, kDRank = 0x800, kDSum = 0x1000, kDAvg = 0x2000,
};
enum Scope { kGroup = 0, kGrand = 1, kPage = 2, kReset = 3, kRepeat = 4 };

// Ten numbers in slot order "1" to ":".
struct SummaryBlock {
  Num v[10];
};

struct FieldNode;
struct RecordNode;
struct SubformNode;

struct SummaryRef {
  FieldNode* field = nullptr;  // the summarized field (or its conditional copy)
  int level = -1;              // break level (group scope)
  uint32_t bits = 0;           // function bits with the ones they need; 0 for a plain reference
  uint32_t func = 0;           // the function asked for
  int scope = kGroup;
  bool from_calc = true;
};

// Blocks of one scope of one summarized field: per repeat index current, previous,
// before-previous.
struct ScopeAcc {
  uint32_t bits = 0;
  std::vector<std::array<SummaryBlock, 3>> blocks;
};

// One summarized field of one break level.
struct LevelEntry {
  FieldNode* field = nullptr;
  int level = 0;
  uint32_t bits = 0;
  std::vector<std::array<SummaryBlock, 2>> blocks;  // streaming: current, previous
  std::vector<std::vector<SummaryBlock>> groups;    // buffered: per group ordinal, per repeat
  std::vector<SummaryBlock> pending;                // buffered pre-pass: the open group
  std::vector<bool> first_of_group;
};

struct SubformNode {
  std::string name, id, attr_id, link_name;
  int width = 0, height = 0, flags = 0;
  SubformNode* continued = nullptr;
  std::vector<FieldNode*> fields;
  std::vector<RecordNode*> records;
  std::vector<RecordNode*> details;
  int rows = 0, row_limit = 0;
  bool synthetic = false;
};

struct RecordNode {
  std::string name, id, attr_id;
  int flags = 0, width = 0, height = 0, subform_no = 0;
  SubformNode* subform = nullptr;
  std::vector<FieldNode*> fields;
  bool printed = false;
  bool synthetic = false;
  std::vector<FieldNode*> targets;  // summarized fields (and copies) of this record
  int data_lo = 0, data_hi = 0;      // its data group's bytes in one occurrence's block
};

struct FieldNode {
  std::string name, id, link_id, attr_id;
  int number = 0;
  int flg = 0, order = 0, order2 = 0, rpcnt = 0, rpid = 0, keta = 0, keta2 = 0, typ = 0,
      kind = 0;
  std::string lnk, rec, cal, edt, hdr, com;
  int level = 0;
  int storage = 0;
  RecordNode* record = nullptr;
  SubformNode* subform = nullptr;
  RecordNode *hdr_rec = nullptr, *ftr_rec = nullptr, *comment_rec = nullptr,
             *blank_rec = nullptr;
  std::string banner;
  std::vector<unsigned char> calc_code, edit_code, cond_code;
  uint32_t calc_mask = 0, edit_mask = 0;
  bool group_sum = false, grand_sum = false;
  std::vector<int> refs;  // indices into ReportForm::refs
  int dep_count = 0;
  FieldNode *next_link = nullptr, *prev_link = nullptr;
  bool expanding = false;
  bool row_field = false;
  FieldNode* original = nullptr;  // of a conditional copy
  // Repeat index 0 of the data, link and attribute runs in one occurrence's data block, and
  // the element sizes of the first two (an attribute chain head is 4 bytes); set when the
  // record is built.
  int offset = -1, link_offset = -1, attr_offset = -1, elem = 0, link_elem = 0;
  // Run state.
  bool changed = false, started = false, computed = false;
  int repeat = 0;
  std::unique_ptr<ScopeAcc> acc[4];
  std::vector<LevelEntry*> entries;  // its group summaries, one per level
  std::vector<std::vector<std::string>> attr_cur, attr_saved;

  int count() const { return rpcnt + 1; }
  bool numeric() const { return typ == 1; }
  bool head() const { return next_link && !prev_link; }
};

// Settings read at KyInit.
struct Settings {
  bool debug = false;
  bool progress = false;
  int link_form_mode = 1, max_string_len = 512, birch = 0, max_field_len = 256;
  int total_page_count_mode = 1, link_field_ref_mode = 0, form_output_mode = 0;
  int link_field_cut_space = 0, link_field_all_space = 0, cut_right_space = 1;
  int break_header_output_mode = 0, suppress_mode = 0, calc_logic = 0, max_syo_len = 6;
  int force_record_output = 0, empty_record_output = 1, decimal_mode = 0;
  std::string form_break_command, null_output_command;
  bool auto_form_query = false;  // "ON" in any case
  std::string marker_head, marker_tail;
  bool use_mpl = false;
  std::string delimiters;     // entries: type letter, bytes, 0; ended by an empty entry
  std::vector<int> ignored;   // negative statuses
};
Settings& S();
void ReadSettings();
// The Delimiter and IgnoreErrors rules (also used by tests through the engine header).
std::string ParseDelimiters(const std::string& text);
std::vector<int> ParseIgnoredErrors(const std::string& text);
void ParseAttributeMarker(const std::string& text, std::string* head, std::string* tail);

// Text and number routines.
int TrimBlanks(std::string& text, bool full_width);
std::string UpperCase(std::string text);
int MbcsSafeLength(const char* text, int length, int limit);
// The first place at or after from where what begins on a character boundary of text (never
// at a trail byte); npos when there is none.
size_t MbcsFind(const std::string& text, const std::string& what, size_t from = 0);
std::string FormatNumber(double value, int decimals);
std::string NumText(const Num& n);        // with MaxSyoLen decimals, trailing zeros cut
std::string NumAnswer(const Num& n);      // the callback's form ("%.16e" or decimal text)
Num NumFromText(const char* text);
Num NumFromDouble(double value);
Num NumFromLong(long value);
double NumToDouble(const Num& n);
int NumCmp(const Num& a, const Num& b);
void NumAddTo(Num& a, const Num& b);
Num NumQuotient(const Num& a, const Num& b);
Num NumStartMin();
Num NumStartMax();
bool NumIsStart(const Num& n, bool min);
std::string CompletePath(const std::string& reference, const std::string& path);

// Link fields.
struct Piece {
  size_t start = 0, end = 0;
};
// Divides text among widths; the text may be rewritten (kind C delimiters are removed).
std::vector<Piece> SplitLinkedText(std::string& text, const std::vector<int>& widths,
                                   bool last_expands, const std::string& delimiters);

// The print API of printapi, bound by name.
struct Driver;
Driver& D();

struct Level {
  FieldNode* key = nullptr;
  RecordNode *hdr = nullptr, *ftr = nullptr;
  bool changed = false, ended = false, ended_prev = false;
  int ordinal = 0;
  std::vector<std::unique_ptr<LevelEntry>> entries;
  std::vector<long> sizes;  // buffered: records per group, by ordinal
  long running = 0;         // streaming: records of the open group
};

struct ReportForm {
  std::string path;
  bool sorted = false, collapsed = false, streaming_allowed = false;
  int session = -1;
  HalTable* names = nullptr;
  std::string title, next_form;
  std::vector<std::unique_ptr<FieldNode>> fields;  // creation order
  std::vector<std::unique_ptr<FieldNode>> copies;  // conditional copies
  std::vector<std::unique_ptr<SubformNode>> subforms;
  std::vector<std::unique_ptr<RecordNode>> records;
  std::vector<FieldNode*> form_fields;  // outside subforms
  std::vector<FieldNode*> calculated;   // per-record calculated fields in evaluation order
  std::vector<RecordNode*> page_headers, page_and_group, report_end;
  std::vector<SummaryRef> refs;
  std::vector<FieldNode*> detail_targets;  // summarized fields in detail records or outside
  std::vector<Level> levels;          // outer to inner; [0] is "*"
  std::vector<FieldNode*> sort_keys;
  bool has_subforms = false, has_records = false, has_details = true, any_page_no = false;
  bool footers_first = false, cascade_started = false;
  SubformNode* synthetic = nullptr;
  int synthetic_limit = 0;
  // The report record and the ended records (buffered mode) in sort objects made from it:
  // the store's record gives the layout of one occurrence's block of block_size bytes; the
  // six occurrences, one changed flag at the first byte of every value, the initial block
  // and every value's bytes (sorted by offset) are the engine's.
  DslHandle* record = nullptr;
  struct Cell {
    int off, size;
  };
  std::vector<unsigned char> occ_data, occ_changed, init_block;
  std::vector<Cell> cells;
  int data_lo = 0, data_hi = 0, attr_lo = 0, attr_hi = 0;  // /DataGroup/, /AttrGroup/
  size_t data_cell = 0;           // the first of cells at or past data_lo
  // The fields the caller's names found last (StoreFieldValue): the same few names come in
  // the same order every record, so the one after the last hit is tried first.
  struct NamedField {
    std::string name;
    FieldNode* node = nullptr;
  };
  std::array<NamedField, 16> named{};
  size_t named_next = 0, named_fill = 0;
  const void* fetched = nullptr;  // the fetched occurrence while it is still in the sort object
  bool saved_is_work = false;     // the saved occurrence holds what the working one holds
  int block_size = 0;
  FslObject* ended = nullptr;
  FslObject* rewritten = nullptr;
  FslIndex* order = nullptr;
  std::vector<std::vector<std::string>> chains;  // attribute chains; a head is its number + 1
  std::vector<char> scratch;
  size_t kept = 0, rewritten_count = 0;  // records in the two sort objects
  ~ReportForm();
  bool mode_decided = false, streaming = false;
  long ended_records = 0;
  // Run state of the printing pass.
  bool first_call = true, first_record = true, page_start_due = true, headers_due = true;
  bool page_top = true, page_output = false, suppress_reset = true, overflow = false;
  bool continuation = false, group_first_page = true, group_break = false, reset_pending = false;
  bool reading_saved = false;  // a page end after an overflow reads the saved occurrence
  bool next_p_zero = false;
  FieldNode* banner_due = nullptr;
  SubformNode* sel_subform = nullptr;
  RecordNode* sel_record = nullptr;
  bool sel_any = false;
  int pages = 0, page_in_group = 0, page_group = 0;
  int stop = 0;  // the status that stopped output
  int page_start = 1, page_step = 1;
  FieldNode* computing = nullptr;
  bool progress = false;  // [Debug] Progress: the progress box is shown
  int progress_max = 0;
};

// The progress box ([Debug] Progress=ON): a message and the position; true when the user asked
// to stop. With grow, a position that reaches the range's end raises it by half.
bool Progress(ReportForm& f, const std::string& message, int position, bool grow = false);
// The range 0 to count - 1, for the passes over the ended records.
void SetProgressRange(ReportForm& f, size_t count);

// Engine state of the process.
struct EngineState {
  std::unique_ptr<ReportForm> form;
  int status = 0;  // the engine's last error status
  int session = -1;
  long serial_pages = 0;  // SerialPageCount: pages ended since KyInit
  // The other page counters of the session and the two-pass job's flags.
  long form_pages = 0, session_pages = 0, group_page_total = 0, form_group_pages = 0;
  long replay_total_pages = 0;  // what _TOTAL_PAGE_COUNT answers
  bool uses_total_pages = false, uses_serial_pages = false;
  // The first pass of a two-pass job with the back-end's output switched off: no field text
  // of it can print, so none is sent (records, attributes and page ends still are: they
  // decide where the pages break).
  bool output_off = false;
  std::map<std::string, std::string> variables;
  std::set<std::string> picture_fields;  // upper-cased names of the form's Typ 3 fields
  int page_start = 1, page_step = 1;
};
EngineState& E();

// Form model.
ReportForm* OpenReportForm(const std::string& path, bool sorted, bool collapsed,
                           bool streaming_allowed);
int CloseReportForm(bool print);
FieldNode* FindField(ReportForm& f, const std::string& name);
FieldNode* FindField(ReportForm& f, const char* name);  // both: the name upper-cased
RecordNode* FindRecord(ReportForm& f, const std::string& name);

// The report record: every read and write of a field's value in an occurrence goes through
// these. r is the repeat index; a link-chain head's second run (the head's own piece of the
// chain) is the link run.
int BuildRecord(ReportForm& f);  // 0 or a status
std::string CellText(ReportForm& f, int occ, const FieldNode* n, int r);
// A numeric field's number (0 when empty); false when it holds no data.
bool CellNumber(ReportForm& f, int occ, const FieldNode* n, int r, Num* out);
bool CellHasData(ReportForm& f, int occ, const FieldNode* n, int r);
void SetCellText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text);
void SetCellNumber(ReportForm& f, int occ, const FieldNode* n, int r, const Num* value);  // null: empty
void SetLinkText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text);
// Empties the data group of a record (its fields' values and link runs).
void ClearRecordData(ReportForm& f, int occ, const RecordNode* r);
// Whether the last move into occ changed the value; the link run for a link-chain head.
// Whether a key's value (a link-chain head's link run) changed in occ: read for every field
// of every record, so inline. A field the record does not lay out never changes.
inline bool KeyChangedAt(ReportForm& f, int occ, const FieldNode* n, int r) {
  if (!n->rpcnt) r = 0;
  if (n->offset < 0 || n->elem <= 0 || r < 0 || r > n->rpcnt) return false;
  const int at = n->head() ? n->link_offset + r * n->link_elem : n->offset + r * n->elem;
  return f.occ_changed[static_cast<size_t>(occ) * static_cast<size_t>(f.block_size) +
                       static_cast<size_t>(at)] != 0;
}
// KeyChangedAt of any repeat of the field.
inline bool AnyKeyChanged(ReportForm& f, int occ, const FieldNode* n) {
  if (n->offset < 0 || n->elem <= 0) return false;
  const bool head = n->head();
  const int at = head ? n->link_offset : n->offset, step = head ? n->link_elem : n->elem;
  const unsigned char* flags =
      f.occ_changed.data() + static_cast<size_t>(occ) * static_cast<size_t>(f.block_size);
  for (int r = 0; r <= n->rpcnt; ++r)
    if (flags[at + r * step]) return true;
  return false;
}
bool CellChanged(ReportForm& f, int occ, const FieldNode* n, int r);
// Whether two occurrences hold the same value; key: the link run for a link-chain head.
bool SameCell(ReportForm& f, int a, int b, const FieldNode* n, int r, bool key);
// The attribute chain given with the record.
std::vector<std::string> CellAttrs(ReportForm& f, int occ, const FieldNode* n, int r);
void AddCellAttr(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text);
void ClearAttrs(ReportForm& f, int occ);
// Copies src into dst; a value of dst is marked changed when it differs. False on failure.
bool MoveOcc(ReportForm& f, int dst, int src);
void ClearChanged(ReportForm& f, int occ);
void MarkAllChanged(ReportForm& f, int occ);
void ClearOcc(ReportForm& f, int occ);

// Ended records (buffered mode), in the order of the last SortEnded.
int KeepEnded(ReportForm& f);  // the working occurrence; 0 or a status
size_t EndedCount(const ReportForm& f);
void FetchEnded(ReportForm& f, size_t i, int occ);
// Orders the ended records: by the sort keys when sort is set, else in input order.
int SortEnded(ReportForm& f, bool sort);  // 0 or a status
// A rewrite (the collapse pass): records kept between Begin and End replace the ended ones.
void BeginRewrite(ReportForm& f);
int KeepRewritten(ReportForm& f);
void EndRewrite(ReportForm& f);
void DestroyRecord(ReportForm& f);

// Formulas.
int CompileFormulas(ReportForm& f);
bool ExecuteFormula(ReportForm& f, FieldNode* n, const std::vector<unsigned char>& code,
                    bool store, std::string* out);
bool ConditionHolds(ReportForm& f, FieldNode* n);
std::string FieldOutputText(ReportForm& f, FieldNode* n, int occ);
// What FieldOutputText computes into the record (the field's own calculation), without the text.
void ComputeOwnValue(ReportForm& f, FieldNode* n);
void ComputeSummaryFormulas(ReportForm& f, FieldNode* n);
void StoreText(ReportForm& f, FieldNode* n, int occ, int r, const std::string& text);
bool IsVariableName(const std::string& name);

// Summaries.
int PlaceSummaryReferences(ReportForm& f);
void AccumulateFields(ReportForm& f, const std::vector<FieldNode*>& fields, bool scopes[4]);
void AccumulateDetail(ReportForm& f, bool grand, bool group, bool page_reset);
void RollBack(ReportForm& f, const std::vector<FieldNode*>& fields);
void ResetScope(ReportForm& f, int scope, bool reaccumulate);
void ResetStreamingGroup(ReportForm& f, int level);
int GroupPrePass(ReportForm& f);
std::string ReadSummary(ReportForm& f, const SummaryRef& ref);
std::vector<FieldNode*> SummarizedOf(ReportForm& f, const std::vector<FieldNode*>& fields);

// Record input and attributes.
int StoreFieldValue(ReportForm& f, const std::string& name, const void* value, int type,
                    int repeat);
int SetVariable(const std::string& name, const void* value, int type, int repeat);
// The picture-field table: the fields of Typ 3 (their data is a picture's file name) of the
// current form, ordinary or report form.
void RegisterPictureField(const std::string& name);
bool IsPictureField(const std::string& name);
void ClearPictureFields(bool delete_files);
void RegisterPictureFieldsOfForm(int session);
// The rows a continuation form gives the synthetic detail record: RpCnt + 1 of its field
// (outside subforms) named as the record's first field; 0 when it has none.
int ContinuationRowLimit(const ReportForm& f);
int EndReportRecord(ReportForm& f);
int WriteTestRecords(ReportForm& f);
int SetReportAttribute(ReportForm& f, const std::string& name, const std::string& text,
                       int repeat);
std::string TypedValueToText(const void* value, int type);
void ResolveLinkChains(ReportForm& f);
void DistributeToChain(ReportForm& f, FieldNode* head, const std::string& text, int r);
std::string HeadPiece(const FieldNode* n, const std::string& text);
void BuildSortKeys(ReportForm& f);

// Printing pass.
int PrintReportForm(ReportForm& f);
int ProcessRecord(ReportForm& f, long index, bool last);

void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A log line with every connect-string password replaced by asterisks.
std::string MaskPasswords(const std::string& line);

}  // namespace rrt
