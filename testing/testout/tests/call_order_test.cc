// The writer-call order of each engine build, read from libtestout.so's trace: a table of jobs
// (settings, form, the entry calls printapi makes) and the writer operations each must see, in
// order. The rows of the reference build are the order xeroxout relies on today; the rows of
// the ESC/Page, newer, newer-pcl5, lips3, screen, GDI, CSV, dot, FM-LBP and SATO builds are those
// builds'; the rows of builds not made yet are disabled until they exist (run them with
// --gtest_also_run_disabled_tests).
//
// Only the operations that frame a job and its pages are compared (the field, picture and
// line operations inside a Page_Out are the page's content, checked elsewhere, unless a row
// asks for the field operations), plus the job signals and the commands, so a row reads as
// the job it runs. The build's document
// steps (StartDocument, EndDocument) appear once testout traces them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "abi/form_records.h"
#include "abi/print_manager_blocks.h"
#include "testing/temp_home.h"
#include "testing/testout_library.h"

namespace {

using paxtest::TestoutLibraryPath;

// Fields a and b; `copies` copies of `parts` page parts; a Box with mask `box_mask` when set.
std::string Form(int copies, int parts) {
  return "Page 2 0 0 0 0 0 " + std::to_string(copies) + " " + std::to_string(parts) +
         " \"Order\"\n"
         "Field 1 a 0 10 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 0 0 0 0\n"
         "Field 2 b 0 10 1 1 1 1 1800 0 100 500 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 0 0 0 0\n";
}

struct OrderCase {
  const char* name;
  const char* build;     // the engine build the job runs under (testout's descriptor names it)
  std::string settings;  // QZREPORT.INI
  int copies, parts;
  // The job, one step each: "init", "start" (job start), "form" (AllocInitialize, READ,
  // MODE R), "page X" (field a = X, then EOFD), "/{...}" (a command as sent), "end" (job end),
  // "switch" (printer switch), "dealloc".
  std::vector<std::string> steps;
  std::vector<std::string> want;
  // The field operations are compared too: "D_FieldSubXXXX field,slot,repeat", with "empty"
  // after an occurrence without data.
  bool fields = false;
};

// The job spool settings every row starts from; a row adds its own.
const std::string kJobSpool = "[PrintManage]\nSpoolMethod=2\n[SpoolMode]\nMode=1\n";
const std::string kPageSpool = "[PrintManage]\nSpoolMethod=2\n[SpoolMode]\nMode=0\n";

// clang-format off
// A row's operations: the first ones of its build's jobs, then its own.
std::vector<std::string> Then(std::vector<std::string> head,
                              std::initializer_list<const char*> rest) {
  head.insert(head.end(), rest.begin(), rest.end());
  return head;
}

// The job start and the form read.
const std::vector<std::string> kRead = {"InitPrinterXXXX", "Start_End_Signal 0", "/{READ}",
                                        "/{MODE}"};
// The job start with the writer's, and the form read.
const std::vector<std::string> kReferenceRead = {"InitPrinterXXXX", "Start_End_Signal 0",
                                                 "D_JobEnd 0", "/{READ}", "/{MODE}"};
// The job start with the writer's ("D_JobEnd 0"), the form read and its first page, as the
// reference loops print them.
const std::vector<std::string> kReferenceFirstPage =
    Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
                          "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd"});
// The job start, the form read and its first page, ended with STD_End.
const std::vector<std::string> kFirstPage =
    Then(kRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
                 "STD_End", "FormRegistEnd"});
// The same in a document of its own.
const std::vector<std::string> kFirstPageDocument =
    Then(kRead, {"/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
                 "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument"});
// The job start, the form read and its first page opened with Page_Start and left open.
const std::vector<std::string> kOpenPage =
    Then(kRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Start 0",
                 "Page_Out part=0,copy=0", "FormRegistEnd"});
// The same in a document of its own.
const std::vector<std::string> kOpenPageDocument =
    Then(kRead, {"/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
                 "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd", "EndDocument"});

const std::vector<std::string> kOnePageJob = {"init", "start", "form", "page x", "end",
                                              "dealloc"};

