// A terminal-service client-printer library for the tests: one session with two client
// printers and one message. The real library is an outside product; printapi's road to it is
// tested against this one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/export.h"
#include "printapi/ts_client.h"

namespace {
char g_message[] = "client session 7 ready";
char* g_messages[] = {g_message};
int g_message_count = 1;
int TakeClientFile(const char* file, const char* printer);

// True for a printer of this session; else the refusal becomes the library's one message.
bool ClientPrinter(const char* printer, char* refusal) {
  if (printer && (strcasecmp(printer, "Client Laser/7") == 0 ||
                  strcasecmp(printer, "Client Label/7") == 0))
    return true;
  g_messages[0] = refusal;
  g_message_count = 1;
  return false;
}
}  // namespace

extern "C" {

PAXMERE_EXPORT int TsInitialize(void) { return getenv("PAXTEST_TS_REFUSE") ? 0 : 1; }

PAXMERE_EXPORT char** TsGetErrMessages(int* count) {
  if (count) *count = g_message_count;
  return g_messages;
}

PAXMERE_EXPORT void TsFreeErrMessages(void) { g_message_count = 0; }

PAXMERE_EXPORT TsPrinterInfo* TsEnumPrinters(int* count) {
  static char names[][32] = {"Client Laser/7", "Client Label/7"};
  static char drivers[][32] = {"Client Laser Driver", "Client Label Driver"};
  auto* list = static_cast<TsPrinterInfo*>(calloc(2, sizeof(TsPrinterInfo)));
  if (!list) return nullptr;
  for (int i = 0; i < 2; ++i) {
    list[i].pPrinterName = names[i];
    list[i].pDriverName = drivers[i];
  }
  if (count) *count = 2;
  return list;
}

// A job for a printer of another session (or for no printer) is refused with a message, as
// the client refuses it. With PAXTEST_TS_COPY set, the job's file is copied there, as the
// client would receive it.
PAXMERE_EXPORT int TsPrintToClientPrinter(const char* file, const char* printer, const char*) {
  return TakeClientFile(file, printer);
}

// The client printers print 300 x 600 dots per inch; another printer is refused with a
// message.
PAXMERE_EXPORT int TsGetResolution(const char* printer, int* x, int* y) {
  static char unknown[] = "no resolution for this printer";
  if (!ClientPrinter(printer, unknown)) return 0;
  *x = 300, *y = 600;
  return 1;
}

// An EMF container of gdiout, taken as the spool files are; PAXTEST_TS_DOC gets the document
// name.
PAXMERE_EXPORT int TsPrintEmfToClientPrinter(const char* file, const char* printer,
                                             const char* doc) {
  if (const char* keep = getenv("PAXTEST_TS_DOC")) {
    if (FILE* f = fopen(keep, "wb")) fputs(doc ? doc : "", f), fclose(f);
  }
  return TakeClientFile(file, printer);
}

}  // extern "C"

namespace {
int TakeClientFile(const char* file, const char* printer) {
  static char unknown[] = "no such client printer";
  if (!ClientPrinter(printer, unknown)) return 0;
  const char* copy = getenv("PAXTEST_TS_COPY");
  if (!copy) return 1;
  FILE* in = fopen(file, "rb");
  FILE* out = fopen(copy, "wb");
  bool ok = in && out;
  char buf[4096];
  for (size_t n; ok && (n = fread(buf, 1, sizeof buf, in)) > 0;) ok = fwrite(buf, 1, n, out) == n;
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = false;
  return ok ? 1 : 0;
}
}  // namespace
