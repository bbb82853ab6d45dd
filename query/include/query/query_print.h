// Printing straight from a database query, for the report writer's KySetQuery, KyCondition,
// KyExecQuery and KyOutputQuery: the bound query and its open cursor, every row's columns
// turned into field outputs of the same names (with optional form and document columns), and
// the rows written as a comma-separated file. The report writer hands in its own exports
// (run with their full call frame) and its form state through Host.
#pragma once
#include <string>

namespace queryprint {

struct Host {
  int (*set_form)(int handle, const char* form, int mode) = nullptr;
  int (*s_out)(int handle, const char* field, const char* text) = nullptr;
  int (*end_record)(int handle) = nullptr;
  int (*end_page)(int handle) = nullptr;
  int (*end_doc)(int handle) = nullptr;
  int (*set_doc_name2)(int handle, const char* name) = nullptr;
  bool form_set = false;   // KySetForm was called: its saved name and mode are the form
  // Whether the last KySetForm set a form, read after the one KyExecQuery makes itself: its
  // answer to the caller may be an ignored error turned into 0. Without it, that answer.
  bool (*form_is_set)() = nullptr;
  std::string saved_form;  // SavedFormName
  int saved_mode = 0;      // SavedFormMode
  bool auto_form_query = false;  // [ReportWriter] AutoFormQuery
  bool progress = false;         // [Debug] Progress
};

// Status codes of the report writer (the values of its API).
enum {
  kNoMemory = -500,
  kCancelled = -508,
  kQueryError = -550,
  kNoForm = -551,
  kNoQuery = -552,
  kNoColumn = -553,
  kNoRow = -554,
  kNoField = -555,
  kNoFile = -556,
};

// KySetQuery: the bound query is deleted, then a new one made (mode 0: the source is a
// definition file, resolved through the form search path). 0, or kQueryError.
int SetQuery(void* owner, const char* data_source, const char* source, int mode,
             std::string* resolved = nullptr);
// KyCondition: the cursor is closed; 0, kNoQuery or kQueryError.
int Condition(const char* text, int mode);
int ExecQuery(int handle, const Host& host);
int OutputQuery(const char* file);
// KyInit, KyQuit, KyAbortDoc: the bound query is deleted and its cursor forgotten.
void Forget();

}  // namespace queryprint
