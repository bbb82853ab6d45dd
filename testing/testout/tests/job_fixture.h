// A print job through the engine linked into the test itself, with a recording writer: the
// settings folder, a form, the entry calls printapi makes, and listeners that stand in for a
// network printer.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "testing/listener.h"
#include "testing/temp_home.h"

namespace jobtest {

// What the recording writer saw: the operations in order, and the output slot texts at each
// Page_Out.
struct Seen {
  std::vector<std::string> ops;
  std::vector<std::vector<std::string>> page_slots;
  std::string bytes;  // everything the writer wrote, in order
  int pages = 0;
};
inline Seen g_seen;

inline void Op(const std::string& name) { g_seen.ops.push_back(name); }

inline void PageOut() {
  Op("Page_Out");
  engine::EngineState& st = engine::State();
  std::vector<std::string> slots;
  for (int i = 0; i < engine::SlotsInUse(); ++i) slots.push_back(st.pFieldBuff[i]->str);
  g_seen.page_slots.push_back(slots);
  bool page_mode = !engine::IsJobSpoolMode();
  if (page_mode) engine::StartDocument();
  ++g_seen.pages;
  std::string text = "PAGE " + std::to_string(g_seen.pages) + " part " +
                     std::to_string(engine::StackPosition()) + "\n";
  for (const std::string& s : slots) text += s + "\n";
  // Enough bytes that a page spans several records.
  text += std::string(1500, static_cast<char>('a' + g_seen.pages % 26)) + "\n";
  g_seen.bytes += text;
  engine::EscBuffWrite(static_cast<int>(text.size()), text.data());
  if (page_mode) engine::EndDocument();
}

inline const engine::WriterOps kRecordingWriter = [] {
  engine::WriterOps o;
  o.STD_Init = [] { Op("STD_Init"); };
  o.FormRegistStart = [] { Op("FormRegistStart"); };
  o.Page_Out = PageOut;
  o.STD_End = [] { Op("STD_End"); };
  o.FormRegistEnd = [] { Op("FormRegistEnd"); };
  o.BannerPageOut = [] { Op("BannerPageOut"); };
  o.D_JobEnd = [](int type) { Op("D_JobEnd " + std::to_string(type)); };
  o.D_Eject = [] { Op("D_Eject"); };
  o.D_FieldSubXXXX = [](int f, int slot, int) {
    Op("D_FieldSubXXXX " + std::to_string(f) + " [" + engine::State().pFieldBuff[slot]->str + "]");
  };
  return o;
}();

inline const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "jobtest";
  d.writer = &kRecordingWriter;
  return d;
}();

// A simple form: fields a (Keta 10), b (full-width Keta 10), c (3 repeats), a barcode field.
inline std::string FormText(int copies = 1, int parts = 1) {
  return "Page 2 0 0 0 0 0 " + std::to_string(copies) + " " + std::to_string(parts) +
         " \"Job\"\n"
         "Field 1 a 0 10 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 0 0 0 0\n"
         "Field 2 b 0 10 1 1 1 1 1800 0 100 500 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 0 0 0 0 \"\" 1\n"
         "Field 3 c 0 6 1 1 1 1 1800 0 100 700 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 1 2 1 80\n"
         "Field 4 code 13 13 1 1 1 1 2400 0 200 2400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\""
         " \"111\" 0 0 2\n";
}

class JobTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineState();
    engine::ResetJobState();
    engine::ResetPageLoop();
    engine::RegisterBackend(&kDescriptor);
    g_seen = Seen{};
  }
  void TearDown() override {
    engine::DeAllocEntry();
    engine::FreeAtDetach();
    engine::ResetJobState();
    engine::ResetPageLoop();
    engine::SetRecordTap(nullptr);
    engine::RegisterBackend(nullptr);
  }
  // QZREPORT.INI lines (without the file's other defaults).
  void Settings(const std::string& text) { home.WriteIni("QZREPORT.INI", text); }
  int Send(const std::string& text) {
    std::string copy = text;
    engine::From1A(static_cast<int>(copy.size()), copy.data());
    return engine::EngineStatus();
  }
  // InitPrinter, the job start, and the form with mode R.
  void Start(const std::string& form = FormText()) {
    ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
    engine::JobSignal(0);
    home.WriteIni("F.FRM", form);
    std::string path = home.Path("F.FRM");
    ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
    ASSERT_EQ(Send("/{READ " + path + "}/\r\n"), 0);
    Send("/{MODE R}/\r\n");
  }
  // One page: a value for field a, then the page end. Returns the status of the page end.
  int Page(const std::string& a) {
    Send("/{FDID a}/\r\n");
    Send(a);
    return Send("/{EOFD}/\r\n");
  }
  // The job end as KyQuit sends it; the status it leaves.
  int End() {
    engine::ResetEngineStatus();
    engine::JobSignal(1);
    return engine::EngineStatus();
  }
};

using paxtest::Listener;  // testing/listener.h

}  // namespace jobtest
