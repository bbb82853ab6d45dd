// The PPD reader's tree side: building a request, the standard line procedure and what it
// does with groups, UI blocks, keys, defaults, queries and order dependencies.
#include <cstdarg>
#include <cstring>

#include "ppd_internal.h"

namespace ps {
namespace {

// The last node of a list. Every list of the tree grows at its end, one node a line, so its
// tail is kept (by the address of its head) rather than walked to: walked, 40,000 main keys
// cost 800 million steps. A tail kept goes on to any node linked after it.
template <class T>
T* Last(T*& head) {
  // The map's key is the address of the head field itself, so callers must pass the field in the
  // tree and not a local copy of the pointer.
  if (!head) return nullptr;
  auto& tails = Ppd().tails;
  auto it = tails.find(&head);
  T* last = it != tails.end() ? static_cast<T*>(it->second) : head;
  while (last->next) last = last->next;
  tails[&head] = last;
  return last;
}

// Links node at the end of the list.
template <class T>
void Link(T*& head, T* node) {
  if (T* last = Last(head))
    last->next = node;
  else
    head = node;
  // A node linked here must have a null next, as the zeroed ones from PPDNew do, since it is
  // recorded as the tail whatever follows it.
  Ppd().tails[&head] = node;
}

// Adds the blank node that the next matching line will fill. Lists grown this way end in a node
// with no name, so code that walks them has to skip it.
template <class T>
bool AppendEmpty(T** head) {
  T* node = PPDNew<T>();
  if (!node) return false;
  Link(*head, node);
  return true;
}

// Moves ownership: the old string is freed and the source is nulled, so a later PpdFreeLine does
// not free what the tree now holds.
void Replace(char** field, char** taken) {
  PPDFreeString(*field);
  *field = *taken;
  *taken = nullptr;
}

// The old string goes before the copy is made, so text must not point into *field. When the copy
// fails the field is left null, which callers test.
void ReplaceCopy(char** field, const char* text) {
  PPDFreeString(*field);
  *field = PPDStrDup(text);
}

// Reads the lines of a block itself, one looked-at line at a time, until handle returns
// non-zero (1 = the block ended, -1 = stop). Returns 0 when the block ended, -1 when the
// handler failed, 1 at the end of the file.
template <class Handle>
int ReadBlock(PpdFileContext* fc, Handle handle) {
  long start;
  int length;
  while (PpdReadPiece(fc, &start, &length)) {
    // This is the one shared buffer, and the next PpdReadPiece overwrites it. Handlers therefore
    // work from the strings owned by the parsed line.
    const char* t = Ppd().lineBuf;
    if (!PpdLookedAt(t, length)) continue;
    PpdLine line;
    if (PpdParseLine(fc, t, length, start, &line) != 0) {
      PpdFreeLine(&line);
      continue;  // a "*" line without a keyword holds nothing for the block
    }
    int r = handle(&line);
    // Runs after the handler whatever it returned, and gives back just the strings the handler did
    // not move into the tree.
    PpdFreeLine(&line);
    if (r != 0) return r > 0 ? 0 : -1;
  }
  return 1;
}

bool IsSpecialLine(const char* kw) {
  return kw[0] == '?' || PpdStartsWith(kw, "Default") || PpdEquals(kw, "OrderDependency");
}

// Lets defaults, queries and order dependencies inside a group or UI block land in the request's
// own lists, the same ones that top-level lines fill.
int ProcessSpecial(PpdRequest* request, PpdLine* line) {
  if (PpdEquals(line->keyword, "OrderDependency")) {
    ProcessOrderDep(request, line, false);  // reported; the block goes on
    return 0;
  }
  return ProcessDefaultReq(request, line);
}

// Consumes the file up to CloseGroup, so the main loop does not see these lines. Lines that are
// neither a UI block nor special are dropped.
int CacheGroup(PpdRequest* request, PpdGroup* group, PpdLine* line) {
  PpdFileContext* fc = line->file;
  return ReadBlock(fc,
                   [&](PpdLine* l) -> int {
                     if (PpdEquals(l->keyword, "CloseGroup")) return 1;
                     if (PpdEquals(l->keyword, "OpenUI")) {
                       PpdUi* ui = PPDNew<PpdUi>();
                       if (!ui) return -1;
                       // Linked before it is filled, so the tree already owns the node if CacheUI
                       // fails halfway.
                       Link(group->uis, ui);
                       return CacheUI(request, ui, l) != 0 ? -1 : 0;
                     }
                     if (IsSpecialLine(l->keyword)) return ProcessSpecial(request, l) != 0 ? -1 : 0;
                     return 0;
                   }) < 0
             ? -1
             : 0;  // the end of the file ends a group without an error
}

int ProcessGrReq(PpdRequest* request, PpdLine* line) {
  if (!line->value) return 1;  // the group's name cannot be read
  // Cuts the translation off in place: "Finishing/Finishing Options" leaves the name "Finishing".
  // line->value stays shortened afterwards.
  char* cut = std::strchr(line->value, '/');
  if (cut) *cut = 0;
  const char* name = line->value;
  bool all = request->flags & kPpdAllGroups;
  PpdGroup* group = nullptr;
  if (all) {
    // With "*" the last node is the blank one waiting to be filled: at first the node named "*",
    // later the one appended after the previous group.
    group = Last(request->groups);
  } else {
    for (PpdGroup* g = request->groups; g && !group; g = g->next)
      if (PpdEquals(g->name, name)) group = g;
    if (!group) return 0;  // its lines are read one by one by the reading loop
  }
  ReplaceCopy(&group->name, name);
  if (!group->name) return 1;
  if (CacheGroup(request, group, line) != 0) return 1;
  if (all) {
    // Nodes appended later carry no procedure, so the one attached to the head node serves each
    // group in turn, once its block has been read.
    if (request->groups->proc) request->groups->proc(group);
    if (!AppendEmpty(&request->groups)) return 1;
  } else if (group->proc) {
    group->proc(group);
  } else {
    PPDReportError("ProcessGrReq", "Group proc expected", line->file, kPpdWarning);
  }
  return 0;
}

int ProcessUIReq(PpdRequest* request, PpdLine* line) {
  // Besides refusing a nameless UI, this keeps the option + 1 below within the string.
  if (!line->option || !line->option[0]) {
    PPDReportError("ProcessUIReq", "Missing UI name", line->file, kPpdSyntaxError);
    return 1;
  }
  bool all = request->flags & kPpdAllUis;
  PpdUi* ui = nullptr;
  if (all) {
    ui = Last(request->uis);
  } else {
    for (PpdUi* u = request->uis; u && !ui; u = u->next)
      if (PpdEquals(u->name, line->option + 1)) ui = u;
    // The block of a UI nobody asked for is not skipped: its lines go back to the reading loop and
    // are tried one by one, as requested keys for instance.
    if (!ui) return 0;
  }
  if (CacheUI(request, ui, line) != 0) return 1;
  if (all) {
    if (request->uis->proc) request->uis->proc(ui);
    if (!AppendEmpty(&request->uis)) return 1;
  } else if (ui->proc) {
    ui->proc(ui);
  }
  return 0;
}

int ProcessKeyReq(PpdRequest* request, PpdLine* line) {
  bool all = request->flags & kPpdAllKeys;
  PpdKey* key = nullptr;
  if (all) {
    key = Last(request->keys);
  } else {
    // A named key has one node. If its keyword occurs on several lines, each occurrence overwrites
    // the node, so the last one stays, and a procedure is called for each of them.
    for (PpdKey* k = request->keys; k && !key; k = k->next)
      if (PpdEquals(k->keyword, line->keyword)) key = k;
    if (!key) return 0;
  }
  if (CacheKey(request, key, line) != 0) return 1;
  if (all) {
    if (request->keys->proc) request->keys->proc(key);
    if (!AppendEmpty(&request->keys)) return 1;
  } else if (key->proc) {
    key->proc(key);
  }
  return 0;
}

// Splits at blanks and line ends.
const char* NextWord(const char* p, size_t* length) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  const char* e = p;
  while (*e && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n') ++e;
  *length = static_cast<size_t>(e - p);
  return p;
}

}  // namespace

// Fills key by taking the line's strings, so line->keyword is null afterwards. Whatever the node
// held from an earlier line is freed.
int CacheKey(PpdRequest* request, PpdKey* key, PpdLine* line) {
  Replace(&key->keyword, &line->keyword);
  Replace(&key->option, &line->option);
  Replace(&key->optionTranslation, &line->optionTranslation);
  Replace(&key->valueTranslation, &line->valueTranslation);
  if (request->flags & kPpdKeepValues) {
    Replace(&key->value, &line->value);
  } else {
    // Without kept values the text is found through file, valueOffset and valueLength. An old
    // value must not remain beside the new offsets.
    PPDFreeString(key->value);
    key->value = nullptr;
  }
  key->valueOffset = line->valueOffset;
  key->valueLength = line->valueLength;
  key->lineStart = line->lineStart;
  key->file = line->file ? line->file->file : nullptr;
  return key->keyword ? 0 : -1;
}

// Reads a whole UI block into ui. Option nodes are added at the end of ui->options, so a second
// block for the same named UI extends the list and does not replace it.
int CacheUI(PpdRequest* request, PpdUi* ui, PpdLine* line) {
  // The option is "*PageSize" and the stored name "PageSize". This has to be a copy, because a
  // pointer one past the start of a block could not be freed later.
  ReplaceCopy(&ui->name, line->option && line->option[0] ? line->option + 1 : "");
  Replace(&ui->type, &line->value);
  Replace(&ui->translation, &line->optionTranslation);
  if (!ui->name) return -1;
  PpdFileContext* fc = line->file;
  int r = ReadBlock(fc, [&](PpdLine* l) -> int {
    if (PpdEquals(l->keyword, "CloseUI")) return 1;
    if (IsSpecialLine(l->keyword)) return ProcessSpecial(request, l) != 0 ? -1 : 0;
    PpdKey* key = PPDNew<PpdKey>();
    if (!key) return -1;
    // As with UIs in a group, linking first means a key that fails to fill is still freed with the
    // tree.
    Link(ui->options, key);
    return CacheKey(request, key, l) != 0 ? -1 : 0;
  });
  // Reaching the end of the file is an error here, unlike in CacheGroup, where it simply ends the
  // group.
  if (r > 0) PPDReportError("CacheUI", "Mismatched OpenUI, CloseUI!", fc, kPpdSyntaxError);
  return r == 0 ? 0 : -1;
}

// Stores a default or a query: fills the blank last node of its list, then appends a new blank one
// for the next such line.
int ProcessDefaultReq(PpdRequest* request, PpdLine* line) {
  bool query = line->keyword[0] == '?';
  PpdDefault** list = query ? &request->queries : &request->defaults;
  if (!*list && !AppendEmpty(list)) return -1;
  // list points at the field in the request, so *list is that field and the tail is kept under its
  // real address.
  PpdDefault* d = Last(*list);
  // Drops "?" (1 character) or "Default" (7): "?PageSize" and "DefaultPageSize" both give
  // "PageSize", in different lists.
  ReplaceCopy(&d->name, line->keyword + (query ? 1 : 7));
  if (request->flags & kPpdKeepValues) Replace(&d->value, &line->value);
  d->valueOffset = line->valueOffset;
  d->valueLength = line->valueLength;
  d->lineStart = line->lineStart;
  d->file = line->file ? line->file->file : nullptr;
  if (!d->name || !AppendEmpty(list)) return -1;
  return 0;
}

int ProcessOrderDep(PpdRequest* request, PpdLine* line, bool topLevel) {
  const char* p = line->value ? line->value : "";
  size_t len[4];
  const char* word[4];
  // Once the text runs out, NextWord stays on the final zero and returns length 0, so absent words
  // come out empty and a null value yields four empty words.
  for (int i = 0; i < 4; ++i) {
    word[i] = NextWord(p, &len[i]);
    p = word[i] + len[i];
  }
  const char* missing = nullptr;
  if (!len[0])
    missing = "Missing order parameter";
  else if (!len[1])
    missing = "Missing section parameter";
  else if (!len[2])
    missing = "Missing keyword parameter";
  if (missing) {
    PPDReportError("ProcessOrderDep", missing, line->file, kPpdSyntaxError);
    // At top level a malformed line is a failure for the caller; within a block it is reported and
    // passed over.
    return topLevel ? -1 : 0;
  }
  if (!request->orderDeps && !AppendEmpty(&request->orderDeps)) return -1;
  PpdOrderDep* d = Last(request->orderDeps);
  PPDFreeString(d->order);
  PPDFreeString(d->section);
  PPDFreeString(d->keyword);
  PPDFreeString(d->option);
  d->order = PPDStrDup(word[0], len[0]);
  d->section = PPDStrDup(word[1], len[1]);
  // For "10 AnySetup *Duplex" the order is "10", the section "AnySetup" and the keyword "Duplex",
  // its first character dropped. The checks above ensure len[2] is at least 1, so the subtraction
  // cannot wrap.
  d->keyword = PPDStrDup(word[2] + 1, len[2] - 1);
  // The fourth word is optional, and its absence leaves option null.
  d->option = len[3] ? PPDStrDup(word[3], len[3]) : nullptr;
  if (!d->order || !d->section || !d->keyword || !AppendEmpty(&request->orderDeps)) return -1;
  return 0;
}

// Dispatches one parsed line. Defaults, queries and order dependencies are taken whatever names
// were requested; groups, UIs and keys only when the request has a list for them.
int PPDProcessLine(PpdRequest* request, PpdLine* line) {
  if (!request || !line || !line->keyword) return 0;
  const char* kw = line->keyword;
  if (kw[0] == '?' || PpdStartsWith(kw, "Default")) return ProcessDefaultReq(request, line);
  if (PpdEquals(kw, "OrderDependency")) return ProcessOrderDep(request, line, true);
  if (PpdEquals(kw, "OpenGroup") && request->groups) {
    // The wish for all groups must be kept in the flags: the first group read fills this very node
    // and replaces its "*" name. The same holds for UIs and keys below.
    if (request->groups->name && request->groups->name[0] == '*') request->flags |= kPpdAllGroups;
    return ProcessGrReq(request, line);
  }
  if (PpdEquals(kw, "OpenUI") && request->uis) {
    if (request->uis->name && request->uis->name[0] == '*') request->flags |= kPpdAllUis;
    return ProcessUIReq(request, line);
  }
  // Closing lines arrive here when their opening block was not consumed as a whole, and must not
  // be stored as keys.
  if (!PpdEquals(kw, "End") && !PpdEquals(kw, "CloseUI") && !PpdEquals(kw, "CloseGroup") &&
      request->keys) {
    if (request->keys->keyword && request->keys->keyword[0] == '*') request->flags |= kPpdAllKeys;
    return ProcessKeyReq(request, line);
  }
  return 0;
}

// ---- Building a request ----

namespace {
int NoRequest() { return PPDReportError("PPDAdd", "Unknow object", nullptr, kPpdWarning); }

int IllegalProc() {
  return PPDReportError("PPDAddProc", "Illegal use of attribute GROUP_PROC", nullptr, kPpdWarning);
}
}  // namespace

int PPDAddGroup(PpdRequest* request, const char* name) {
  if (!request) return NoRequest();
  PpdGroup* g = PPDNew<PpdGroup>();
  if (!g) return -1;
  g->name = PPDStrDup(name);
  // Linked even if the name could not be copied, so freeing the request also frees this node.
  Link(request->groups, g);
  return g->name ? 0 : -1;
}

int PPDAddUi(PpdRequest* request, const char* name) {
  if (!request) return NoRequest();
  PpdUi* u = PPDNew<PpdUi>();
  if (!u) return -1;
  u->name = PPDStrDup(name);
  Link(request->uis, u);
  return u->name ? 0 : -1;
}

int PPDAddKey(PpdRequest* request, const char* name) {
  if (!request) return NoRequest();
  PpdKey* k = PPDNew<PpdKey>();
  if (!k) return -1;
  k->keyword = PPDStrDup(name);
  Link(request->keys, k);
  return k->keyword ? 0 : -1;
}

// A procedure pairs with the first name that has none yet; more procedures than names are
// left unattached.
template <class Node, class Proc>
int AddProc(PpdRequest* request, Node* head, Proc proc) {
  if (!request) return NoRequest();
  // Procedures attach to nodes already in the list, so PPDCreate's arguments must give the names
  // before the procedures.
  if (!head) return IllegalProc();
  for (Node* n = head; n; n = n->next)
    if (!n->proc) {
      n->proc = proc;
      break;
    }
  return 0;
}

int PPDAddGroupProc(PpdRequest* r, PpdGroupProc p) {
  // The list head is read before AddProc can test the request, hence the null check here too.
  return AddProc(r, r ? r->groups : nullptr, p);
}
int PPDAddUiProc(PpdRequest* r, PpdUiProc p) { return AddProc(r, r ? r->uis : nullptr, p); }
int PPDAddKeyProc(PpdRequest* r, PpdKeyProc p) { return AddProc(r, r ? r->keys : nullptr, p); }

// Builds a request from a list of codes, each followed by its own arguments. Name and procedure
// lists end with a null pointer and the whole list with kPpdEnd, as in kPpdRequest, kPpdUiNames,
// "*", nullptr, kPpdEnd.
PpdRequest* PPDCreate(int code, ...) {
  va_list ap;
  va_start(ap, code);
  PpdRequest* req = nullptr;
  bool failed = false;
  while (!failed) {
    if (code == kPpdEnd) {
      // Every request finished here keeps its values in memory, whether or not kPpdFlags asked for
      // it.
      if (req) req->flags |= kPpdKeepValues;
      break;
    }
    switch (code) {
      case kPpdRequest:
        if (req) break;  // a second code 1 keeps the request made
        req = PPDNew<PpdRequest>();
        if (!req || !AppendEmpty(&req->defaults) || !AppendEmpty(&req->queries) ||
            !AppendEmpty(&req->orderDeps))
          failed = true;
        break;
      case kPpdFlags: {
        int bits = va_arg(ap, int);
        if (!req) {
          PPDReportError("PPDCreate", "Missing REQUEST object", nullptr, kPpdWarning);
          failed = true;
        } else {
          req->flags |= bits;
        }
        break;
      }
      case kPpdGroupNames:
      case kPpdUiNames:
      case kPpdKeyNames:
        while (const char* name = va_arg(ap, const char*)) {
          // Skipping the rest also protects the result: a later name that succeeded would
          // otherwise set failed back to false.
          if (failed) continue;  // the list is still read to its end
          int r = code == kPpdGroupNames ? PPDAddGroup(req, name)
                  : code == kPpdUiNames  ? PPDAddUi(req, name)
                                         : PPDAddKey(req, name);
          failed = r != 0;
        }
        break;
      case kPpdGroupProcs:
        while (PpdGroupProc p = va_arg(ap, PpdGroupProc))
          if (!failed) failed = PPDAddGroupProc(req, p) != 0;
        break;
      case kPpdUiProcs:
        while (PpdUiProc p = va_arg(ap, PpdUiProc))
          if (!failed) failed = PPDAddUiProc(req, p) != 0;
        break;
      case kPpdKeyProcs:
        while (PpdKeyProc p = va_arg(ap, PpdKeyProc))
          if (!failed) failed = PPDAddKeyProc(req, p) != 0;
        break;
      default:
        PPDReportError("PPDCreate", "Unknown attribute", nullptr, kPpdWarning);
        failed = true;
        break;
    }
    // After a failure no further code is read; following an unknown code, the type of the next
    // argument is not known.
    if (!failed) code = va_arg(ap, int);
  }
  va_end(ap);
  if (failed) {
    PpdFreeTree(req);  // nothing half-built is handed out
    return nullptr;
  }
  return req;
}

}  // namespace ps
