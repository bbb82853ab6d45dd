// The record store's limits, each with its reason. A design file is outside input: every size
// it states is checked against these before anything is allocated.
#pragma once
#include <cstdint>

namespace dsl {

// 8 array dimensions per field (the Windows record's fixed array) and 17 open groups (its
// group stack). Deeper definitions are refused by DslBuild.
constexpr int kMaxDims = 8;
constexpr int kMaxOpenGroups = 17;

// The largest data area, status area (one byte a slot) and attribute area (slots x attribute
// size) of one record: 64 MiB. Offsets into a record are int all through the store and its
// callers (element addresses, DslFieldInfo, sort-object record lengths, the queue's transfer
// buffer, which grows to the largest record), so each area must stay well below 2^31; and a
// whole record is copied at every move, queue send and sort, so one of this size already
// stands for a damaged or hostile definition rather than a business record (a few KB). The
// layout is summed in 64 bits and a record past the limit is refused by DslBuild, as is one
// with more elements than the limit (every field's and group's repeats multiplied through its
// groups): each is one step of every clear, copy and compare, and groups without bytes would
// pass the areas' limits however many they are; a field whose one element alone passes it is
// refused by DslAddField before its initial value is allocated.
constexpr int64_t kMaxRecordBytes = int64_t{64} << 20;

}  // namespace dsl
