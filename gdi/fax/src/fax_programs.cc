// The fax-program route (a DDE conversation with a PC fax program) and the mail route (page
// bitmaps joined into one fax document and mailed). Neither the DDE client nor the mail
// layer exists on Linux: the defaults answer as a machine without the program or service,
// and the texts, orders and files are built all the same for the interfaces below.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fax_texts.h"
#include "gdifax/fax.h"
#include "platform/profile.h"
#include "platform/tempfile.h"

namespace fax {
namespace {

// Shared by both routes. While it is null a failure shows no box and is only logged, so callers
// never have to test for it themselves.
ErrorBoxFn g_box = nullptr;

// Logs before showing, so the text reaches the log even when no box function is installed.
void Box(const std::string& caption, const std::string& text) {
  Log(1, "%s: %s\r\n", caption.c_str(), text.c_str());
  if (g_box) g_box(caption, text);
}
void FaxBox(const std::string& text) { Box(text::kCaptionFax, text); }

// Reads the profile afresh at each call and ignores case, so a changed setting can take effect in
// the middle of a conversation.
bool Setting(const char* key, const char* value) {
  return strcasecmp(plat::ProfileString(kIni, "Emulate", key).c_str(), value) == 0;
}

// A list of fields, each in double quotes; 0 stands for an empty position.
std::string Quoted(const FaxSendInfo& info, bool recipient, std::initializer_list<int> fields) {
  // A field number always yields a pair of quotes, even when the field is empty, while 0 yields
  // nothing between its commas. With fields {1, 0, 0, 2}, number 123 and name Bob the result is
  // "123",,,"Bob". The receiving program reads by position, so the commas must stay.
  std::string out;
  bool first = true;
  for (int n : fields) {
    if (!first) out += ',';
    first = false;
    if (n) out += "\"" + (recipient ? info.R(n) : info.S(n)) + "\"";
  }
  return out;
}

// Initialize already answers false, so DdeFaxRoute::Open stops there with the program's start-up
// text and none of the other operations is reached through it.
class NoDde : public DdeClient {
 public:
  bool Initialize() override { return false; }
  bool Connect(const std::string&, const std::string&) override { return false; }
  bool Poke(const std::string&, const std::string&) override { return false; }
  bool Execute(const std::string&) override { return false; }
  bool Request(const std::string&, const std::string&, std::string*) override { return false; }
  void Disconnect() override {}
};

// Load answers false, which ends MailFaxRoute::AddRecipient with a box. Logon and SendMail answer
// 1 because the mail route takes 0 alone as success.
class NoMail : public MailService {
 public:
  bool Load() override { return false; }
  int Logon(const std::string&, unsigned, uintptr_t*) override { return 1; }
  int SendMail(uintptr_t, const MailMessage&) override { return 1; }
  void Logoff(uintptr_t) override {}
  void Unload() override {}
  bool MakeDocument(const std::vector<std::string>&, const std::string&) override { return false; }
};

// "V#FAX<n>.AWD": n, else -1.
int AwdNumber(const char* name) {
  // The shortest accepted name has 9 characters, 5 of prefix and 4 of extension; the check also
  // keeps the step back by 4 inside the name. V#FAX012.AWD gives 12, and a name without digits
  // gives 0, which still counts as a fax document.
  size_t len = strlen(name);
  if (len < 9 || strncasecmp(name, "V#FAX", 5) != 0 || strcasecmp(name + len - 4, ".AWD") != 0) return -1;
  return atoi(name + 5);
}

}  // namespace

void SetErrorBox(ErrorBoxFn fn) { g_box = fn; }
DdeClient& NoDdeClient() {
  // A static object with no state of its own, so the returned reference stays valid for every
  // route that holds it.
  static NoDde none;
  return none;
}
MailService& NoMailService() {
  static NoMail none;
  return none;
}

// --- Texts ---------------------------------------------------------------------------------

DdeNames DdeNamesOf(int program, bool mytalk_acs) {
  // The position of an item matters: Transaction picks it by index. Send pokes the recipient at 0
  // and the sender at 1, except for WinFax, whose recipient goes to item 2. Index 2 is also the
  // page file for StarFax and the resolution for EasyFax.
  switch (program) {
    case kWinFax: return {"FAXMNG", "Transmit", {text::kItemFaxNumber, text::kItemSendTo, "Sendfax"}, true};
    case kStarFax: return {"SFWMON", "SENDFAX", {"SendTo", "SendFrom", "FaxFile"}, true};
    case kEasyFax: return {"EASYFAX", "SENDFAX", {"SendTo", "SendFrom", "Resolution"}, true};
    case kMyTalk:
      return {mytalk_acs ? "MYFAXWC" : "MYFAXWIN", "SENDFAX",
              {"SendTo", "SendFrom", "Resolution", "ReceiptNumber", "Status", "Result"}, false};
    default: return {};
  }
}

std::string SendToText(int program, const FaxSendInfo& info) {
  // The numbers are 1-based positions in the recipient record that SetDear fills. Each program
  // expects its own selection and order, so a list must not be sorted or shared between them.
  switch (program) {
    case kWinFax: return "recipient(" + Quoted(info, true, {1, 0, 0, 2, 4, 14, 15, 16}) + ")";
    case kStarFax: return Quoted(info, true, {1, 2, 3, 4, 5, 13, 6});
    case kEasyFax: return Quoted(info, true, {1, 2, 3, 4, 5, 13, 6, 7, 8, 9, 10, 11, 12});
    case kMyTalk: return Quoted(info, true, {1, 2, 3, 4, 5, 13, 6, 7});
    default: return "";
  }
}

std::string SendFromText(int program, const FaxSendInfo& info) {
  // WinFax has no case here because Send never pokes a sender for it.
  switch (program) {
    case kStarFax: return Quoted(info, false, {7, 2, 3, 4, 9, 1});
    case kEasyFax: return Quoted(info, false, {1, 2, 3, 4, 0, 0, 7, 0, 9});
    case kMyTalk: return Quoted(info, false, {1, 2, 3, 4, 5, 6, 7, 8});
    default: return "";
  }
}

std::string ResolutionWord(const std::string& quality) {
  // Any other word, HIGH and an empty one included, gives the finest resolution.
  if (strcasecmp(quality.c_str(), "MEDIUM") == 0) return "Fine";
  if (strcasecmp(quality.c_str(), "LOW") == 0 || strcasecmp(quality.c_str(), "DRAFT") == 0) return "Normal";
  return "SuperFine";
}

std::string DdeConnectErrorText(int program) {
  // Indexed by program number, so the order of the texts must follow the numbers 1 to 4; entry 0
  // only fills the unused place.
  const char* t[] = {"", text::kWinFaxInit, text::kStarFaxInit, text::kEasyFaxInit, text::kMyTalkInit};
  return program >= 1 && program <= 4 ? t[program] : "";
}

std::string DdeLinkErrorText(int program) {
  const char* t[] = {"", text::kWinFaxLink, text::kStarFaxLink, text::kEasyFaxLink, text::kMyTalkLink};
  return program >= 1 && program <= 4 ? t[program] : "";
}

// Ends the page chain of a TIFF file whose last directory still points to a next page that was
// never written. It follows the links from the header and, at the first one leading outside the
// file, overwrites that link with 0. A chain that already ends, loops or breaks off inside a
// directory is left as it is.
void EndPageChain(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  uint8_t head[8];
  // A file under 8 bytes is left alone. This also guarantees that the subtractions from the size
  // further down cannot wrap below zero.
  const bool read = fstat(fd, &st) == 0 && pread(fd, head, 8, 0) == 8;
  const bool le = read && head[0] == 'I' && head[1] == 'I';
  const bool be = read && head[0] == 'M' && head[1] == 'M';
  // Both readers follow the byte order given by the header: the bytes 2A 00 are 42 in an "II"
  // file.
  auto u16 = [le](const uint8_t* p) { return le ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; };
  auto u32 = [le](const uint8_t* p) {
    return le ? p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24
              : static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  uint64_t link = 0;  // where the link to mend lies; 0: nothing to mend
  if ((le || be) && u16(head + 2) == 42) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t dir = u32(head + 4);
    // Each directory takes at least 6 bytes, which bounds a chain that loops.
    for (uint64_t hops = 0;; ++hops) {
      uint8_t word[4];
      if (dir == 0 || hops > size / 6) {
        link = 0;  // the chain ends already, or never does
        break;
      }
      // Leaves link at the previous directory's link, the one that points past the end and gets
      // mended. On the first pass link is still 0, so a bad offset in the header itself is not
      // touched.
      if (dir > size - 2 || pread(fd, word, 2, static_cast<off_t>(dir)) != 2) break;
      // A directory is a 2-byte entry count, 12 bytes per entry and then the 4-byte link to the
      // next one. At offset 8 with 10 entries the link lies at 8 + 2 + 120 = 130.
      uint64_t at = dir + 2 + 12ull * u16(word);
      if (at > size - 4 || pread(fd, word, 4, static_cast<off_t>(at)) != 4) {
        link = 0;  // a directory cut short: not ours to mend
        break;
      }
      link = at;
      dir = u32(word);
    }
  }
  // Zero reads the same in both byte orders, so it needs no swapping.
  static const uint8_t zero[4] = {};
  if (link != 0 && pwrite(fd, zero, 4, static_cast<off_t>(link)) != 4)
    Log(1, "StarFax page file: the last page's link cannot be written [%s]\r\n", path.c_str());
  close(fd);
}

std::string CreateStarFaxPageFile(const std::string& dir) {
  // Only the name is kept: the file exists and is closed on return, and the caller has to remove
  // it or hand it on.
  plat::TempFile t = plat::CreateTempFile("SF", ".TIF", dir);
  if (t.fd >= 0) close(t.fd);
  return t.path;
}

// --- The conversation ------------------------------------------------------------------------

bool DdeFaxRoute::Open(int program) {
  // Set before connecting and kept for the whole conversation, since Transaction looks up its
  // items here.
  names_ = DdeNamesOf(program, Setting("MytalkACS", "True"));
  if (!dde_.Initialize()) {
    FaxBox(DdeConnectErrorText(program));
    return false;
  }
  if (!dde_.Connect(names_.service, names_.topic)) {
    FaxBox(DdeLinkErrorText(program));
    // Called directly because open_ is still false, which would make Close do nothing.
    dde_.Disconnect();
    return false;
  }
  open_ = true;
  return true;
}

void DdeFaxRoute::Close() {
  if (open_) dde_.Disconnect();
  open_ = false;
}

// Sends one execute or poke; item counts only for a poke. A failure shows the error, by default
// also the text that was refused, and closes the conversation. Callers therefore just return after
// false, and the next Send starts a new conversation.
bool DdeFaxRoute::Transaction(bool execute, int item, const std::string& text, const std::string& error,
                              bool show_text) {
  bool ok = execute ? dde_.Execute(text) : dde_.Poke(names_.items[item], text);
  if (!ok) {
    FaxBox(error);
    if (show_text) FaxBox(text);
    Close();
  }
  return ok;
}

int DdeFaxRoute::Send(int program, const FaxSendInfo& info, int* status) {
  // Taken before opening, because the sender, the resolution and the MyTalk receipt status belong
  // to the first recipient alone. Further recipients add only their own record to the open
  // conversation.
  bool was_open = open_;
  if (!was_open) {
    if (program == kStarFax && Setting("StarFaxSend", "File")) {
      page_file_ = CreateStarFaxPageFile("");
      if (page_file_.empty()) return 0;
    }
    if (!Open(program)) {
      // The program is not there: its page file goes too.
      if (!page_file_.empty()) unlink(page_file_.c_str());
      page_file_.clear();
      return 0;
    }
  }
  switch (program) {
    case kWinFax: return Transaction(false, 2, SendToText(program, info), text::kWinFaxPoke) ? 1 : 0;
    case kStarFax:
      if (!Transaction(false, 0, SendToText(program, info), text::kStarFaxPokeTo)) return 0;
      // The sender is left out only when fields 1, 2 and 7 are all empty; one of them is enough to
      // send it. MyTalk below is stricter and needs both 1 and 2.
      if (!was_open && !(info.S(1).empty() && info.S(2).empty() && info.S(7).empty()) &&
          !Transaction(false, 1, SendFromText(program, info), text::kStarFaxPokeFrom))
        return 0;
      return 1;
    case kEasyFax:
      if (!Transaction(false, 0, SendToText(program, info), text::kEasyFaxPokeTo)) return 0;
      if (!was_open) {
        if (!Transaction(false, 1, SendFromText(program, info), text::kEasyFaxPokeFrom)) return 0;
        std::string word = ResolutionWord(plat::ProfileString(kIni, "Emulate", "PrintQuality", "HIGH"));
        if (!Transaction(false, 2, word, text::kEasyFaxPokeRes, false)) return 0;
      }
      return 1;
    case kMyTalk: {
      if (!Transaction(false, 0, SendToText(program, info), text::kMyTalkPokeTo)) return 0;
      // Stays 0 unless ResultHandling is True. The first recipient's value goes out through
      // status; for later ones it is asked for and logged, but status keeps its value.
      int receipt = 0;
      if (Setting("ResultHandling", "True")) {
        std::string answer;
        if (!dde_.Request("ReceiptNumber", "", &answer)) {
          FaxBox(text::kMyTalkReceipt);
          Close();
          return 0;
        }
        answer = answer.substr(0, 80);
        receipt = atoi(answer.c_str());
        Log(7, "MyTalk ReceiptNumber=[%s](%d) Sts=[%d]\r\n", answer.c_str(), receipt, *status);
      }
      if (was_open) return 1;
      if (!info.S(1).empty() && !info.S(2).empty() &&
          !Transaction(false, 1, SendFromText(program, info), text::kMyTalkPokeFrom))
        return 0;
      *status = receipt;
      return 1;
    }
    default: return 0;
  }
}

// With ResultHandling on, a MyTalk conversation stays open so that MyTalkStatus can still query
// it.
void DdeFaxRoute::End(int program, int pages, bool fax_output) {
  EndSteps(program, pages, fax_output, program == kMyTalk && Setting("ResultHandling", "True"));
}

// The common end of End and MyTalkEndFax. Each early return after a failed Transaction is
// complete, since that call has already closed the conversation.
void DdeFaxRoute::EndSteps(int program, int pages, bool fax_output, bool keep_for_results) {
  if (!open_) return;
  // With no page printed there is nothing to send, so MyTalk is told to clear the fax first.
  if (program == kMyTalk && fax_output && pages == 0 && !Transaction(true, 0, "ClearSendFax", text::kMyTalkClear))
    return;
  if (program == kStarFax && !page_file_.empty()) {
    // The file is StarFax's from here: a later page must not go into a fax handed over.
    const std::string file = page_file_;
    // Forgotten before the transactions, so even a failed one leaves no path behind for later
    // pages. The chain is mended before the poke because StarFax may read the file as soon as it
    // knows the name.
    page_file_.clear();
    EndPageChain(file);
    if (!Transaction(false, 2, file, text::kStarFaxFile)) return;
    if (!Transaction(true, 0, "SendFaxExecute", text::kStarFaxExec)) return;
  }
  if (keep_for_results) return;
  Close();
  Log(7, "FAX Disconnect!!\r\n");
}

void DdeFaxRoute::PageFailed(int program, bool fax_output) {
  // The conversation stays open after a successful clear; only a failed one closes it.
  if (open_ && program == kMyTalk && fax_output) Transaction(true, 0, "ClearSendFax", text::kMyTalkClear);
}

void DdeFaxRoute::JobEnd(int program, int pages, bool fax_output) {
  // Result handling keeps MyTalk's conversation for FSTS; other programs have none.
  if (!open_ || (program == kMyTalk && Setting("ResultHandling", "True"))) return;
  // A MyTalk fax still open at the end of the job is cleared before the ordinary end steps.
  if (program == kMyTalk && !Transaction(true, 0, "ClearSendFax", text::kMyTalkClear)) return;
  End(program, pages, fax_output);
}

// Returns 1 to 5 for the state words in table order, 6 for an answer without a comma or with an
// unknown word, and -40 when there is no MyTalk conversation or the request fails.
int DdeFaxRoute::MyTalkStatus(int program, const std::string& text) {
  if (program != kMyTalk || !open_) return -40;
  std::string answer;
  if (!dde_.Request("Status", "Status" + text, &answer)) {
    FaxBox(text::kMyTalkStatusReq);
    Close();
    return -40;
  }
  answer = answer.substr(0, 80);
  static const char* const kStates[] = {"WAITING", "SENDING", "NORMAL", "ERROR", "NONE"};
  int result = 6;
  size_t comma = answer.find(',');
  if (comma != std::string::npos) {
    // The state is the word right after the first comma: "12,SENDING" gives SENDING and result 2.
    // A space directly after the comma makes the word empty and the result 6, and the comparison
    // is case-sensitive.
    std::string word = answer.substr(comma + 1);
    word = word.substr(0, word.find_first_of(", \r\n"));
    for (int i = 0; i < 5; ++i)
      if (word == kStates[i]) result = i + 1;
  }
  plat::WriteProfileStr(kIni, "Emulate", "MyFaxStatus", answer.c_str());
  Log(7, "MyTalk <-- [%s], String=[%s], Sts=[%d], n=[%d]\r\n", text.c_str(), answer.c_str(), result,
      static_cast<int>(answer.size()));
  return result;
}

int DdeFaxRoute::MyTalkEndFax(int program, bool screen_output, int pages, bool fax_output) {
  if (program != kMyTalk || !open_) return -40;
  if (screen_output && !Transaction(true, 0, "ClearSendFax", text::kMyTalkClear)) return 0;
  // Passing false closes the conversation even with ResultHandling on, which End would keep open.
  // The method also returns 0 when a transaction fails, so -40 means only that no MyTalk
  // conversation was there.
  EndSteps(program, pages, fax_output, false);
  return 0;
}

// --- Mail route ----------------------------------------------------------------------------

int DayNumber(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int n = 365 * (y - 1) + (y - 1) / 4 + (y - 1) / 400 - (y - 1) / 100 + d;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  for (int i = 1; i < m && i <= 12; ++i) n += kDays[i - 1] + (i == 2 && leap ? 1 : 0);
  return n;
}

std::string MailFaxAddress(const std::string& location, const std::string& number) {
  std::string prefix;
  if (!location.empty()) {
    // The third field of the location entry becomes a prefix with a dot: "03" and number 1234 give
    // FAX:03.1234. Without a location or with that field empty it is FAX:1234.
    std::vector<std::string> f = SplitSendInfoCsv(plat::ProfileString("Telephon.Ini", "Locations", location));
    if (f.size() > 2 && !f[2].empty()) prefix = f[2] + ".";
  }
  return "FAX:" + prefix + number;
}

int NextAwdNumber(const std::string& dir) {
  // Starting from 0 makes an empty or unreadable directory give 1. Gaps are not reused: documents
  // 7 and 12 give 13.
  int top = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) top = std::max(top, AwdNumber(e->d_name));
    closedir(d);
  }
  return top + 1;
}

