// The Comout stream and document shared by comout.cc (the recorded lines and the page blocks)
// and comout_document.cc (pictures, the job end's index and trailer).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {

struct ComoutStored {
  std::string path;
  uint32_t offset = 0, size = 0;
};
struct ComoutFieldPicture {
  uint32_t offset = 0, size = 0;
  int field = 0, repeat = 0;
};
struct ComoutPage {
  uint32_t cmd_offset = 0, cmd_size = 0;
  uint32_t form_offset = 0, form_size = 0;
  uint32_t picture_index = 0;
  int form_read = 0;
};

struct ComoutState {
  int form = -1;  // -1 not read in this load, 0 another form, 1 Comout
  std::vector<std::string> lines;
  std::vector<std::string> kept;
  size_t first_unkept = 0;
  bool ignore_loaded = false;
  std::vector<std::string> ignore;

  uint32_t offset = 0;
  std::vector<ComoutPage> pages;
  int pending_form_read = 0;  // the form-read flag of the page being recorded
  bool page_open = false;
  std::vector<ComoutStored> forms, pictures;
  std::vector<ComoutFieldPicture> field_pictures;
  int current_form = -1;  // the stored copy that pages refer to
  bool store_form = false;
  std::string form_to_store;
};

ComoutState& Comout();
bool ComoutForm();

// Writes all of data at the file's current end; false on a short write.
bool ComoutWrite(int file, const std::string& data);
// The file of a picture or form name through the form search path.
std::string ComoutResolve(const std::string& name);
// The recorded commands worth keeping (longer than 7 bytes, not FDID, RPID or EOFD), the
// field data of the output slots and "/{EOFD}/" (KeepPageCommands, PutComoutPage).
std::vector<std::string> ComoutFieldData(const std::vector<std::string>& lines, size_t from);

int ComoutPutLine(const char* line, int is_command, const Command* cmd);
void KeepPageCommands();
void AddKeptCommand(const std::string& text);
int PutComoutPage(int file);
void PutComoutBitmaps(int file);
uint32_t WritePmTemporary(int file);
int PutClusterInfo(int file, const uint8_t* record, size_t size);

}  // namespace engine
