// A 200-page invoice job (bench/invoice_job.h) through the print API to FM-LBP: libprintapi.so
// loaded by file name, printer kind FMLBP, job spool mode, spool method 2 into one file named
// as a print manager names it (PM_SetSpoolFileName of the loaded libfmlbpout.so). Reports
// pages per second and spooled bytes per page.
//
// The peer is Ghostscript's fmlbp device writing FM-LBP of the same job at 400 dpi: the job is
// printed to PDF through the same print API (kind PDF, not timed), then gs converts that file,
// timed in the same run. Ratio = our pages per second / the device's.
//
// Last, the table that holds on a shared machine: our job in a child process ("--job-child")
// and the device, alternated round by round, the ratios by the wall clock and per CPU second
// of each child, min and median. Equal work with a difference: our FM-LBP carries character
// codes and vector rules, the device's page bitmaps row by row.
#include "gs_device_job.h"

namespace {

constexpr gs_device_job::GsDeviceJob kJob = {"FMLBP", "fmlbpout", "fmlbp", "FM-LBP, ours / gs fmlbp"};

}  // namespace

int main(int argc, char** argv) { return gs_device_job::GsDeviceMain(kJob, argc, argv); }
