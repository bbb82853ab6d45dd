// The entries printapi binds in every back-end. Each catches everything: no exception
// leaves the library. A back-end's descriptor may observe every entry (the test back-end
// records its trace that way).
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "abi/backend_entries.h"
#include "abi/status.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "platform/export.h"

namespace {

void Observe(const char* entry, const std::string& argument) {
  if (auto fn = engine::Backend().observe_entry) fn(entry, argument.c_str());
}

// The same, with the argument's text made only when the back-end observes: a field call
// passes three such entries.
template <class MakeText>
void ObserveMade(const char* entry, MakeText make) {
  if (auto fn = engine::Backend().observe_entry) fn(entry, make().c_str());
}

std::string TextOf(const char* text, int length) {
  return text && length > 0 ? std::string(text, strnlen(text, static_cast<size_t>(length))) : "";
}

// What the library's unloading releases.
void ReleaseModuleState() {
  engine::EngineServices& s = engine::Services();
  if (s.delete_temp_pictures) s.delete_temp_pictures();
  if (s.free_vuzed_dll) s.free_vuzed_dll();
  if (s.free_gaiji_font_map) s.free_gaiji_font_map();
  engine::FreeAtDetach();
}

struct Detach {
  ~Detach() { ReleaseModuleState(); }
} g_detach;

}  // namespace

extern "C" {

// A library loaded afresh holds no job; one kept loaded since an earlier session is set back
// to that state: its job, page loop and writer start anew instead of where the last job left
// them.
PAXMERE_EXPORT void PaxmereSessionStart(void) {
  try {
    ReleaseModuleState();
    engine::ResetSessionState();
  } catch (...) {
  }
}

PAXMERE_EXPORT int from1A(int length, char* text) {
  try {
    ObserveMade("from1A", [&] { return TextOf(text, length); });
    return engine::From1A(length, text);
  } catch (...) {
    engine::SetErrStatus(paxabi::kNoMemory, "");
    return 0;
  }
}

// The data-line door: the text is field data even when it begins with "/{". printapi sends
// the values of its field-output calls here, and commands only through from1A.
PAXMERE_EXPORT int from1AData(int length, const char* text) {
  try {
    ObserveMade("from1AData", [&] { return TextOf(text, length); });
    return engine::From1AData(length, text);
  } catch (...) {
    engine::SetErrStatus(paxabi::kNoMemory, "");
    return 0;
  }
}

PAXMERE_EXPORT int AllocInitialize(const char* path) {
  try {
    Observe("AllocInitialize", path ? path : "");
    return engine::AllocInitializeEntry(path);
  } catch (...) {
    engine::SetErrStatus(paxabi::kNoMemory, "");
    return 0;
  }
}

PAXMERE_EXPORT int DeAlloc(void) {
  try {
    Observe("DeAlloc", "");
    return engine::DeAllocEntry();
  } catch (...) {
    return 1;
  }
}

PAXMERE_EXPORT int GetStatus(void) {
  ObserveMade("GetStatus", [] { return std::to_string(engine::State().status); });
  return engine::State().status;
}

// Not observed: printapi asks it for KyGetErrorString, which is no call of the job.
PAXMERE_EXPORT const char* GetStatusDetail(int code) {
  try {
    return engine::EngineStatusDetail(code);
  } catch (...) {
    return "";
  }
}

PAXMERE_EXPORT int InitPrinter(int dc, void* messages) {
  try {
    Observe("InitPrinter", std::to_string(dc));
    return engine::InitPrinterEntry(messages);
  } catch (...) {
    engine::SetErrStatus(paxabi::kNoMemory, "");
    return 0;
  }
}

PAXMERE_EXPORT int Start_End_Signal(int type) {
  try {
    Observe("Start_End_Signal", std::to_string(type));
    engine::EngineLog(6, "Start_End_Signal(%d) ...\r\n", type);
    engine::State().null_output_mode = 0;
    if (auto before = engine::Backend().before_job_signal) before(type);
    // The printer switch returns as soon as its job is ended, without an end line; the
    // build's job signal may return early without one too.
    bool end_line = type != 2;
    if (engine::Services().job_signal) end_line = engine::Services().job_signal(type);
    if (auto after = engine::Backend().after_job_signal) after(type);
    if (end_line) engine::EngineLog(6, "Start_End_Signal(...) End\r\n");
    return 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int VuzedCall(const char* formula, char* result) {
  try {
    Observe("VuzedCall", formula ? formula : "");
    if (auto fn = engine::Services().vuzed_call) return fn(formula, result);
    return 0;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int GetAttribute(const char* field, const char* item, char* out) {
  try {
    Observe("GetAttribute", std::string(field ? field : "") + "," + (item ? item : ""));
    engine::ResetEngineStatus();
    int answer = 0;
    if (auto own = engine::Backend().own_attribute; own && own(field, item, out, &answer))
      return answer;
    if (auto fn = engine::Services().get_attribute) return fn(field, item, out);
    if (out) out[0] = '\0';
    return engine::EngineStatus();
  } catch (...) {
    return -10;
  }
}

// The printer's form store: the back-end's own entries (rpdlout), else observed only.
PAXMERE_EXPORT void SetPrinterKind(int kind) {
  try {
    Observe("SetPrinterKind", std::to_string(kind));
    if (auto fn = engine::Backend().set_printer_kind) fn(kind);
  } catch (...) {
  }
}
PAXMERE_EXPORT void SetPrinterGroupName(const char* group) {
  try {
    Observe("SetPrinterGroupName", group ? group : "");
    if (auto fn = engine::Backend().set_printer_group_name) fn(group);
  } catch (...) {
  }
}
PAXMERE_EXPORT void PreLoadForm(const char* form, int cache) {
  try {
    Observe("PreLoadForm", form ? form : "");
    if (auto fn = engine::Backend().preload_form) fn(form, cache);
  } catch (...) {
  }
}

}  // extern "C"

// The exports keep the signatures printapi binds.
static_assert(std::is_same_v<decltype(&from1A), PaxFrom1A>);
static_assert(std::is_same_v<decltype(&PaxmereSessionStart), PaxSessionStart>);
static_assert(std::is_same_v<decltype(&from1AData), PaxFrom1AData>);
static_assert(std::is_same_v<decltype(&AllocInitialize), PaxAllocInitialize>);
static_assert(std::is_same_v<decltype(&DeAlloc), PaxDeAlloc>);
static_assert(std::is_same_v<decltype(&GetStatus), PaxGetStatus>);
static_assert(std::is_same_v<decltype(&GetStatusDetail), PaxGetStatusDetail>);
static_assert(std::is_same_v<decltype(&InitPrinter), PaxInitPrinter>);
static_assert(std::is_same_v<decltype(&Start_End_Signal), PaxStartEndSignal>);
static_assert(std::is_same_v<decltype(&VuzedCall), PaxVuzedCall>);
static_assert(std::is_same_v<decltype(&GetAttribute), PaxGetAttribute>);
static_assert(std::is_same_v<decltype(&SetPrinterKind), PaxSetPrinterKind>);
static_assert(std::is_same_v<decltype(&SetPrinterGroupName), PaxSetPrinterGroupName>);
static_assert(std::is_same_v<decltype(&PreLoadForm), PaxPreLoadForm>);
