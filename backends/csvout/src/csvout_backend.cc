// The CSV back-end: the engine's CSV build (engine/src/build_csv.cc: the ESC/Page loops with
// the engine's job signal, every field occurrence to the writer, the file closed at
// "/{ENDDOC}") joined with the CSV writer (writers/csv). Its own: the export
// SetCSVFileName, the "$SPOOLFILENAME$" attribute that names the CSV file opened last, and
// the file closed at a printer switch.
#include <type_traits>

#include "abi/backend_entries.h"
#include "csvwriter/csv_writer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "platform/export.h"
#include "writercommon/spool_attribute.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace csvout {
namespace {

bool OwnAttribute(const char* field, const char* item, char* out, int* result) {
  if (!wc::SpoolFileNameAttribute(field, csv::LastCSVFileName(), out)) return false;
  engine::EngineLog(5, "<<GetAttribute>> FieldName=[%s] Komoku=[%s]\r\n", field, item ? item : "");
  if (out) engine::EngineLog(5, "<<GetAttribute>> Data=[%s]\r\n", out);
  engine::State().status = 0;
  *result = 0;
  return true;
}

// The engine's job signal sends the writer nothing at a printer switch; the CSV file of the job
// is closed then, before the back-end is unloaded.
void AfterJobSignal(int type) {
  if (type == 2) csv::CloseAtPrinterSwitch();
}

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "csvout";
  d.build = &engine::CsvBuild();
  d.writer = &csv::CsvWriterOps();
  d.own_attribute = OwnAttribute;
  d.after_job_signal = AfterJobSignal;
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace csvout

extern "C" PAXMERE_EXPORT int SetCSVFileName(const char* file_name, int level, int mode) {
  try {
    return csv::SetCSVFileName(file_name, level, mode);
  } catch (...) {
    return 0;
  }
}
static_assert(std::is_same_v<decltype(&SetCSVFileName), PaxSetCSVFileName>);
