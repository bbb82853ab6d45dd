// One print job through the print API into a PDF file, as an application runs it: a
// settings folder whose QZREPORT.INI selects the PDF printer kind, KyInit, per page KySetForm
// and the field values, KyEndPage, KyQuit. Shared by the demo program and the back-end's
// tests, so both drive the back-end exactly the same way.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace printjob {

struct FieldValue {
  std::string field;  // Shift-JIS
  int repeat = 0;     // 0: KysOut, else KysOutn with this 1-based repetition
  std::string text;   // Shift-JIS
  bool command = false;  // text is a command text sent with KyComout in its place
};

struct Page {
  std::string form;  // form file path ("" keeps the form of the page before)
  std::vector<FieldValue> values;
  std::vector<std::string> before{};  // command texts (KyComout) after KySetForm, before the data
  std::vector<std::string> after{};   // command texts (KyComout) after KyEndPage
};

struct JobSpec {
  std::string home;         // settings folder (created); PAXMERE_HOME points there for the job
  // The printer kind ([Printer] Device). PDF: the writer's own file; the GDI kinds (PRINTER,
  // SCREEN, FAX): the printer moreIni names; any other kind spools the job as one document
  // through a FILE: port to `output`.
  std::string kind = "PDF";
  std::string output;       // the file to leave; "" leaves a PDF where the writer put it
  // Named with KySetSpoolFileName2 after KyInit when given ("" clears a name the engine kept).
  std::optional<std::string> spoolFile;
  std::optional<std::string> docName;  // KySetDocName2 after KyInit when given (Shift-JIS)
  // Other kinds: the printer's port ("" is FILE:<output>; "socket://127.0.0.1:9100", ...) and
  // the spool mode (one document for the job, or one per page).
  std::string port;
  bool jobSpool = true;
  std::string pdfKeys;      // extra "[PDF]" lines ("Key=Value\n")
  std::string moreIni;      // extra sections of QZREPORT.INI
  std::string winIni;       // extra sections of WIN.INI (the other kinds)
  std::string printerKeys;  // extra "[Printer]" lines ("Key=Value\n")
  std::vector<Page> pages;
  std::vector<std::string> atEnd;  // command texts (KyComout) before KyQuit
  int formMode = 1;                // KySetForm mode: fields by name
  // Called with the handle right after KyInit (KySetPrinterKind, KyPreLoadForm, ...).
  std::function<void(int handle)> afterInit;
};

struct JobResult {
  int init = 0;                    // KyInit's answer
  int spoolName = 0;               // KySetSpoolFileName2's answer (with spoolFile)
  std::vector<int> setForm;        // per page
  std::vector<int> fields;         // every field call, in order
  std::vector<int> endPage;        // per page
  std::vector<int> commands;       // every KyComout, in order
  int quit = 0;                    // KyQuit's answer
  std::string file;                // the PDF file left ("" when none)
  std::vector<std::string> stray;  // other files left in the output folder
  bool ok() const;                 // every call answered without error and a file is left
};

// Runs the job. The writer's output folder is <home>/pdf; the file it leaves there is moved
// to spec.output when that is given.
JobResult RunJob(const JobSpec& spec);

// A data file of "field=value" lines (UTF-8; "field[n]=value" for repetition n) and command
// texts ("/{SUBF BODY}/", sent with KyComout where they stand); an empty line ends a page and
// "#" starts a comment. Values are converted to Shift-JIS. The first
// page names the form; the others keep it.
std::vector<Page> ReadDataFile(const std::string& path, const std::string& form);

}  // namespace printjob