int DeleteExpiredAwdFiles(const std::string& dir, int valid_days, int today) {
  // Zero or a negative period means that documents are kept without limit.
  if (valid_days <= 0) return 0;
  int deleted = 0;
  // Names are collected first so that the directory is not changed while it is being read.
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (AwdNumber(e->d_name) >= 0) names.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    tm t{};
    // UTC, as in AddRecipient's calculation of today; mixing in local time could shift the age by
    // a day. With 3 valid days, a document 3 days old is deleted and one 2 days old stays.
    gmtime_r(&st.st_mtime, &t);
    int day = DayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    Log(7, text::kLogAwdFile, name.c_str(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, static_cast<long>(day));
    if (today - day >= valid_days && unlink(path.c_str()) == 0) ++deleted;
  }
  return deleted;
}

// Pages count from 1 and page 7 is V#FAX007.BMP. Send rebuilds these names from the page count
// alone, so whatever writes the bitmaps must use the same ones.
std::string MailPagePath(const std::string& dir, int page) {
  char name[32];
  snprintf(name, sizeof name, "/V#FAX%03d.BMP", page);
  return dir + name;
}

std::string CreateJobFolder(const std::string& base) {
  std::string tmpl = (base.empty() ? plat::TempDir() : base) + "/fax-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, NUL-ended copy. The new
  // folder belongs to the caller; Send removes the page bitmaps but not their folder.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : "";
}

