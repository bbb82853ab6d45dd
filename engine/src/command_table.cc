// The command interpreter: the 72-verb table, matching, argument splitting and the verbs
// whose action is the interpreter's own. Verbs of other engine parts run the action that
// part installs (SetVerbAction); until then they are recognised and do nothing more than
// the argument checks and statuses the table gives.
//
// Malformed command texts (unclosed, empty, over-long) never reach a fixed buffer: every
// length is checked first, and an over-long text or argument gets status -40 and a log line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/report_error.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {
namespace {

struct VerbEntry {
  const char* literal;
  int needs;       // fewer arguments: the verb does nothing
  int exactly;     // -1, or the only argument count that acts
  bool keep_case;  // the text is not upper-cased
  void (*run)(const Command&);
};

VerbAction g_actions[kVerbCount] = {};

// The action of a verb that belongs to another engine part, after the table's own checks; a
// back-end's override (resolved when it registered) takes its place or follows it.
void RunInstalled(const Command& cmd) {
  EnsureEngineFilled();
  const VerbOverride* own = VerbOverrideFor(cmd.verb);
  const VerbOrder order = own ? own->order : VerbOrder::kAfterEngine;
  if (own && order == VerbOrder::kBeforeEngine) own->run(cmd);
  if (!own || order != VerbOrder::kInstead)
    if (VerbAction action = g_actions[cmd.verb]) action(cmd);
  if (own && order != VerbOrder::kBeforeEngine) own->run(cmd);
}

int Arg(const Command& cmd, size_t i) { return atoi(cmd.args[i].c_str()); }

bool FormLoaded() { return Tables().loaded; }

// The text after the verb up to "}/" (SPEC, ADFR).
std::string TextAfterVerb(const Command& cmd) {
  std::string rest = cmd.text.substr(strlen(VerbLiteral(cmd.verb)));
  size_t end = plat::SjisFind(rest, "}/");
  return end == std::string::npos ? rest : rest.substr(0, end);
}

void DoMode(const Command& cmd) {
  char c = cmd.args.empty() || cmd.args[0].empty() ? 0 : cmd.args[0][0];
  if (c == 'S') {
    State().input_mode = kSequenceMode;
    SetSeqFieldOrder();
  } else if (c == 'R') {
    State().input_mode = kFieldMode;
  }
  ResetPageInput();
  EndFreshSlots();  // the set-up ends here
}

void DoResetPage(const Command&) { ResetPageInput(); }

void DoSlsp(const Command& cmd) { State().stack_mask = cmd.args[0]; }

void SelectField(std::string_view name) {
  EngineState& st = State();
  st.repeat_refused = false;  // a new field: no occurrence of it was named yet
  if (st.input_mode == kSequenceMode) return;
  // Emptied and appended: the name is never in field_name's storage, and this skips the
  // general replace's overlap checks on every field call.
  st.field_name.clear();
  st.field_name.append(name);
  st.current_field = FindFieldByName(st.field_name.c_str(), st.field_name.size());
  st.field_selected = st.current_field >= 0;
  if (!st.field_selected) {
    st.current_field = 0;
    // Callers may send a superset of fields to several forms, so this is no error; but a
    // misspelt name would otherwise lose its data without a trace.
    if (st.debug_on) {
      std::string line = "FDID [" + std::string(name) +
                         "] is not a field of the form: its data are dropped\r\n";
      CallKyDebugPrint(line.c_str(), 1);
    }
  }
}

void DoFdid(const Command& cmd) { SelectField(cmd.args[0]); }

void DoJump(const Command& cmd) {
  EngineState& st = State();
  if (st.input_mode == kFieldMode) return;
  int n = Arg(cmd, 0);
  if (n > st.current_field) st.current_field = n - 1;  // n - 1 >= current, without wrapping
}

void DoPovf(const Command& cmd) {
  EngineState& st = State();
  if (cmd.args.empty() || st.input_mode == kSequenceMode || Arg(cmd, 0) != 1) {
    st.overflow_p = 0;
    st.fEndPage = true;
  } else {
    st.overflow_p = 1;
    st.fEndPage = false;
  }
}

void DoDbgm(const Command& cmd) { State().trace_level = Arg(cmd, 0); }
void DoRepeatClear(const Command&) { State().repeat_offset = 0; }
void DoRensya(const Command&) {
  if (Services().rensya_output) Services().rensya_output();
}
void DoPlng(const Command& cmd) { State().pm_language = cmd.args[0]; }
void DoCalc(const Command& cmd) { State().calc_switch = Arg(cmd, 0); }
void DoUsePrsvr(const Command&) { State().print_server = true; }
void DoPapr(const Command& cmd) { Tables().page.Size = Arg(cmd, 0); }
void DoCopy(const Command& cmd) {
  int n = Arg(cmd, 0);
  if (n < -kMaxPageCopies || n > kMaxPageCopies) return SetErrStatus(paxabi::kBadArgument, cmd.text.c_str());
  // The pages of one page end stay within their bound with the form's parts too.
  const int parts = Tables().page.Parts > 1 ? Tables().page.Parts : 1;
  if (n > kMaxPagesPerPageCall / parts) return SetErrStatus(paxabi::kBadArgument, cmd.text.c_str());
  Tables().page.Copies = n;
}
void DoTray(const Command& cmd) {
  Tables().page.Tray = Arg(cmd, 0);
  State().remembered_tray = Arg(cmd, 0);
}
void DoSeqc(const Command&) {
  EngineState& st = State();
  if (st.input_mode == kSequenceMode && st.current_field + 1 >= SlotsInUse()) SetErrStatus(paxabi::kBadHandle, "");
}
void DoSrvc(const Command& cmd) { BindEventLog(cmd.args[0].c_str()); }
void DoOwlk(const Command& cmd) {
  State().layout_check = true;
  State().layout_check_kind = cmd.args.empty() ? 0 : Arg(cmd, 0);
}
void DoFnum(const Command& cmd) {
  State().current_field = Arg(cmd, 0);
  State().field_selected = true;
}
void DoSpec(const Command& cmd) {
  State().spec_driver = TextAfterVerb(cmd);
  const std::string& name = State().spec_driver;
  EngineLog(5, "Specific Driver Name=[%s]", name.empty() ? "(None)" : name.c_str());
  RunInstalled(cmd);
}
void DoTspr(const Command& cmd) { State().terminal_service = Arg(cmd, 0) != 0; }
void DoStop(const Command&) { State().pause = true; }
void DoDejt(const Command& cmd) { State().eject_switch = Arg(cmd, 0) != 0; }
void DoDejt0(const Command& cmd) {
  if (State().null_output_mode == 0) RunInstalled(cmd);
}
void DoGetv(const Command& cmd) {
  // Kind 2 is the interpreter's own; the others belong to the repeated copies.
  if (Arg(cmd, 0) == 2)
    State().status = SlotsInUse();
  else
    RunInstalled(cmd);
}
void DoSubf(const Command& cmd) {
  if (!FormLoaded()) return SetErrStatus(paxabi::kNoFormYet, "");
  if (cmd.args.size() > 1) return SetErrStatus(paxabi::kBadArgument, "");
  RunInstalled(cmd);
}
void DoRecs(const Command& cmd) {
  if (!FormLoaded()) return SetErrStatus(paxabi::kNoFormYet, "");
  if (cmd.args.size() != 2) return SetErrStatus(paxabi::kBadArgument, "");
  RunInstalled(cmd);
}
void DoGetp(const Command& cmd) {
  if (!FormLoaded()) SetErrStatus(paxabi::kNoFormYet, "");
  RunInstalled(cmd);
}
void DoNeedsForm(const Command& cmd) {
  if (!FormLoaded()) return SetErrStatus(paxabi::kNoFormYet, "");
  RunInstalled(cmd);
}
void DoChks(const Command& cmd) {
  if (cmd.args.size() != 1) return SetErrStatus(paxabi::kBadArgument, "");
  RunInstalled(cmd);
}
void Nothing(const Command&) {}

void DoRead(const Command& cmd);

// Table order is matching order: the first entry whose literal begins the text wins.
const VerbEntry kVerbs[kVerbCount] = {
    // The form's name as given (files differ by case); READ has no argument count below which
    // it does nothing: without a path the read fails as for any file that does not open.
    {"/{READ ", 0, -1, true, DoRead},
    {"/{MODE ", 0, -1, false, DoMode},
    {"/{TEST}/", 0, -1, false, RunInstalled},
    {"/{ADJT ", 2, -1, false, RunInstalled},
    {"/{DON}/", 0, -1, false, DoResetPage},
    {"/{DOFF}/", 0, -1, false, DoResetPage},
    {"/{SLSP ", 1, -1, false, DoSlsp},
    {"/{STKM ", 1, -1, false, RunInstalled},
    {"/{STKP ", 2, -1, false, RunInstalled},
    {"/{STKD}/", 0, -1, false, RunInstalled},
    {"/{PAPR ", 1, -1, false, DoPapr},
    {"/{MINI ", 1, -1, false, RunInstalled},
    {"/{FDID ", 1, -1, false, DoFdid},
    {"/{EOFD}/", 0, -1, false, nullptr},  // the page end: from1a.cc
    {"/{RPID ", 0, -1, false, nullptr},   // the repeat index: from1a.cc (FieldCommand)
    {"/{COPY ", 0, 1, false, DoCopy},
    {"/{ADJM ", 2, -1, false, RunInstalled},
    {"/{JUMP ", 1, -1, false, DoJump},
    {"/{POVF ", 0, -1, false, DoPovf},
    {"/{DBGM ", 1, -1, false, DoDbgm},
    {"/{EJCT}/", 0, -1, false, RunInstalled},
    {"/{ATTR ", 0, -1, false, RunInstalled},
    {"/{ATTN ", 0, -1, false, RunInstalled},
    {"/{REPEAT COUNT CLEAR FOR PREVIEW}/", 0, -1, false, DoRepeatClear},
    {"/{SATOCUT}/", 0, -1, false, RunInstalled},  // satoout acts on it (a VerbOverride)
    {"/{ABORT}/", 0, -1, false, RunInstalled},
    {"/{RENSYA OUTPUT}/", 0, -1, false, DoRensya},
    {"/{ENDDOC}", 0, -1, false, RunInstalled},
    {"/{PLNG ", 0, 1, false, DoPlng},
    {"/{ADJ2 ", 2, -1, false, RunInstalled},
    {"/{ADM2 ", 2, -1, false, RunInstalled},
    {"/{FEED ", 0, -1, false, RunInstalled},  // the dot family feeds (a VerbOverride)
    {"/{XATR ", 1, -1, true, RunInstalled},
    {"/{CALC ", 1, -1, false, DoCalc},
    {"/{RIDC ", 0, -1, false, RunInstalled},
    {"/{USE PRSVR}/", 0, -1, false, DoUsePrsvr},
    {"/{FCLB ", 0, -1, false, RunInstalled},
    {"/{DUPL ", 2, -1, false, RunInstalled},
    {"/{TRAY ", 1, -1, false, DoTray},
    {"/{MCKD ", 0, -1, false, RunInstalled},  // no engine action: a back-end's, if any
    {"/{SEQC}/", 0, -1, false, DoSeqc},
    {"/{SRVC ", 1, -1, false, DoSrvc},
    {"/{CSVF ", 0, -1, false, Nothing},
    {"/{PVSP ", 0, -1, false, RunInstalled},
    {"/{OBIN ", 1, -1, false, RunInstalled},
    {"/{STAP ", 1, -1, false, RunInstalled},
    {"/{SORT ", 1, -1, false, RunInstalled},
    {"/{PNCH ", 1, -1, false, RunInstalled},
    {"/{LQTP ", 0, -1, false, RunInstalled},
    {"/{FAXP ", 0, -1, false, RunInstalled},
    {"/{SDFP ", 0, -1, true, RunInstalled},
    {"/{SPLM ", 1, -1, false, RunInstalled},
    {"/{OWVIEWER}/", 0, -1, false, RunInstalled},
    {"/{RESO ", 1, -1, false, RunInstalled},
    {"/{OWLK ", 0, -1, false, DoOwlk},
    {"/{FNUM ", 1, -1, false, DoFnum},
    {"/{SPEC ", 0, -1, false, DoSpec},
    {"/{COLR ", 1, -1, false, RunInstalled},
    {"/{ADFR ", 0, -1, false, RunInstalled},
    {"/{TSPR ", 1, -1, false, DoTspr},
    {"/{GETV ", 1, -1, false, DoGetv},
    {"/{STOP}/", 0, -1, false, DoStop},
    {"/{SFNT ", 0, -1, false, RunInstalled},
    {"/{DEJT}/", 0, -1, false, DoDejt0},
    {"/{DEJT ", 1, -1, false, DoDejt},
    {"/{BIND ", 0, -1, false, RunInstalled},
    {"/{SUBF ", 0, -1, false, DoSubf},
    {"/{RECS ", 0, -1, false, DoRecs},
    {"/{GETP}/", 0, -1, false, DoGetp},
    {"/{SUBX}/", 0, -1, false, DoNeedsForm},
    {"/{RECX}/", 0, -1, false, DoNeedsForm},
    {"/{CHKS ", 0, -1, false, DoChks},
};

bool StartsNoCase(const std::string& text, const char* literal) {
  size_t n = strlen(literal);
  return text.size() >= n && plat::SjisEqualNoCase(std::string_view(text).substr(0, n), literal);
}

// Arguments of a command text: everything from the last "}" on is dropped (a "}" before
// the eighth byte is the verb's own); from the seventh byte on, blanks and commas separate
// arguments; READ splits at commas only, so a path may hold blanks. Double-byte aware: a
// trail byte that looks like "}" or "," separates nothing.
// The split of a text with no lead byte before its last byte: no byte is a trail byte.
// Each argument goes to emit(from, length).
template <typename Emit>
void SplitAsciiArgs(std::string_view text, bool blanks_split, Emit emit) {
  size_t end = text.size();
  if (end > 7)
    if (const void* close = memrchr(text.data() + 7, '}', end - 7))
      end = static_cast<size_t>(static_cast<const char*>(close) - text.data());
  auto is_sep = [&](char c) {
    return c == ',' || c == '\r' || c == '\n' || (blanks_split && c == ' ');
  };
  size_t i = 6;
  while (i < end) {
    while (i < end && (text[i] == ' ' || is_sep(text[i]))) ++i;
    if (i >= end) break;
    size_t from = i;
    while (i < end && !is_sep(text[i])) ++i;
    emit(from, i - from);
  }
}

template <typename Emit>
void SplitArgs(std::string_view text, bool blanks_split, Emit emit) {
  // The trail bytes, found in one walk over the text (an ASCII text has none and needs no
  // table): asking for each byte from the start would cost the square of the length.
  std::vector<bool> trail;
  const size_t n = text.size();
  size_t ascii = 0;  // no lead byte before this
  for (uint64_t v; ascii + 8 < n; ascii += 8) {  // eight bytes at a time below 0x80
    memcpy(&v, text.data() + ascii, 8);
    if (v & 0x8080808080808080ull) break;
  }
  while (ascii + 1 < n && static_cast<unsigned char>(text[ascii]) < 0x81) ++ascii;
  if (ascii + 1 >= n) return SplitAsciiArgs(text, blanks_split, emit);
  for (size_t i = ascii; i + 1 < n; ++i) {
    if (!plat::IsLeadByte(static_cast<unsigned char>(text[i]))) continue;
    if (trail.empty()) trail.assign(text.size(), false);
    trail[++i] = true;
  }
  auto is_trail = [&](size_t i) { return !trail.empty() && trail[i]; };
  size_t end = text.size();
  for (size_t i = text.size(); i-- > 7;) {
    if (text[i] == '}' && !is_trail(i)) {
      end = i;
      break;
    }
  }
  auto is_sep = [&](size_t i) {
    char c = text[i];
    if (is_trail(i)) return false;
    return c == ',' || c == '\r' || c == '\n' || (blanks_split && c == ' ');
  };
  size_t i = 6;
  while (i < end) {
    // Blanks and commas before an argument are skipped, and so is the separator (CR, LF)
    // that ended the last one, so every round moves on.
    while (i < end && (text[i] == ' ' || is_sep(i)) && !is_trail(i)) ++i;
    if (i >= end) break;
    size_t from = i;
    while (i < end && !is_sep(i)) ++i;
    emit(from, i - from);
  }
}

void SplitArgs(const std::string& text, bool blanks_split, std::vector<std::string>* args) {
  SplitArgs(std::string_view(text), blanks_split,
            [&](size_t from, size_t n) { args->emplace_back(text, from, n); });
}

// The argument list's storage, kept from one command to the next: a field call is two
// commands, and each would otherwise allocate a list. A nested command (a page end that
// reads a form again) finds the storage taken and makes its own.
std::vector<std::string> g_kept_args;

struct KeptArgs {
  std::vector<std::string>& args;
  explicit KeptArgs(std::vector<std::string>& a) : args(a) { args.swap(g_kept_args); }
  ~KeptArgs() {
    args.clear();
    if (args.capacity() > g_kept_args.capacity()) args.swap(g_kept_args);
  }
};

// XATR: the item, then all the text after it and one separator up to the last "}".
void XatrArgs(Command* cmd) {
  if (cmd->args.size() < 2) {
    if (cmd->args.size() == 1) cmd->args.push_back("");
    return;
  }
  size_t at = cmd->text.find(cmd->args[0], 6) + cmd->args[0].size() + 1;
  size_t end = cmd->text.rfind('}');
  if (end == std::string::npos || end < at) end = at;
  std::string value = cmd->text.substr(at, end - at);
  cmd->args.resize(1);
  cmd->args.push_back(value);
}

[[gnu::noinline, gnu::cold]] bool ArgTooLong(int verb, size_t size, size_t limit) {
  EngineLog(1, "CommandExe(%s) argument of %d bytes is longer than %d\r\n", VerbLiteral(verb),
            static_cast<int>(size), static_cast<int>(limit));
  SetErrStatus(paxabi::kBadArgument, "command argument too long");
  return false;
}

// Over-long arguments would not fit the fields the system keeps them in.
inline bool ArgFits(int verb, size_t size) {
  size_t limit = kMaxArgLength;
  if (verb == kVerbREAD || verb == kVerbFDID || verb == kVerbSLSP)
    limit = verb == kVerbSLSP ? kMaxSlspMask : kMaxPathArg;
  return size <= limit || ArgTooLong(verb, size, limit);
}

bool ArgsFit(const Command& cmd) {
  for (const std::string& a : cmd.args)
    if (!ArgFits(cmd.verb, a.size())) return false;
  return true;
}

// The null-output verb: "/{VERB n}/" sets the null-output mode to n.
bool NullOutputCommand(std::string_view view) {
  EngineState& st = State();
  if (st.null_output_verb.empty() || view.substr(0, 2) != "/{") return false;
  const std::string text(view);
  // A word and a number apart by white space (a tab too).
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 2;
  while (i < text.size() && blank(text[i])) ++i;
  size_t from = i;
  while (i < text.size() && !blank(text[i])) ++i;
  std::string word = text.substr(from, i - from);
  if (!StartsNoCase(word, st.null_output_verb.c_str())) return false;
  int number = atoi(text.c_str() + i);
  st.null_output_mode = number;
  const int copy_index = Services().rensya_copy_index ? Services().rensya_copy_index() : 0;
  EngineLog(5, "TOTAL PAGE MODE (\"%s\")==(%s %d)[nFormCopyIdx=%d]\r\n", text.c_str(), word.c_str(),
            number, copy_index);
  EngineLog(5, "CommandExe(..) Exit ...\r\n");
  return true;
}

}  // namespace

