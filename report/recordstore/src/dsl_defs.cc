// Record definitions and the record design file (".DSL"): the library's list of loaded
// definitions, the definition calls, the reader and the writer.
//
// The writer keeps what the file held: every other definition (in its place) and every
// GRUDEF ... GRUEND block, and replaces the file atomically. The reader logs an unknown
// keyword instead of showing a task-modal box, which would hang a service.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsl_record.h"
#include "dsl_settings.h"
#include "dsl_types.h"
#include "platform/export.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "report/recordstore.h"
#include "report/startup.h"

namespace dsl {
void FreeAllDefinitions();
}

namespace {

constexpr size_t kTokenMax = 260;  // further characters of a token are dropped

// Head of the singly linked list of registered definitions, newest first. The list owns its nodes,
// and they are freed only in FreeAllDefinitions.
RecordDefinition* g_defs = nullptr;
// Set once DslOpenRecDef has tried the program's own stored text, so the attempt is made once.
// FreeAllDefinitions clears it, because the definitions that text supplied are then gone as well.
bool g_module_text_read = false;

using dsl::CopyName;

// Copies a field into one zeroed block that holds the struct and, right behind it, the value text.
// A single free therefore releases both, and value must never be freed by itself. A level below 1
// becomes 1, a negative repeat becomes 0, and a null value becomes an empty text.
FLDDEF* NewField(const FLDDEF& f) {
  const char* value = f.value ? f.value : "";
  size_t len = strlen(value);
  FLDDEF* d = static_cast<FLDDEF*>(calloc(1, sizeof(FLDDEF) + len + 1));
  if (!d) return nullptr;
  CopyName(d->name, f.name);
  d->level = f.level < 1 ? 1 : f.level;
  d->repeat = f.repeat < 0 ? 0 : f.repeat;
  d->type = f.type;
  d->dsplen = f.dsplen;
  d->decimals = f.decimals;
  d->flag = f.flag;
  d->value = reinterpret_cast<char*>(d + 1);
  memcpy(d->value, value, len + 1);
  return d;
}

// Each field's link is read before the field is freed. This does not unlink the definition from
// g_defs, so pass it only a definition that is not registered, or one already taken off the list.
void FreeDefinition(RecordDefinition* def) {
  if (!def) return;
  for (FLDDEF* f = def->first; f;) {
    FLDDEF* next = f->next;
    free(f);
    f = next;
  }
  free(def->source);
  free(def);
}

// The zeroed allocation leaves the field list empty and next null. The caller owns the result
// until DslEndDef registers it.
RecordDefinition* NewDefinition(const RecordDefHeader& h, const std::string& source) {
  RecordDefinition* d = static_cast<RecordDefinition*>(calloc(1, sizeof(RecordDefinition)));
  if (!d) return nullptr;
  CopyName(d->name, h.name);
  d->repeat = h.repeat;
  d->flag = h.flag;
  d->atr_size = h.atr_size;
  d->source = strdup(source.c_str());
  if (!d->source) {
    free(d);
    return nullptr;
  }
  return d;
}

// Definitions a newer one of the same name replaced. A caller may still hold one (a pointer
// from DslOpenRecDef, DslFirstRecDef or DslNextRecDef, or the definition a record being filled
// walks while a group it includes loads a file that defines the same name again), so they
// stay, unchanged, until DslReset or the library's end frees every definition.
std::vector<RecordDefinition*> g_replaced;

// Moves every namesake, compared without regard to case, to g_replaced and puts def at the head. A
// replaced node keeps its own next pointer, so a caller in the middle of a DslNextRecDef walk
// still gets from it to definitions that exist.
void Register(RecordDefinition* def) {
  RecordDefinition** link = &g_defs;
  while (*link) {
    if (plat::SjisEqualNoCase((*link)->name, def->name)) {
      RecordDefinition* old = *link;
      *link = old->next;
      g_replaced.push_back(old);
    } else {
      link = &(*link)->next;
    }
  }
  def->next = g_defs;
  g_defs = def;
}

RecordDefinition* Find(const char* name) {
  for (RecordDefinition* d = g_defs; d; d = d->next)
    if (plat::SjisEqualNoCase(d->name, name)) return d;
  return nullptr;
}

// One line's tokens: quoted or plain; a token beginning with ";" ends the line.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0, n = line.size();
  // The cast matters: with a signed char, bytes from 128 up would be negative and count as white
  // space, which would eat double-byte text.
  auto white = [&](size_t k) { return static_cast<unsigned char>(line[k]) <= 32; };
  for (;;) {
    while (i < n && white(i)) ++i;
    if (i >= n || line[i] == ';') break;
    std::string tok;
    char c = line[i];
    // Either quote character may open a token, and the same one must close it. Inside, a doubled
    // quote stands for one, so 'it''s' gives it's. A missing closing quote lets the token run to
    // the end of the line.
    if (c == '"' || c == '\'') {
      ++i;
      while (i < n) {
        if (line[i] == c) {
          if (i + 1 < n && line[i + 1] == c) {
            tok += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        tok += line[i++];
      }
    } else {
      size_t start = i;
      while (i < n) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        if (b < 33 || b > 127 || b == ',' || b == ';') break;
        ++i;
      }
      tok = line.substr(start, i - start);
      // Without this step i would not move and the loop would never end. The byte is skipped and
      // an empty token takes its place, so the items after it may shift by one position.
      if (i == start && i < n && line[i] != ',' && line[i] != ';') ++i;  // a byte no token holds
    }
    if (tok.size() > kTokenMax) tok.resize(plat::SjisCutLength(tok, kTokenMax));
    out.push_back(tok);
    while (i < n && white(i)) ++i;
    // At most one comma is taken per token, so A,,B gives three tokens with an empty one in the
    // middle, and items keep their positions. The comma is optional: white space alone also
    // separates tokens.
    if (i < n && line[i] == ',') ++i;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  size_t end = text.size();
  // The text ends at the first NUL or byte 26, whichever comes first; whatever follows is ignored.
  for (size_t k = 0; k < text.size(); ++k)
    if (text[k] == 0 || text[k] == 26) {
      end = k;
      break;
    }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < end) {
    size_t lf = text.find('\n', start);
    // The last line may lack a line feed, or the next one may lie beyond the end mark; both cases
    // stop at end. A final line feed adds no empty line, since start then equals end.
    if (lf == std::string::npos || lf > end) lf = end;
    std::string line = text.substr(start, lf - start);
    std::string clean;
    for (char ch : line)
      if (ch != '\r') clean += ch;
    lines.push_back(clean);
    start = lf + 1;
  }
  return lines;
}

int Number(const std::string& t) { return atoi(t.c_str()); }

std::string Upper(const std::string& t) { return plat::SjisUpper(t); }

// Items missing at the end of a line read as empty, which Number turns into 0. Short lines are
// therefore valid.
std::string Get(const std::vector<std::string>& t, size_t i) { return i < t.size() ? t[i] : ""; }

// Walks the lines with at most one definition open. RECDEF opens one, lines beginning with a digit
// add fields to it, and ENDDEF hands it to DslEndDef for registration. Lines outside a definition
// are passed over, so group blocks do no harm here.
void ReadDefinitions(const std::string& text, const std::string& source) {
  RecordDefinition* open = nullptr;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> tok = Tokens(line);
    if (tok.empty()) continue;
    std::string key = Upper(tok[0]);
    if (key == "RECDEF") {
      // A RECDEF before the previous ENDDEF discards the unfinished definition.
      FreeDefinition(open);
      RecordDefHeader h{};
      CopyName(h.name, Get(tok, 1).c_str());
      h.repeat = Number(Get(tok, 2));
      h.flag = Number(Get(tok, 3));
      h.atr_size = Number(Get(tok, 4));
      open = NewDefinition(h, source);
    } else if (key == "ENDDEF") {
      // With no file name, DslEndDef refuses a definition without fields and does not free it, so
      // it is freed here. After success the list owns it, and open must be cleared either way.
      if (open && !DslEndDef(open, nullptr)) FreeDefinition(open);
      open = nullptr;
    } else if (open) {
      if (tok[0][0] >= '0' && tok[0][0] <= '9') {
        FLDDEF f{};
        f.level = Number(tok[0]);
        f.repeat = Number(Get(tok, 1));
        CopyName(f.name, Get(tok, 2).c_str());
        std::string type = Get(tok, 3);
        f.type = DslGetTypeID(type.c_str());
        // A missing or unknown type name makes the field a group, which needs no display length.
        // DefinitionText relies on this when it ends a plain group's line after the name.
        if (f.type < 0) f.type = dsl::kGroup;
        f.dsplen = Number(Get(tok, 4));
        f.decimals = Number(Get(tok, 5));
        f.flag = Number(Get(tok, 6));
        std::string value = Get(tok, 7);
        f.value = value.data();
        DslFldDef(open, &f, 1);  // a bad type or length leaves the field out
      } else {
        char msg[600];
        snprintf(msg, sizeof msg,
                 "\xC3\xDE\xB0\xC0\x96\xBC [%s] \x82\xC9\x95s\x90\xB3\x82\xC8\xB7\xB0\xDC\xB0"
                 "\xC4\xDE [%s] \x82\xF0 \x8C\x9F\x8Fo",
                 open->name, tok[0].c_str());
        plat::Log("[" + report::Startup().base_name + "] " + msg, 1);
        // One unknown keyword drops the whole definition, not just the line. With open null, its
        // remaining lines are ignored until the next RECDEF.
        FreeDefinition(open);
        open = nullptr;
      }
    }
  }
  FreeDefinition(open);
}

