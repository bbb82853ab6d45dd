// The fax routes of gdiout: the sender and recipient records of the fax verbs, the texts of
// the fax-program and mail routes, the fax-server connector client and the PC-FAX route.
// Everything outside the system (the connector service, the PC-FAX interface library, the
// fax programs, the mail service) is reached through the small interfaces below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fax {

// --- Shared hooks ---------------------------------------------------------------------------
// Log lines (level, text); the back-end points this at its debug log. Default: dropped.
using LogFn = void (*)(int level, const std::string& text);
void SetLog(LogFn fn);
void Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Waits between retries; tests record them instead of sleeping.
using SleepFn = void (*)(int milliseconds);
void SetSleep(SleepFn fn);  // null restores the real sleep
void Sleep(int milliseconds);

constexpr const char* kIni = "QZREPORT.INI";

// --- Fax verbs and records --------------------------------------------------------------------
// The argument list of FAXF / FAXD: the text after "/{" and the four-letter verb and its blank.
std::vector<std::string> ParseCommandList(const std::string& text);

// Sender (9 fields, 359 bytes) and recipient (16 fields, 574 bytes) records: each field is a
// slot of its width plus a zero byte.
constexpr int kSenderWidths[9] = {30, 40, 40, 60, 50, 50, 30, 20, 30};
constexpr int kRecipientWidths[16] = {30, 40, 10, 40, 60, 30, 40, 10, 10, 20, 50, 50, 30, 79, 33, 26};
constexpr size_t kSenderRecordSize = 359, kRecipientRecordSize = 574;

class FaxSendInfo {
 public:
  FaxSendInfo();
  // FAXF / FAXD: 0, or -40 (bad field count, empty S1/S2 or R1/R2; the record stays zeroed).
  int SetFrom(const std::string& command_text);
  int SetDear(const std::string& command_text);
  // Field n from 1 ("S1".."S9", "R1".."R16").
  std::string S(int n) const;
  std::string R(int n) const;
  const std::vector<uint8_t>& sender() const { return sender_; }
  const std::vector<uint8_t>& recipient() const { return recipient_; }

 private:
  std::vector<uint8_t> sender_, recipient_;
};

// --- Fax-program (DDE) route -------------------------------------------------------------
// Kinds of [Emulate] Fax: 1 WinFax Pro, 2 StarFax, 3 EasyFax, 4 MyTalk, 5 mail.
enum FaxProgram : int { kWinFax = 1, kStarFax = 2, kEasyFax = 3, kMyTalk = 4, kMailFax = 5 };

// The conversation's names and poked texts for each program.
struct DdeNames {
  std::string service, topic;
  std::vector<std::string> items;
  bool hook = false;
};
DdeNames DdeNamesOf(int program, bool mytalk_acs);
std::string SendToText(int program, const FaxSendInfo& info);    // WinFax: the Sendfax text
std::string SendFromText(int program, const FaxSendInfo& info);  // "" for WinFax
// EasyFax's resolution word for [Emulate] PrintQuality.
std::string ResolutionWord(const std::string& quality);
// The error-box texts (caption "ＦＡＸ送信エラー") of a program's connect and link steps.
std::string DdeConnectErrorText(int program);
std::string DdeLinkErrorText(int program);

// The DDE client of the system. Linux has none: the default answers as a machine where the
// program's DDE server is not running (initialise fails).
class DdeClient {
 public:
  virtual ~DdeClient() = default;
  virtual bool Initialize() = 0;
  virtual bool Connect(const std::string& service, const std::string& topic) = 0;
  virtual bool Poke(const std::string& item, const std::string& text) = 0;
  virtual bool Execute(const std::string& command) = 0;
  virtual bool Request(const std::string& item, const std::string& data, std::string* answer) = 0;
  virtual void Disconnect() = 0;
};
DdeClient& NoDdeClient();
// Error boxes of the fax routes (caption, text); the back-end points this at ReportError.
using ErrorBoxFn = void (*)(const std::string& caption, const std::string& text);
void SetErrorBox(ErrorBoxFn fn);

// The FAXS / FAXE / FSTS / ENDFAX steps of kinds 1 to 4 on one conversation.
class DdeFaxRoute {
 public:
  explicit DdeFaxRoute(DdeClient& client) : dde_(client) {}
  // FAXS: 1 on success, 0 on failure (the caller sets -91). *status: MyTalk's receipt number.
  int Send(int program, const FaxSendInfo& info, int* status);
  // FAXE: pages = pages output since the last FAXE.
  void End(int program, int pages, bool fax_output);
  // The job end with a conversation still open: unless result handling keeps it, MyTalk is
  // told to drop the fax ("ClearSendFax"), then the FAXE steps run.
  void JobEnd(int program, int pages, bool fax_output);
  // A page of the fax that could not be printed: MyTalk is told to drop the fax.
  void PageFailed(int program, bool fax_output);
  // FSTS: the MyTalk state 1..6 or -40. ENDFAX: 0 or -40; on screen output MyTalk is told to
  // drop the fax first, then the FAXE steps run as without result handling, which closes.
  int MyTalkStatus(int program, const std::string& text);
  int MyTalkEndFax(int program, bool screen_output, int pages, bool fax_output);
  bool open() const { return open_; }
  // The StarFax page file of file mode (empty when none, and again once FAXE handed it over).
  const std::string& page_file() const { return page_file_; }

