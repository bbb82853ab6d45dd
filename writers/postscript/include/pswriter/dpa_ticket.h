// The DPA job ticket of the XEROX DP300 production printer: the job attributes with their
// defaults from QZREPORT.INI [XEROX DP300], their change by the "/{XATR " command, the ticket
// text ahead of every document, and the ISO-2022 form of its Japanese texts.
//
// The ticket reads the page record and a few engine values and changes some of them; they are
// passed in a DpaContext, so the engine adapter only fills it in and copies the results back.
#pragma once
#include <functional>
#include <string>

#include "pswriter/ps_output.h"

namespace ps {

struct Dp300JobAttributes {
  bool UseJobAttribute = false;
  std::string LogicalPrinterName, JobName, JobOwner, JobOriginator, UserName,
      DocumentDescriptor;                             // up to 255 bytes
  std::string DocumentFormat, FeederUsed, MediaUsed;  // up to 63 bytes
  int CopyCount = 0;
  int CopyCountMode = 0;
  std::string OutputBinName;
  int ImageShift = 0;  // millimetres
  int LogicalPageScaling = 100;
  int Pattern = 0;
  std::string JobOffsetUsed, Side1PrintModeUsed, Output;
  bool UseJobPassword = false;
  std::string JobPassword;
  std::string StartSheet, EndSheet;
};

// The pair that "/{DUPL " also sets; mode -1 = no override.
struct DuplexOverride {
  int mode = -1;
  int bindingShift = 0;
};

// The page record values the ticket reads (and, for duplex, settles).
struct DpaPage {
  int paperNumber = 2;
  bool landscape = false;
  int trayNumber = 0;
  int copyCount = 1;
  int duplexType = 0;
  int bindingShift = 0;  // millimetres
};

struct PendingEndSheet {
  std::string name;
  bool pending = false;
  long lineOffset = 0;
  int lineLength = 0;
};

// Where the ticket's lines go: the production printer's line sink, which also knows how
// many bytes it has put into its temporary file (for the end-sheet splice).
class DpaLineSink {
 public:
  virtual ~DpaLineSink() = default;
  virtual void PutLine(const std::string& lineWithCrLf) = 0;
  virtual long TempFileBytes() const = 0;
};

struct DpaContext {
  DpaPage* page = nullptr;
  DuplexOverride* duplexOverride = nullptr;
  std::string docName;   // given by PM_SetDocName
  int spoolMethod = -1;  // [PrintManage] SpoolMethod as cached; -1 = not read yet
  bool multiAttribute = false;
  int docCount = 0;
  PendingEndSheet* pendingEndSheet = nullptr;
  std::string* currentFeeder = nullptr;
  bool* repeatPageCopies = nullptr;
  std::function<std::string(int tray)> trayDevice;  // GetTrayDevice
  DpaLineSink* sink = nullptr;
};

// Engine statuses of the "/{XATR " command.
constexpr int kXatrUnknownItem = -140;
constexpr int kXatrBadValue = -141;

// Fills attrs from [XEROX DP300] and sets the duplex override from Plex.
void ReadDp300JobAttributes(Dp300JobAttributes& attrs, DuplexOverride& duplexOverride);
// Changes one attribute; returns 0, or the status it also sets through the host.
int SetXeroxAttribute(Dp300JobAttributes& attrs, DuplexOverride& duplexOverride, const char* item,
                      const char* value);
// Writes one whole ticket through ctx.sink and updates the context's state.
void PutDpaHeader(Dp300JobAttributes& attrs, DpaContext& ctx);
// Shift-JIS to the ticket's 7-bit escaped form; at most 255 bytes.
std::string ToDpaJisString(std::string_view text);

// The value tables, exposed for the document control (feeder, medium by paper number).
const char* DpaMediumByPaper(int paperNumber);
const char* DpaJobSheetValue(const std::string& key);  // null when no row matches

}  // namespace ps