void DoEofd(const Command& cmd);
void RepeatIndex(std::optional<std::string_view> arg);

bool SetVerbAction(int verb, VerbAction action) {
  EnsureEngineFilled();  // a test's action is not overwritten by the first fill after it
  if (verb < 0 || verb >= kVerbCount) return false;
  g_actions[verb] = action;
  return true;
}

VerbAction GetVerbAction(int verb) {
  EnsureEngineFilled();
  return verb >= 0 && verb < kVerbCount ? g_actions[verb] : nullptr;
}

const char* VerbLiteral(int verb) {
  if (verb >= 0 && verb < kVerbCount) return kVerbs[verb].literal;
  const BackendDescriptor& b = Backend();
  if (verb >= kVerbCount && verb < kVerbCount + b.verb_count && b.verbs)
    return b.verbs[verb - kVerbCount].literal;
  return "";
}

bool ScreenOutputTest() {
  if (!Build().page_loop.screen_output_test) return false;
  char out[256] = {};
  plat::GetProfileStr("QZREPORT.INI", "Emulate", "Output", "", out, sizeof out);
  return plat::SjisEqualNoCase(out, "Screen");
}

namespace {

// The verbs by the four bytes after "/{", folded to upper case. Every verb of the table has
// at least four there (the shortest is "/{DON}/"), so one look-up gives the one or two verbs
// a line can be, each then compared whole. A literal that does not fit the key (shorter, or
// not ASCII) is compared with every line, as before. The back-end's verbs are indexed when
// the first command arrives for that descriptor; its table does not change at run time.
struct KeyedVerb {
  int verb;
  const char* literal;  // ASCII
  size_t length;
};

// An open-addressed table of the keys (a power of two, at most half full), each key with its
// run of verbs in `keyed` (verb numbers ascending within a run).
struct KeyBucket {
  uint32_t key = 0;
  uint32_t first = 0, count = 0;  // count 0: an empty bucket
};

struct VerbIndex {
  const BackendDescriptor* backend = nullptr;
  const BackendVerb* verbs = nullptr;
  int verb_count = -1;
  std::vector<KeyedVerb> keyed;
  std::vector<KeyBucket> buckets;
  uint32_t mask = 0;
  std::vector<int> unkeyed;  // ascending
  std::vector<bool> takes_args;  // by verb: the literal ends in a blank, not its "}/"
};

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Bytes 2 to 5 as one number, a-z folded to upper case (four at a time: a byte with its high
// bit set is no letter and stays as it is).
bool KeyOf(std::string_view text, uint32_t* key) {
  if (text.size() < 6) return false;
  uint32_t v;
  memcpy(&v, text.data() + 2, 4);
  constexpr uint32_t kHigh = 0x80808080u, kOnes = 0x01010101u;
  const uint32_t x = v & ~kHigh;
  const uint32_t lower = (x + kOnes * (0x80 - 'a')) & ~(x + kOnes * (0x80 - 'z' - 1)) & ~v & kHigh;
  *key = v ^ (lower >> 2);
  return true;
}

uint32_t BucketOf(uint32_t key, uint32_t mask) { return (key * 0x9E3779B1u >> 16) & mask; }

bool IsAscii(const char* literal) {
  for (const char* p = literal; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}

void AddVerb(VerbIndex* index, std::vector<std::pair<uint32_t, KeyedVerb>>* keyed, int verb,
             const char* literal) {
  uint32_t key = 0;
  if (IsAscii(literal) && KeyOf(literal, &key))
    keyed->push_back({key, {verb, literal, strlen(literal)}});
  else
    index->unkeyed.push_back(verb);
}

const VerbIndex& Verbs() {
  static VerbIndex index;
  const BackendDescriptor& b = Backend();
  if (index.backend == &b && index.verbs == b.verbs && index.verb_count == b.verb_count)
    return index;
  index = VerbIndex{};
  index.backend = &b;
  index.verbs = b.verbs;
  index.verb_count = b.verb_count;
  std::vector<std::pair<uint32_t, KeyedVerb>> keyed;
  index.takes_args.assign(static_cast<size_t>(kVerbCount + std::max(0, b.verb_count)), false);
  auto ends_blank = [](const char* literal) {
    return literal && *literal && literal[strlen(literal) - 1] == ' ';
  };
  for (int v = 0; v < kVerbCount; ++v) index.takes_args[v] = ends_blank(kVerbs[v].literal);
  for (int v = 0; b.verbs && v < b.verb_count; ++v)
    index.takes_args[kVerbCount + v] = ends_blank(b.verbs[v].literal);
  for (int v = 0; v < kVerbCount; ++v) AddVerb(&index, &keyed, v, kVerbs[v].literal);
  for (int v = 0; b.verbs && v < b.verb_count; ++v)
    if (b.verbs[v].literal && *b.verbs[v].literal)
      AddVerb(&index, &keyed, kVerbCount + v, b.verbs[v].literal);
  // Grouped by key, each group in table order (the verbs were added in ascending order).
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  uint32_t size = 16;
  while (size < 2 * keyed.size()) size *= 2;
  index.buckets.assign(size, KeyBucket{});
  index.mask = size - 1;
  uint32_t at = 0;
  for (size_t i = 0; i < keyed.size(); ++i) {
    index.keyed.push_back(keyed[i].second);
    if (i > 0 && keyed[i - 1].first == keyed[i].first) {
      ++index.buckets[at].count;  // the run goes on
      continue;
    }
    at = BucketOf(keyed[i].first, index.mask);
    while (index.buckets[at].count != 0) at = (at + 1) & index.mask;
    index.buckets[at] = {keyed[i].first, static_cast<uint32_t>(i), 1};
  }
  return index;
}

// An ASCII literal matches case-insensitively byte by byte: a double-byte character of the
// line can never equal its ASCII bytes, so this is the Shift-JIS-aware rule for it.
bool StartsWithAscii(std::string_view line, const char* literal, size_t n) {
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (AsciiUpper(line[i]) != AsciiUpper(literal[i])) return false;
  return true;
}

// The same for a literal whose key (bytes 2 to 5) the line is known to share.
bool StartsWithKeyed(std::string_view line, const KeyedVerb& k) {
  if (line.size() < k.length || AsciiUpper(line[0]) != AsciiUpper(k.literal[0]) ||
      AsciiUpper(line[1]) != AsciiUpper(k.literal[1]))
    return false;
  for (size_t i = 6; i < k.length; ++i)
    if (AsciiUpper(line[i]) != AsciiUpper(k.literal[i])) return false;
  return true;
}

bool StartsWithVerb(std::string_view line, const char* literal) {
  if (!IsAscii(literal)) return StartsNoCase(std::string(line), literal);
  return StartsWithAscii(line, literal, strlen(literal));
}

// The first verb of the table, then the first of the back-end's, that the line starts with.
int FindVerb(const VerbIndex& index, std::string_view line) {
  int best = -1;
  uint32_t key = 0;
  // Bytes 2 to 5 are the key, equal in every verb of its run: the rest is compared.
  if (KeyOf(line, &key)) {
    for (uint32_t at = BucketOf(key, index.mask); index.buckets[at].count != 0;
         at = (at + 1) & index.mask) {
      const KeyBucket& bucket = index.buckets[at];
      if (bucket.key != key) continue;
      for (uint32_t i = bucket.first; i < bucket.first + bucket.count; ++i) {
        const KeyedVerb& k = index.keyed[i];
        if (StartsWithKeyed(line, k)) {
          best = k.verb;
          break;
        }
      }
      break;
    }
  }
  for (int v : index.unkeyed) {
    if (best >= 0 && v > best) break;
    if (StartsWithVerb(line, VerbLiteral(v))) {
      best = v;
      break;
    }
  }
  return best;
}

// FDID and RPID with their arguments split (first: the first of count): a Command is made
// only for the print manager's command stream. Neither reads settings but that stream's.
[[gnu::noinline]] void PutFieldCommandLine(int verb, const char* text, size_t n) {
  plat::ProfileReadScope settings;
  if (Services().pm_is_use_pm() && Services().comout_put_line) {
    Command cmd;
    cmd.verb = verb;
    cmd.text.assign(text, n);
    SplitArgs(cmd.text, true, &cmd.args);
    Services().comout_put_line(cmd.text.c_str(), 1, &cmd);
  }
}

// The print manager's command stream takes the field calls' commands too.
inline void PutFieldCommand(int verb, const char* text, size_t n) {
  if (State().null_output_mode == 0 && Build().page_loop.comout_stream && Services().pm_is_use_pm)
    PutFieldCommandLine(verb, text, n);
}

[[gnu::noinline, gnu::cold]] void TraceCommandExit() {
  EngineLog(5, "CommandExe(..) Exit ...\r\n");
}

int RunFieldCommand(int verb, char* text, size_t n, std::string_view first, int count) {
  PutFieldCommand(verb, text, n);
  if (verb == kVerbFDID) {
    if (count >= kVerbs[kVerbFDID].needs) SelectField(first);
  } else {
    RepeatIndex(count > 0 ? std::optional<std::string_view>(first) : std::nullopt);
  }
  if (State().trace_level != 0) TraceCommandExit();
  return 0;
}

// FDID and RPID, the two commands of every field call, as the general path below runs them
// (the text already upper-cased) but with the arguments read in place.
int FieldCommand(int verb, char* text, size_t n) {
  std::string_view first;
  int count = 0;
  bool fits = true;
  SplitArgs(std::string_view(text, n), true, [&](size_t from, size_t size) {
    if (count++ == 0) first = std::string_view(text + from, size);
    if (fits) fits = ArgFits(verb, size);
  });
  if (!fits) return 0;
  return RunFieldCommand(verb, text, n, first, count);
}

constexpr uint32_t KeyBytes(const char* k) {
  return static_cast<uint32_t>(static_cast<unsigned char>(k[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(k[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(k[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(k[3])) << 24;
}

// A byte of a plain argument: 0 ends the plain shape (a lead or trail byte, a separator, a
// "}"), 1 is kept, 2 is a lower-case letter.
constexpr std::array<uint8_t, 256> kPlainArgByte = [] {
  std::array<uint8_t, 256> kinds{};
  for (int c = 1; c < 0x80; ++c) kinds[c] = c >= 'a' && c <= 'z' ? 2 : 1;
  for (char c : {' ', ',', '\r', '\n', '}'}) kinds[static_cast<unsigned char>(c)] = 0;
  return kinds;
}();

// The field calls' commands in the shape the print API sends them: "/{FDID " or "/{RPID "
// (any case), one argument of ASCII bytes that are neither blank, comma, line end nor "}",
// and "}/" at the end. The general path would find that verb (no verb before it in the table
// begins with these seven bytes; a back-end's verbs come after the table's), upper-case the
// text and split it into this one argument: here that is one pass over the argument. -1: the
// text has another shape (what was upper-cased of it so far the general path does again).
[[gnu::always_inline]] inline int PlainFieldCommand(char* text, size_t n) {
  static_assert(KeyBytes("FDID") != KeyBytes("RPID"));
  if (n < 10 || text[0] != '/' || text[1] != '{' || text[6] != ' ' || text[n - 2] != '}' ||
      text[n - 1] != '/')
    return -1;
  // Bytes 2 to 5 with bit 5 of each cleared: that upper-cases a letter, and only "F" and "f"
  // become "F" (and so for D, I, R, P), so the test is KeyOf's for these two keys.
  uint32_t key;
  memcpy(&key, text + 2, 4);
  key &= 0xDFDFDFDFu;
  const int verb = key == KeyBytes("FDID") ? kVerbFDID : key == KeyBytes("RPID") ? kVerbRPID : -1;
  if (verb < 0) return -1;
  const size_t end = n - 2;
  for (size_t i = 7; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const uint8_t kind = kPlainArgByte[c];
    if (kind == 0) return -1;
    if (kind == 2) text[i] = static_cast<char>(c - 'a' + 'A');
  }
  memcpy(text + 2, &key, 4);  // what upper-casing makes of the verb's bytes
  if (!ArgFits(verb, end - 7)) return 0;
  // RunFieldCommand with its one argument, each verb's action called from here.
  PutFieldCommand(verb, text, n);
  const std::string_view arg(text + 7, end - 7);
  if (verb == kVerbFDID)
    SelectField(arg);  // one argument: as many as FDID needs
  else
    RepeatIndex(arg);
  if (State().trace_level != 0) TraceCommandExit();
  return 0;
}

[[gnu::noinline, gnu::cold]] int TooLong(int length) {
  plat::ProfileReadScope settings;
  EngineLog(1, "CommandExe() command text of %d bytes is longer than %d\r\n", length,
            kMaxCommandLength);
  SetErrStatus(paxabi::kBadArgument, "command text too long");
  return 0;
}

// Every command but the field calls' plain ones.
int GeneralCommand(char* text, size_t n) {
  const VerbIndex& index = Verbs();
  const int verb = FindVerb(index, std::string_view(text, n));
  // A form's set-up sends READ, CALC and MODE to slots AllocInitialize just made, READ first.
  if (verb != kVerbREAD) {
    EndFormLook();
    if (verb != kVerbCALC && verb != kVerbMODE) EndFreshSlots();
  }
  const BackendDescriptor& backend = Backend();
  VerbEntry added{};
  // READ's path, and an added verb's that says so, may hold blanks.
  bool blanks_split = verb != kVerbREAD;
  if (verb >= kVerbCount) {
    const BackendVerb& bv = backend.verbs[verb - kVerbCount];
    added = {bv.literal, bv.needs, bv.exactly, bv.keep_case, bv.run};
    blanks_split = !bv.keep_blanks;
  }
  if (verb < 0) return 1;
  const VerbEntry& entry = verb < kVerbCount ? kVerbs[verb] : added;
  if (!entry.keep_case) plat::SjisUpperInPlace(text, n);
  if (verb == kVerbFDID || verb == kVerbRPID) return FieldCommand(verb, text, n);
  // One command reads its settings once (a scope costs two thread-local look-ups: the field
  // calls' two commands above take one only for the print manager's stream, and the repeat
  // index its own when it ends a page).
  plat::ProfileReadScope settings;
  Command cmd;
  KeptArgs kept(cmd.args);
  cmd.verb = verb;
  cmd.text.assign(text, n);
  // A verb written with its closing "}/" takes no arguments; the split rule would only find
  // pieces of the verb itself.
  if (index.takes_args[static_cast<size_t>(verb)]) SplitArgs(cmd.text, blanks_split, &cmd.args);
  if (verb == kVerbXATR) XatrArgs(&cmd);
  if (!ArgsFit(cmd)) return 0;

  EngineState& st = State();
  if (st.null_output_mode == 0 && Build().page_loop.comout_stream && Services().pm_is_use_pm &&
      Services().pm_is_use_pm() && Services().comout_put_line)
    Services().comout_put_line(cmd.text.c_str(), 1, &cmd);

  int count = static_cast<int>(cmd.args.size());
  bool acts = count >= entry.needs && (entry.exactly < 0 || count == entry.exactly);
  // On screen output nothing is stacked: the mode is set and then forced off again.
  const bool screen =
      (verb == kVerbSTKM || verb == kVerbSTKP || verb == kVerbSTKD) && ScreenOutputTest();
  if (screen && verb != kVerbSTKM) acts = false;
  if (acts) {
    if (verb == kVerbEOFD)
      DoEofd(cmd);
    else if (entry.run)
      entry.run(cmd);
  }
  if (screen && verb == kVerbSTKM) Tables().page.StackMode = 0;
  if (st.trace_level != 0) EngineLog(5, "CommandExe(..) Exit ...\r\n");
  return 0;
}

}  // namespace

int CommandExe(int length, char* text) {
  if (!text || length <= 0) return 1;
  return CommandText(length, text, strnlen(text, static_cast<size_t>(length)));
}

int CommandText(int length, char* text, size_t n) {
  if (length > kMaxCommandLength) return TooLong(length);
  if (NullOutputCommand(std::string_view(text, n))) return 0;
  const int plain = PlainFieldCommand(text, n);
  return plain >= 0 ? plain : GeneralCommand(text, n);
}

namespace {

void ReadFormCommand(const Command& cmd) {
  EngineState& st = State();
  static const std::string kNoPath;
  const std::string& path = cmd.args.empty() ? kNoPath : cmd.args[0];
  if (ReadFormDefinitionHook(path.c_str()) != 0) return EndFreshSlots();
  // A form the reader refused a value of (-30, the value brought to its limit) is not printed
  // from: it stays unloaded, so its data lines answer -23 and no page comes of it, until a
  // form reads cleanly. The refused form's answer is the caller's only sign.
  if (EngineStatus() == paxabi::kFormRead) {
    Tables().loaded = false;
    return EndFreshSlots();
  }
  if (!st.return_form_kept) st.return_form = path;
  ResetPageInput();
  // The Page record tells whether this form's pages continue (1) or end the data; an
  // overflow's switch to the next form goes on with the run's flag.
  if (!st.form_switched) st.fEndPage = Tables().page.NextFormMode != 1;
  st.stack_mask.assign(kMaxSlspMask, '1');
  // The print-adjust files sit beside the form: keep where it was found.
  int code = 0;
  const char* found = GetSearchPath(path.c_str(), &code);
  SplitPath(found ? found : path.c_str(), &st.form_drive, &st.form_folder, &st.form_name,
            &st.form_ext);
  SetFieldSlotOffsets();
  SetMFieldSlotOffsets();
  st.form_new = true;
  ++st.forms_read;
  st.form_path = path;
  if (Build().form_load.read_sets_eject_switch) st.eject_switch = 1;
  if (Services().pm_paper_change_query) Services().pm_paper_change_query(0);
  if (st.take_over_tray && st.remembered_tray != -1) Tables().page.Tray = st.remembered_tray;
}

// READ is not RunInstalled (its action is the engine's own), so a back-end's row runs here:
// before the read (RPDL: the form's stored number) or after it (gdiout: its count of forms
// read and the form's stack count), a failed read included, as RunInstalled runs it.
void DoRead(const Command& cmd) {
  const VerbOverride* own = VerbOverrideFor(kVerbREAD);
  if (own && !own->run) own = nullptr;
  if (own && own->order == VerbOrder::kBeforeEngine) own->run(cmd);
  ReadFormCommand(cmd);
  if (own && own->order == VerbOrder::kAfterEngine) own->run(cmd);
}

}  // namespace
}  // namespace engine
