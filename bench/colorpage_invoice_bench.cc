// A 200-page invoice job (bench/invoice_job.h) through the print API to colour ESC/Page:
// libprintapi.so loaded by file name, printer kind CPN4, job spool mode, spool method 2 into
// one file named as a print manager names it (PM_SetSpoolFileName of the loaded
// libcolorpageout.so). Reports pages per second and spooled bytes per page.
//
// The peer is Ghostscript's lp8000c device writing colour ESC/Page of the same job at 300 dpi
// from pdfout's PDF of it (made once, not timed). Last, the table that holds on a shared
// machine: both sides child processes, alternated round by round, the ratios by the wall clock
// and per CPU second of each child, min and median. Equal work with a difference: ours carries
// character codes and rules, the device's page rasters. (colorpage_bench times the picture
// pages.)
#include "gs_device_job.h"

namespace {

constexpr gs_device_job::GsDeviceJob kJob = {"CPN4", "colorpageout", "lp8000c",
                                             "colour ESC/Page invoice, ours / gs lp8000c", 200,
                                             "-r300"};

}  // namespace

int main(int argc, char** argv) { return gs_device_job::GsDeviceMain(kJob, argc, argv); }
