// The message library: the system's message texts by id, as Shift-JIS bytes. It holds data
// only; the module loader reads a text through PaxmereLoadString (plat::LoadModuleString).
// The texts are generated from texts.txt by gen_message_texts.py.
#include <algorithm>
#include <iterator>

#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace {

struct MessageText {
  int id;
  const char* text;
};

constexpr MessageText kTexts[] = {
#include "message_texts.inc"
};

}  // namespace

// The Shift-JIS text of message id, or null when the library has no such message.
extern "C" PAXMERE_EXPORT const char* PaxmereLoadString(int id) {
  auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), id,
                             [](const MessageText& m, int key) { return m.id < key; });
  if (it == std::end(kTexts) || it->id != id) return nullptr;
  return it->text;
}