 private:
  bool Open(int program);
  // show_text: a failure shows the text itself in a second box.
  bool Transaction(bool execute, int item, const std::string& text, const std::string& error,
                   bool show_text = true);
  void EndSteps(int program, int pages, bool fax_output, bool keep_for_results);
  void Close();
  DdeClient& dde_;
  DdeNames names_;
  bool open_ = false;
  std::string page_file_;
};
// The StarFax page file of file mode, created exclusively under a unique name in dir.
std::string CreateStarFaxPageFile(const std::string& dir);
// Ends the page chain of the TIFF page file at path: the next-page link of the last page that
// lies whole in the file becomes 0 when it points elsewhere (a page that never came). Only
// that link is written, wherever its directory lies: the file's last bytes may be another
// page's data. A file that is no TIFF, or is damaged before its last link, is left alone.
void EndPageChain(const std::string& path);

// --- Mail route (kind 5) --------------------------------------------------------------------
int DayNumber(int year, int month, int day);
// "FAX:" + prefix + number; prefix from Telephon.Ini [Locations] <location> third field.
std::string MailFaxAddress(const std::string& location, const std::string& number);
// One more than the largest "V#FAX<n>.AWD" in dir (0 when none).
int NextAwdNumber(const std::string& dir);
// Deletes "V#FAX*.AWD" of dir at least valid_days old (by UTC dates) on today; returns the
// number deleted.
int DeleteExpiredAwdFiles(const std::string& dir, int valid_days, int today);

// The simple mail layer. Linux has none: the default fails to load (not present).
struct MailRecipient {
  int recip_class = 1;  // 0 originator, 1 to
  std::string name, address;
};
struct MailMessage {
  std::string subject, message_type;
  bool has_originator = false;
  MailRecipient originator;
  std::vector<MailRecipient> recipients;
  std::string file_path, file_name;
};
class MailService {
 public:
  virtual ~MailService() = default;
  virtual bool Load() = 0;  // false: the library is not there (error box, FAXS fails)
  virtual int Logon(const std::string& profile, unsigned flags, uintptr_t* session) = 0;
  virtual int SendMail(uintptr_t session, const MailMessage& message) = 0;
  virtual void Logoff(uintptr_t session) = 0;
  virtual void Unload() = 0;
  // Joins the page bitmaps into the fax document at doc (created empty); false on failure.
  virtual bool MakeDocument(const std::vector<std::string>& pages, const std::string& doc) = 0;
};
MailService& NoMailService();
// The page bitmaps' names: dir + "/V#FAX%03d.BMP"; a job's pages live in a folder of its own.
std::string MailPagePath(const std::string& dir, int page);
// A fresh folder for one job's page bitmaps under base (created exclusively, mode 0700).
std::string CreateJobFolder(const std::string& base);

class MailFaxRoute {
 public:
  explicit MailFaxRoute(MailService& mail) : mail_(mail) {}
  // FAXS: 1 or 0.
  // awd_dir: where old documents expire ([Emulate] FaxValidDays) when the mail layer loads.
  int AddRecipient(const FaxSendInfo& info, const std::string& awd_dir);
  // A page bitmap was written (page numbers from 1).
  void PageWritten() { ++pages_; }
  // FAXE: 0 or -92, -96..-100. page_dir holds the page bitmaps, awd_dir the documents.
  int Send(const FaxSendInfo& info, const std::string& page_dir, const std::string& awd_dir);
  int pages() const { return pages_; }
  size_t recipients() const { return recipients_.size(); }

 private:
  MailService& mail_;
  bool loaded_ = false;
  std::vector<MailRecipient> recipients_;
  int pages_ = 0;
};

// --- Fax-server connector ---------------------------------------------------------------------
constexpr size_t kPacketSize = 4096;
constexpr int kDefaultSocketPort = 44090;

