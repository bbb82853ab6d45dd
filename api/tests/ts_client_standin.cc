// A terminal-service client-printer library for the tests: one session with two client
// printers and one message. The real library is an outside product; printapi's road to it is
// tested against this one.
#include <cstdlib>
#include <cstring>

#include "platform/export.h"
#include "printapi/ts_client.h"

namespace {
char g_message[] = "client session 7 ready";
char* g_messages[] = {g_message};
int g_message_count = 1;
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

PAXMERE_EXPORT int TsPrintToClientPrinter(const char*, const char*, const char*) { return 1; }

}  // extern "C"
