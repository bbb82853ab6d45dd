// The message ids of the messages library that printapi and every back-end show: a status's
// own (abi/status.h, one row per status), and the few messages that are not a status's.
#pragma once
#include "abi/status.h"

namespace paxmsg {

constexpr int kUnknownErrorMessage = paxabi::kUnknownErrorMessage;
constexpr int kVersionMessage = 356;
constexpr int kLogWindowStartMessage = 362;

// The message of status; kUnknownErrorMessage for a code with no row of its own.
constexpr int MessageIdOf(int status) { return paxabi::MessageIdOf(status); }

}  // namespace paxmsg
