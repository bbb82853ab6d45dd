// Printer device contexts: a CUPS destination that takes documents drawn as PDF pages. A
// document (StartDoc .. EndDoc) is one CUPS job of one PDF document; its pages are drawn on
// the document's vector device context. The job is made at StartDoc (its id is known at
// once, it can be held); the document is sent whole at EndDoc, so a cancelled or failed one
// never reaches the printer. Paper, tray, orientation, duplex and colour go to
// CUPS as the job's PWG options, from the Windows paper and bin codes the callers keep.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace plat {

// Windows paper codes the system uses (DMPAPER_*).
enum PaperCode : int {
  kPaperLetter = 1,
  kPaperLegal = 5,
  kPaperA3 = 8,
  kPaperA4 = 9,
  kPaperA5 = 11,
  kPaperB4 = 12,
  kPaperB5 = 13,
  kPaperPostcard = 43,
  kPaperUser = 256,
};

// What the job asks of the printer (the DEVMODE fields the system sets).
struct PrintSetup {
  int paper = kPaperA4;
  int width_01mm = 0, length_01mm = 0;  // paper kPaperUser: the size in 0.1 mm
  std::string media;                    // a PWG media name in place of the paper code's
  int bin = 0;                          // DMBIN_* code; 0 leaves the printer's default
  bool landscape = false;
  int duplex = 1;  // 1 simplex, 2 long edge (DMDUP_VERTICAL), 3 short edge (DMDUP_HORIZONTAL)
  bool color = false;
  int copies = 1;
};

// PWG media name of a paper code ("iso_a4_210x297mm"); a user size becomes "custom_..."
// from its size. Empty for an unknown code (the printer's default media is used).
std::string PwgMediaName(int paper, int width_01mm = 0, int length_01mm = 0);
// PWG media-source of a bin code ("top", "manual"); null for 0 or an unknown code.
const char* PwgMediaSource(int bin);

// One paper size a queue offers: its PWG name, the Windows paper code of that name (0 for a
// size that has none), its size in 0.1 mm.
struct MediaSize {
  std::string pwg;
  int code = 0;
  int width_01mm = 0, length_01mm = 0;
};
// What a queue says it takes: its sizes in the order CUPS lists them, whether it takes sizes
// of the job's own (a custom range), and its media sources as DMBIN codes. Empty lists: the
// queue names none (a raw queue takes whatever the job asks for).
struct MediaList {
  std::vector<MediaSize> sizes;
  bool custom = false;
  std::vector<int> bins;
};

// IPP job states.
enum JobState : int { kJobPending = 3, kJobHeld = 4, kJobProcessing = 5, kJobStopped = 6,
                      kJobCanceled = 7, kJobAborted = 8, kJobCompleted = 9 };

class PrinterDevice {
 public:
  // The CUPS destination of that name. Null with LastError: 1801 (no such printer) or 1722
  // (no CUPS server answers); *error gets CUPS's text.
  static std::unique_ptr<PrinterDevice> Open(const std::string& name, std::string* error);
  ~PrinterDevice();  // cancels an open document
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  const std::string& name() const { return name_; }
  // The resolution pages are drawn at: the destination's "printer-resolution" default, else
  // 600 dpi.
  int dpi() const { return dpi_; }
  // The destination's media list (libcups's media calls on its information).
  MediaList Media();

  // Starts a job with one PDF document of pages width x height pixels at dpi(), its title
  // the Shift-JIS document name (CUPS gets it in UTF-8). hold: the job
  // waits in the queue (job-hold-until indefinite) until released. pages: kPdf (this layer's
  // own PDF pages) or kCairoPdf (cairo's, for pages drawn whole by a cairo drawing). Returns
  // the job id, or 0 with *error set.
  int StartDoc(const std::string& title, const PrintSetup& setup, bool hold, int width,
               int height, std::string* error, SurfaceKind pages = SurfaceKind::kPdf);
  DeviceContext* dc() { return dc_.get(); }
  int job() const { return job_; }
  // Closes the page being drawn; the next drawing starts the next page.
  bool EndPage();
  // Sends the document and closes the job. False when CUPS refused it (the job is
  // cancelled then, so nothing half-sent prints).
  bool EndDoc(std::string* error);
  // Cancels the open document's job.
  void AbortDoc();
  // The IPP state of one of this printer's jobs; 0 when CUPS does not know it.
  int JobStateOf(int job);
  // What the spooler knows of the open document's job: its IPP state (0 unknown), user, title
  // and format from CUPS, and the bytes of the document made so far (it reaches CUPS whole at
  // EndDoc).
  struct JobInfo {
    int state = 0;
    std::string user, title, format;
    size_t bytes = 0;
  };
  JobInfo OpenJobInfo();

 private:
  PrinterDevice() = default;
  std::string name_;
  int dpi_ = 600;
  void* dest_ = nullptr;  // cups_dest_t*
  void* http_ = nullptr;  // http_t*
  void* info_ = nullptr;  // cups_dinfo_t*
  std::unique_ptr<DeviceContext> dc_;
  int job_ = 0;
  std::string title_;
  std::string document_;  // the PDF of the open document, sent at its end
};

}  // namespace plat
