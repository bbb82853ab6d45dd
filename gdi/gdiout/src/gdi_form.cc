// Form loading of the GDI writer: the picture of the paper form that the screen shows behind
// the data (the form's Image line, else the form's own name with ".BMP"), and the number of
// stack positions of the form loaded last, which the report layout follows, and the count of
// forms loaded in the job (both taken by READ's row after the engine's read).
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/form.h"
#include "engine/tables.h"
#include "gdi_state.h"
#include "platform/sjis.h"

namespace gdi {
namespace {

BackgroundPicture g_background;
int g_stack_count = 0;
int g_form_load_count = 0;
int g_forms_read_seen = 0;  // the engine's count of READs at the last one counted
// The form name of the read under way, as it was given.
std::string g_form_name;

// Bytes of s up to and including its last "\" (0 when it has none), never inside a
// double-byte character.
size_t FolderLength(const std::string& s) {
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    bool dbl = plat::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
    if (!dbl && (s[i] == '\\' || s[i] == '/')) end = i + 1;
    i += dbl ? 2 : 1;
  }
  return end;
}

void SetName(const std::string& name) {
  // The name's room: cut at a character boundary.
  size_t n = 0;
  for (size_t i = 0; i < name.size();) {
    size_t step = plat::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size() ? 2 : 1;
    if (i + step >= sizeof g_background.name) break;
    i += step, n = i;
  }
  memset(g_background.name, 0, sizeof g_background.name);
  memcpy(g_background.name, name.data(), n);
}

}  // namespace

void FormReadStart(const char* form_name) {
  g_form_name = form_name ? form_name : "";
  g_background.folder_length = static_cast<int>(FolderLength(g_form_name));
  g_background.x = g_background.y = 0;
  // The default: the form's name with ".BMP" in place of its extension.
  size_t dot = g_form_name.rfind('.');
  SetName(dot != std::string::npos && dot > 0 ? g_form_name.substr(0, dot) + ".BMP" : ".BMP");
}

void FormImageLine(int tokens) {
  const char* name = tokens > 2 ? engine::pSepaStr[2] : "";
  if (tokens < 2 || engine::iNumValue[1] == 0 || !*name) {
    memset(g_background.name, 0, sizeof g_background.name);
    return;
  }
  SetName(g_form_name.substr(0, static_cast<size_t>(g_background.folder_length)) + name);
  g_background.x = tokens > 33 ? engine::iNumValue[33] : 0;
  g_background.y = tokens > 64 ? engine::iNumValue[64] : 0;
}

void NoteFormStackCount() { g_stack_count = engine::Tables().page.Parts; }

void NoteFormRead(const engine::Command&) {
  // The engine counts the reads that loaded a form; a failed READ leaves its count alone.
  if (engine::State().forms_read == g_forms_read_seen) return;
  g_forms_read_seen = engine::State().forms_read;
  ++g_form_load_count;
  NoteFormStackCount();
}
int FormLoadCount() { return g_form_load_count; }
void ResetFormLoadCount() { g_form_load_count = 0; }

const BackgroundPicture& FormBackground() { return g_background; }
int FormStackCount() { return g_stack_count; }
int LayoutStackCount() { return g_stack_count > 0 ? g_stack_count : engine::Tables().page.Parts; }

}  // namespace gdi
