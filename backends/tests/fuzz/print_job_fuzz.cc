// Whole print jobs through the print API on fuzzed field data, as an application runs them:
// the input picks a back-end and a form and carries the field values, page ends and command
// texts of one job, which prints into a private folder. No input may crash, leak or overflow,
// and a job that answers success leaves its output whole under its own name, never a work
// file beside it.
//
// Input: byte 0 the back-end (kKinds), byte 1 the form (kForms), byte 2 the job's switches
// (bit 0: one spool document per page, bit 1: fields in reading order, bit 2: decimal
// formulas); the rest is chunks split at NUL bytes. A chunk's first byte is its operation:
//   0xFF  the page ends (KyEndPage); the next page keeps the form
//   0xFE  the rest is a command text (KyComout)
//   0xFD  "/{SUBF name}/", a SubForm of the form picked by the next byte; 0xFC "/{RECS}/" a
//         Record likewise
//   0xFB  "/{SUBX}/"
//   else  a field value: the field picked by this byte, its repetition (0: KysOut, past the
//         field's last one too) and the shape of the value by the next byte (Shape()).
// Checked after the job: no work file is left; a job of field data alone that answered
// success at every call left its document; a PDF file ends in its trailer and a page image is
// as long as its head says; in job spool mode the printer's stream decodes whole with the
// tests' reader of its language (testing/pdl).
// PRINT_JOB_FUZZ_TRACE prints each job's answers, PRINT_JOB_FUZZ_OUTPUT names the file to
// leave the stream in, PRINT_JOB_FUZZ_LOG the debug log to write.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "platform/sjis.h"
#include "printapi/form_info.h"
#include "printapi/printapi.h"
#include "testing/fuzz.h"
#include "testing/fuzz_files.h"
#include "testing/print_job.h"