// --- The reference build: the order of today ---------------------------------------------
const OrderCase kReference[] = {
    {"OnePage", "reference", kJobSpool, 1, 1, kOnePageJob,
     Then(kReferenceFirstPage, {"Start_End_Signal 1", "D_JobEnd 1"})},
    // Copies outside, parts inside; STD_End after every part.
    {"TwoCopiesTwoParts", "reference", kJobSpool, 2, 2, kOnePageJob,
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "Page_Out part=1,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=0,copy=1", "STD_End", "Page_Out part=1,copy=1", "STD_End", "FormRegistEnd",
      "Start_End_Signal 1", "D_JobEnd 1"})},
    // The second page of a form neither starts the writer nor registers the form again; a READ
    // does both again.
    {"TwoPagesThenReread", "reference", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "form", "page z", "end"},
     Then(kReferenceFirstPage, {"/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    // The banner before the first page, once per load.
    {"BannerBefore", "reference", kJobSpool + "[Banner]\nBannerFlg=1\nBannerTiming=0\n", 1, 1,
     {"init", "start", "form", "page x", "form", "page y", "end"},
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "BannerPageOut", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{READ}", "/{MODE}", "/{FDID}",
      "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"PageSpoolMode", "reference", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kReferenceFirstPage, {"/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    // The test page: every part, STD_End after each, FormRegistEnd once.
    {"TestPrint", "reference", kJobSpool, 1, 2,
     {"init", "start", "form", "/{TEST}/", "end"},
     Then(kReferenceRead, {"/{TEST}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0,test",
      "STD_End", "Page_Out part=1,copy=0,test", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    {"Eject", "reference", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{EJCT}/", "end"},
     Then(kReferenceFirstPage, {"/{EJCT}", "D_Eject", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"EndDoc", "reference", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "end"},
     Then(kReferenceFirstPage, {"/{ENDDOC}", "D_JobEnd 2", "Start_End_Signal 1", "D_JobEnd 1"})},
    // A printer switch ends the job without the writer.
    {"PrinterSwitch", "reference", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "switch"},
     Then(kReferenceFirstPage, {"Start_End_Signal 2"})},
    // Stacked pages: stored at each page end, printed part by part by STKP.
    {"StackOutput", "reference", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "page y", "/{STKP 1,2}/",
      "/{STKD}/", "end"},
     Then(kReferenceRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{FDID}", "/{EOFD}",
      "/{STKP}", "StartDocument", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
      "STD_End", "FormRegistEnd", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=1,copy=0", "STD_End", "FormRegistEnd", "Page_Out part=1,copy=0", "STD_End",
      "FormRegistEnd", "/{STKD}", "Start_End_Signal 1", "D_JobEnd 1"})},
    // A stored page of three page parts printed again with the part mask 5: parts 1 and 3.
    {"StoredPagePartsByMask", "reference", kJobSpool, 1, 3,
     {"init", "start", "reprint parts 1 and 3", "end"},
     {"InitPrinterXXXX", "Start_End_Signal 0", "D_JobEnd 0", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "Page_Out part=2,copy=0", "STD_End", "FormRegistEnd",
      "Start_End_Signal 1", "D_JobEnd 1"}},
};

// --- The newer build (the LIPS family): its own page start and end, no STD_End ------------
// The job end closes the page (and prints the banner after the job) before the writer's job
// end, so those bytes stay inside the job it ends.
const OrderCase kNewer[] = {
    // Job spool mode: the job opens at the first batch only; the job end sends the page end.
    {"JobSpoolTwoPages", "newer", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kOpenPage, {"/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Start_End_Signal 1", "Page_End 0", "BatchEnd", "D_JobEnd 1"})},
    // Document per batch; the job end is a last document of its own.
    {"DocumentPerBatch", "newer", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "end"},
     Then(kOpenPageDocument, {"Start_End_Signal 1", "StartDocument", "Page_End 0", "BatchEnd",
      "D_JobEnd 1", "EndDocument"})},
    // A READ in the job without continuation: this batch and every later one close the page
    // and open again.
    {"RereadReopens", "newer", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "form", "page y", "page z", "end"},
     Then(kOpenPage, {"/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "Page_End 0", "BatchEnd",
      "STD_Init", "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "/{FDID}", "/{EOFD}", "Page_End 0", "BatchEnd", "STD_Init", "FormRegistStart", "Page_Start 0",
      "Page_Out part=0,copy=0", "FormRegistEnd", "Start_End_Signal 1", "Page_End 0", "BatchEnd",
      "D_JobEnd 1"})},
    // A continued form (page overflow) after a plain batch: its series page is not open yet,
    // so the page is closed and the writer opened again.
    {"ContinuedFormAfterAPlainBatch", "newer", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{POVF 1}/", "page y", "end"},
     Then(kOpenPage, {"/{POVF}", "/{FDID}", "/{EOFD}", "Page_End 0", "STD_Init",
      "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Start_End_Signal 1", "Page_End 0", "BatchEnd", "D_JobEnd 1"})},
    // The banner after the job, after the page end and before the job end.
    {"BannerAfter", "newer", kJobSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1,
     {"init", "start", "form", "page x", "end"},
     Then(kOpenPage, {"Start_End_Signal 1", "Page_End 0", "BatchEnd", "BannerPageOut",
      "D_JobEnd 1"})},
    // Outside job spool mode the banner after the job is printed too, in the last document.
    {"BannerAfterDocumentPerBatch", "newer",
     kPageSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1,
     {"init", "start", "form", "page x", "end"},
     Then(kOpenPageDocument, {"Start_End_Signal 1", "StartDocument", "Page_End 0", "BatchEnd",
      "BannerPageOut", "D_JobEnd 1", "EndDocument"})},
    // The banner before the job: once, before the writer's set-up of the first batch.
    {"BannerBefore", "newer", kJobSpool + "[Banner]\nBannerFlg=1\nBannerTiming=0\n", 1, 1,
     {"init", "start", "form", "page x", "form", "page y", "end"},
     Then(kRead, {"/{FDID}", "/{EOFD}", "BannerPageOut", "STD_Init", "FormRegistStart",
      "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd", "/{READ}", "/{MODE}", "/{FDID}",
      "/{EOFD}", "Page_End 0", "BatchEnd", "STD_Init", "FormRegistStart", "Page_Start 0",
      "Page_Out part=0,copy=0", "FormRegistEnd", "Start_End_Signal 1", "Page_End 0", "BatchEnd",
      "D_JobEnd 1"})},
    // No batch since the job start: no page end, no banner, and no job end for a job that
    // was never opened (it spooled a lone job end).
    {"EmptyJob", "newer", kJobSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1,
     {"init", "start", "form", "end"},
     Then(kRead, {"Start_End_Signal 1"})},
    // The test page: every part, no STD_End; outside job spool mode its own document with the
    // page end.
    {"TestPrint", "newer", kPageSpool, 1, 2,
     {"init", "start", "form", "/{TEST}/", "end"},
     Then(kRead, {"/{TEST}", "StartDocument", "STD_Init", "FormRegistStart", "Page_Start 0",
      "Page_Out part=0,copy=0,test", "Page_Out part=1,copy=0,test", "Page_End 0", "BatchEnd",
      "FormRegistEnd", "EndDocument", "Start_End_Signal 1", "StartDocument", "Page_End 0",
      "BatchEnd", "D_JobEnd 1", "EndDocument"})},
    // Two copies of two parts: FormRegistEnd after each copy.
    {"TwoCopiesTwoParts", "newer", kJobSpool, 2, 2, kOnePageJob,
     Then(kRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Start 0",
      "Page_Out part=0,copy=0", "Page_Out part=1,copy=0", "FormRegistEnd", "Page_Out part=0,copy=1",
      "Page_Out part=1,copy=1", "FormRegistEnd", "Start_End_Signal 1", "Page_End 0", "BatchEnd",
      "D_JobEnd 1"})},
    // "/{ENDDOC}" in the job sends no writer job end.
    {"EndDoc", "newer", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "end"},
     Then(kOpenPage, {"/{ENDDOC}", "Start_End_Signal 1", "Page_End 0", "BatchEnd",
      "D_JobEnd 1"})},
    // A printer switch sends no writer job end.
    {"PrinterSwitch", "newer", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "switch"},
     Then(kOpenPage, {"Start_End_Signal 2"})},
    // Stacked pages: a document of their own in every spool mode, opened with the page start;
    // outside job spool mode it closes the page, in job spool mode the page stays open.
    {"StackOutputPageSpool", "newer", kPageSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Page_Out part=1,copy=0", "FormRegistEnd", "Page_End 0", "BatchEnd", "EndDocument",
      "/{STKD}"})},
    {"StackOutputJobSpool", "newer", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Page_Out part=1,copy=0", "FormRegistEnd", "/{STKD}"})},
    // The first part printed as the page is stacked ([Stack] Print1): the set-up for the first
    // stacked page, no page start, then the page end and the document end.
    {"StackOutputFirst", "newer", kJobSpool + "[Stack]\nPrint1=ON\n", 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKD}/"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "FormRegistEnd", "Page_End 0", "BatchEnd",
      "EndDocument", "/{STKD}"})},
};

// --- The newer build's loops as pcl5out keeps them (lips3out): the batch end is the job end -
const OrderCase kNewerPcl5[] = {
    // Job spool mode: no D_JobEnd after the page end, nor after the pending copies.
    {"JobSpoolTwoPages", "newer-pcl5", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kOpenPage, {"/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Start_End_Signal 1", "Page_End 0", "BatchEnd"})},
    // Document per batch; the job end's page end and batch end are a last document, with the
    // banner after them.
    {"DocumentPerBatchBannerAfter", "newer-pcl5",
     kPageSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1,
     {"init", "start", "form", "page x", "end"},
     Then(kOpenPageDocument, {"Start_End_Signal 1", "StartDocument", "Page_End 0", "BatchEnd",
      "BannerPageOut", "EndDocument"})},
    // A job without pages: nothing at its end, in both spool modes (the newer build sends a
    // last document outside job spool mode).
    {"EmptyJobPageSpool", "newer-pcl5", kPageSpool, 1, 1, {"init", "start", "form", "end"},
     Then(kRead, {"Start_End_Signal 1"})},
    {"EmptyJobJobSpool", "newer-pcl5", kJobSpool, 1, 1, {"init", "start", "form", "end"},
     Then(kRead, {"Start_End_Signal 1"})},
    // A second job of the same load that prints nothing: the first job's opening does not
    // count for it.
    {"SecondJobEmpty", "newer-pcl5", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "end", "start", "end"},
     Then(kOpenPageDocument, {"Start_End_Signal 1", "StartDocument", "Page_End 0", "BatchEnd",
      "EndDocument", "Start_End_Signal 0", "Start_End_Signal 1"})},
    // Stacked pages under the page brackets, no STD_End: in job spool mode the job end closes
    // them; outside it they close their own document, and the job end has nothing to close.
    {"StackOutputJobSpool", "newer-pcl5", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/",
      "end"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Page_Out part=1,copy=0", "FormRegistEnd", "/{STKD}", "Start_End_Signal 1", "Page_End 0",
      "BatchEnd"})},
    {"StackOutputPageSpool", "newer-pcl5", kPageSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/",
      "end"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Page_Out part=1,copy=0", "FormRegistEnd", "Page_End 0", "BatchEnd", "EndDocument", "/{STKD}",
      "Start_End_Signal 1"})},
    // The first part of a stacked page printed at once: its own document with the page end
    // and the batch end in every spool mode (no D_JobEnd).
    {"StackOutputFirst", "newer-pcl5", kJobSpool + "[Stack]\nPrint1=ON\n", 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKD}/", "end"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "FormRegistEnd", "Page_End 0", "BatchEnd",
      "EndDocument", "/{STKD}", "Start_End_Signal 1"})},
};

