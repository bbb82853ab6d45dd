// A fixture of engine tables made by hand: a few Field, mField, Mask, Move and Text records
// and the output slots (one per occurrence), without a form file, so a test can set exactly
// the members a placement rule reads. A recording writer notes every field operation.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "testing/temp_home.h"

namespace pagetest {

// Connects the engine to memory and callbacks owned by the test, so that what a placement or
// output routine does can be read back as a list. SetUp registers a backend whose four writer
// hooks append Drawn entries to the static log. Make then sizes the engine's tables, fills in
// plain records and points the engine state at the fixture's own vectors. It has to run before F,
// SetSlot or SetAttrs is used, since these index what it built. TearDown detaches those pointers
// and the backend before the vectors are destroyed.
struct Drawn {
  std::string op;  // "begin", "field", "mfield", "end"
  int index = -1, slot = -1, repeat = -1;
  std::string text{};
  int size = 0, x = 0;  // the record's Size and X while it was drawn
};

// The hooks are plain functions without a context argument, so they reach the log through this
// static. It outlives each test, which is why SetUp clears it.
inline std::vector<Drawn>& Log() {
  static std::vector<Drawn> log;
  return log;
}

inline void WBegin() { Log().push_back({"begin"}); }
inline void WEnd() { Log().push_back({"end"}); }
// Copies the slot's text and the record's Size and X at the moment of the call, so values the
// engine changes only while drawing are still seen after it puts them back.
inline void WField(int f, int slot, int k) {
  const engine::FieldRecord& r = engine::Tables().field.rec[f];
  Log().push_back({"field", f, slot, k, engine::State().pFieldBuff[slot]->str, r.Size, r.X});
}
inline void WMField(int m, int buffer, int k) {
  Log().push_back({"mfield", m, buffer, k, engine::State().mfield_buffers[buffer].str});
}

class PageTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineStatus();
    writer_.D_FieldBegin = WBegin;
    writer_.D_FieldEnd = WEnd;
    writer_.D_FieldSubXXXX = WField;
    writer_.D_MFieldSubXXXX = WMField;
    descriptor_.writer = &writer_;
    engine::RegisterBackend(&descriptor_);
    Log().clear();
  }
  void TearDown() override {
    engine::EngineState& st = engine::State();
    // The engine state holds raw pointers into this fixture's vectors, so they are dropped here
    // while the vectors still exist.
    st.pFieldBuff = nullptr;
    st.mfield_buffers = nullptr;
    st.slot_total = st.mfield_total = 0;
    engine::FreeFormTables();
    engine::RegisterBackend(nullptr);
    engine::ResetEngineState();
    engine::ResetEngineStatus();
  }
  // Makes the tables; fields/mfields give each record's RpCnt.
  void Make(const std::vector<int>& fields, const std::vector<int>& mfields = {}, int masks = 0,
            int moves = 0, int texts = 0) {
    engine::FormCounts c{};
    c.Field = static_cast<int>(fields.size());
    c.FieldLines = c.Field;
    c.mField = static_cast<int>(mfields.size());
    c.Mask = masks;
    c.Move = moves;
    c.Text = texts;
    // A failed assertion returns from Make only; the calling test goes on unless it checks for the
    // failure.
    ASSERT_TRUE(engine::AllocFormTables(c));
    engine::EngineTables& t = engine::Tables();
    t.field.count = c.Field;
    t.mfield.count = c.mField;
    t.mask.count = masks;
    t.move.count = moves;
    t.text.count = texts;
    int next = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      engine::FieldRecord& f = t.field.rec[i];
      f = engine::FieldRecord{};
      snprintf(f.Name, sizeof f.Name, "F%zu", i);
      f.RpCnt = fields[i];
      f.Keta = 10;
      f.Printable = 1;
      f.SourceIndex = static_cast<int>(i);
      f.BarcodeAdjust = -1;
      f.Size = 105;
      f.YokoBaiNum = f.YokoBaiDen = f.TateBaiNum = f.TateBaiDen = 1;
      t.field_slot_start[i] = next;
      // RpCnt counts repeats beyond the first occurrence. With fields {1, 2} the starts are 0 and
      // 2, and the closing entry and slot count are 5.
      next += fields[i] + 1;
    }
    t.field_slot_start[fields.size()] = next;
    t.slot_count = next;
    slots_.assign(static_cast<size_t>(next), engine::FieldSlot{});
    ptrs_.clear();
    texts_.assign(static_cast<size_t>(next), std::vector<char>(kRoom + 1, '\0'));
    for (int s = 0; s < next; ++s) {
      // The text buffers already have their final number and size, so these pointers stay valid
      // until the next Make.
      slots_[s].str = texts_[s].data();
      ptrs_.push_back(&slots_[s]);
    }
    int mnext = 0;
    for (size_t i = 0; i < mfields.size(); ++i) {
      engine::MFieldRecord& m = t.mfield.rec[i];
      m = engine::MFieldRecord{};
      snprintf(m.Name, sizeof m.Name, "M%zu", i);
      m.RpCnt = mfields[i];
      m.Keta = 20;
      t.mfield_slot_start[i] = mnext;
      mnext += mfields[i] + 1;
    }
    // With no mfields the loop above never touches this array, so the pointer is tested before the
    // closing entry is written.
    if (t.mfield_slot_start) t.mfield_slot_start[mfields.size()] = mnext;
    mtexts_.assign(static_cast<size_t>(mnext), std::vector<char>(kRoom + 1, '\0'));
    mbuffers_.assign(static_cast<size_t>(mnext), engine::MFieldBuffer{});
    for (int b = 0; b < mnext; ++b) mbuffers_[b].str = mtexts_[b].data();
    engine::EngineState& st = engine::State();
    st.pFieldBuff = ptrs_.data();
    st.slot_total = next;
    st.slot_len = kRoom;
    st.mfield_buffers = mbuffers_.data();
    st.mfield_total = mnext;
  }
  engine::FieldRecord& F(int i) { return engine::Tables().field.rec[i]; }
  void SetSlot(int slot, const std::string& text) {
    std::snprintf(slots_[slot].str, kRoom + 1, "%s", text.c_str());
  }
  std::string Slot(int slot) { return slots_[slot].str; }
  std::string MBuf(int b) { return mbuffers_[b].str; }
  // Attribute entries of an output slot.
  void SetAttrs(int slot, const std::vector<std::string>& entries) {
    // Growing the outer vector moves the inner ones without moving their heap storage, so Attrs
    // pointers given to other slots stay valid.
    attrs_.emplace_back(entries.size());
    for (size_t e = 0; e < entries.size(); ++e)
      snprintf(attrs_.back()[e].data(), 256, "%s", entries[e].c_str());
    slots_[slot].Attrs = reinterpret_cast<char(*)[256]>(attrs_.back().data());
    slots_[slot].AttrCount = static_cast<int>(entries.size());
  }

  // Characters without the terminator: buffers are allocated one larger, and SetSlot cuts longer
  // text to 256.
  static constexpr int kRoom = 256;
  engine::WriterOps writer_;
  engine::BackendDescriptor descriptor_;
  std::vector<engine::FieldSlot> slots_;
  std::vector<engine::FieldSlot*> ptrs_;
  std::vector<std::vector<char>> texts_, mtexts_;
  std::vector<engine::MFieldBuffer> mbuffers_;
  std::vector<std::vector<std::array<char, 256>>> attrs_;
};

}  // namespace pagetest