// name with the location's parts where it has none; ".DSL" when neither has an extension.
std::string Complete(const std::string& name, const std::string& location) {
  // Each part is taken from name first and from the location otherwise, then joined without
  // separators, so the parts must carry their own. For example, a bare ORDERS takes the location's
  // drive and folder, and .DSL if the location has no extension either.
  dsl::PathParts n = dsl::SplitPath(name), l = dsl::SplitPath(location);
  std::string ext = !n.ext.empty() ? n.ext : !l.ext.empty() ? l.ext : ".DSL";
  return (n.drive.empty() ? l.drive : n.drive) + (n.dir.empty() ? l.dir : n.dir) +
         (n.name.empty() ? l.name : n.name) + ext;
}

bool IsModuleName(const std::string& path) {
  std::string ext = dsl::SplitPath(path).ext;
  return plat::SjisEqualNoCase(ext, ".DLL") || plat::SjisEqualNoCase(ext, ".EXE");
}

// Tries the configured locations in order and stops at the first text that can be read, even if it
// does not define name. That is why DslOpenRecDef searches the list again afterwards.
bool LoadForName(const char* name) {
  for (const std::string& loc : dsl::StoreSettings().locations) {
    std::string path = Complete(name, loc);
    std::string text;
    if (!dsl::ReadFileOrResource(path.c_str(), &text, 0, dsl::kSpareRoom, true)) continue;
    ReadDefinitions(text, path);
    return true;
  }
  return false;
}