// --- The ESC/Page build: a document per batch, the job end only after output --------------
const OrderCase kEscPage[] = {
    // Every document complete on its own: the set-up and the form in each, the banner once.
    {"DocumentPerBatch", "escpage", kPageSpool + "[Banner]\nBannerFlg=1\nBannerTiming=0\n", 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kRead, {"/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "BannerPageOut",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument",
      "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // Outside job spool mode the trailing banner is a document of its own (always flushed).
    {"BannerAfterPageSpool", "escpage", kPageSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n",
     1, 1, kOnePageJob,
     Then(kFirstPageDocument, {"Start_End_Signal 1", "StartDocument", "BannerPageOut",
      "EndDocument", "D_JobEnd 1"})},
    // No output: no job end at all.
    {"EmptyJob", "escpage", kJobSpool, 1, 1, {"init", "start", "form", "end", "switch"},
     Then(kRead, {"Start_End_Signal 1", "Start_End_Signal 2"})},
    {"TestPrint", "escpage", kPageSpool, 1, 2, {"init", "start", "form", "/{TEST}/", "end"},
     Then(kRead, {"/{TEST}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0,test", "STD_End", "Page_Out part=1,copy=0,test", "STD_End",
      "FormRegistEnd", "EndDocument", "Start_End_Signal 1", "D_JobEnd 1"})},
    // The banner after the job comes before the job end.
    {"BannerAfter", "escpage", kJobSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1,
     {"init", "start", "form", "page x", "end"},
     Then(kFirstPage, {"Start_End_Signal 1", "BannerPageOut", "D_JobEnd 1"})},
    // A printer switch after output sends the job end.
    {"PrinterSwitch", "escpage", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "switch"},
     Then(kFirstPage, {"Start_End_Signal 2", "D_JobEnd 2"})},
    // "/{ENDDOC}" sends nothing to the writer.
    {"EndDoc", "escpage", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "end"},
     Then(kFirstPage, {"/{ENDDOC}", "Start_End_Signal 1", "D_JobEnd 1"})},
    // The eject outside job spool mode: its set-up is a document of its own.
    {"EjectPageSpool", "escpage", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "/{EJCT}/", "end"},
     Then(kFirstPageDocument, {"/{EJCT}", "StartDocument", "D_Eject", "EndDocument",
      "Start_End_Signal 1", "D_JobEnd 1"})},
    // The first stacked page printed at once: a document of its own in job spool mode too,
    // set up and registered (one page stacked), with no job end of its own.
    {"StackOutputFirst", "escpage", kJobSpool + "[Stack]\nPrint1=ON\n", 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKD}/", "end"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument",
      "/{STKD}", "Start_End_Signal 1", "D_JobEnd 1"})},
    // The stacked pages are a document of their own, with no job end.
    {"StackOutput", "escpage", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=1,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "/{STKD}"})},
};