int MailFaxRoute::AddRecipient(const FaxSendInfo& info, const std::string& awd_dir) {
  // Expiry and loading happen once per job, at its first recipient. If loading fails, loaded_
  // stays false and the next call tries everything again.
  if (!loaded_) {
    std::string days = plat::ProfileString(kIni, "Emulate", "FaxValidDays");
    int valid = atoi(days.c_str());
    if (valid > 0) {
      time_t now = time(nullptr);
      tm t{};
      gmtime_r(&now, &t);
      int today = DayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
      Log(7, text::kLogValidDays, valid, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, static_cast<long>(today));
      DeleteExpiredAwdFiles(awd_dir, valid, today);
    }
    if (!mail_.Load()) {
      char msg[256];
      snprintf(msg, sizeof msg, text::kMailLoad, "MAPI32.DLL", 2);
      Box(text::kMailCaption, msg);
      return 0;
    }
    loaded_ = true;
    recipients_.clear();
  }
  // Each recipient resets the page count, so pages have to be counted after the last recipient;
  // otherwise Send ends with -98.
  pages_ = 0;
  MailRecipient r;
  r.name = info.R(2);
  r.address = MailFaxAddress(plat::ProfileString(kIni, "Emulate", "MapiLocation"), info.R(1));
  recipients_.push_back(r);
  Log(6, "Recip(%d) Name=[%s], Adr=[%s], Class=[%ld]\r\n", static_cast<int>(recipients_.size() - 1),
      r.name.c_str(), r.address.c_str(), 1L);
  return 1;
}