std::string Quote(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    // Doubles an inner quote, the form Tokens turns back into one: 5" is written as "5""" and read
    // back as 5".
    if (*p == '"') out += '"';
    out += *p;
  }
  return out + "\"";
}

std::string DefinitionText(const RecordDefinition* def) {
  char buf[1024];
  std::string out;
  snprintf(buf, sizeof buf, "RECDEF %s, %d, %d, %d\n", Quote(def->name).c_str(), def->repeat,
           def->flag, def->atr_size);
  out += buf;
  for (const FLDDEF* f = def->first; f; f = f->next) {
    snprintf(buf, sizeof buf, "  %02d, %d, %s", f->level, f->repeat, Quote(f->name).c_str());
    out += buf;
    bool has_value = f->value && *f->value;
    // A group without a value ends after its name. A group with a value needs the type and number
    // columns, because the reader finds the value by position, as the eighth item.
    if (f->type != dsl::kGroup || has_value) {
      snprintf(buf, sizeof buf, ", %s, %d, %d, %d", DslGetTypeName(f->type), f->dsplen,
               f->decimals, f->flag);
      out += buf;
    }
    // The value is appended directly rather than through buf, so its length is not bound by the
    // buffer size.
    if (has_value) out += ", " + Quote(f->value);
    out += "\n";
  }
  return out + "ENDDEF\n";
}

