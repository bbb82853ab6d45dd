// Printing through CUPS: a printer device context is a CUPS destination; each document is a
// job of its own holding one PDF document that cairo writes straight into the IPP request.
// A document that fails half-way (the server goes away, the queue refuses it, the caller
// cancels) is cancelled, so CUPS never prints a part of it.
#include "platform/printer_dc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cups_calls.h"
#include "platform/lasterror.h"
#include "platform/log.h"
#include "platform/spooler.h"

namespace plat {

namespace {

// The document goes to the server in pieces of this size.
constexpr size_t kSendChunk = 65536;

struct PaperRow {
  int code;
  const char* pwg;
};
// The Windows paper codes the forms name, and their PWG media names.
constexpr PaperRow kPapers[] = {
    {kPaperLetter, "na_letter_8.5x11in"},   {3, "na_ledger_11x17in"},
    {kPaperLegal, "na_legal_8.5x14in"},     {7, "na_executive_7.25x10.5in"},
    {kPaperA3, "iso_a3_297x420mm"},         {kPaperA4, "iso_a4_210x297mm"},
    {kPaperA5, "iso_a5_148x210mm"},         {kPaperB4, "jis_b4_257x364mm"},
    {kPaperB5, "jis_b5_182x257mm"},         {kPaperPostcard, "jpn_hagaki_100x148mm"},
    {70, "iso_a6_105x148mm"},
};

struct BinRow {
  int code;
  const char* source;
};
// DMBIN_* codes and the PWG media sources that stand for them.
constexpr BinRow kBins[] = {
    {1, "top"},      {2, "bottom"},         {3, "middle"},  {4, "manual"},
    {5, "envelope"}, {6, "manual"},         {7, "auto"},    {10, "large-capacity"},
    {11, "large-capacity"},                 {14, "tray-1"},
};

std::string Millimetres(int tenths) {
  char buf[32];
  if (tenths % 10 == 0)
    snprintf(buf, sizeof buf, "%d", tenths / 10);
  else
    snprintf(buf, sizeof buf, "%d.%d", tenths / 10, tenths % 10);
  return buf;
}

int ResolutionOf(const char* text) {
  if (!text) return 0;
  int dpi = atoi(text);
  return dpi >= 72 && dpi <= 4800 ? dpi : 0;
}

}  // namespace

std::string PwgMediaName(int paper, int width_01mm, int length_01mm) {
  for (const PaperRow& r : kPapers)
    if (r.code == paper) return r.pwg;
  if (paper == kPaperUser && width_01mm > 0 && length_01mm > 0) {
    std::string size = Millimetres(width_01mm) + "x" + Millimetres(length_01mm) + "mm";
    return "custom_" + size + "_" + size;
  }
  return "";
}

const char* PwgMediaSource(int bin) {
  for (const BinRow& r : kBins)
    if (r.code == bin) return r.source;
  return nullptr;
}

MediaList PrinterDevice::Media() {
  const CupsCalls& cups = Cups();
  MediaList list;
  auto* dest = static_cast<cups_dest_t*>(dest_);
  auto* http = static_cast<http_t*>(http_);
  auto* info = static_cast<cups_dinfo_t*>(info_);
  if (!dest || !info) return list;
  int n = cups.cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < n; ++i) {
    cups_size_t size{};
    if (!cups.cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
      continue;
    // A size may be listed more than once (with and without margins, each under a name of
    // its own): it is named by its size, once.
    MediaSize m;
    pwg_media_t* named = cups.pwgMediaForSize(size.width, size.length);
    m.pwg = named && named->pwg ? named->pwg : size.media;
    bool again = false;
    for (const MediaSize& k : list.sizes) again = again || k.pwg == m.pwg;
    if (again) continue;
    for (const PaperRow& r : kPapers)
      if (m.pwg == r.pwg) m.code = r.code;
    // libcups gives hundredths of a millimetre.
    m.width_01mm = size.width / 10;
    m.length_01mm = size.length / 10;
    list.sizes.push_back(m);
  }
  if (ipp_attribute_t* a = cups.cupsFindDestSupported(http, dest, info, CUPS_MEDIA)) {
    for (int i = 0, count = cups.ippGetCount(a); i < count; ++i) {
      const char* v = cups.ippGetString(a, i, nullptr);
      if (v && strncmp(v, "custom_min_", 11) == 0) list.custom = true;
    }
  }
  if (ipp_attribute_t* a = cups.cupsFindDestSupported(http, dest, info, CUPS_MEDIA_SOURCE)) {
    for (int i = 0, count = cups.ippGetCount(a); i < count; ++i) {
      const char* v = cups.ippGetString(a, i, nullptr);
      // The first bin code standing for the source (manual: DMBIN_MANUAL).
      for (const BinRow& r : kBins)
        if (v && strcmp(v, r.source) == 0) {
          list.bins.push_back(r.code);
          break;
        }
    }
  }
  return list;
}

std::unique_ptr<PrinterDevice> PrinterDevice::Open(const std::string& name, std::string* error) {
  const CupsCalls& cups = Cups();
  FollowCupsServer();
  cups_dest_t* dest = cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (!dest) {
    ipp_status_t st = cups.cupsLastError();
    // libcups answers "not found" also when no server is there to ask: only a server that
    // takes a connection can have said so.
    bool no_server = st == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
                     st == IPP_STATUS_ERROR_INTERNAL || st == IPP_STATUS_ERROR_TIMEOUT ||
                     !CupsServerAnswers();
    if (error) {
      if (no_server)
        *error = std::string("No CUPS server answered (") + cups.cupsServer() + ")";
      else
        *error = cups.cupsLastErrorString() ? cups.cupsLastErrorString() : "";
    }
    SetLastError(no_server ? kErrServerUnavailable : kErrInvalidPrinterName);
    return nullptr;
  }
  std::unique_ptr<PrinterDevice> p(new PrinterDevice());
  p->name_ = name;
  p->dest_ = dest;
  // Every request goes to the server libcups was pointed at (CUPS_SERVER), the one that
  // named the destination: a destination's own URI may name another host.
  http_t* http = CUPS_HTTP_DEFAULT;
  p->info_ = cups.cupsCopyDestInfo(http, dest);
  if (!p->info_) {
    if (error) *error = cups.cupsLastErrorString() ? cups.cupsLastErrorString() : "";
    SetLastError(kErrServerUnavailable);
    return nullptr;
  }
  int dpi =
      ResolutionOf(cups.cupsGetOption("printer-resolution", dest->num_options, dest->options));
  if (!dpi)
    dpi = ResolutionOf(
        cups.cupsGetOption("printer-resolution-default", dest->num_options, dest->options));
  if (!dpi) {
    // The printer's own default (its printer-resolution-default attribute).
    if (ipp_attribute_t* a = cups.cupsFindDestDefault(
            http, dest, static_cast<cups_dinfo_t*>(p->info_), "printer-resolution")) {
      ipp_res_t units;
      int y = 0;
      int x = cups.ippGetResolution(a, 0, &y, &units);
      if (units == IPP_RES_PER_INCH && x > 0) dpi = x;
    }
  }
  if (dpi) p->dpi_ = dpi;
  return p;
}

PrinterDevice::~PrinterDevice() {
  const CupsCalls& cups = Cups();
  if (job_) AbortDoc();
  dc_.reset();
  if (info_) cups.cupsFreeDestInfo(static_cast<cups_dinfo_t*>(info_));
  if (dest_) cups.cupsFreeDests(1, static_cast<cups_dest_t*>(dest_));
}

int PrinterDevice::StartDoc(const std::string& title, const PrintSetup& setup, bool hold,
                            int width, int height, std::string* error, SurfaceKind pages) {
  const CupsCalls& cups = Cups();
  if (job_) AbortDoc();
  auto* dest = static_cast<cups_dest_t*>(dest_);
  auto* http = static_cast<http_t*>(http_);
  auto* info = static_cast<cups_dinfo_t*>(info_);
  cups_option_t* options = nullptr;
  int n = 0;
  std::string media = !setup.media.empty()
                          ? setup.media
                          : PwgMediaName(setup.paper, setup.width_01mm, setup.length_01mm);
  if (!media.empty()) n = cups.cupsAddOption(CUPS_MEDIA, media.c_str(), n, &options);
  if (const char* src = PwgMediaSource(setup.bin))
    n = cups.cupsAddOption(CUPS_MEDIA_SOURCE, src, n, &options);
  n = cups.cupsAddOption(CUPS_ORIENTATION,
                         setup.landscape ? CUPS_ORIENTATION_LANDSCAPE : CUPS_ORIENTATION_PORTRAIT,
                         n, &options);
  n = cups.cupsAddOption(CUPS_SIDES,
                         setup.duplex == 2   ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                         : setup.duplex == 3 ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                             : CUPS_SIDES_ONE_SIDED,
                         n, &options);
  n = cups.cupsAddOption(
      CUPS_PRINT_COLOR_MODE,
      setup.color ? CUPS_PRINT_COLOR_MODE_COLOR : CUPS_PRINT_COLOR_MODE_MONOCHROME, n, &options);
  if (setup.copies > 1) n = cups.cupsAddIntegerOption(CUPS_COPIES, setup.copies, n, &options);
  if (hold) n = cups.cupsAddOption("job-hold-until", "indefinite", n, &options);
  int job = 0;
  const std::string cups_title = CupsJobTitle(title);
  ipp_status_t st = cups.cupsCreateDestJob(http, dest, info, &job, cups_title.c_str(), n, options);
  if (st > IPP_STATUS_OK_CONFLICTING || job <= 0) {
    if (error) *error = cups.cupsLastErrorString() ? cups.cupsLastErrorString() : "";
    cups.cupsFreeOptions(n, options);
    return 0;
  }
  cups.cupsFreeOptions(n, options);
  job_ = job;
  title_ = cups_title;
  document_.clear();
  // The document is kept until its end and only then sent: a document cancelled or failed
  // half-way never reaches the queue, its job is cancelled empty.
  dc_ = DeviceContext::CreateVector(
      pages == SurfaceKind::kCairoPdf ? SurfaceKind::kCairoPdf : SurfaceKind::kPdf,
      [this](const unsigned char* data, size_t size) {
        document_.append(reinterpret_cast<const char*>(data), size);
        return true;
      },
      width, height, dpi_, dpi_);
  if (!dc_) {
    if (error) *error = "the page surface could not be made";
    AbortDoc();
    return 0;
  }
  return job;
}

bool PrinterDevice::EndPage() { return dc_ && dc_->EndPage(); }

bool PrinterDevice::EndDoc(std::string* error) {
  const CupsCalls& cups = Cups();
  if (!job_) return false;
  auto* dest = static_cast<cups_dest_t*>(dest_);
  auto* http = static_cast<http_t*>(http_);
  auto* info = static_cast<cups_dinfo_t*>(info_);
  bool ok = dc_ && dc_->Finish();
  dc_.reset();
  if (!ok && error) *error = "the document could not be drawn";
  if (ok && cups.cupsStartDestDocument(http, dest, info, job_, title_.c_str(), CUPS_FORMAT_PDF,
                                       0, nullptr, 1) != HTTP_STATUS_CONTINUE)
    ok = false;
  for (size_t at = 0; ok && at < document_.size(); at += kSendChunk) {
    size_t len = std::min(kSendChunk, document_.size() - at);
    if (cups.cupsWriteRequestData(http, document_.data() + at, len) != HTTP_STATUS_CONTINUE)
      ok = false;
  }
  if (ok && cups.cupsFinishDestDocument(http, dest, info) > IPP_STATUS_OK_CONFLICTING) ok = false;
  if (!ok) {
    if (error && error->empty())
      *error = cups.cupsLastErrorString() ? cups.cupsLastErrorString() : "";
    cups.cupsCancelDestJob(http, dest, job_);
  }
  document_.clear();
  document_.shrink_to_fit();
  job_ = 0;
  return ok;
}

void PrinterDevice::AbortDoc() {
  const CupsCalls& cups = Cups();
  if (!job_) return;
  dc_.reset();
  document_.clear();
  cups.cupsCancelDestJob(static_cast<http_t*>(http_), static_cast<cups_dest_t*>(dest_), job_);
  job_ = 0;
}

PrinterDevice::JobInfo PrinterDevice::OpenJobInfo() {
  const CupsCalls& cups = Cups();
  JobInfo info;
  info.bytes = document_.size();
  if (!job_) return info;
  cups_job_t* jobs = nullptr;
  int n =
      cups.cupsGetJobs2(static_cast<http_t*>(http_), &jobs, name_.c_str(), 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < n; ++i) {
    if (jobs[i].id != job_) continue;
    info.state = jobs[i].state;
    info.user = jobs[i].user ? jobs[i].user : "";
    info.title = jobs[i].title ? jobs[i].title : "";
    info.format = jobs[i].format ? jobs[i].format : "";
  }
  cups.cupsFreeJobs(n, jobs);
  return info;
}

int PrinterDevice::JobStateOf(int job) {
  const CupsCalls& cups = Cups();
  cups_job_t* jobs = nullptr;
  int n =
      cups.cupsGetJobs2(static_cast<http_t*>(http_), &jobs, name_.c_str(), 0, CUPS_WHICHJOBS_ALL);
  int state = 0;
  for (int i = 0; i < n; ++i)
    if (jobs[i].id == job) state = jobs[i].state;
  cups.cupsFreeJobs(n, jobs);
  return state;
}

}  // namespace plat
