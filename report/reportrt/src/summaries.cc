// Summaries: ten functions over five scopes. Grand, page and reset scopes keep three blocks per
// summarized field and repeat index (current, previous, before-previous) so that a record that
// finds no room can be rolled back; group scope keeps per break level either running blocks
// (streaming) or the whole group's block from the pre-pass over the sorted records (buffered),
// so a group header can already show its group's totals.
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "report/loaders.h"

namespace rrt {

namespace {

int SlotOf(uint32_t bit) {
  int i = 0;
  for (uint32_t b = 0x10; b <= 0x2000; b <<= 1, ++i)
    if (bit & b) return i;
  return -1;
}

SummaryBlock StartBlock() {
  SummaryBlock b;
  for (Num& n : b.v) n = NumFromLong(0);
  b.v[4] = NumStartMin();
  b.v[5] = NumStartMax();
  return b;
}

FieldNode* Base(FieldNode* t) { return t->original ? t->original : t; }

bool InDetailOrOutside(const FieldNode* n) {
  return !n->record || (n->record->flags & 0x12);
}

// AddValue of the double build: the same sums, quotients and comparisons as NumAddTo,
// NumQuotient and NumCmp make there, without asking the number kind at every operation (a
// block takes every record of its group, in each of five scopes).
void AddDouble(SummaryBlock& b, const Num& v, bool is_new) {
  auto get = [](const Num& n) {
    double d;
    memcpy(&d, n.b, sizeof d);
    return d;
  };
  auto put = [](Num& n, double d) { memcpy(n.b, &d, sizeof d); };
  auto zero = [&](const Num& n) { return !(get(n) < 0) && !(get(n) > 0); };
  auto quotient = [&](Num& out, const Num& sum, const Num& count) {
    const double y = get(count);
    out = sum;
    put(out, y == 0 ? 0.0 : get(sum) / y);
  };
  const double x = get(v);
  if (zero(b.v[0]) || zero(b.v[6])) is_new = true;
  put(b.v[0], get(b.v[0]) + 1.0);
  b.v[1] = b.v[0];
  put(b.v[2], get(b.v[2]) + x);
  quotient(b.v[3], b.v[2], b.v[0]);
  if (x < get(b.v[4])) b.v[4] = v;
  if (x > get(b.v[5])) b.v[5] = v;
  if (is_new) {
    put(b.v[6], get(b.v[6]) + 1.0);
    b.v[7] = b.v[0];
    put(b.v[8], get(b.v[8]) + x);
    quotient(b.v[9], b.v[8], b.v[6]);
  }
}

// One record's value into one block.
void AddValue(SummaryBlock& b, const Num& v, bool is_new) {
  if (report::NumType() == 0) return AddDouble(b, v, is_new);
  Num one = NumFromLong(1);
  if (NumCmp(b.v[0], NumFromLong(0)) == 0 || NumCmp(b.v[6], NumFromLong(0)) == 0) is_new = true;
  NumAddTo(b.v[0], one);
  b.v[1] = b.v[0];
  NumAddTo(b.v[2], v);
  b.v[3] = NumQuotient(b.v[2], b.v[0]);
  if (NumCmp(v, b.v[4]) < 0) b.v[4] = v;
  if (NumCmp(v, b.v[5]) > 0) b.v[5] = v;
  if (is_new) {
    NumAddTo(b.v[6], one);
    b.v[7] = b.v[0];
    NumAddTo(b.v[8], v);
    b.v[9] = NumQuotient(b.v[8], b.v[6]);
  }
}

Num ValueOf(ReportForm& f, FieldNode* t, int occ, int r, bool* changed) {
  *changed = CellChanged(f, occ, Base(t), r);
  Num v = NumFromLong(0);
  if (Base(t)->numeric()) CellNumber(f, occ, Base(t), r, &v);
  return v;
}

bool HasAccumulators(const FieldNode* t) {
  for (int s = kGrand; s <= kReset; ++s)
    if (t->acc[s]) return true;
  return !t->entries.empty();
}

void AccumulateTarget(ReportForm& f, FieldNode* t, const bool scopes[4]) {
  int occ = f.reading_saved ? kSaved : kWork;
  for (int r = 0; r <= t->rpcnt; ++r) {
    t->repeat = r;
    if (t->original && !ConditionHolds(f, t)) continue;
    bool changed = false;
    Num v = ValueOf(f, t, occ, r, &changed);
    for (int s = kGrand; s <= kReset; ++s) {
      if (!scopes[s] || !t->acc[s]) continue;
      auto& bl = t->acc[s]->blocks[r];
      bl[2] = bl[1], bl[1] = bl[0];
      AddValue(bl[0], v, changed);
    }
    if (scopes[kGroup] && f.streaming)
      for (LevelEntry* e : t->entries) {
        auto& bl = e->blocks[r];
        bl[1] = bl[0];
        AddValue(bl[0], v, changed);
      }
  }
  t->repeat = 0;
}

}  // namespace

std::vector<FieldNode*> SummarizedOf(ReportForm& f, const std::vector<FieldNode*>& fields) {
  std::vector<FieldNode*> out;
  auto consider = [&](FieldNode* t) {
    if (HasAccumulators(t) && std::find(fields.begin(), fields.end(), Base(t)) != fields.end())
      out.push_back(t);
  };
  for (auto& n : f.fields) consider(n.get());
  for (auto& n : f.copies) consider(n.get());
  return out;
}

int PlaceSummaryReferences(ReportForm& f) {
  auto owner_of = [&](int ri) -> FieldNode* {
    for (auto& n : f.fields)
      if (std::find(n->refs.begin(), n->refs.end(), ri) != n->refs.end()) return n.get();
    return nullptr;
  };
  for (size_t ri = 0; ri < f.refs.size(); ++ri) {
    SummaryRef& r = f.refs[ri];
    if (!r.bits || r.scope == kRepeat) continue;
    FieldNode* t = r.field;
    if (r.scope != kGroup) {
      if (!t->acc[r.scope]) {
        t->acc[r.scope] = std::make_unique<ScopeAcc>();
        t->acc[r.scope]->blocks.assign(t->count(), {StartBlock(), StartBlock(), StartBlock()});
      }
      t->acc[r.scope]->bits |= r.bits;
      continue;
    }
    FieldNode* owner = owner_of(static_cast<int>(ri));
    if (!owner) continue;
    int level = r.level;
    if (level < 0) {
      for (int l = static_cast<int>(f.levels.size()) - 1; l >= 0 && level < 0; --l) {
        const Level& lv = f.levels[l];
        if (owner->record) {
          if ((lv.hdr == owner->record || lv.ftr == owner->record) &&
              lv.key->level <= owner->level)
            level = l;
        } else if (lv.key->level < 0 || lv.key->level < owner->level ||
                   (lv.key->level == owner->level &&
                    (!owner->record || owner->record == lv.key->record))) {
          level = l;
        }
      }
    }
    // A formula of a record that heads or ends no level has no group to sum over: the
    // reference gets no entry and reads 0.
    if (level < 0 || level >= static_cast<int>(f.levels.size())) continue;
    r.level = level;
    LevelEntry* e = nullptr;
    for (auto& x : f.levels[level].entries)
      if (x->field == t) e = x.get();
    if (!e) {
      auto ne = std::make_unique<LevelEntry>();
      ne->field = t, ne->level = level;
      ne->blocks.assign(t->count(), {StartBlock(), StartBlock()});
      e = ne.get();
      t->entries.push_back(e);
      f.levels[level].entries.push_back(std::move(ne));
    }
    e->bits |= r.bits;
  }
  f.detail_targets.clear();
  auto add = [&](FieldNode* t) {
    if (HasAccumulators(t) && InDetailOrOutside(Base(t))) f.detail_targets.push_back(t);
  };
  for (auto& n : f.fields) add(n.get());
  for (auto& n : f.copies) add(n.get());
  for (auto& rec : f.records) rec->targets = SummarizedOf(f, rec->fields);
  return 0;
}

void AccumulateFields(ReportForm& f, const std::vector<FieldNode*>& targets, bool scopes[4]) {
  for (FieldNode* t : targets) AccumulateTarget(f, t, scopes);
}

void AccumulateDetail(ReportForm& f, bool grand, bool group, bool page_reset) {
  bool scopes[4] = {group, grand, page_reset, page_reset};
  for (FieldNode* t : f.detail_targets) AccumulateTarget(f, t, scopes);
}

void RollBack(ReportForm& f, const std::vector<FieldNode*>& targets) {
  for (FieldNode* t : targets) {
    for (int s = kGrand; s <= kReset; ++s)
      if (t->acc[s])
        for (auto& bl : t->acc[s]->blocks) bl[0] = bl[1], bl[1] = bl[2];
    if (f.streaming)
      for (LevelEntry* e : t->entries)
        for (auto& bl : e->blocks) bl[0] = bl[1];
  }
}

void ResetScope(ReportForm& f, int scope, bool reaccumulate) {
  auto reset = [&](FieldNode* t) {
    if (t->acc[scope])
      for (auto& bl : t->acc[scope]->blocks) bl = {StartBlock(), StartBlock(), StartBlock()};
  };
  for (auto& n : f.fields) reset(n.get());
  for (auto& n : f.copies) reset(n.get());
  if (reaccumulate) {
    bool scopes[4] = {false, false, false, false};
    scopes[scope] = true;
    AccumulateFields(f, f.detail_targets, scopes);
  }
}

void ResetStreamingGroup(ReportForm& f, int level) {
  for (auto& e : f.levels[level].entries)
    for (auto& bl : e->blocks) bl = {StartBlock(), StartBlock()};
}

// The whole of every group, in sorted order: per level, per group ordinal, per summarized
// field and repeat index one block; also the record count of every group of every level.
int GroupPrePass(ReportForm& f) {
  const size_t n = EndedCount(f);
  for (Level& l : f.levels) {
    l.sizes.clear();
    for (auto& e : l.entries) e->groups.clear();
  }
  for (size_t i = 0; i < n; ++i) {
    if (f.progress &&
        Progress(f, "Summing record " + std::to_string(i) + " of " + std::to_string(n),
                 static_cast<int>(i)))
      return kCancelled;
    // The working occurrence follows the records in order: the move marks what differs from
    // the record before.
    FetchEnded(f, i, kFetched);
    MoveOcc(f, kWork, kFetched);
    if (i == 0) MarkAllChanged(f, kWork);
    const bool prev = i > 0;
    bool outer_changed = false;
    for (size_t li = 0; li < f.levels.size(); ++li) {
      Level& l = f.levels[li];
      bool changed = outer_changed;
      if (!changed && prev && l.key->level >= 0)
        changed = KeyChangedAt(f, kWork, l.key, 0);
      outer_changed = changed;
      if (i == 0 || changed) {
        l.sizes.push_back(0);
        for (auto& e : l.entries) {
          e->groups.push_back(std::vector<SummaryBlock>(e->field->count(), StartBlock()));
          e->first_of_group.assign(e->field->count(), true);
        }
      }
      ++l.sizes.back();
      for (auto& e : l.entries) {
        FieldNode* t = e->field;
        for (int r = 0; r <= t->rpcnt; ++r) {
          t->repeat = r;
          if (t->original && !ConditionHolds(f, t)) continue;
          bool ch = false;
          Num v = ValueOf(f, t, kWork, r, &ch);
          AddValue(e->groups.back()[r], v, ch || e->first_of_group[r]);
          e->first_of_group[r] = false;
        }
        t->repeat = 0;
      }
    }
  }
  ClearChanged(f, kWork);
  return 0;
}

std::string ReadSummary(ReportForm& f, const SummaryRef& ref) {
  FieldNode* t = ref.field;
  FieldNode* c = f.computing;
  int r = c && c->rpcnt == t->rpcnt ? std::min(c->repeat, t->rpcnt) : 0;
  int slot = SlotOf(ref.func);
  if (slot < 0) return "0";
  SummaryBlock b = StartBlock();
  bool prev = f.reading_saved;
  if (ref.scope == kRepeat) {
    int occ = prev ? kSaved : kWork;
    Num last;
    for (int i = 0; i <= t->rpcnt; ++i) {
      bool ch;
      Num v = ValueOf(f, t, occ, i, &ch);
      t->repeat = i;
      if (t->original && !ConditionHolds(f, t)) continue;
      AddValue(b, v, i == 0 || NumCmp(v, last) != 0);
      last = v;
    }
    t->repeat = 0;
  } else if (ref.scope != kGroup) {
    if (!t->acc[ref.scope]) return "0";
    const auto& bl = t->acc[ref.scope]->blocks[r];
    b = (ref.scope == kGrand && !f.streaming) ? bl[0] : prev ? bl[1] : bl[0];
  } else {
    LevelEntry* e = nullptr;
    for (LevelEntry* x : t->entries)
      if (x->level == ref.level) e = x;
    if (!e) return "0";
    if (!f.streaming && InDetailOrOutside(Base(t))) {
      // The pseudo-field's level has one group, the whole report: the report-end record,
      // printed after that group has ended, still reads it.
      const Level& lv = f.levels[ref.level];
      size_t ord = lv.key->level < 0 ? 0 : static_cast<size_t>(lv.ordinal);
      if (ord < e->groups.size()) b = e->groups[ord][r];
    } else {
      b = prev ? e->blocks[r][1] : e->blocks[r][0];
    }
  }
  Num v = b.v[slot];
  if ((slot == 4 && NumIsStart(v, true)) || (slot == 5 && NumIsStart(v, false)))
    v = NumFromLong(0);
  return NumAnswer(v);
}

}  // namespace rrt