namespace {

struct Kind {
  const char* device;        // [Printer] Device
  const char* more;          // further QZREPORT.INI sections; "@" stands for the job's folder
  const char* printer = "";  // further [Printer] lines
  // The tests' reader of the printer's language (testing/pdl), null for files no reader of
  // ours reads whole.
  pdl::Decoded (*decode)(const std::string&) = nullptr;
  // A label printer makes its barcodes from the data as sent, unchecked unless [Barcode]
  // Check says so: the reader's barcode generator may refuse what the printer is given.
  bool printer_barcodes = false;
};
// One of each writer family: the PDF and PostScript files, the page printers, the dot and
// label printers, CSV files and gdiout's page images and dot-image bands.
const Kind kKinds[] = {
    {"PDF", ""},
    {"POSTSCRIPT", ""},
    {"XEROX", "", "QZType=DP300\n"},
    {"ESCPAGE", "", "", pdl::DecodeEscPage},
    {"CPN4", "", "", pdl::DecodeEscPage},
    {"PRESCRIBE2", "", "", pdl::DecodePrescribe},
    {"LIPS4", "", "", pdl::DecodeLips4},
    {"LIPS3", "", "", pdl::DecodeLips},
    {"NPDL2", "", "", pdl::DecodeNpdl},
    {"RPDL2", "", "", pdl::DecodeRpdl},
    {"CAPPL", "", "", pdl::DecodeCappl},
    {"FMLBP", "", "", pdl::DecodeFmlbp},
    {"PCL5", "", "", pdl::DecodePcl5},
    {"ESCP", "", "", pdl::DecodeEscp},
    {"PR201", "", "", pdl::DecodePr201},
    {"M410", "", "", pdl::DecodeSato, true},
    {"KM708A", "", "", pdl::DecodeKm708, true},
    {"KM708B", "", "", pdl::DecodeKm708b, true},
    {"CSV", "[CSV]\nFileName=@/csv/\n"},
    {"PRINTER", "[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n"},
    {"ESCPI", "", "", pdl::DecodeEscp},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// Forms of the source tree that between them hold every item kind: texts, numbers with edit
// and calculation formulas, barcodes, QR codes, picture fields, masks and moves, repeated
// fields, SubForms and Records, label copies, fill patterns and rules.
const char* const kForms[] = {
    "doc/examples/forms/barcodes.frm",
    "doc/examples/forms/fields.frm",
    "doc/examples/forms/first_invoice.frm",
    "doc/examples/forms/labels.frm",
    "doc/examples/forms/pictures.frm",
    "doc/examples/forms/qrcode.frm",
    "doc/examples/forms/report.frm",
    "doc/examples/forms/texts.frm",
    "testing/forms/all_items.frm",
    "testing/forms/field_placement.frm",
    "testing/forms/repeat_fields.frm",
    "testing/forms/rotated_texts.frm",
    "samples/forms/invoice.frm",
    "samples/forms/delivery_slip.frm",
    "samples/forms/address_labels.frm",
    "backends/pcl5out/tests/forms/texts.frm",
    "backends/pcl5out/tests/forms/patterns.frm",
    "backends/pcl5out/tests/forms/rules.frm",
    "backends/capplout/tests/forms/rules.frm",
};
constexpr size_t kFormCount = sizeof kForms / sizeof kForms[0];

// A job's bounds: enough for continued pages and a label sheet, few enough for many runs.
constexpr int kMaxPages = 6;
constexpr int kMaxCalls = 80;

struct FieldName {
  std::string name;
  int repeats = 1;  // occurrences
  int keta = 0;
  int style = 0;        // DataStyle: 0 text, 1 number, 2 barcode, 3 picture
  bool layout = false;  // in a SubForm or Record: printed only where the job places it
};
struct FormNames {
  std::string path;
  std::vector<FieldName> fields;
  std::vector<std::string> subforms, records;
};

struct Fuzz {
  std::string root;  // the process's folder
  std::vector<FormNames> forms;
};

std::string SourceDir() {
  const char* s = getenv("PAXMERE_SOURCE_DIR");
  return s && *s ? s : ".";
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
      for (const std::string& n : names) RemoveTree(path + "/" + n);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

Fuzz* g_fuzz = nullptr;
void RemoveRoot() {
  if (g_fuzz) RemoveTree(g_fuzz->root);
}

// A broken check: the message, the process's folder removed (abort skips atexit), the end.
[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("print_job_fuzz: ", stderr);
  vfprintf(stderr, format, args);
  va_end(args);
  RemoveRoot();
  abort();
}

// The names of each form's fields, SubForms and Records, read once through the print API.
void ReadNames(Fuzz& f) {
  printjob::JobSpec spec;
  spec.home = f.root + "/names";
  for (const char* rel : kForms) {
    FormNames names;
    names.path = SourceDir() + "/" + rel;
    spec.afterInit = [&](int h) {
      if (KySetForm(h, names.path.c_str(), 1) < 0) return;
      // Fields outside the report layout, then those of each SubForm and Record.
      auto add_fields = [&](const char* sub, const char* rec) {
        int n = KyGetFieldInfo(h, sub, rec, nullptr);
        if (n <= 0) return;
        std::vector<FieldInfo> info(n);
        n = KyGetFieldInfo(h, sub, rec, info.data());
        for (int i = 0; i < n && i < static_cast<int>(info.size()); ++i) {
          if (!info[i].Name || !*info[i].Name) continue;
          bool known = false;
          for (const FieldName& k : names.fields) known = known || k.name == info[i].Name;
          const bool layout = sub || (info[i].Rec && *info[i].Rec);
          if (!known)
            names.fields.push_back(
                {info[i].Name, info[i].RpCnt + 1, info[i].Keta, info[i].Typ, layout});
        }
      };
      add_fields(nullptr, nullptr);
      int ns = KyGetSubFormName(h, nullptr);
      if (ns > 0) {
        std::vector<SubFormInfo> sub(ns);
        ns = KyGetSubFormName(h, sub.data());
        for (int i = 0; i < ns && i < static_cast<int>(sub.size()); ++i) {
          if (!sub[i].Name) continue;
          names.subforms.push_back(sub[i].Name);
          add_fields(sub[i].Name, nullptr);
          int nr = KyGetRecordInfo(h, sub[i].Name, nullptr);
          if (nr <= 0) continue;
          std::vector<RecordInfo> rec(nr);
          nr = KyGetRecordInfo(h, sub[i].Name, rec.data());
          for (int j = 0; j < nr && j < static_cast<int>(rec.size()); ++j)
            if (rec[j].Name) {
              names.records.push_back(rec[j].Name);
              add_fields(sub[i].Name, rec[j].Name);
            }
        }
      }
    };
    printjob::RunJob(spec);
    f.forms.push_back(std::move(names));
  }
  RemoveTree(spec.home);
}

Fuzz& State() {
  if (!g_fuzz) {
    g_fuzz = new Fuzz;
    g_fuzz->root = paxfuzz::Folder("printjobfuzz");
    atexit(RemoveRoot);
    ReadNames(*g_fuzz);
  }
  return *g_fuzz;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (FILE* in = fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
    fclose(in);
  }
  return bytes;
}

// Whether a field value is data of the page: the engine takes a value as a data line, whose
// ending CR and LF are left off and which ends the page, as no data, when it begins with FF.
bool Lands(std::string text) {
  for (int i = 0; i < 3 && !text.empty() && (text.back() == '\n' || text.back() == '\r'); ++i)
    text.pop_back();
  return !text.empty() && text[0] != '\f';
}

// The value a field gets from a chunk's text, by the shape's low three bits: as it is;
// digits only (numbers and barcodes); repeated past the field's capacity; ending in a lone
// Shift-JIS lead byte; a picture name (the form's own, one that does not exist, or a damaged
// picture file); full-width characters cut by the field's end.
std::string Shape(const Fuzz& f, const FieldName& field, uint8_t shape, std::string text) {
  switch (shape & 7) {
    case 1:
      for (char& c : text) c = static_cast<char>('0' + static_cast<uint8_t>(c) % 10);
      return text;
    case 2: {
      if (text.empty()) text = "W";
      size_t want = static_cast<size_t>(field.keta) * 2 + (shape >> 3);
      std::string out;
      while (out.size() < want) out += text;
      return out;
    }
    case 3:
      return text + "\x81";
    case 4:
      return (shape & 8) ? "LOGO.BMP" : "NOSUCH.BMP";
    case 5: {
      // A picture of the source tree with the text's byte pairs (place, value) written over
      // it, cut short by an odd last byte; or the text itself.
      static const char* const kPictures[] = {
          "engine/fuzz/picture_seeds/colour.bmp",
          "engine/fuzz/picture_seeds/four.bmp",
          "engine/fuzz/picture_seeds/grey.bmp",
          "engine/fuzz/picture_seeds/mono.bmp",
          "engine/fuzz/picture_seeds/v5down.bmp",
          "engine/fuzz/picture_seeds/grey.tif",
          "engine/fuzz/picture_seeds/shapes.emf",
          "engine/fuzz/picture_seeds/text.wmf",
          "engine/fuzz/jpeg_png_seeds/rgb.png",
          "engine/fuzz/jpeg_png_seeds/alpha.png",
          "engine/fuzz/jpeg_png_seeds/rgb.jpg",
          "gdi/gdiout/fuzz/tiff_seeds/g4.tif",
          "samples/forms/LOGO.BMP",
      };
      constexpr size_t kCount = sizeof kPictures / sizeof kPictures[0];
      const size_t pick = (shape >> 3) % (kCount + 1);
      std::string bytes = text, name = "pic.BMP";
      if (pick < kCount) {
        const std::string rel = kPictures[pick];
        bytes = ReadAll(SourceDir() + "/" + rel);
        name = "pic" + rel.substr(rel.rfind('.'));
        for (size_t i = 0; !bytes.empty() && i + 1 < text.size(); i += 2)
          bytes[static_cast<uint8_t>(text[i]) * bytes.size() / 256] = text[i + 1];
        if (text.size() % 2) bytes.resize(static_cast<uint8_t>(text.back()) * bytes.size() / 256);
      }
      const std::string path = f.root + "/" + name;
      paxfuzz::PlaceFile(path, bytes.data(), bytes.size());
      return path;
    }
    case 6: {
      std::string out;
      for (int i = 0; i < field.keta / 2 + 1; ++i) out += "\x82\xa0";  // full-width a
      return out + text;
    }
    default:
      return text;
  }
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Fuzz& f = State();
  const Kind& kind = kKinds[data[0] % kKindCount];
  const FormNames& form = f.forms[data[1] % kFormCount];
  const uint8_t flags = data[2];

  printjob::JobSpec spec;
  spec.home = f.root + "/job";
  spec.kind = kind.device;
  spec.output = spec.home + "/out/JOB.PRN";
  spec.printerKeys = kind.printer;
  spec.jobSpool = (flags & 1) == 0;
  spec.formMode = (flags & 2) ? 0 : 1;
  if (flags & 4) spec.moreIni += "[Vuzed]\nUseMPL=True\n";
  // For a look at one input: the stream kept under a name of one's own, the debug log.
  if (const char* keep = getenv("PRINT_JOB_FUZZ_OUTPUT")) spec.output = keep;
  if (const char* log = getenv("PRINT_JOB_FUZZ_LOG"))
    spec.moreIni +=
        std::string("[Debug]\nDebug=ON\nLevel=255\nOutput=File\nFileName=") + log + "\n";
  std::string more = kind.more;
  for (size_t at; (at = more.find('@')) != std::string::npos;) more.replace(at, 1, spec.home);
  spec.moreIni += more;
  RemoveTree(spec.home);
  mkdir(spec.home.c_str(), 0700);
  mkdir((spec.home + "/out").c_str(), 0700);
  mkdir((spec.home + "/csv").c_str(), 0700);

  printjob::Page page;
  page.form = form.path;
  int calls = 0;
  bool any = false;
  bool commands = false;
  // The readers know neither the printers' user-defined and IBM-extension characters (lead
  // bytes 0xED.. 0xFC: glyphs or the printer's own fonts, by its settings) nor barcodes a label
  // printer makes itself: a job with either is not decoded.
  bool unread = false;
  // Field values (page.values' positions, per page) that land in an occurrence with a text.
  std::vector<size_t> data_values;
  std::vector<std::vector<size_t>> page_data;
  size_t at = 3;
  while (at < size && calls < kMaxCalls && static_cast<int>(spec.pages.size()) < kMaxPages) {
    size_t end = at;
    while (end < size && data[end] != 0) ++end;
    const uint8_t* c = data + at;
    size_t n = end - at;
    at = end + 1;
    if (n == 0) continue;
    ++calls;
    const uint8_t op = c[0];
    const uint8_t pick = n > 1 ? c[1] : 0;
    std::string rest(reinterpret_cast<const char*>(c) + (n > 1 ? 2 : 1), n > 1 ? n - 2 : 0);
    printjob::FieldValue v;
    if (op == 0xFF) {
      spec.pages.push_back(page);
      page_data.push_back(std::move(data_values));
      data_values.clear();
      page = printjob::Page();
      any = false;
      continue;
    }
    any = true;
    if (op >= 0xFB) commands = true;
    if (op == 0xFE) {
      v.command = true;
      v.text = std::string(reinterpret_cast<const char*>(c) + 1, n - 1);
    } else if (op == 0xFD && !form.subforms.empty()) {
      v.command = true;
      v.text = "/{SUBF " + form.subforms[pick % form.subforms.size()] + "}/";
    } else if (op == 0xFC && !form.records.empty()) {
      v.command = true;
      v.text = "/{RECS " + form.records[pick % form.records.size()] + " 0}/";
    } else if (op == 0xFB) {
      v.command = true;
      v.text = "/{SUBX}/";
    } else if (!form.fields.empty()) {
      const FieldName& field = form.fields[op % form.fields.size()];
      v.field = field.name;
      v.repeat = static_cast<int>(op / form.fields.size()) % (field.repeats + 2);
      v.text = Shape(f, field, pick, rest);
      unread = unread || (field.style == 2 && kind.printer_barcodes);
      for (size_t i = 0; i < v.text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(v.text[i]);
        unread = unread || ch >= 0xED;
        if (plat::IsLeadByte(ch)) ++i;  // a trail byte may be 0xED.. too
      }
      // A repeated field takes data by its occurrence only (KysOutn).
      const bool occurrence =
          field.repeats > 1 ? v.repeat >= 1 && v.repeat <= field.repeats : v.repeat <= 1;
      if (occurrence && Lands(v.text) && !field.layout) data_values.push_back(page.values.size());
    } else {
      continue;
    }
    page.values.push_back(v);
  }
  if (any || spec.pages.empty()) {
    spec.pages.push_back(page);
    page_data.push_back(std::move(data_values));
  }

  printjob::JobResult r = printjob::RunJob(spec);
  if (getenv("PRINT_JOB_FUZZ_TRACE")) {
    fprintf(stderr, "%s %s: init %d", kind.device, form.path.c_str(), r.init);
    for (int st : r.setForm) fprintf(stderr, " form %d", st);
    for (int st : r.fields) fprintf(stderr, " field %d", st);
    for (int st : r.commands) fprintf(stderr, " command %d", st);
    for (int st : r.endPage) fprintf(stderr, " page %d", st);
    fprintf(stderr, " quit %d, file \"%s\"\n", r.quit, r.file.c_str());
  }

  // A work file left beside the output is a job that failed half-way without cleaning up, or
  // one that answered success before its file was whole.
  for (const std::string& dir : {spec.home + "/out", spec.home + "/pdf", spec.home + "/csv"}) {
    for (const std::string& name : Names(dir)) {
      if (name[0] == '.') {
        Fail("%s left %s/%s\n", kind.device, dir.c_str(), name.c_str());
      }
    }
  }
  // A job of plain field data whose every call answered success, with a value accepted into
  // a field, has printed a page: its document is there. (A page without data prints nothing;
  // command texts may stack, abort or hold the pages.)
  const std::string device = kind.device;
  bool printed = false, clean = r.init > 0 && r.quit == 0 && !commands;
  for (int st : r.setForm) clean = clean && st == 0;
  for (int st : r.endPage) clean = clean && st == 0;
  size_t call = 0;
  for (size_t p = 0; p < spec.pages.size(); ++p) {
    for (size_t i = 0; i < spec.pages[p].values.size(); ++i, ++call) {
      int st = call < r.fields.size() ? r.fields[call] : -1;
      clean = clean && st == 0;
      for (size_t d : page_data[p]) printed = printed || d == i;
    }
  }
  if (clean && printed && r.file.empty() && device != "CSV" && device != "PRINTER") {
    Fail("%s answered success and left no file\n", kind.device);
  }
  // A PDF file is whole: its trailer ends it. A page image is as long as its head says.
  if (device == "PDF" && !r.file.empty()) {
    const std::string pdf = ReadAll(r.file);
    const size_t eof = pdf.rfind("%%EOF");
    if (pdf.compare(0, 5, "%PDF-") != 0 || eof == std::string::npos || pdf.size() - eof > 16) {
      Fail("PDF file %s is not whole\n", r.file.c_str());
    }
  }
  if (device == "PRINTER") {
    for (const std::string& name : Names(spec.home)) {
      if (name.compare(0, 5, "QZRIM") != 0) continue;
      const std::string bmp = ReadAll(spec.home + "/" + name);
      const uint32_t told = bmp.size() < 6
                                ? 0
                                : static_cast<uint8_t>(bmp[2]) | static_cast<uint8_t>(bmp[3]) << 8 |
                                      static_cast<uint8_t>(bmp[4]) << 16 |
                                      static_cast<uint32_t>(static_cast<uint8_t>(bmp[5])) << 24;
      if (bmp.compare(0, 2, "BM") != 0 || told != bmp.size()) {
        Fail("page image %s is not whole\n", name.c_str());
      }
    }
  }
  // The printer's stream of a job without command texts decodes whole: no byte of the data
  // reached the printer as a command it does not know. Only in job spool mode (outside it
  // each page's document replaces the file, and the last one only ends the job) and for a job
  // that printed a page (a job of none sends only its end, such as CAPPL's switch back).
  if (kind.decode && !commands && !unread && printed && spec.jobSpool && !r.file.empty()) {
    pdl::Decoded d = kind.decode(ReadAll(r.file));
    if (!d.ok()) {
      Fail("%s stream: %s at %zu\n", kind.device, d.error.c_str(), d.offset);
    }
  }
  return 0;
}
