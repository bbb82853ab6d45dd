// One page printed by every back-end of the build and read back as an image: the page
// printers' streams by the decoders of testing/pdl, PostScript by Ghostscript and pdfout's PDF
// by pdftoppm, each at its device's resolution, so a test can hold one form's pages on every
// kind against each other.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace kindpages {

enum class Reader { kDecoder, kGhostscript, kPdftoppm, kCsv };

struct Kind {
  const char* backend;  // the library, for the test's name
  const char* kind;     // [Printer] Device
  Reader reader;
  pdl::Decoded (*decode)(const std::string&) = nullptr;
  double dpi = 400;  // dots per inch of the page read back
  const char* printer_keys = "";
  const char* more_ini = "";  // QZREPORT.INI sections of the kind
  // Dots a place may round by (PC-PR201: feeds of 1/120 inch over dots of 1/160).
  int reach = 0;
  const char* pdf_keys = "";  // [PDF] keys of the kind (pdfout's own section)
};

// The dot layer prints the form's rules, boxes and pictures only when told to (a printer's
// paper usually has them).
inline constexpr char kDotItems[] = "[DotPrinter]\nLinePrint=1\nTextPrint=1\nBitmapPrint=1\n";

// The twenty back-ends: gdiout by its dot-image kind ESCPI (its other kinds print through
// CUPS), csvout by its file (it draws no page).
inline const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"lips4out", "LIPS4", Reader::kDecoder, pdl::DecodeLips4, 300},
      {"lips3out", "LIPS3", Reader::kDecoder, pdl::DecodeLips, 300},
      {"escpageout", "ESCPAGE", Reader::kDecoder, pdl::DecodeEscPage, 300},
      {"colorpageout", "CPN4", Reader::kDecoder, pdl::DecodeEscPage, 300},
      {"prescribeout", "PRESCRIBE2", Reader::kDecoder, pdl::DecodePrescribe, 300},
      {"npdlout", "NPDL2", Reader::kDecoder, pdl::DecodeNpdl, 400},
      {"rpdlout", "RPDL2", Reader::kDecoder, pdl::DecodeRpdl, 400},
      {"capplout", "CAPPL", Reader::kDecoder, pdl::DecodeCappl, 400},
      {"fmlbpout", "FMLBP", Reader::kDecoder, pdl::DecodeFmlbp, 400},
      {"pcl5out", "PCL5", Reader::kDecoder, pdl::DecodePcl5, 300},
      {"escpout", "ESCP", Reader::kDecoder, pdl::DecodeEscp, 180, "", kDotItems},
      {"pr201out", "PR201", Reader::kDecoder, pdl::DecodePr201, 160, "", kDotItems, 1},
      {"satoout", "M410", Reader::kDecoder, pdl::DecodeSato, 300},
      {"km708aout", "KM708A", Reader::kDecoder, pdl::DecodeKm708, 203.2, "", kDotItems},
      {"km708bout", "KM708B", Reader::kDecoder, pdl::DecodeKm708b, 304.8, "", kDotItems},
      {"gdiout", "ESCPI", Reader::kDecoder, pdl::DecodeEscp, 180},
      {"psout", "POSTSCRIPT/ORVEX8000PS", Reader::kGhostscript, nullptr, 400},
      {"xeroxout", "XEROX", Reader::kGhostscript, nullptr, 400, "QZType=DP300\n"},
      {"pdfout", "PDF", Reader::kPdftoppm, nullptr, 400},
      {"csvout", "CSV", Reader::kCsv},
  };
  return kinds;
}

// What one job left: the calls' answers and its first page (none for csvout, whose file is in
// `file`).
struct Printed {
  printjob::JobResult job;
  pdl::Page page;
  std::string file;
};

// The PostScript of a spooled job, its PJL wrapper left out.
inline std::string PostScriptOf(const std::string& bytes) {
  const size_t at = bytes.find("%!PS-Adobe");
  if (at == std::string::npos) return "";
  const size_t end = bytes.find("\x1b%-12345X", at);
  return bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// One page of data through `kind` in its own settings folder home/<name>, read back as an
// image (a failure when it cannot be read).
inline Printed PrintPage(const paxtest::TempHome& home, const Kind& kind, const std::string& name,
                         const printjob::Page& page, const std::string& more_ini = "") {
  Printed p;
  printjob::JobSpec spec;
  spec.home = home.Path(name);
  spec.kind = kind.kind;
  spec.printerKeys = kind.printer_keys;
  spec.pdfKeys = kind.pdf_keys;
  spec.moreIni = std::string(kind.more_ini) + more_ini;
  if (kind.reader == Reader::kCsv) spec.moreIni += "[CSV]\nFileName=" + spec.home + "/pdf/\n";
  spec.output = home.Path(name + (kind.reader == Reader::kPdftoppm ? ".pdf"
                                  : kind.reader == Reader::kCsv    ? ".csv"
                                                                   : ".prn"));
  spec.pages = {page};
  p.job = printjob::RunJob(spec);
  p.file = paxtest::ReadAll(spec.output);
  std::string pbm;
  switch (kind.reader) {
    case Reader::kCsv:
      // The writer names its file in the folder FileName gives.
      for (const auto& e : std::filesystem::directory_iterator(spec.home + "/pdf"))
        p.file += paxtest::ReadAll(e.path());
      return p;
    case Reader::kDecoder: {
      pdl::Decoded d = kind.decode(p.file);
      EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
      if (!d.pages.empty()) p.page = d.pages[0];
      return p;
    }
    case Reader::kGhostscript: {
      home.WriteFile(name + ".ps", PostScriptOf(p.file));
      paxtest::ToolResult r = paxtest::RunTool(
          {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw", "-r400",
           "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + home.Path(name + ".pbm"),
           home.Path(name + ".ps")});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      pbm = paxtest::ReadAll(home.Path(name + ".pbm"));
      break;
    }
    case Reader::kPdftoppm: {
      paxtest::ToolResult r = paxtest::RunTool(
          {"pdftoppm", "-r", "400", "-mono", "-f", "1", "-l", "1", spec.output, home.Path(name)});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      pbm = paxtest::ReadAll(home.Path(name + "-1.pbm"));
      break;
    }
  }
  EXPECT_TRUE(pdl::ReadPbm(pbm, &p.page)) << name;
  return p;
}

}  // namespace kindpages
