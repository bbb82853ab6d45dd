// The ordinals of printapi's exports that the engine binds (back-ends import their callbacks
// by these numbers, as the system's back-ends always did). printapi's ordinal table
// (api/src/ordinals.cc) gives each of these exports this number; the rest of its table is
// printapi's own.
#pragma once

namespace paxabi {

constexpr int kOrdKySetForm = 3;
constexpr int kOrdKyGetFieldBuffer = 32;
constexpr int kOrdKyThisPagePrintOk = 33;
constexpr int kOrdKyPut2Spool = 37;
constexpr int kOrdKyDebugPrint = 38;
constexpr int kOrdKyPutPointer = 53;
constexpr int kOrdKySetFieldBufPtr = 54;
constexpr int kOrdKyGetBmpFileName = 103;

}  // namespace paxabi
