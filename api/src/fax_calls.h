// What the session and the printer calls use of the fax calls (fax_calls.cc).
#pragma once
#include <string>

namespace printapi {

// The PC-FAX printer that prints to port, "" when none.
std::string GetPcFaxPrinter(const std::string& port);

}  // namespace printapi
