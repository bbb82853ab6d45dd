// The PPD reader's queries: PPDGet with its attribute codes and iterators, values read back
// from the file when they are not held in memory, and freeing a tree.
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>

#include "ppd_internal.h"
#include "pswriter/ps_output.h"

namespace ps {
namespace {

// Answers lookups on a parsed PPD tree and tears that tree down. PPDGet reads a list of codes and
// arguments that first select a request, group, UI or key and then ask one question, which goes to
// an iterator, a field lookup or one of the value getters. A value without text in memory is read
// through the entry's file on first use and stays with the entry. Strings handed out belong to the
// tree, so they last only until PpdFreeTree or PPDFree. The iteration positions live in the shared
// state from Ppd(), so they carry over from one PPDGet call to the next.
int Warn(const char* message) { return PPDReportError("PPDGet", message, nullptr, kPpdWarning); }

// Reads length bytes at offset back from the file; the length is checked against the file's
// size first, so a corrupt entry never asks for more than the file holds.
int ReadBack(char** value, long offset, long length, PpdFile* file, char** out) {
  FILE* fp = file->fp;
  long saved = std::ftell(fp);
  struct stat st;
  // The length is compared with what remains after offset, so no sum can overflow. In a file of
  // 100 bytes, offset 90 with length 10 passes and length 11 is refused.
  if (offset < 0 || length < 0 || fstat(fileno(fp), &st) != 0 || offset > st.st_size ||
      length > st.st_size - offset)
    return Warn("fread failed!");
  if (std::fseek(fp, offset, SEEK_SET) != 0) return Warn("fseek failed!");
  // The extra byte is the terminator. Nothing here writes it, so the block must come zeroed from
  // PPDAlloc, as PPDStrDup also expects.
  char* text = static_cast<char*>(PPDAlloc(static_cast<size_t>(length) + 1));
  if (!text) return -1;
  size_t got = std::fread(text, 1, static_cast<size_t>(length), fp);
  // The old position is put back before the read is judged, so a short read also leaves the stream
  // where its other user had it.
  bool restored = std::fseek(fp, saved, SEEK_SET) == 0;
  if (got != static_cast<size_t>(length)) {
    PPDFreeString(text);
    return Warn("fread failed!");
  }
  *value = text;  // kept with the entry, so the tree frees it
  *out = text;
  // When only the restoring fails, the result is -1 although the text is already stored in the
  // entry and in out.
  return restored ? 0 : Warn("fseek failed!");
}

// Hands out one node per call. For a list of A and B, four calls give A, B, -1 and A again, since
// the call that finds the end also resets the iterator. head counts only when a walk starts;
// passing another one midway does not change the list being walked.
template <class T>
int Iterate(PpdIter& it, T* head, T** out, const char* emptyWarning) {
  if (!it.active) {
    if (!head) return Warn(emptyWarning);
    it.active = true;
    it.pos = head;
  }
  T* node = static_cast<T*>(it.pos);
  if (!node) {
    it.active = false;
    return -1;
  }
  *out = node;
  // The following node is remembered now, so the list must not be freed or relinked between two
  // calls.
  it.pos = node->next;
  return 0;
}

// An empty string counts as missing: the result is -1 and out stays untouched.
int Text(const char* field, char** out) {
  if (!field || !field[0]) return -1;
  *out = const_cast<char*>(field);
  return 0;
}

int OrderField(PpdRequest* request, const char* keyword, const char* option, char** out,
               bool section) {
  if (!request || !keyword) return -1;
  // The first entry with the keyword and, when one is asked for, the same option.
  for (PpdOrderDep* d = request->orderDeps; d; d = d->next) {
    if (!PpdEquals(d->keyword, keyword)) continue;
    // A null option matches whatever option the entry has, so the first entry with the keyword
    // wins.
    if (option && !PpdEquals(d->option, option)) continue;
    *out = section ? d->section : d->order;
    return 0;
  }
  return -1;
}

// Frees a list node by node, with freeFields releasing what a node owns before the node itself
// goes.
template <class T>
void FreeList(T* node, void (*freeFields)(T*)) {
  while (node) {
    // The link is read first because the node is gone after PPDFreeNode.
    T* next = node->next;
    freeFields(node);
    PPDFreeNode(node, sizeof(T));
    node = next;
  }
}

void FreeKey(PpdKey* k) {
  PPDFreeString(k->keyword);
  PPDFreeString(k->option);
  PPDFreeString(k->optionTranslation);
  PPDFreeString(k->value);
  PPDFreeString(k->valueTranslation);
}

// The options are PpdKey nodes, the same type as a request's keys, so FreeKey serves both.
void FreeUi(PpdUi* u) {
  PPDFreeString(u->name);
  PPDFreeString(u->type);
  PPDFreeString(u->translation);
  FreeList(u->options, FreeKey);
}

void FreeGroup(PpdGroup* g) {
  PPDFreeString(g->name);
  FreeList(g->uis, FreeUi);
  FreeList(g->keys, FreeKey);
}

void FreeDefault(PpdDefault* d) {
  PPDFreeString(d->name);
  PPDFreeString(d->value);
}

void FreeOrderDep(PpdOrderDep* d) {
  PPDFreeString(d->keyword);
  PPDFreeString(d->option);
  PPDFreeString(d->section);
  PPDFreeString(d->order);
}

}  // namespace

// The file is needed only while value is null. ReadBack fills key->value, so a second call returns
// the same pointer without touching the file.
int PPDGetKeyVal(PpdKey* key, char** out) {
  if (!key || !out) return -1;
  if (key->value) {
    *out = key->value;
    return 0;
  }
  if (!key->keyword || !key->file) return -1;
  return ReadBack(&key->value, key->valueOffset, key->valueLength, key->file, out);
}

int PPDGetMainKey(PpdRequest* request, const char* name, char** out) {
  if (!request || !name) return -1;
  // The first key with the name decides; if its value cannot be had, later duplicates are not
  // tried.
  for (PpdKey* k = request->keys; k; k = k->next)
    if (PpdEquals(k->keyword, name)) return PPDGetKeyVal(k, out);
  return -1;
}

int PPDGetSpecialKey(PpdRequest* request, const char* name, char** out, int kind) {
  if (!request || !name || !out) return -1;
  // Only kPpdQueryValue selects the queries; with another kind the defaults are searched.
  PpdDefault* list = kind == kPpdQueryValue ? request->queries : request->defaults;
  for (PpdDefault* d = list; d; d = d->next) {
    if (!PpdEquals(d->name, name)) continue;
    if (d->value) {
      *out = d->value;
      return 0;
    }
    if (!d->file) return -1;
    return ReadBack(&d->value, d->valueOffset, d->valueLength, d->file, out);
  }
  return -1;
}

int GetOrderDep(PpdRequest* request, const char* keyword, const char* option, char** out) {
  return OrderField(request, keyword, option, out, false);
}

int GetOrderSection(PpdRequest* request, const char* keyword, const char* option, char** out) {
  return OrderField(request, keyword, option, out, true);
}

// Selecting codes keep the loop going, while a query ends it. For example, kPpdRequest, req,
// kPpdMainKeyValue, name, &out selects the request and then stores the value in out. The result
// stays -1 unless a query succeeds.
int PPDGet(int code, ...) {
  PpdState& st = Ppd();
  va_list ap;
  va_start(ap, code);
  PpdRequest* req = nullptr;
  PpdGroup* group = nullptr;
  PpdUi* ui = nullptr;
  PpdKey* key = nullptr;
  int result = -1;
  bool done = false;
  while (!done) {
    switch (code) {
      case kPpdEnd:
        done = true;
        break;
      case kPpdRequest:
        req = va_arg(ap, PpdRequest*);
        // Choosing a request also resets group, ui and key to its first entries, so a specific
        // group, UI or key must be named after it.
        if (req) {
          group = req->groups;
          ui = req->uis;
          key = req->keys;
        }
        break;
      case kPpdGroup:
        group = va_arg(ap, PpdGroup*);
        break;
      case kPpdUi:
        ui = va_arg(ap, PpdUi*);
        break;
      case kPpdKey:
        key = va_arg(ap, PpdKey*);
        break;
      case kPpdFlags: {
        int bits = va_arg(ap, int);
        if (!req) {
          result = Warn("Missing REQUEST object");
          done = true;
        } else {
          // Bits are only added here; flags already set stay set.
          req->flags |= bits;
        }
        break;
      }
      case kPpdNextGroup:
        // A new walk starts at the selected group, which is the request's first unless kPpdGroup
        // named another.
        result = Iterate(st.groups, group, va_arg(ap, PpdGroup**), "Missing object");
        done = true;
        break;
      case kPpdNextUi:
        result =
            Iterate(st.uis, req ? req->uis : nullptr, va_arg(ap, PpdUi**), "Missing UI object");
        done = true;
        break;
      case kPpdGroupNextUi:
        // This walk shares st.uis with kPpdNextUi, just as kPpdNextKey and kPpdUiNextOption share
        // st.keys. One walk must reach its end before the other starts, or it goes on in the first
        // one's list.
        result =
            Iterate(st.uis, group ? group->uis : nullptr, va_arg(ap, PpdUi**), "Missing UI object");
        done = true;
        break;
      case kPpdNextKey:
        result =
            Iterate(st.keys, req ? req->keys : nullptr, va_arg(ap, PpdKey**), "Missing Key object");
        done = true;
        break;
      case kPpdUiNextOption:
        result = Iterate(st.keys, ui ? ui->options : nullptr, va_arg(ap, PpdKey**),
                         "Missing Key object");
        done = true;
        break;
      case kPpdGroupName: {
        char** out = va_arg(ap, char**);
        done = true;
        // A group with no name, or one whose name starts with '*', gives a null out and -1 without
        // a warning.
        if (!group) {
          result = Warn("Missing group object");
        } else if (group->name && group->name[0] != '*') {
          *out = group->name;
          result = 0;
        } else {
          *out = nullptr;
        }
        break;
      }
      case kPpdUiName:
      case kPpdUiType: {
        char** out = va_arg(ap, char**);
        done = true;
        if (!ui)
          result = Warn("Missing UI object");
        else
          result = Text(code == kPpdUiName ? ui->name : ui->type, out);
        break;
      }
      case kPpdKeyKeyword:
      case kPpdKeyOption:
      case kPpdKeyOptionTranslation:
      case kPpdKeyValueTranslation: {
        char** out = va_arg(ap, char**);
        done = true;
        if (!key) {
          result = Warn("Missing KEY object");
          break;
        }
        const char* f = code == kPpdKeyKeyword             ? key->keyword
                        : code == kPpdKeyOption            ? key->option
                        : code == kPpdKeyOptionTranslation ? key->optionTranslation
                                                           : key->valueTranslation;
        result = Text(f, out);
        break;
      }
      case kPpdKeyValue: {
        char** out = va_arg(ap, char**);
        done = true;
        result = key ? PPDGetKeyVal(key, out) : Warn("Missing REQUEST object");
        break;
      }
      case kPpdOrder:
      case kPpdSection: {
        // The arguments are fetched in separate statements because each va_arg moves the list on,
        // and their order must match the caller's.
        const char* kw = va_arg(ap, const char*);
        const char* opt = va_arg(ap, const char*);
        char** out = va_arg(ap, char**);
        done = true;
        if (!req)
          result = Warn("Missing REQUEST object");
        else
          result = code == kPpdOrder ? GetOrderDep(req, kw, opt, out)
                                     : GetOrderSection(req, kw, opt, out);
        break;
      }
      case kPpdQueryValue:
      case kPpdDefaultValue:
      case kPpdMainKeyValue: {
        const char* name = va_arg(ap, const char*);
        char** out = va_arg(ap, char**);
        done = true;
        if (!req)
          result = Warn("Missing REQUEST object");
        else if (code == kPpdMainKeyValue)
          result = PPDGetMainKey(req, name, out);
        else
          result = PPDGetSpecialKey(req, name, out, code);
        break;
      }
      default:
        Warn("Unknown attribute");
        break;
    }
    // Nothing is read after a query, so kPpdEnd is needed only when the list holds no query.
    if (!done) code = va_arg(ap, int);
  }
  va_end(ap);
  return result;
}

// Each node must hang on a single list: a UI reachable from both the request and a group would be
// freed twice. The request goes last because it holds the list heads.
void PpdFreeTree(PpdRequest* request) {
  Ppd().tails.clear();
  if (!request) return;
  FreeList(request->groups, FreeGroup);
  FreeList(request->uis, FreeUi);
  FreeList(request->keys, FreeKey);
  FreeList(request->defaults, FreeDefault);
  FreeList(request->queries, FreeDefault);
  FreeList(request->orderDeps, FreeOrderDep);
  PPDFreeNode(request, sizeof(PpdRequest));
}

// Closes every file on the open list, whichever request it was read for, so values not yet read
// back are out of reach afterwards. A null request still resets the shared state.
void PPDFree(PpdRequest* request) {
  PpdState& st = Ppd();
  PsLog(Fmt("refCount = %d\n", st.refCount), 5);
  while (PpdFile* f = st.openFiles) {
    st.openFiles = f->nextOpen;
    if (f->fp) std::fclose(f->fp);
    delete f;
  }
  PpdFreeTree(request);
  // The main file was on the open list and is already deleted; with null here PPDParse returns -1
  // until PPDInit opens another.
  st.mainFile = nullptr;
  st.mainName.clear();
  st.mainFolders.clear();
  // The iteration positions point into the tree just freed.
  st.groups = st.uis = st.keys = PpdIter{};
  PsLog(Fmt("refCount = %d\n", st.refCount), 5);
  // PPDAlloc counts the bytes of strings too, but PPDFreeString takes none off: a copied text of
  // 10 characters leaves 11 behind. The count is therefore set to zero rather than expected to
  // reach it.
  st.refCount = 0;
}

}  // namespace ps