const char* const kHeader =
    ";*******************************************************************\n"
    "; Description 'RECORD DESIGN FILE'\n"
    "; FileVersion  1.00.00 02/27/1996\n"
    "; Written by the record store; comment lines are ignored when read.\n"
    ";*******************************************************************\n"
    "; [Data Format]\n"
    "; RECDEF \"REC-NAME\", REPEAT, FLAG, ATR-SIZE\n"
    ";   LEVEL, REPEAT, \"FLD-NAME\", TYPE, DSPLEN, SYOLEN, FLAG, \"VALUE\"\n"
    "; ENDDEF\n"
    ";*******************************************************************\n"
    "\n";

// The design file with def in the place of its namesake (or after the other definitions),
// the other definitions and the group blocks of the old text kept.
std::string Rewrite(const std::string& old_text, const RecordDefinition* def) {
  // Definitions and groups are collected apart, so the output has all definitions first and then
  // all groups, whatever their order in the old text. Lines outside both kinds of block, such as
  // old comments, are not carried over; kHeader is written afresh.
  std::vector<std::string> defs, groups;
  bool placed = false;
  std::string block, block_name;
  enum { kOutside, kInDef, kInGroup } state = kOutside;
  for (const std::string& line : Lines(old_text)) {
    std::vector<std::string> tok = Tokens(line);
    std::string key = tok.empty() ? "" : Upper(tok[0]);
    if (state == kInGroup) {
      // Inside a group block lines are copied untouched, even one that begins with RECDEF, until
      // GRUEND closes it.
      block += line + "\n";
      if (key == "GRUEND") groups.push_back(block), state = kOutside;
      continue;
    }
    if (key == "GRUDEF") {
      block = line + "\n";  // a definition left open here defines nothing and is dropped
      state = kInGroup;
      continue;
    }
    if (key == "RECDEF") {
      block = line + "\n";
      block_name = Get(tok, 1);
      char cut[20];
      // Names in memory went through CopyName, so the file's name is put through it as well.
      // Otherwise an overlong name would not match its own stored form and the definition would
      // appear twice.
      CopyName(cut, block_name.c_str());
      block_name = cut;
      state = kInDef;
      continue;
    }
    if (state == kInDef) {
      block += line + "\n";
      if (key == "ENDDEF") {
        if (plat::SjisEqualNoCase(block_name, def->name)) {
          // Only the first namesake is replaced by the new text; later ones are dropped, so the
          // name occurs once in the result.
          if (!placed) defs.push_back(DefinitionText(def));
          placed = true;
        } else {
          defs.push_back(block);
        }
        state = kOutside;
      }
    }
  }
  if (!placed) defs.push_back(DefinitionText(def));
  std::string out = kHeader;
  for (const std::string& d : defs) out += d + "\n";
  for (const std::string& g : groups) out += g + "\n";
  // Lines removed every carriage return, so adding one before each line feed gives uniform CR LF
  // endings without doubling any.
  std::string crlf;
  for (char c : out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Completes the name from the first configured location, merges def into the text already there,
// converts the result and replaces the file.
bool WriteDefinition(const RecordDefinition* def, const char* file) {
  const auto& locs = dsl::StoreSettings().locations;
  std::string path = Complete(file, locs.empty() ? std::string() : locs.front());
  // A program or library file must not be overwritten with text, so the design file is placed
  // beside it under the same name: APP.EXE becomes APP.DSL.
  if (IsModuleName(path)) {
    dsl::PathParts p = dsl::SplitPath(path);
    path = p.drive + p.dir + p.name + ".DSL";
  }
  std::string local = plat::FindNoCase(plat::WinPathToLocal(path));
  std::string old;
  if (!plat::FileExists(local) || !dsl::ReadFileOrResource(local.c_str(), &old, 0, dsl::kSpareRoom, true))
    old.clear();
  std::string text = Rewrite(old, def);
  std::string data = text;
  // The conversion works in place and may change the length, so the buffer gets spare room and len
  // tells how much of it is used in the end.
  data.resize(text.size() + dsl::kSpareRoom);
  int len = static_cast<int>(text.size());
  if (dsl::ConvertSet(data.data(), &len, static_cast<int>(data.size()))) data.resize(static_cast<size_t>(len));
  else data = text;  // no converter: the text as it is
  return plat::WriteFileAtomic(local, data, 0644);
}

}  // namespace

namespace dsl {
// Invalidates every definition pointer handed out so far, including those to replaced definitions.
// The head is advanced before each free so the list never points at freed memory.
void FreeAllDefinitions() {
  while (g_defs) {
    RecordDefinition* d = g_defs;
    g_defs = d->next;
    FreeDefinition(d);
  }
  for (RecordDefinition* d : g_replaced) FreeDefinition(d);
  g_replaced.clear();
  g_module_text_read = false;
}
}  // namespace dsl

extern "C" {

PAXMERE_EXPORT int DslRecDef(RecordDefinition** out, const RecordDefHeader* header) {
  report::EnsureStarted();
  if (out) *out = nullptr;
  if (!out || !header) return 0;
  *out = NewDefinition(*header, "");
  return *out ? 1 : 0;
}

// Appends all the fields or none. A type outside the table, a length below 1 for anything but a
// group, or a failed allocation undoes the call. A count of 0 succeeds, even with null fields.
PAXMERE_EXPORT int DslFldDef(RecordDefinition* def, const FLDDEF* fields, int count) {
  if (!def || (!fields && count > 0) || count < 0) return 0;
  FLDDEF* old_last = def->last;
  for (int i = 0; i < count; ++i) {
    const FLDDEF& f = fields[i];
    bool ok = f.type >= 0 && f.type < dsl::kTypeCount && (f.type == dsl::kGroup || f.dsplen > 0);
    FLDDEF* d = ok ? NewField(f) : nullptr;
    if (!d) {
      // Take back what this call appended.
      FLDDEF* extra = old_last ? old_last->next : def->first;
      while (extra) {
        FLDDEF* next = extra->next;
        free(extra);
        extra = next;
      }
      if (old_last) old_last->next = nullptr;
      else def->first = nullptr;
      def->last = old_last;
      return 0;
    }
    if (def->last) def->last->next = d;
    else def->first = d;
    def->last = d;
  }
  return 1;
}

// On success the list takes ownership of def. If the save fails, def is freed and the caller must
// not use it again. A definition without fields is refused but left allocated.
PAXMERE_EXPORT int DslEndDef(RecordDefinition* def, const char* file) {
  try {
    report::EnsureStarted();
    if (!def || !def->first) return 0;
    // The save comes before Register, so a failed write leaves any definition of that name in
    // memory in force.
    if (file && !WriteDefinition(def, file)) {
      FreeDefinition(def);
      return 0;
    }
    Register(def);
    return 1;
  } catch (...) {
    return 0;
  }
}

// Looks in memory first and then in the configured locations. The library keeps ownership of the
// result, which stays valid until DslReset or the library's end.
PAXMERE_EXPORT int DslOpenRecDef(RecordDefinition** out, const char* name) {
  try {
    report::EnsureStarted();
    if (out) *out = nullptr;
    if (!out || !name) return 0;
    dsl::SetLastFound("");
    if (!g_module_text_read) {
      // Set before the read, so a failed attempt is not repeated at every open.
      g_module_text_read = true;
      std::string text;
      if (dsl::ReadFileOrResource(nullptr, &text, 0, dsl::kSpareRoom, true))
        ReadDefinitions(text, dsl::ProgramPath());
    }
    RecordDefinition* d = Find(name);
    if (!d && LoadForName(name)) d = Find(name);
    if (!d) return 0;
    dsl::SetLastFound(d->source);
    *out = d;
    return 1;
  } catch (...) {
    return 0;
  }
}

// Only clears the caller's pointer; the definition stays registered for later opens.
PAXMERE_EXPORT int DslCloseRecDef(RecordDefinition** def) {
  if (def) *def = nullptr;
  return 1;
}

PAXMERE_EXPORT RecordDefinition* DslFirstRecDef(void) { return g_defs; }
PAXMERE_EXPORT RecordDefinition* DslNextRecDef(RecordDefinition* def) { return def ? def->next : nullptr; }
PAXMERE_EXPORT FLDDEF* DslFirstFldDef(RecordDefinition* def) { return def ? def->first : nullptr; }
PAXMERE_EXPORT FLDDEF* DslNextFldDef(FLDDEF* field) { return field ? field->next : nullptr; }

PAXMERE_EXPORT void* DslReset(void) {
  dsl::FreeAllDefinitions();
  return nullptr;
}

}  // extern "C"