// --- The GDI build (gdiout): the screen build, set up before and ended after every batch ---
const OrderCase kGdi[] = {
    // The form is read once: every page still gets its STD_Init, so a printer that STD_End
    // released with the page's document is opened again; the form registers once.
    {"FormSetOncePageSpool", "gdi", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "page z", "end"},
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "/{FDID}", "/{EOFD}", "STD_Init",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "/{FDID}", "/{EOFD}", "STD_Init",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"FormSetOnceJobSpool", "gdi", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "/{FDID}", "/{EOFD}", "STD_Init",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "Start_End_Signal 1", "D_JobEnd 1"})},
    // One STD_Init and one STD_End around all copies and parts of a page; a READ registers
    // the form again.
    {"CopiesPartsThenReread", "gdi", kPageSpool, 2, 2,
     {"init", "start", "form", "page x", "form", "page y", "end"},
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "Page_Out part=1,copy=0", "FormRegistEnd", "Page_Out part=0,copy=1",
      "Page_Out part=1,copy=1", "FormRegistEnd", "STD_End", "/{READ}", "/{MODE}", "/{FDID}",
      "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "Page_Out part=1,copy=0",
      "FormRegistEnd", "Page_Out part=0,copy=1", "Page_Out part=1,copy=1", "FormRegistEnd",
      "STD_End", "Start_End_Signal 1", "D_JobEnd 1"})},
    // Two copies of three parts, the middle one left out: four pages in one set-up, each copy
    // round registered, one close.
    {"SelectedPartsTwice", "gdi", kPageSpool, 2, 3,
     {"init", "start", "form", "/{SLSP 101 }/", "page x", "end"},
     Then(kReferenceRead, {"/{SLSP}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "Page_Out part=2,copy=0", "FormRegistEnd",
      "Page_Out part=0,copy=1", "Page_Out part=2,copy=1", "FormRegistEnd", "STD_End",
      "Start_End_Signal 1", "D_JobEnd 1"})},
    // ENDDOC ends the print manager's job and sets it up again; the writer's job end is not
    // called there.
    {"EndDoc", "gdi", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "end"},
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "/{ENDDOC}", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // While the TOTAL PAGE value is set the page is composed and reset, and no writer
    // operation is called.
    {"TotalPageCountsOnly", "gdi",
     kPageSpool + "[ReportWriter]\nNullOutputCommand=/{PAGECOUNT 1}/\n", 1, 1,
     {"init", "start", "form", "/{PAGECOUNT 1}/", "page x", "end"},
     Then(kReferenceRead, {"/{PAGECOUNT}", "/{FDID}", "/{EOFD}", "Start_End_Signal 1", "D_JobEnd 1"})},
    // The test page and the palette page: set up once, every part drawn, closed once (the
    // writer frames its own documents: no loop opens one).
    {"TestPrint", "gdi", kJobSpool, 1, 2, {"init", "start", "form", "/{TEST}/", "end"},
     Then(kReferenceRead, {"/{TEST}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0,test",
      "Page_Out part=1,copy=0,test", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    {"PalettePage", "gdi", kPageSpool, 1, 2, {"init", "start", "form", "/{TPAL}/", "end"},
     Then(kReferenceRead, {"/{TPAL}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
      "Page_Out part=1,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // Stacked pages: set up once, each page's parts, closed once with the document end.
    {"StackOutput", "gdi", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/"},
     Then(kReferenceRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "FormRegistEnd", "Page_Out part=1,copy=0",
      "FormRegistEnd", "STD_End", "EndDocument", "/{STKD}"})},
    // The first part printed as the page is stacked: the first stacked page registers the
    // form in a set-up of its own.
    {"StackOutputFirst", "gdi", kJobSpool + "[Stack]\nPrint1=ON\n", 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKD}/"},
     Then(kReferenceRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "StartDocument",
      "STD_Init", "FormRegistStart", "STD_Init", "Page_Out part=0,copy=0", "FormRegistEnd",
      "STD_End", "EndDocument", "/{STKD}"})},
};

// --- The screen build (pdfout): STD_End once per page, the writer's own documents --------
const OrderCase kScreen[] = {
    // STD_End once, after all parts and copies of the page.
    {"TwoCopiesTwoParts", "screen", kJobSpool, 2, 2, kOnePageJob,
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "Page_Out part=1,copy=0", "FormRegistEnd", "Page_Out part=0,copy=1",
      "Page_Out part=1,copy=1", "FormRegistEnd", "STD_End", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"PageSpoolMode", "screen", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "/{FDID}", "/{EOFD}",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"TestPrint", "screen", kJobSpool, 1, 2, {"init", "start", "form", "/{TEST}/", "end"},
     Then(kReferenceRead, {"/{TEST}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0,test",
      "Page_Out part=1,copy=0,test", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // The eject prints only pending repeated copies: no sheet to eject.
    {"EjectPrintsCopiesOnly", "screen", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{EJCT}/", "end"},
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "FormRegistEnd", "STD_End", "/{EJCT}", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // Stacked pages: no document started, STD_End once after them, then the document end.
    {"StackOutput", "screen", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "page y", "/{STKP 1,2}/",
      "/{STKD}/", "end"},
     Then(kReferenceRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{FDID}", "/{EOFD}",
      "/{STKP}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Page_Out part=0,copy=0", "FormRegistEnd", "Page_Out part=1,copy=0", "FormRegistEnd",
      "Page_Out part=1,copy=0", "FormRegistEnd", "STD_End", "EndDocument", "/{STKD}",
      "Start_End_Signal 1", "D_JobEnd 1"})},
};

// --- Builds to come: the order each family's build must give, disabled until it exists -----
// (each row is the first its back-end's issue must pass; a build of that name joins FindBuild).

// RPDL: the ESC/Page loops; STD_Init only when the page-setting judge reports a change (always
// on the first page), the form registered again before every batch while the job has started
// and the form has no stored number; the job end a document of its own outside job spool mode;
// a printer switch sends nothing to the writer.
const OrderCase kRpdl[] = {
    // The second page asks the judge (page_loop.setup_judge: no change, no STD_Init) and
    // registers the form in its own document; the job end is a document of its own
    // (job_signal.writer_job_end_own_document).
    {"SecondPageNoSetUp", "rpdl", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kFirstPageDocument, {"/{FDID}", "/{EOFD}", "StartDocument", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "Start_End_Signal 1",
      "StartDocument", "D_JobEnd 1", "EndDocument"})},
    // A READ of a form with the same page settings: the judge reports no change; in job spool
    // mode the job end goes into the open document.
    {"RereadSameSettings", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "form", "page y", "end"},
     Then(kFirstPage, {"/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    // job_signal.writer_job_end_at_switch off.
    {"PrinterSwitchSendsNothing", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "switch"},
     Then(kFirstPage, {"Start_End_Signal 2"})},
    // Two pages of one form in job spool mode: one STD_Init, one registration.
    {"TwoPagesOneSetUp", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kFirstPage, {"/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    // An output bin set before a READ of a form with the same settings is a change.
    {"OutputBinBeforeReadIsAChange", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{OBIN 3}/", "form", "page y", "end"},
     Then(kFirstPage, {"/{OBIN}", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // The eject marks a new form: the next page asks the judge and registers the form again
    // (rpdlout's D_Eject forgets the saved settings, so there the judge reports a change).
    {"EjectRegistersAgain", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{EJCT}/", "page y", "end"},
     Then(kFirstPage, {"/{EJCT}", "D_Eject", "/{FDID}", "/{EOFD}", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    // Outside job spool mode the banner after the job and the job end are each a document of
    // their own (job_signal.writer_job_end_own_document; the banner without the output test).
    {"BannerAndJobEndOwnDocuments", "rpdl",
     kPageSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1, kOnePageJob,
     Then(kFirstPageDocument, {"Start_End_Signal 1", "StartDocument", "BannerPageOut",
      "EndDocument", "StartDocument", "D_JobEnd 1", "EndDocument"})},
};

// RPDL's in-data commands (FRMW and the other store verbs are rpdlout's verb rows, which the
// test back-end carries under the RPDL build).
const OrderCase kRpdlCommands[] = {
    // The form store's test (the family's verb FRMW, then TEST): the set-up and the
    // registration in the test's document, no page part (page_loop.test_registers_only). The
    // trace writer sends no bytes while registering, and the job end follows output only.
    {"FormStoreTestRegistersOnly", "rpdl", kPageSpool, 1, 2,
     {"init", "start", "form", "/{FRMW}/", "/{TEST}/", "end"},
     Then(kRead, {"/{FRMW}", "/{TEST}", "StartDocument", "STD_Init", "FormRegistStart",
      "FormRegistEnd", "EndDocument", "Start_End_Signal 1"})},
    // The four ways the printer's form store is used. A registration on the hard disk: the
    // store verbs only set the writer's state; TEST registers only.
    {"StoreOnTheDisk", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "/{RTYP 1}/", "/{HDNO 5}/", "/{MKDR D 1}/", "/{PATH D 1\\F}/",
      "/{FRMW}/", "/{TEST}/", "end"},
     Then(kRead, {"/{RTYP}", "/{HDNO}", "/{MKDR}", "/{PATH}", "/{FRMW}", "/{TEST}", "STD_Init",
      "FormRegistStart", "FormRegistEnd", "Start_End_Signal 1"})},
    // A stored form printed as a page: FRMR, then a page in the order of any page (the
    // writer's FormRegistStart expands the form and ends its sheet).
    {"StoredFormAsAPage", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "/{HDNO 5}/", "/{FRMR}/", "page x", "end"},
     Then(kRead, {"/{HDNO}", "/{FRMR}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    // A deletion, then a test page (FRMD without FRMW: the test prints its page).
    {"DeleteBeforeTest", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "form", "/{HDNO 7}/", "/{FRMD}/", "/{TEST}/", "end"},
     Then(kRead, {"/{HDNO}", "/{FRMD}", "/{TEST}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0,test", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // A group's store named before READ: the pages in the order of any pages.
    {"GroupStoreBeforeRead", "rpdl", kJobSpool, 1, 1,
     {"init", "start", "/{RHDD G}/", "form", "page x", "page y", "end"},
     {"InitPrinterXXXX", "Start_End_Signal 0", "/{RHDD}", "/{READ}", "/{MODE}", "/{FDID}",
      "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
};

// NPDL: the ESC/Page loops; the job end's own steps take the writer's job end's place (none
// at the job start), the banner after the last page.
const OrderCase kNpdl[] = {
    // job_signal.routine kReference with writer_job_end off.
    {"JobEndWithoutWriterJobEnd", "npdl", kJobSpool, 1, 1, kOnePageJob,
     Then(kFirstPage, {"Start_End_Signal 1"})},
    {"BannerAfterLastPage", "npdl", kJobSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1,
     kOnePageJob,
     Then(kFirstPage, {"Start_End_Signal 1", "BannerPageOut"})},
    // Outside job spool mode the banner is a document of its own (job_signal.writer_job_end
    // off: the reference job signal without the writer's job end).
    {"BannerOwnDocumentPageSpool", "npdl",
     kPageSpool + "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 1, 1, kOnePageJob,
     Then(kFirstPageDocument, {"Start_End_Signal 1", "StartDocument", "BannerPageOut",
      "EndDocument"})},
};

// PRESCRIBE and CAPPL: the ESC/Page loops with the writer's job end (the switch back to the
// former emulation). PRESCRIBE's writer makes the job end's document itself outside job spool
// mode, only while the printer is still in PRESCRIBE; a printer switch after output sends its
// job end 2, as "/{ENDDOC}" does.
const OrderCase kPrescribe[] = {
    {"JobEndByTheWriter", "prescribe", kPageSpool, 1, 1, kOnePageJob,
     Then(kFirstPageDocument, {"Start_End_Signal 1", "D_JobEnd 1"})},
    {"EndDocSendsJobEnd", "prescribe", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "end"},
     Then(kFirstPage, {"/{ENDDOC}", "D_JobEnd 2", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"EndDocPageSpool", "prescribe", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "end"},
     Then(kFirstPageDocument, {"/{ENDDOC}", "D_JobEnd 2", "Start_End_Signal 1", "D_JobEnd 1"})},
    // A printer switch after output sends the writer's job end 2; without output nothing.
    {"SwitchAfterOutputPageSpool", "prescribe", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "switch"},
     Then(kFirstPageDocument, {"Start_End_Signal 2", "D_JobEnd 2"})},
    {"SwitchAfterOutputJobSpool", "prescribe", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "switch"},
     Then(kFirstPage, {"Start_End_Signal 2", "D_JobEnd 2"})},
    {"SwitchWithoutOutput", "prescribe", kPageSpool, 1, 1, {"init", "start", "form", "switch"},
     Then(kRead, {"Start_End_Signal 2"})},
};
const OrderCase kCappl[] = {
    {"JobEndOwnDocument", "cappl", kPageSpool, 1, 1, kOnePageJob,
     Then(kFirstPageDocument, {"Start_End_Signal 1", "StartDocument", "D_JobEnd 1",
      "EndDocument"})},
    {"PrinterSwitchJobSpool", "cappl", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "switch"},
     Then(kFirstPage, {"Start_End_Signal 2", "D_JobEnd 2"})},
    // In job spool mode the switch back goes into the open document.
    {"JobEndInJobDocument", "cappl", kJobSpool, 1, 1, kOnePageJob,
     Then(kFirstPage, {"Start_End_Signal 1", "D_JobEnd 1"})},
    // The switch back at every job end, also without output (job_signal.writer_job_end_always).
    {"JobEndWithoutOutput", "cappl", kPageSpool, 1, 1, {"init", "start", "form", "end"},
     Then(kRead, {"Start_End_Signal 1", "StartDocument", "D_JobEnd 1", "EndDocument"})},
    {"JobEndWithoutOutputJobSpool", "cappl", kJobSpool, 1, 1, {"init", "start", "form", "end"},
     Then(kRead, {"Start_End_Signal 1", "D_JobEnd 1"})},
    // Every page's document carries the set-up and the form (the ESC/Page loops).
    {"EveryDocumentSetsUp", "cappl", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kFirstPageDocument, {"/{FDID}", "/{EOFD}", "StartDocument", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument",
      "Start_End_Signal 1", "StartDocument", "D_JobEnd 1", "EndDocument"})},
};

// Colour ESC/Page: the ESC/Page loops (the colour rows trimmed after batches and stack
// outputs, which the trace does not show), the palette test page, and COLR after READ, which
// holds for the form's pages in both spool modes.
const OrderCase kEscPageColour[] = {
    {"StackOutput", "colorpage", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=1,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "/{STKD}"})},
    {"PalettePage", "colorpage", kPageSpool, 1, 2,
     {"init", "start", "form", "/{TPAL}/", "end"},
     Then(kRead, {"/{TPAL}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "Page_Out part=1,copy=0", "STD_End", "FormRegistEnd",
      "EndDocument", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"ColrAfterReadJobSpool", "colorpage", kJobSpool, 1, 1,
     {"init", "start", "form", "/{COLR 0}/", "page x", "page y", "end"},
     Then(kRead, {"/{COLR}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{FDID}", "/{EOFD}",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    {"ColrAfterReadPageSpool", "colorpage", kPageSpool, 1, 1,
     {"init", "start", "form", "/{COLR 0}/", "page x", "page y", "end"},
     Then(kRead, {"/{COLR}", "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "/{FDID}", "/{EOFD}",
      "StartDocument", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "EndDocument", "Start_End_Signal 1", "D_JobEnd 1"})},
};

// PCL5: the newer-pcl5 loops; in job spool mode a continued form whose series page is not open
// yet (or whose next form an overflow loaded) only registers the form inside the open document,
// while a new READ closes the PCL job (the batch end) and starts another; StackOutputFirst is
// the ESC/Page build's.
const OrderCase kPcl5[] = {
    {"JobSpoolRereadStartsANewJob", "pcl5", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "form", "page y", "end"},
     Then(kOpenPage, {"/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "Page_End 0", "BatchEnd",
      "STD_Init", "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Start_End_Signal 1", "Page_End 0", "BatchEnd"})},
    // Pins page_loop.continued_form_registers_only: no second job header in the document.
    {"JobSpoolContinuedFormRegistersOnly", "pcl5", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{POVF 1}/", "page y", "end"},
     Then(kOpenPage, {"/{POVF}", "/{FDID}", "/{EOFD}", "FormRegistStart",
      "Page_Out part=0,copy=0", "FormRegistEnd", "Start_End_Signal 1", "Page_End 0", "BatchEnd"})},
    {"StackOutputFirstEscPage", "pcl5", kJobSpool + "[Stack]\nPrint1=ON\n", 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKD}/"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument",
      "/{STKD}"})},
    // Outside job spool mode every document is a whole printer job, its job end (the batch
    // end) inside it; the job end has nothing left to close and opens no document.
    {"PageSpoolEveryDocumentAJob", "pcl5", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kRead, {"/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd", "Page_End 0", "BatchEnd",
      "EndDocument", "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd", "Page_End 0", "BatchEnd",
      "EndDocument", "Start_End_Signal 1"})},
    {"TestPrintPageSpool", "pcl5", kPageSpool, 1, 1, {"init", "start", "form", "/{TEST}/", "end"},
     Then(kRead, {"/{TEST}", "StartDocument", "STD_Init", "FormRegistStart", "Page_Start 0",
      "Page_Out part=0,copy=0,test", "Page_End 0", "BatchEnd", "FormRegistEnd", "EndDocument",
      "Start_End_Signal 1"})},
    {"StackOutputPageSpool", "pcl5", kPageSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "page x", "/{STKP 1,1}/", "/{STKD}/",
      "end"},
     Then(kRead, {"/{STKD}", "/{STKM}", "/{FDID}", "/{EOFD}", "/{STKP}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Start 0", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Page_Out part=1,copy=0", "FormRegistEnd", "Page_End 0", "BatchEnd", "EndDocument", "/{STKD}",
      "Start_End_Signal 1"})},
    // In job spool mode two pages of one form: one job, closed by the job end.
    {"JobSpoolTwoPages", "pcl5", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     Then(kOpenPage, {"/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "FormRegistEnd",
      "Start_End_Signal 1", "Page_End 0", "BatchEnd"})},
};

// psout: the reference loops with the writer's job end first at "/{ENDDOC}" (the colour rows
// trimmed after batches and stack outputs, the copies per part, not in the trace).
const OrderCase kPs[] = {
    {"EndDocJobEndFirst", "ps", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "page y", "end"},
     Then(kReferenceFirstPage, {"/{ENDDOC}", "D_JobEnd 2", "/{FDID}", "/{EOFD}",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
};

// csvout: the ESC/Page loops with the engine's job signal; "/{ENDDOC}" runs the writer's job
// end after the print manager's steps (the file closed; the next page opens a new one).
const OrderCase kCsv[] = {
    {"EndDocClosesFile", "csv", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "page y", "end"},
     Then(kReferenceFirstPage, {"/{ENDDOC}", "D_JobEnd 2", "/{FDID}", "/{EOFD}",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"})},
    // Outside job spool mode no printer document either: the writer writes its own files.
    {"NoPrinterDocument", "csv", kPageSpool, 1, 1, kOnePageJob,
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "Start_End_Signal 1",
      "D_JobEnd 1"})},
    // Field b has no data and still reaches the writer (its column stays an empty value).
    {"EmptyOccurrenceToWriter", "csv", kJobSpool, 1, 1, kOnePageJob,
     Then(kReferenceRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "D_FieldSubXXXX 0,0,0", "D_FieldSubXXXX 1,1,0 empty", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}),
     true},
    // The other builds hand only occurrences with data to the writer.
    {"EscPageSkipsEmpty", "escpage", kJobSpool, 1, 1, kOnePageJob,
     Then(kRead, {"/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
      "D_FieldSubXXXX 0,0,0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}),
     true},
};

// --- The dot build: a document per page, every copy by the loop, no banner -------------
const OrderCase kDot[] = {
    {"DocumentPerPage", "dot", kPageSpool + "[Banner]\nBannerFlg=1\nBannerTiming=0\n", 2, 1,
     {"init", "start", "form", "page x", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}",
      "StartDocument", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "Page_Out part=0,copy=1", "STD_End", "FormRegistEnd", "EndDocument",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    // Each page its own document; the set-up and the registration only for the first.
    {"TwoPagesPageSpool", "dot", kPageSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}",
      "StartDocument", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "EndDocument", "/{FDID}", "/{EOFD}", "StartDocument",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "Start_End_Signal 1",
      "D_JobEnd 1"}},
    {"TwoPagesJobSpool", "dot", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{FDID}",
      "/{EOFD}", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"}},
    // Three copies: the loop makes each, FormRegistEnd after each.
    {"ThreeCopies", "dot", kJobSpool, 3, 1, kOnePageJob,
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=0,copy=1", "STD_End", "FormRegistEnd", "Page_Out part=0,copy=2", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
    // Without the print manager only the first of three page parts prints.
    {"ThreePartsFirstOnly", "dot", kJobSpool, 1, 3, kOnePageJob,
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    // The eject marks a new form: the next page starts the writer and registers again.
    {"EjectStartsAgain", "dot", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{EJCT}/", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{EJCT}",
      "D_Eject", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
      "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
    // The test page prints one part.
    {"TestPrintOnePart", "dot", kJobSpool, 1, 2,
     {"init", "start", "form", "/{TEST}/", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{TEST}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0,test", "STD_End", "FormRegistEnd",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    // A page without data prints when the form has a picture, and not otherwise.
    {"EofdPrintsPictures", "dot", kJobSpool, 1, 1,
     {"init", "start", "picture form", "/{EOFD}/", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    {"EofdWithoutPicturesPrintsNothing", "dot", kJobSpool, 1, 1,
     {"init", "start", "form", "/{EOFD}/", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{EOFD}", "Start_End_Signal 1",
      "D_JobEnd 1"}},
    // The feed takes two amounts; with one it does nothing.
    {"Feed", "dot", kJobSpool, 1, 1,
     {"init", "start", "form", "/{FEED 2,10}/", "/{FEED 2}/", "status 0", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FEED}", "Pctl_Feed 2,10",
      "/{FEED}", "Start_End_Signal 1", "D_JobEnd 1"}},
    // The stacking and the PostScript verbs do nothing and set no status.
    {"VerbsDoingNothing", "dot", kJobSpool, 1, 2,
     {"init", "start", "form", "/{STKD}/", "/{STKM 1}/", "/{XATR B,I}/", "/{DEJT}/",
      "/{DEJT 1}/", "page x", "status 0", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{STKD}", "/{STKM}", "/{XATR}",
      "/{DEJT}", "/{DEJT}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
    // "/{ENDDOC}" sends the writer nothing.
    {"EndDoc", "dot", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{ENDDOC}/", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{ENDDOC}",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    // Total-page mode composes the page and calls no writer operation.
    {"TotalPageMode", "dot", kPageSpool + "[ReportWriter]\nNullOutputCommand=/{TOTAL }/\n", 1, 1,
     {"init", "start", "form", "/{TOTAL 1}/", "page x", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{TOTAL}", "/{FDID}", "/{EOFD}",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    // "/{OWVIEWER}/" before the job: the settings come from the viewer's folder (page by
    // page); the second command keeps that folder though WIN.INI names another.
    {"ViewerTwice", "dot", kJobSpool, 1, 1,
     {"init", "viewer", "/{OWVIEWER}/", "viewer moved", "/{OWVIEWER}/", "status 0", "start",
      "form", "page x", "page y", "end"},
     {"/{OWVIEWER}", "/{OWVIEWER}", "Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}",
      "/{FDID}", "/{EOFD}", "StartDocument", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument", "/{FDID}", "/{EOFD}",
      "StartDocument", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "EndDocument",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    // A stored label printed again (PM_PutOnePage mode 1): a new form, so the writer sets up
    // and registers before it, after a page of the job.
    {"StoredLabelReprinted", "dot", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "reprint", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Start_End_Signal 1", "D_JobEnd 1"}},
    // The print manager's document is to print on its default printer: the first page prints
    // at once (first printing), the second is held (PmStartDocument answers 2): stored, and
    // the writer sees nothing of it.
    // "/{FCLB}/" before InitPrinter, as printapi sends it, has the print manager read its
    // default printer.
    {"HeldPage", "dot", "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n", 1, 1,
     {"print manager holds", "/{FCLB 0}/", "init", "start", "form", "page x", "page y", "end",
      "status 0"},
     {"/{FCLB}", "Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}",
      "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "/{FDID}", "/{EOFD}", "Start_End_Signal 1", "D_JobEnd 1"}},
    // The print manager's document store gone by the second job: its page's document cannot
    // start (PmStartDocument answers 0), so neither copy prints, yet each copy still ends
    // the form registration its page began; the next page prints without the print manager.
    {"DocumentStartFailsEveryCopy", "dot", kJobSpool, 2, 1,
     {"print manager holds", "init", "start", "form", "page x", "end", "print manager gone",
      "start", "page y", "page z", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=0,copy=1", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1",
      "Start_End_Signal 0", "D_JobEnd 0", "/{FDID}", "/{EOFD}", "FormRegistEnd", "FormRegistEnd",
      "/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=0,copy=1", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
};

// --- The dot printers' build (pr201out, escpout): the dot rows, and BIND doing nothing ---------
const OrderCase kDotPrinter[] = {
    // FEED 1,30 is the writer's feed; with one amount, nothing; BIND and STKM are accepted.
    {"FeedBindAndStackMode", "dot-printer", kJobSpool, 1, 1,
     {"init", "start", "form", "/{FEED 1,30}/", "/{FEED 4}/", "/{BIND 1}/", "/{STKM 1}/",
      "page x", "status 0", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FEED}", "Pctl_Feed 1,30",
      "/{FEED}", "/{BIND}", "/{STKM}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
};

// --- The KM708A's jobs under the dot build: the loop makes each copy; the form overlay is the
// writer's own (the same calls either way); a second form and an eject start the writer and
// register again --------------------------------------------------------------------------
const std::string kKm708Overlay = kJobSpool + "[KM708]\nFormOverlay=1\n";
const OrderCase kKm708a[] = {
    {"CopyCountThree", "dot", kJobSpool, 3, 1, {"init", "start", "form", "page x", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=0,copy=1", "STD_End", "FormRegistEnd", "Page_Out part=0,copy=2", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
    {"FormOverlayOff", "dot", kJobSpool + "[KM708]\nFormOverlay=0\n", 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{FDID}",
      "/{EOFD}", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"}},
    {"FormOverlayOn", "dot", kKm708Overlay, 1, 1,
     {"init", "start", "form", "page x", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{FDID}",
      "/{EOFD}", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1",
      "D_JobEnd 1"}},
    {"TwoForms", "dot", kKm708Overlay, 1, 1,
     {"init", "start", "form", "page x", "form", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{READ}",
      "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
      "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
    {"EjectRegistersAgain", "dot", kKm708Overlay, 1, 1,
     {"init", "start", "form", "page x", "/{EJCT}/", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{EJCT}",
      "D_Eject", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
      "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
};

// --- The FM-LBP build (fmlbpout, satoout): the dot page flow on a page printer ----------------
const OrderCase kFmlbp[] = {
    // Every page part prints without the print manager; no InitPrinterXXXX and no writer job
    // end; a banner is never printed.
    {"ThreePartsJobSpool", "fmlbp", kJobSpool + "[Banner]\nBannerFlg=1\nBannerTiming=0\n", 1, 3,
     kOnePageJob,
     {"Start_End_Signal 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "Page_Out part=1,copy=0",
      "STD_End", "Page_Out part=2,copy=0", "STD_End", "FormRegistEnd", "Start_End_Signal 1"}},
    // A document per page, the set-up and the registration for the first page only; the loop
    // makes both copies of every part.
    {"ThreePartsTwoCopiesPageSpool", "fmlbp", kPageSpool, 2, 3,
     {"init", "start", "form", "page x", "page y", "end"},
     {"Start_End_Signal 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "StartDocument",
      "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "Page_Out part=1,copy=0", "STD_End", "Page_Out part=2,copy=0", "STD_End", "FormRegistEnd",
      "Page_Out part=0,copy=1", "STD_End", "Page_Out part=1,copy=1", "STD_End",
      "Page_Out part=2,copy=1", "STD_End", "FormRegistEnd", "EndDocument", "/{FDID}", "/{EOFD}",
      "StartDocument", "Page_Out part=0,copy=0", "STD_End", "Page_Out part=1,copy=0", "STD_End",
      "Page_Out part=2,copy=0", "STD_End", "FormRegistEnd", "Page_Out part=0,copy=1", "STD_End",
      "Page_Out part=1,copy=1", "STD_End", "Page_Out part=2,copy=1", "STD_End", "FormRegistEnd",
      "EndDocument", "Start_End_Signal 1"}},
    {"TwoPagesJobSpool", "fmlbp", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "page y", "form", "page z", "end"},
     {"Start_End_Signal 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{FDID}",
      "/{EOFD}", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{READ}", "/{MODE}",
      "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1"}},
    // The test page prints every part, as the page printers' does.
    {"TestPrintEveryPart", "fmlbp", kJobSpool, 1, 2,
     {"init", "start", "form", "/{TEST}/", "end"},
     {"Start_End_Signal 0", "/{READ}", "/{MODE}", "/{TEST}", "STD_Init", "FormRegistStart",
      "Page_Out part=0,copy=0,test", "STD_End", "Page_Out part=1,copy=0,test", "STD_End",
      "FormRegistEnd", "Start_End_Signal 1"}},
    // The eject is the engine's: it sends the writer's D_Eject and marks no new form.
    {"EjectKeepsTheForm", "fmlbp", kJobSpool, 1, 1,
     {"init", "start", "form", "page x", "/{EJCT}/", "page y", "/{ENDDOC}/", "end"},
     {"Start_End_Signal 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{EJCT}",
      "D_Eject", "/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd",
      "/{ENDDOC}", "Start_End_Signal 1"}},
};

// --- The SATO build (satoout): the FM-LBP page flow with the writer's job end -----------------
// A framed job keeps one STX from the job start to the job end: the writer's job end at both
// signals (the type is not its concern), STD_Init and FormRegistStart again after a second
// form; "/{SATOCUT}/" is the writer's (no operation of its own in the trace); the eject is the
// engine's, into D_Eject; a QR object adds no writer call.
const OrderCase kSato[] = {
    {"FramedJobOfTwoForms", "sato", kJobSpool + "[MR410]\nESC_STX_ETX=1\n", 1, 1,
     {"init", "start", "form", "page x", "/{SATOCUT}/", "page y", "form", "page z", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init",
      "FormRegistStart", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{SATOCUT}",
      "/{FDID}", "/{EOFD}", "Page_Out part=0,copy=0", "STD_End", "FormRegistEnd", "/{READ}",
      "/{MODE}", "/{FDID}", "/{EOFD}", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0",
      "STD_End", "FormRegistEnd", "Start_End_Signal 1", "D_JobEnd 1"}},
    {"EjectAndQrObjectPageSpool", "sato", kPageSpool, 1, 1,
     {"init", "start", "qr form", "page x", "/{EJCT}/", "page y", "end"},
     {"Start_End_Signal 0", "D_JobEnd 0", "/{READ}", "/{MODE}", "/{FDID}", "/{EOFD}",
      "StartDocument", "STD_Init", "FormRegistStart", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "EndDocument", "/{EJCT}", "StartDocument", "D_Eject", "EndDocument",
      "/{FDID}", "/{EOFD}", "StartDocument", "Page_Out part=0,copy=0", "STD_End",
      "FormRegistEnd", "EndDocument", "Start_End_Signal 1", "D_JobEnd 1"}},
};

// clang-format on

// A build's rows run under another build that shares its loops.
template <size_t N>
std::vector<OrderCase> Under(const char* build, const OrderCase (&rows)[N]) {
  std::vector<OrderCase> out(std::begin(rows), std::end(rows));
  for (OrderCase& r : out) r.build = build;
  return out;
}

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.build << "/" << c.name; }

// The operations a row compares; everything else in the trace is page content.
const std::set<std::string> kFraming = {
    "InitPrinterXXXX", "STD_Init",      "FormRegistStart", "Page_Start",
    "Page_Out",        "Page_End",      "BatchEnd",        "STD_End",
    "FormRegistEnd",   "BannerPageOut", "D_JobEnd",        "D_Eject",
    "Pctl_Feed",          "StartDocument", "EndDocument",     "Start_End_Signal",
    "JobEndOnSwitch"};

// One trace line as a row shows it: the operation, with the arguments that tell the order
// (the part and copy of a page, the type of a job end or signal), or a command's verb.
std::string Shown(const std::string& line, bool fields) {
  size_t tab = line.find('\t');
  std::string op = line.substr(0, tab);
  std::string arg = tab == std::string::npos ? "" : line.substr(tab + 1);
  if (fields && op == "D_FieldSubXXXX") {
    size_t text = arg.find(" text=");
    bool empty = text != std::string::npos && text + 6 == arg.size();
    return op + " " + arg.substr(0, arg.find(' ')) + (empty ? " empty" : "");
  }
  if (op == "from1A") {
    if (arg.rfind("/{", 0) != 0) return "";
    size_t end = arg.find_first_of(" }", 2);
    return arg.substr(0, end) + "}";
  }
  if (!kFraming.count(op)) return "";
  if (op == "Page_Out") {
    size_t part = arg.find("part=");
    return op + " " + (part == std::string::npos ? arg : arg.substr(part));
  }
  if (op == "D_JobEnd" || op == "Start_End_Signal" || op == "Page_Start" || op == "Page_End" ||
      op == "Pctl_Feed")
    return arg.empty() ? op : op + " " + arg;
  return op;
}

class CallOrder : public paxtest::HomeTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  void SetUp() override {
    setenv("PAXMERE_TESTOUT_TRACE", home.Path("trace.txt").c_str(), 1);
    setenv("PAXMERE_TESTOUT_BUILD", GetParam().build, 1);
    setenv("PAXMERE_DETERMINISTIC", "1", 1);
    home.WriteIni("QZREPORT.INI", GetParam().settings);
    lib_ = dlopen(TestoutLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
  }
  void TearDown() override {
    // The library's detach frees only its print buffer: the form tables go with DeAlloc, as
    // printapi ends a job before it unloads the back-end.
    if (lib_) {
      if (auto dealloc = Sym<int (*)()>("DeAlloc")) dealloc();
      dlclose(lib_);
    }
    for (const char* v :
         {"PAXMERE_TESTOUT_TRACE", "PAXMERE_TESTOUT_BUILD", "PAXMERE_DETERMINISTIC"})
      unsetenv(v);
    if (module_path_set_) setenv("PAXMERE_MODULE_PATH", old_module_path_.c_str(), 1);
  }
  template <typename F>
  F Sym(const char* name) {
    return reinterpret_cast<F>(dlsym(lib_, name));
  }
  void Send(const std::string& text) {
    std::string copy = text + "\r\n";
    Sym<int (*)(int, char*)>("from1A")(static_cast<int>(copy.size()), copy.data());
  }
  void Run(const std::string& step) {
    const OrderCase& c = GetParam();
    if (step == "init") {
      ASSERT_EQ(Sym<int (*)(int, void*)>("InitPrinter")(0, nullptr), 1);
      Sym<int (*)(const char*)>("PM_SetSpoolFileName")(home.Path("JOB.PRN").c_str());
    } else if (step == "start") {
      Sym<int (*)(int)>("Start_End_Signal")(0);
    } else if (step == "end") {
      Sym<int (*)(int)>("Start_End_Signal")(1);
    } else if (step == "switch") {
      Sym<int (*)(int)>("Start_End_Signal")(2);
    } else if (step == "dealloc") {
      Sym<int (*)()>("DeAlloc")();
    } else if (step == "form" || step == "picture form" || step == "qr form") {
      std::string text = Form(c.copies, c.parts);
      if (step == "picture form") text += "Bitmap 2600 100 400 200 \"LOGO.BMP\" \"111\" 0 0\n";
      if (step == "qr form") text += "QRCode 2600 3000 400 400 2 1 0 0 0 0 2C qr1 0 22 CRLF null 1,2\n";
      home.WriteIni("ORDER.FRM", text);
      std::string form = home.Path("ORDER.FRM");
      ASSERT_EQ(Sym<int (*)(const char*)>("AllocInitialize")(form.c_str()), 1);
      Send("/{READ " + form + "}/");
      Send("/{MODE R}/");
    } else if (step == "viewer" || step == "viewer moved") {
      // WIN.INI names the viewer's folder: the first spools page by page, the second by job.
      const std::string dir = step == "viewer" ? "viewer" : "viewer2";
      std::filesystem::create_directories(home.Path(dir));
      home.WriteIni(dir + "/QZREPORT.INI", step == "viewer" ? kPageSpool : kJobSpool);
      home.WriteIni("WIN.INI", "[OW Viewer]\nInstallDir=" + home.Path(dir) + "\n");
    } else if (step == "reprint" || step == "reprint parts 1 and 3") {
      // A stored page handed back as the print manager does (its page record, no objects),
      // printed as a new form.
      engine::PageRecord page{};
      page.Copies = c.copies;
      page.Parts = c.parts;
      engine::PmTableSet set{};
      set.page = &page;
      engine::PmCounts counts{};
      using SetFn = int (*)(void*, void*, void*, void*);
      using PutFn = int (*)(int, void*, uint32_t, int);
      ASSERT_EQ(Sym<SetFn>("PM_SetDataPtrs")(nullptr, &set, nullptr, &counts), 0);
      const uint32_t mask = step == "reprint" ? 1 : 5;
      EXPECT_EQ(Sym<PutFn>("PM_PutOnePage")(1, &set, mask, 0), 0);
    } else if (step == "print manager holds") {
      // The print manager's stand-in, with a default printer for its documents (a file).
      const char* path = getenv("PAXMERE_MODULE_PATH");
      old_module_path_ = path ? path : "";
      module_path_set_ = true;
      std::string dir = TestoutLibraryPath();
      dir = dir.substr(0, dir.rfind('/')) + "/pmstandin";
      setenv("PAXMERE_MODULE_PATH", (dir + ":" + old_module_path_).c_str(), 1);
      home.WriteIni("WIN.INI", "[Devices]\nLabelPrn=RAW,FILE:" + home.Path("label.prn") + "\n");
      home.WriteIni("QZRPRMNG.INI",
                    "[PrintManage]\nSpooler=Yes\nServerName=127.0.0.1\nDefaultPrinter=LabelPrn\n"
                    "InstallDir=" +
                        home.Path("pm") + "\n");
    } else if (step == "print manager gone") {
      setenv("PAXMERE_MODULE_PATH", old_module_path_.c_str(), 1);
    } else if (step.rfind("status ", 0) == 0) {
      EXPECT_EQ(Sym<int (*)()>("GetStatus")(), std::stoi(step.substr(7)));
    } else if (step.rfind("page ", 0) == 0) {
      Send("/{FDID a}/");
      Send(step.substr(5));
      Send("/{EOFD}/");
    } else {
      Send(step);
    }
  }
  std::vector<std::string> Seen() {
    std::vector<std::string> out;
    std::istringstream in(paxtest::ReadAll(home.Path("trace.txt")));
    std::string line;
    while (std::getline(in, line)) {
      std::string shown = Shown(line, GetParam().fields);
      if (!shown.empty()) out.push_back(shown);
    }
    return out;
  }
  void* lib_ = nullptr;
  std::string old_module_path_;
  bool module_path_set_ = false;
};

TEST_P(CallOrder, WriterOperationsInOrder) {
  for (const std::string& step : GetParam().steps) {
    SCOPED_TRACE(step);
    ASSERT_NO_FATAL_FAILURE(Run(step));
  }
  std::vector<std::string> seen = Seen();
  EXPECT_EQ(seen, GetParam().want) << [&] {
    std::string all;
    for (const std::string& s : seen) all += "\n  \"" + s + "\",";
    return "seen:" + all;
  }();
}

auto CaseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Reference, CallOrder, ::testing::ValuesIn(kReference), CaseName);
INSTANTIATE_TEST_SUITE_P(Newer, CallOrder, ::testing::ValuesIn(kNewer), CaseName);
INSTANTIATE_TEST_SUITE_P(NewerPcl5, CallOrder, ::testing::ValuesIn(kNewerPcl5), CaseName);
INSTANTIATE_TEST_SUITE_P(EscPage, CallOrder, ::testing::ValuesIn(kEscPage), CaseName);
INSTANTIATE_TEST_SUITE_P(Screen, CallOrder, ::testing::ValuesIn(kScreen), CaseName);
INSTANTIATE_TEST_SUITE_P(Gdi, CallOrder, ::testing::ValuesIn(kGdi), CaseName);
// lips3out's build runs the newer-pcl5 loops: the same rows.
INSTANTIATE_TEST_SUITE_P(Lips3, CallOrder, ::testing::ValuesIn(Under("lips3", kNewerPcl5)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Csv, CallOrder, ::testing::ValuesIn(kCsv), CaseName);
INSTANTIATE_TEST_SUITE_P(Dot, CallOrder, ::testing::ValuesIn(kDot), CaseName);
INSTANTIATE_TEST_SUITE_P(Km708a, CallOrder, ::testing::ValuesIn(kKm708a), CaseName);
// The dot printers' build runs the dot loops: the dot rows hold for it too.
INSTANTIATE_TEST_SUITE_P(DotPrinterAsDot, CallOrder,
                         ::testing::ValuesIn(Under("dot-printer", kDot)), CaseName);
INSTANTIATE_TEST_SUITE_P(DotPrinter, CallOrder, ::testing::ValuesIn(kDotPrinter), CaseName);
INSTANTIATE_TEST_SUITE_P(Fmlbp, CallOrder, ::testing::ValuesIn(kFmlbp), CaseName);
INSTANTIATE_TEST_SUITE_P(Sato, CallOrder, ::testing::ValuesIn(kSato), CaseName);
INSTANTIATE_TEST_SUITE_P(Pcl5, CallOrder, ::testing::ValuesIn(kPcl5), CaseName);
INSTANTIATE_TEST_SUITE_P(Ps, CallOrder, ::testing::ValuesIn(kPs), CaseName);
// psout's build runs the reference loops: the reference rows hold for it too.
INSTANTIATE_TEST_SUITE_P(PsReference, CallOrder, ::testing::ValuesIn(Under("ps", kReference)),
                         CaseName);
// Not built yet: each row is the first its build's issue must pass.
INSTANTIATE_TEST_SUITE_P(Rpdl, CallOrder, ::testing::ValuesIn(kRpdl), CaseName);
INSTANTIATE_TEST_SUITE_P(RpdlCommands, CallOrder, ::testing::ValuesIn(kRpdlCommands),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Npdl, CallOrder, ::testing::ValuesIn(kNpdl), CaseName);
INSTANTIATE_TEST_SUITE_P(Prescribe, CallOrder, ::testing::ValuesIn(kPrescribe), CaseName);
INSTANTIATE_TEST_SUITE_P(Cappl, CallOrder, ::testing::ValuesIn(kCappl), CaseName);
INSTANTIATE_TEST_SUITE_P(EscPageColour, CallOrder, ::testing::ValuesIn(kEscPageColour),
                         CaseName);


}  // namespace
