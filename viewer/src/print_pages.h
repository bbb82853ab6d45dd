// Printing from the viewer: the page-list syntax of the print dialog, the printer settings
// of a page (paper, orientation, tray, reduction, duplex from its EmfPageInfo) and the print
// run through a CUPS destination of the drawing layer.
#pragma once
#include <string>
#include <vector>

#include "emfviewer/emfviewer.h"
#include "platform/printer_dc.h"

namespace emfv {

class EmfFileReader;

// "1,3,6", "4-8", " 2 - 3 ": items split at ',', an item a number or a range a-b (split at its
// first '-'), pages from 1 to page_count; only "0123456789,- " may appear. An empty list and
// an empty last item are valid.
bool PageListValid(const std::string& list, int page_count);
// The page flags of a choice: every page with all, else the pages of the list's items.
std::vector<int> PageFlags(const std::string& list, bool all, int page_count);

// What a printer offers, as the paper step reads it: its papers (Windows paper codes with
// their sizes in 0.1 mm, in the printer's order), whether it takes a user-defined size, and
// the bins (Windows bin codes) it has. Empty lists: the printer said nothing.
struct PrinterPapers {
  struct Paper {
    int code;
    int width_01mm, length_01mm;
  };
  std::vector<Paper> papers;
  bool user_size = false;
  std::vector<int> bins;
};
PrinterPapers PapersOf(const std::string& printer);

// The job settings of one page (its paper, bin and duplex), the page box in 0.1 mm (portrait
// or landscape as the page lies) and the reduction's scale in percent (100: none). Lines the
// paper step writes go to *log.
struct PageSettings {
  plat::PrintSetup setup;
  int box_w_01mm = 0, box_h_01mm = 0;
  int scale = 100;
};
PageSettings SettingsForPage(const EmfPageInfo& info, const PrinterPapers& printer,
                             std::string* log);
// Whether two pages can share one CUPS job: CUPS takes paper, tray and duplex per job.
bool SameJob(const plat::PrintSetup& a, const plat::PrintSetup& b);

// Prints the flagged pages of the reader's document, one job for each run of pages with the
// same job settings. Failures to open the printer go to *job_text, the others to standard
// output; a page whose file cannot be had is skipped. The number of jobs sent.
int EmfPrintPages(const std::string& printer, int page_count, EmfFileReader& reader,
                  const std::vector<int>& flags, std::string* job_text);

}  // namespace emfv
