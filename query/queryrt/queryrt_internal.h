// What the files of the query runtime share.
#pragma once
#include <string>

namespace queryrt {

// The text of a message number ("" when there is none).
const char* MessageText(int number);

}  // namespace queryrt