// Makes one document from the page bitmaps and mails it to all recipients gathered so far. Returns
// 0, or -98 without pages, -99 without recipients, -92 without the mail layer, -100 without a
// document, -96 for a failed logon and -97 for a failed sending. Every outcome runs the clean-up
// at the end.
int MailFaxRoute::Send(const FaxSendInfo& info, const std::string& page_dir, const std::string& awd_dir) {
  int status = 0;
  if (pages_ == 0) status = -98;
  else if (recipients_.empty()) status = -99;
  else if (!loaded_) status = -92;
  if (status == 0) {
    // The document is created exclusively: a number taken meanwhile by another job moves on.
    int number = NextAwdNumber(awd_dir);
    Log(6, "[ImageOutput2BmpFile] Win-Dir=[%s], Max#=[%d]\r\n", awd_dir.c_str(), number - 1);
    std::string doc;
    char name[32];
    // Goes on with the next number until one file could be created, giving up after 100 tries with
    // doc still empty.
    for (int tries = 0; tries < 100 && doc.empty(); ++tries, ++number) {
      snprintf(name, sizeof name, "V#FAX%03d.AWD", number);
      int fd = plat::CreateExclusive(awd_dir + "/" + name);
      if (fd >= 0) close(fd), doc = awd_dir + "/" + name;
    }
    std::vector<std::string> pages;
    for (int p = 1; p <= pages_; ++p) pages.push_back(MailPagePath(page_dir, p));
    if (doc.empty() || !mail_.MakeDocument(pages, doc)) {
      // Removes the file that only reserved the number. After this point the document stays in
      // awd_dir even if logon or sending fails, until DeleteExpiredAwdFiles finds it too old.
      if (!doc.empty()) unlink(doc.c_str());
      Box(text::kMailCaption, text::kMailNoEncoder);
      status = -100;
    } else {
      MailMessage m;
      m.subject = info.R(14).empty() ? text::kMailSubject : info.R(14);
      m.message_type = text::kMailType;
      // The originator needs both the sender's name and number; with one missing the message goes
      // out without it.
      if (!info.S(2).empty() && !info.S(7).empty()) {
        m.has_originator = true;
        m.originator = {0, info.S(2), "FAX:" + info.S(7)};
      }
      m.recipients = recipients_;
      m.file_path = doc;
      // Skips the directory and the slash after it, leaving only the name.
      m.file_name = doc.substr(awd_dir.size() + 1);
      std::string profile = plat::ProfileString(kIni, "Emulate", "Profile");
      uintptr_t session = 0;
      int r = mail_.Logon(profile, 0x1012, &session);
      Log(6, "[MAPILogon] Profile=[%s], Sts=[%ld],Session=[%ld]\r\n", profile.c_str(), static_cast<long>(r),
          static_cast<long>(session));
      // No session exists after a failed logon, so Logoff is called only in the other branch,
      // there also after a failed sending.
      if (r != 0) {
        status = -96;
      } else {
        r = mail_.SendMail(session, m);
        Log(5, "[MAPISendMail] nRecip=[%d], nFile=[%d], Subject=[%s](%s), MsgTyp=[%s], Sts=[%ld]\r\n",
            static_cast<int>(m.recipients.size()), pages_, m.subject.c_str(), info.R(14).c_str(),
            m.message_type.c_str(), static_cast<long>(r));
        if (r != 0) status = -97;
        mail_.Logoff(session);
      }
    }
  }
  // Must come before pages_ is reset, as the count is the only record of which bitmaps exist.
  for (int p = 1; p <= pages_; ++p) unlink(MailPagePath(page_dir, p).c_str());
  pages_ = 0;
  recipients_.clear();
  // Unloading ends the job: the next AddRecipient starts over with expiry, loading and an empty
  // recipient list.
  if (loaded_) mail_.Unload();
  loaded_ = false;
  return status;
}

}  // namespace fax
