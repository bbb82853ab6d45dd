// What the CSV writer's files share: the settings of the print session, the open file and the
// page counter, and the steps one file calls in another.
#pragma once
#include <string>
#include <vector>

#include "csvwriter/csv_rows.h"
#include "platform/tempfile.h"

namespace csv {

// [CSV] of QZREPORT.INI, as InitPrinterCSV read it and SetCSVFileName and the save dialog
// changed it.
struct CsvSettings {
  std::string file_name;  // the file name in use (at most 259 bytes)
  int level = 2;
  int mode = 1;
  int delimiter = ',';
  std::string replace_with = "Delimiter";
  bool field_unformat = false;
  int field_edit_style = -1;
  int line_extra = 4;
  bool broken_line = false;
  bool under_line = false;
  bool paint_box = true;
  bool no_data_field = true;
  bool divide_file = false;
  bool file_overwrite = false;
  bool use_save_dialog = false;
  bool paper_size_check = true;
  int old_method = 0;
};

// One open CSV file: written under a work name and renamed to its name when closed whole.
struct OpenFile {
  bool open = false;
  plat::TempFile work;
  std::string local;         // the local path of the final name
  std::string name;          // the final name as the job gave it ($SPOOLFILENAME$)
  // Without FileOverWrite: the name the free-name search starts from and the number of the
  // free name found at open (0: the name itself), where the search goes on at close when
  // another process has taken that name meanwhile.
  std::string search;
  int free_number = -1;
  bool failed = false;       // a write failed: the file is dropped at close
};

struct WriterState {
  CsvSettings s;
  OpenFile file;
  int page_counter = 0;
  // The page being collected.
  std::vector<CsvLine> lines;
  std::vector<CsvBox> boxes;
  std::vector<CsvItem> items;
  int page_width = 0, page_height = 0;
  // The paper table the page rectangle comes from: a copy of the engine's sizes, widened to
  // 32767 in both directions by PaperSizeCheck False.
  int paper[8][2][2] = {};
  bool paper_unbounded = false;
  // The minus marks of FieldUnformat, read at the first unformat of the process.
  std::vector<std::string> minus_marks{"\x81\xA3"};
  bool minus_marks_read = false;
};
WriterState& W();

// Engine log line, only while logging is on.
void Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// csv_file.cc
int InitPrinterCSV();
void CSVJobEnd(int signal);
int OutputToCSVFile();
int OpenCSVFile();
void CloseCSVFile();
int WriteCSVFile(const std::string& text);
std::string GetDefaultCSVFileName();

// csv_page.cc
void Page_OutCSV();
void OutputCSVData();

// csv_dialog.cc: IDD_DIALOG1; false without a display (the settings stay).
bool ShowSaveDialog();

// The settings texts are at most this many bytes; the file name at most kMaxFileName.
constexpr size_t kMaxSettingText = 255;
constexpr size_t kMaxFileName = 259;

}  // namespace csv