// The record of one send (1508 bytes) filled from the SDFP text.
struct FaxPressSendInfo {
  std::string number, company, department, person, sender, subject;
  int cover = 0;
  std::string cover_name, message, send_time, baud;
  std::vector<uint8_t> Record() const;  // the 1508-byte layout
};
constexpr size_t kFaxPressSendInfoSize = 1508;
// The SDFP text split at commas outside double quotes, blanks and one pair of quotes trimmed.
std::vector<std::string> SplitSendInfoCsv(const std::string& text);
// false: fewer than 10 fields (or an empty text).
bool GetFaxPressSendInfo(const std::string& command_text, FaxPressSendInfo* info);
bool FaxNumberValid(const std::string& number);

// Requests and replies as the connector speaks them.
std::vector<uint8_t> RequestBlock(int code);
std::vector<uint8_t> RequestBlock(int code, int32_t arg);
std::vector<uint8_t> RequestBlock(int code, const std::string& arg);
// Reply data readers; false when the block does not hold what was asked (a peer that is not
// the connector, or a broken one).
bool ReplyInt(const std::vector<uint8_t>& reply, int32_t* value);
bool ReplyText(const std::vector<uint8_t>& reply, std::string* text);
bool ReplyJobNumbers(const std::vector<uint8_t>& reply, std::vector<int32_t>* jobs);
bool ReplyLoginServer(const std::vector<uint8_t>& reply, int32_t* server);
bool ReplyJobState(const std::vector<uint8_t>& reply, int16_t* state);

// The page files of the send: writes the job's pages to path as the fax printer would (true
// when written). The back-end renders its pages through the drawing layer.
struct FaxPressPrinter {
  std::function<bool(const std::string& dcx_path)> end_print_job;
  std::function<void()> abort_doc;
};

class FaxPressConnector {
 public:
  ~FaxPressConnector() { Disconnect(); }
  // Job start: 1 connected, else 0 with error_code() -3003 (nothing listens) or -3004.
  int Connect();
  void Disconnect();
  // Job start after a connect: 1, or 0 with error_code() -3004 / -3005.
  int DeleteDcxFile();
  // The send; job_status is the job's status (read and set). text is the SDFP command text.
  void Send(const std::string& text, FaxPressPrinter& printer, int* job_status);
  bool connected() const { return fd_ >= 0; }
  int error_code() const { return error_code_; }
  void set_error_code(int code) { error_code_ = code; }
  int last_result() const { return last_result_; }

 private:
  struct TransportError {};
  std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request);
  int32_t Int(int code);
  int32_t Int(int code, int32_t arg);
  std::string Text(int code);
  void SetText(int code, const std::string& value);
  void SetInt(int code, int32_t value);
  std::string DcxPath();
  void Run(const FaxPressSendInfo& info, FaxPressPrinter& printer, int* status,
           std::string* local_copy);
  int fd_ = -1;
  int timeout_ = 0;
  int error_code_ = 0;
  int last_result_ = 1;
};
// Deletes path, retrying count times interval seconds apart (count < 0: no limit); true when
// the file is gone.
bool DeleteDcxFile2(const std::string& path, int count, int interval_seconds);

// DCX (a list of PCX pages) of 1-bit pages: rows with 1 = black, padded to stride.
struct MonoPage {
  int width = 0, height = 0, stride = 0, dpi = 200;
  std::vector<uint8_t> rows;
};
// The DCX file of the pages; "" for an empty page or more than kMaxDcxPages pages.
std::string EncodeDcx(const std::vector<MonoPage>& pages);
// The same in two steps, for pages that come one by one: each page as its PCX image ("" for
// an empty page), then the file of those images.
constexpr size_t kMaxDcxPages = 1023;
std::string EncodePcxPage(const MonoPage& page);
std::string JoinDcx(const std::vector<std::string>& pcx_pages);

// --- PC-FAX route -----------------------------------------------------------------------------
constexpr int kPcFaxMaxNumbers = 128;
struct PcFaxRecipients {
  std::string numbers;  // separated by single blanks
  int count = 0;
  int simultaneous = 1;
  int send_time = -1;
  bool has_box = false;
  uint8_t box[39] = {};
};
// PCFD: 0 or -40.
int ParsePcFaxDear(const std::string& command_text, PcFaxRecipients* r);

class PcFaxRoute {
 public:
  ~PcFaxRoute();
  void SetMode(int mode) { mode_ = mode; stopped_ = false; }
  int mode() const { return mode_; }
  bool stopped() const { return stopped_; }
  // PCFD, PCFL, PCFE; results in *status as the job's status.
  void SetDear(const std::string& text, int* status);
  int Start(int platform, int* status);
  int End(int* status);
  // The folder the library is loaded from on each platform ("" = the built-in places).
  static std::string LibraryFile();

 private:
  void Release();
  int mode_ = 0;
  bool stopped_ = false;
  PcFaxRecipients r_;
  void* lib_ = nullptr;
  uintptr_t handle_ = 0;
};

}  // namespace fax
