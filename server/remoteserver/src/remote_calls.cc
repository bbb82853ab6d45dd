// The remote calls 1000-1042. A call travels as a request block of our own layout, the same
// as KyRequestBlock's: the header, int32 slots, then the appended bytes; a text, byte or
// output slot holds the offset of its bytes from the start of the argument area (0: null),
// and the raw piece of 1024, 1040 and 1041 follows the arguments in the same frame.
//
// The worker's side (forwarding entries) lays the call and waits for the answer; the
// client's side (DispatchRemoteCall) reads every slot through a bounded reader, runs the
// local wrapper and lays a fresh answer: the ints as the call leaves them, texts 0, and the
// returned bytes appended where the output slot then points.
//
// Confinement on the client: the files, folders and profile files of 1015-1032 are the job's
// own only. Names resolve inside the job's private folder (a bare or relative name lands
// there; an absolute one must lie there; ".." is refused); the temporary, Windows and system
// folders are that folder; a file handle is honoured only when this link opened it. Sizes
// that come from the worker are capped (kMaxData) before anything is allocated.
#include "remote_calls.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/tempfile.h"
#include "remotelink/link_codec.h"
#include "remotelink/link_io.h"
#include "report/kyqutils.h"
#include "requestblock/request_block.h"

namespace rsv {

namespace {

// Output areas, read counts and images asked for by the peer: 16 MiB is far above a page
// image of 4-bit A3 at 400 dpi (about 16 MB unpacked is the largest we accept) and keeps
// the answer inside the frame limit.
constexpr size_t kMaxData = 16u << 20;
constexpr size_t kMaxText = 65536;  // profile values, section lists, folder names

int worker_link = -1;

// ---- the layout ----

class CallBlock {
 public:
  CallBlock(int32_t number, int32_t result, int slots)
      : b_(kyreq::kHeaderSize + 4 * static_cast<size_t>(slots), 0) {
    kyreq::Put32(&b_[kyreq::kNumberAt], number);
    kyreq::Put32(&b_[kyreq::kResultAt], result);
    Count();
  }
  void Int(int slot, int32_t v) { kyreq::Put32(&b_[kyreq::kHeaderSize + 4 * slot], v); }
  void Bytes(int slot, const void* p, size_t n) {
    Int(slot, static_cast<int32_t>(b_.size() - kyreq::kHeaderSize));
    const auto* q = static_cast<const unsigned char*>(p);
    b_.insert(b_.end(), q, q + n);
    Count();
  }
  void Text(int slot, const char* t) {
    if (!t) return Int(slot, 0);
    Bytes(slot, t, std::strlen(t) + 1);
  }
  // A raw piece sent behind the arguments: only its slot is laid here.
  void Raw(int slot) { Int(slot, static_cast<int32_t>(b_.size() - kyreq::kHeaderSize)); }
  void Accept() { kyreq::Put32(&b_[kyreq::kAcceptedAt], 1); }
  std::vector<unsigned char>& bytes() { return b_; }

 private:
  void Count() {
    kyreq::Put32(&b_[kyreq::kCountAt], static_cast<int32_t>(b_.size() - kyreq::kHeaderSize));
  }
  std::vector<unsigned char> b_;
};

// Every slot checked against the argument count (and a raw piece against the body).
class CallReader {
 public:
  CallReader(const std::vector<unsigned char>& body, int slots) : b_(body), slots_(slots) {
    int32_t count = body.size() >= kyreq::kHeaderSize ? kyreq::Get32(&body[kyreq::kCountAt]) : -1;
    ok_ = count >= 4 * slots && kyreq::kHeaderSize + static_cast<size_t>(count) <= body.size();
    count_ = ok_ ? static_cast<size_t>(count) : 0;
  }
  bool ok() const { return ok_; }
  int32_t Int(int slot) const {
    return slot < slots_ && ok_ ? kyreq::Get32(&b_[kyreq::kHeaderSize + 4 * slot]) : 0;
  }
  // Null for slot 0; null and not ok for a text that does not end within the arguments.
  const char* Text(int slot) {
    size_t at = Offset(slot, count_);
    if (at == 0) return nullptr;
    const void* nul = std::memchr(&b_[kyreq::kHeaderSize + at], 0, count_ - at);
    if (!nul) return Bad();
    return reinterpret_cast<const char*>(&b_[kyreq::kHeaderSize + at]);
  }
  // n bytes at the slot, within the arguments (raw: within the whole body).
  const unsigned char* Bytes(int slot, size_t n, bool raw = false) {
    size_t limit = raw ? b_.size() - kyreq::kHeaderSize : count_;
    size_t at = Offset(slot, limit);
    if (at == 0 || n > limit - at) return n == 0 ? nullptr : Bad<unsigned char>();
    return &b_[kyreq::kHeaderSize + at];
  }
  // A double-NUL list: its bytes up to and with the second NUL.
  const char* List(int slot, size_t* n) {
    size_t at = Offset(slot, count_);
    *n = 0;
    if (at == 0) return nullptr;
    const unsigned char* p = &b_[kyreq::kHeaderSize + at];
    for (size_t i = 0; i + 1 < count_ - at; ++i)
      if (p[i] == 0 && p[i + 1] == 0) {
        *n = i + 2;
        return reinterpret_cast<const char*>(p);
      }
    return Bad();
  }

 private:
  size_t Offset(int slot, size_t limit) {
    int32_t v = Int(slot);
    if (v == 0) return 0;
    if (v < 4 * slots_ || static_cast<size_t>(v) >= limit) {
      Bad();
      return 0;
    }
    return static_cast<size_t>(v);
  }
  template <typename T = char>
  const T* Bad() {
    ok_ = false;
    return nullptr;
  }
  const std::vector<unsigned char>& b_;
  int slots_;
  size_t count_ = 0;
  bool ok_ = false;
};

// ---- the client's handlers ----

int32_t Handle(report::VtHandle h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(h)); }
report::VtHandle Handle(int32_t h) {
  return reinterpret_cast<report::VtHandle>(static_cast<intptr_t>(h));
}

std::string FolderText(RemoteJob& job) {
  std::string f = job.Folder();
  return f.empty() ? f : f + "/";
}

// Copies text into out, cut to size - 1 bytes (as the Windows calls do); its length, or
// the size needed when it does not fit.
uint32_t PutText(const std::string& text, std::vector<char>& out, uint32_t size) {
  if (text.size() + 1 > size) return static_cast<uint32_t>(text.size() + 1);
  out.assign(text.begin(), text.end());
  out.push_back(0);
  return static_cast<uint32_t>(text.size());
}

// One call: its answer in a (which starts as a copy of the request's ints), or false when the
// request was damaged (the result then stays as the worker preset it).
bool Run(int32_t number, CallReader& r, CallBlock& a, int32_t* result, RemoteJob& job) {
  auto I = [&](int s) { return r.Int(s); };
  auto T = [&](int s) { return r.Text(s); };
  auto U = [&](int s) { return static_cast<uint32_t>(r.Int(s)); };
  auto file = [&](int s, std::string* path) {
    *path = job.Confine(T(s));
    return !path->empty();
  };
  auto owned = [&](int32_t h) { return job.handles.count(h) > 0; };
  std::vector<char> text;
  switch (number) {
    case 1003: *result = report::CallVtMessageBox(nullptr, T(1), T(2), U(3)); break;
    case 1004: *result = report::CallVtMessageBeep(U(0)); break;
    case 1005: {
      // The last argument is the caller's own (a query's type letter), passed on as it came;
      // the value has the room every caller of the input box gives it.
      const size_t room = report::kVtInputBoxValueBytes;
      std::vector<char> value(room + 1, 0);
      if (const char* t = T(3)) std::strncpy(value.data(), t, room - 1);
      *result = report::CallVtInputBox(nullptr, T(1), T(2), value.data(), I(4));
      if (*result != 0) {
        a.Int(1, 0);
        a.Int(2, 0);
        value[room - 1] = 0;
        a.Text(3, value.data());
      }
      return r.ok();
    }
    case 1006: {
      // The three texts are cut to 127 bytes; none of them is ever logged.
      char fields[3][128] = {};
      for (int i = 0; i < 3; ++i)
        if (const char* t = T(2 + i)) std::strncpy(fields[i], t, 127);
      size_t n = 0;
      const char* list = r.List(5, &n);
      *result = report::CallVtLogonBox(nullptr, T(1), fields[0], fields[1], fields[2], list, I(6));
      for (int i = 0; i < 3; ++i) fields[i][127] = 0;
      if (*result != 0) {
        a.Int(1, 0);
        a.Int(5, 0);
        for (int i = 0; i < 3; ++i) a.Text(2 + i, fields[i]);
      }
      std::memset(fields, 0, sizeof fields);
      return r.ok();
    }
    case 1007: *result = report::CallVtShowProgressBox(nullptr); break;
    case 1008: report::CallVtHideProgressBox(); break;
    case 1009: report::CallVtPaintProgressBox(); break;
    case 1010: *result = report::CallVtSetProgressCaption(T(0)); break;
    case 1011: *result = report::CallVtSetProgressMinMax(I(0), I(1)); break;
    case 1012: *result = report::CallVtSetProgressPosition(I(0), I(1)); break;
    case 1013: *result = report::CallVtSetProgressMessage(T(0)); break;
    case 1014: *result = report::CallVtIsProgressBreak(); break;
    case 1015: {
      std::string path;
      *result = file(3, &path) ? static_cast<int32_t>(report::CallVtGetPrivateProfileInt(
                                     T(0), T(1), I(2), path.c_str()))
                               : I(2);
      break;
    }
    case 1016: {
      uint32_t size = static_cast<uint32_t>(std::min<size_t>(U(4), kMaxText));
      std::string path;
      std::vector<char> value(size + 1, 0);
      if (file(5, &path) && size > 0)
        *result = static_cast<int32_t>(report::CallVtGetPrivateProfileString(
            T(0), T(1), T(2), value.data(), size, path.c_str()));
      else if (size > 0 && T(2))
        *result = static_cast<int32_t>(PutText(std::string(T(2)).substr(0, size - 1), value, size));
      for (int s : {0, 1, 2, 5}) a.Int(s, 0);
      a.Text(3, value.data());
      return r.ok();
    }
    case 1017:
    case 1018: {
      bool names = number == 1018;
      int size_slot = names ? 1 : 2, file_slot = names ? 2 : 3, out_slot = names ? 0 : 1;
      uint32_t size = static_cast<uint32_t>(std::min<size_t>(U(size_slot), kMaxText));
      std::vector<char> list(size + 2, 0);
      std::string path;
      uint32_t got = 0;
      if (file(file_slot, &path) && size > 0)
        got = names ? report::CallVtGetPrivateProfileSectionNames(list.data(), size, path.c_str())
                    : report::CallVtGetPrivateProfileSection(T(0), list.data(), size, path.c_str());
      got = std::min(got, size);
      *result = static_cast<int32_t>(got);
      if (!names) a.Int(0, 0);
      a.Int(file_slot, 0);
      a.Bytes(out_slot, list.data(), got + 2);
      return r.ok();
    }
    case 1019: {
      std::string path;
      *result = file(3, &path) ? report::CallVtWritePrivateProfileString(T(0), T(1), T(2),
                                                                         path.c_str())
                               : 0;
      break;
    }
    case 1020: {
      std::string path;
      size_t n = 0;
      const char* data = r.List(1, &n);
      *result = file(2, &path) && data
                    ? report::CallVtWritePrivateProfileSection(T(0), data, path.c_str())
                    : 0;
      break;
    }
    case 1021:
      *result = owned(I(0)) ? report::CallVtCloseHandle(Handle(I(0))) : 0;
      if (*result) job.handles.erase(I(0));
      break;
    case 1022: {
      std::string path;
      report::VtHandle h = report::kVtInvalidHandle;
      if (file(0, &path))
        h = report::CallVtCreateFile(path.c_str(), U(1), U(2), nullptr, U(4), U(5), nullptr);
      *result = Handle(h);
      if (h != report::kVtInvalidHandle) job.handles.insert(*result);
      break;
    }
    case 1023: {
      uint32_t count = static_cast<uint32_t>(std::min<size_t>(U(2), kMaxData)), done = 0;
      std::vector<unsigned char> data(count);
      *result = owned(I(0)) ? report::CallVtReadFile(Handle(I(0)), data.data(), count, &done,
                                                     nullptr)
                            : 0;
      a.Int(3, static_cast<int32_t>(done));
      if (*result != 0) {
        a.Int(4, 0);
        a.Bytes(1, data.data(), done);
      }
      return r.ok();
    }
    case 1024: {
      uint32_t count = U(2), done = 0;
      const unsigned char* data = r.Bytes(1, count, true);
      *result = owned(I(0)) && r.ok() ? report::CallVtWriteFile(Handle(I(0)), data, count, &done,
                                                                nullptr)
                                      : 0;
      a.Int(1, 0);  // the data stays behind
      a.Int(3, static_cast<int32_t>(done));
      return r.ok();
    }
    case 1025: {
      uint32_t high = 0;
      *result = owned(I(0)) ? static_cast<int32_t>(report::CallVtGetFileSize(Handle(I(0)), &high))
                            : -1;
      a.Int(1, static_cast<int32_t>(high));
      break;
    }
    case 1026: {
      int32_t high = I(2);
      *result = owned(I(0)) ? static_cast<int32_t>(
                                  report::CallVtSetFilePointer(Handle(I(0)), I(1), &high, U(3)))
                            : -1;
      a.Int(2, high);
      break;
    }
    case 1027: *result = owned(I(0)) ? report::CallVtSetEndOfFile(Handle(I(0))) : 0; break;
    case 1028: {
      std::string path;
      *result = file(0, &path) ? report::CallVtDeleteFile(path.c_str()) : 0;
      break;
    }
    case 1029:
    case 1031:
    case 1032: {
      // The temporary, Windows and system folders of a remote job are its own folder.
      int size_slot = number == 1029 ? 0 : 1, out_slot = number == 1029 ? 1 : 0;
      uint32_t size = static_cast<uint32_t>(std::min<size_t>(U(size_slot), kMaxText));
      std::string folder = FolderText(job);
      if (number != 1029 && !folder.empty()) folder.pop_back();  // without the trailing slash
      *result = folder.empty() ? 0 : static_cast<int32_t>(PutText(folder, text, size));
      if (!text.empty()) a.Text(out_slot, text.data());
      break;
    }
    case 1030: {
      std::string folder;
      *result = 0;
      if (file(0, &folder)) {
        std::vector<char> name(4096 + 1, 0);
        *result = static_cast<int32_t>(
            report::CallVtGetTempFileName(folder.c_str(), T(1), U(2), name.data()));
        if (*result != 0 && job.Confine(name.data()).empty()) *result = 0;
        if (*result != 0) a.Text(3, name.data());
      }
      a.Int(0, 0);
      a.Int(1, 0);
      break;
    }
    case 1034:
    case 1036: *result = 0; break;
    case 1035: break;
    case 1037: {
      const char* t = T(0);
      *result = report::CallPwCreate(const_cast<char*>(t), Handle(I(1)), Handle(I(2)),
                                     Handle(I(3)), Handle(I(4)), Handle(I(5)), Handle(I(6)));
      break;
    }
    case 1038: *result = report::CallPwDestroy(Handle(I(0))); break;
    case 1039: {
      int32_t inout = I(1);
      *result = report::CallPwExecute(Handle(I(0)), &inout);
      a.Int(1, inout);
      break;
    }
    case 1040:
    case 1041: {
      int32_t n = I(2);
      size_t size = n > 0 ? static_cast<size_t>(n) : 0;
      const unsigned char* image = r.Bytes(1, size, true);
      if (!r.ok()) return false;
      std::vector<unsigned char> unpacked;
      const unsigned char* passed = image;
      if (image && size >= 8 && std::memcmp(image, "REL1", 4) == 0) {
        int64_t length = rlink::Rel1Length(image, size, kMaxData);
        if (length < 0) return false;
        unpacked.resize(static_cast<size_t>(length));
        if (rlink::Rel1Decode(image, size, unpacked.data(), unpacked.size()) != length)
          return false;
        passed = unpacked.data();
        n = static_cast<int32_t>(length);
      }
      void* p = const_cast<unsigned char*>(passed);
      if (number == 1040) {
        *result = report::CallPwSetPageImage(Handle(I(0)), p, Handle(n), Handle(I(3)),
                                             Handle(I(4)));
      } else {
        const unsigned char* r1 = r.Bytes(5, 16);
        const unsigned char* r2 = r.Bytes(6, 16);
        if (!r.ok()) return false;
        *result = report::CallPwSetEditImage(Handle(I(0)), p, Handle(n), Handle(I(3)),
                                             Handle(I(4)), const_cast<unsigned char*>(r1),
                                             const_cast<unsigned char*>(r2));
      }
      a.Int(1, 0);
      break;
    }
    case 1042: {
      int32_t n = report::CallPwGetPrintFlag(Handle(I(0)), nullptr);
      *result = n;
      if (n > 0 && I(1) != 0 && static_cast<size_t>(n) <= kMaxData) {
        std::vector<char> flags(static_cast<size_t>(n) + 1, 0);
        *result = report::CallPwGetPrintFlag(Handle(I(0)), flags.data());
        if (*result > 0)
          a.Bytes(1, flags.data(), std::min<size_t>(static_cast<size_t>(*result), flags.size()));
      }
      break;
    }
    default: return false;
  }
  return r.ok();
}

// The slots of each call (index number - 1000): I int, T text, B bytes, O output, R raw
// piece; "" for the empty places and the calls without arguments.
constexpr const char* kSlots[] = {
    "",     "",     "",        "ITTI",    "I",       "ITTTI", "ITTTTTI", "I",    "",
    "",     "T",    "II",      "II",      "T",       "",      "TTIT",    "TTTOIT", "TOIT",
    "OIT",  "TTTT", "TBT",     "I",       "TIIBIII", "IOIIB", "IRIIB",   "II",   "IIII",
    "I",    "T",    "IO",      "TTIO",    "OI",      "OI",    "",        "T",    "IT",
    "IIT",  "TIIIIII", "I",    "II",      "IRIII",   "IRIIIBB", "IO"};
static_assert(sizeof kSlots / sizeof kSlots[0] == kLastRemoteCall - kFirstRemoteCall + 1);

bool EmptyPlace(int32_t number) {
  return number < kFirstRemoteCall || number > kLastRemoteCall || number == 1000 ||
         number == 1001 || number == 1002 || number == 1033;
}

}  // namespace

// ---- the job ----

RemoteJob::~RemoteJob() {
  for (int32_t h : handles) report::CallVtCloseHandle(Handle(h));
  if (!folder_.empty()) RemoveFolder(folder_);
}

void RemoveFolder(const std::string& folder) {
  nftw(
      folder.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

const std::string& RemoteJob::Folder() {
  if (folder_.empty()) {
    std::string t = plat::JoinPath(plat::TempDir(), "paxmere-remote-XXXXXX");
    if (mkdtemp(t.data())) folder_ = t;
  }
  return folder_;
}

std::string RemoteJob::Confine(const char* name) {
  if (!name || !*name || Folder().empty()) return "";
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  std::string inside;
  if (n[0] == '/') {
    std::string prefix = folder_ + "/";
    if (n.compare(0, prefix.size(), prefix) != 0) return "";
    inside = n.substr(prefix.size());
  } else {
    inside = n;
  }
  // Every part a plain name: no "..", no ".", no empty part, no drive letters.
  size_t from = 0;
  while (from <= inside.size()) {
    size_t to = std::min(inside.find('/', from), inside.size());
    std::string part = inside.substr(from, to - from);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
      return "";
    from = to + 1;
  }
  return folder_ + "/" + inside;
}

void DispatchRemoteCall(std::vector<unsigned char>& body, RemoteJob& job) {
  if (body.size() < kyreq::kHeaderSize) return;
  // The call runs here, not forwarded again.
  report::CallVtInitRemote(nullptr);
  int32_t number = kyreq::Get32(&body[kyreq::kNumberAt]);
  int32_t preset = kyreq::Get32(&body[kyreq::kResultAt]);
  kyreq::Put32(&body[kyreq::kAcceptedAt], 1);
  if (EmptyPlace(number)) return;
  const char* letters = kSlots[number - kFirstRemoteCall];
  int slots = static_cast<int>(std::strlen(letters));
  CallReader r(body, slots);
  if (!r.ok()) return;
  // The answer keeps the ints; texts, bytes and outputs are 0 unless the call returns some.
  CallBlock answer(number, preset, slots);
  for (int s = 0; s < slots; ++s)
    if (letters[s] == 'I') answer.Int(s, r.Int(s));
  int32_t result = preset;
  try {
    if (!Run(number, r, answer, &result, job)) return;
  } catch (...) {
    return;  // the result stays as preset
  }
  answer.Accept();
  kyreq::Put32(&answer.bytes()[kyreq::kResultAt], result);
  body.swap(answer.bytes());
}

void SetWorkerLink(int fd) { worker_link = fd; }

// ---- the worker's forwarding entries ----

namespace {

// A remote call's answer: the answered block, read through the bounded reader.
struct Answer {
  std::vector<unsigned char> body;
  int32_t result = 0;
};

// Sends the call (and a raw piece behind it) over the worker's link and waits without limit
// for the answer; false (the caller answers its default) without a link or an accepted answer.
bool Exchange(CallBlock& call, Answer* a, const void* raw = nullptr, size_t raw_size = 0) {
  if (worker_link < 0) return false;
  std::vector<unsigned char>& b = call.bytes();
  if (!rlink::SendFrame(worker_link, {{b.data(), b.size()}, {raw, raw_size}})) return false;
  for (;;) {
    rlink::Received r =
        rlink::ReceiveFrame(worker_link, &a->body, rlink::kMaxFrameBody, rlink::kEndless);
    if (r == rlink::Received::kDropped) continue;
    if (r != rlink::Received::kFrame || a->body.size() < kyreq::kHeaderSize) return false;
    if (kyreq::Get32(&a->body[kyreq::kAcceptedAt]) != 1) return false;
    a->result = kyreq::Get32(&a->body[kyreq::kResultAt]);
    return true;
  }
}

// The call's result, or def when it got no answer.
int32_t Result(CallBlock& c, int32_t def) {
  Answer a;
  return Exchange(c, &a) ? a.result : def;
}
// The length of a double-NUL list with both NULs (0 for none).
size_t ListLength(const char* list) {
  if (!list) return 0;
  size_t n = 0;
  while (list[n] || list[n + 1]) ++n;
  return n + 2;
}

// The text of an answer's slot copied into out of size bytes (cut, NUL-ended).
void CopyText(Answer& a, int slots, int slot, char* out, size_t size) {
  CallReader r(a.body, slots);
  const char* t = r.Text(slot);
  if (!out || size == 0 || !t) return;
  size_t n = std::min(std::strlen(t), size - 1);
  std::memcpy(out, t, n);
  out[n] = 0;
}
// n bytes of an answer's slot into out; the count copied.
size_t CopyBytes(Answer& a, int slots, int slot, void* out, size_t n) {
  CallReader r(a.body, slots);
  const unsigned char* p = r.Bytes(slot, n);
  if (!out || !p) return 0;
  std::memcpy(out, p, n);
  return n;
}
int32_t AnswerInt(Answer& a, int slots, int slot) { return CallReader(a.body, slots).Int(slot); }

int32_t H(const void* p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }

int FwMessageBox(void*, const char* text, const char* caption, unsigned type) {
  CallBlock c(1003, 0, 4);
  c.Text(1, text);
  c.Text(2, caption);
  c.Int(3, static_cast<int32_t>(type));
  return Result(c, 0);
}
int FwMessageBeep(unsigned type) {
  CallBlock c(1004, 0, 1);
  c.Int(0, static_cast<int32_t>(type));
  return Result(c, 0);
}
int FwInputBox(void*, const char* caption, const char* prompt, char* value, int type) {
  CallBlock c(1005, 0, 5);
  c.Text(1, caption);
  c.Text(2, prompt);
  c.Text(3, value);
  c.Int(4, type);
  Answer a;
  if (!Exchange(c, &a)) return 0;
  if (a.result != 0 && value) CopyText(a, 5, 3, value, report::kVtInputBoxValueBytes);
  return a.result;
}
int FwLogonBox(void*, const char* caption, char* user, char* password, char* database,
               const char* list, int flags) {
  CallBlock c(1006, 0, 7);
  c.Text(1, caption);
  char* fields[3] = {user, password, database};
  for (int i = 0; i < 3; ++i) c.Text(2 + i, fields[i]);
  if (list) c.Bytes(5, list, ListLength(list));
  c.Int(6, flags);
  Answer a;
  if (!Exchange(c, &a)) return 0;
  // The client machine's texts may be longer than the caller's buffers hold: cut to them.
  if (a.result != 0)
    for (int i = 0; i < 3; ++i) CopyText(a, 7, 2 + i, fields[i], report::kVtLogonBoxFieldBytes);
  return a.result;
}
// Calls of one int (a handle; a window travels as 0: the client passes no owner).
template <int N>
int FwInt(void* value) {
  CallBlock c(N, 0, 1);
  c.Int(0, N == 1007 ? 0 : H(value));
  return Result(c, 0);
}
template <int N>
void FwNoArguments() {
  CallBlock c(N, 0, 0);
  Result(c, 0);
}
template <int N>
int FwText(const char* text) {
  CallBlock c(N, 0, 1);
  c.Text(0, text);
  return Result(c, 0);
}
template <int N>
int FwTwoInts(int x, int y) {
  CallBlock c(N, 0, 2);
  c.Int(0, x);
  c.Int(1, y);
  return Result(c, 0);
}
int FwIsProgressBreak() {
  CallBlock c(1014, 0, 0);
  return Result(c, 0);
}
unsigned FwGetProfileInt(const char* section, const char* key, int def, const char* file) {
  CallBlock c(1015, 0, 4);
  c.Text(0, section);
  c.Text(1, key);
  c.Int(2, def);
  c.Text(3, file);
  return static_cast<unsigned>(Result(c, 0));
}
unsigned FwGetProfileString(const char* section, const char* key, const char* def, char* buffer,
                            unsigned size, const char* file) {
  CallBlock c(1016, 0, 6);
  c.Text(0, section);
  c.Text(1, key);
  c.Text(2, def);
  c.Int(4, static_cast<int32_t>(size));
  c.Text(5, file);
  Answer a;
  if (!Exchange(c, &a)) return 0;
  CopyText(a, 6, 3, buffer, size);
  return static_cast<unsigned>(a.result);
}
// 1017 and 1018: a double-NUL list of result + 2 bytes comes back.
unsigned ListAnswer(CallBlock& c, int slots, int out_slot, char* buffer, unsigned size) {
  Answer a;
  if (!Exchange(c, &a) || a.result < 0 || !buffer || size < 2) return 0;
  CopyBytes(a, slots, out_slot, buffer, std::min<size_t>(static_cast<size_t>(a.result) + 2, size));
  return static_cast<unsigned>(a.result);
}
unsigned FwGetProfileSection(const char* section, char* buffer, unsigned size, const char* file) {
  CallBlock c(1017, 0, 4);
  c.Text(0, section);
  c.Int(2, static_cast<int32_t>(size));
  c.Text(3, file);
  return ListAnswer(c, 4, 1, buffer, size);
}
unsigned FwGetProfileSectionNames(char* buffer, unsigned size, const char* file) {
  CallBlock c(1018, 0, 3);
  c.Int(1, static_cast<int32_t>(size));
  c.Text(2, file);
  return ListAnswer(c, 3, 0, buffer, size);
}
int FwWriteProfileString(const char* section, const char* key, const char* value,
                         const char* file) {
  CallBlock c(1019, 0, 4);
  c.Text(0, section);
  c.Text(1, key);
  c.Text(2, value);
  c.Text(3, file);
  return Result(c, 0);
}
int FwWriteProfileSection(const char* section, const char* data, const char* file) {
  CallBlock c(1020, 0, 3);
  c.Text(0, section);
  if (data) c.Bytes(1, data, ListLength(data));
  c.Text(2, file);
  return Result(c, 0);
}
void* FwCreateFile(const char* name, uint32_t access, uint32_t sharing, void*, uint32_t creation,
                   uint32_t flags, void*) {
  CallBlock c(1022, -1, 7);
  c.Text(0, name);
  c.Int(1, static_cast<int32_t>(access));
  c.Int(2, static_cast<int32_t>(sharing));
  unsigned char security[12] = {};
  c.Bytes(3, security, sizeof security);
  c.Int(4, static_cast<int32_t>(creation));
  c.Int(5, static_cast<int32_t>(flags));
  Answer a;
  int32_t h = Exchange(c, &a) ? a.result : -1;
  return reinterpret_cast<void*>(static_cast<intptr_t>(h));
}
int FwReadFile(void* handle, void* buffer, uint32_t count, uint32_t* done, void*) {
  if (done) *done = 0;
  CallBlock c(1023, 0, 5);
  c.Int(0, H(handle));
  c.Int(2, static_cast<int32_t>(count));
  unsigned char overlapped[20] = {};
  c.Bytes(4, overlapped, sizeof overlapped);
  Answer a;
  if (!Exchange(c, &a)) return 0;
  // The count read comes from the peer: never more than was asked for.
  uint32_t got = std::min(static_cast<uint32_t>(AnswerInt(a, 5, 3)), count);
  if (a.result != 0) got = static_cast<uint32_t>(CopyBytes(a, 5, 1, buffer, got));
  if (done) *done = got;
  return a.result;
}
int FwWriteFile(void* handle, const void* data, uint32_t count, uint32_t* done, void*) {
  if (done) *done = 0;
  CallBlock c(1024, 0, 5);
  c.Int(0, H(handle));
  c.Int(2, static_cast<int32_t>(count));
  unsigned char overlapped[20] = {};
  c.Bytes(4, overlapped, sizeof overlapped);
  c.Raw(1);
  Answer a;
  if (!Exchange(c, &a, data, data ? count : 0)) return 0;
  if (done) *done = std::min(static_cast<uint32_t>(AnswerInt(a, 5, 3)), count);
  return a.result;
}
uint32_t FwGetFileSize(void* handle, uint32_t* high) {
  CallBlock c(1025, -1, 2);
  c.Int(0, H(handle));
  c.Int(1, -1);
  Answer a;
  if (!Exchange(c, &a)) return 0xFFFFFFFFu;
  if (high) *high = static_cast<uint32_t>(AnswerInt(a, 2, 1));
  return static_cast<uint32_t>(a.result);
}
uint32_t FwSetFilePointer(void* handle, int32_t distance, int32_t* high, uint32_t method) {
  CallBlock c(1026, -1, 4);
  c.Int(0, H(handle));
  c.Int(1, distance);
  // The caller's high part; without one the distance is a signed 32-bit value, which is the
  // same move as its sign extension.
  c.Int(2, high ? *high : (distance < 0 ? -1 : 0));
  c.Int(3, static_cast<int32_t>(method));
  Answer a;
  if (!Exchange(c, &a)) return 0xFFFFFFFFu;
  if (high) *high = AnswerInt(a, 4, 2);
  return static_cast<uint32_t>(a.result);
}
int FwDeleteFile(const char* name) { return FwText<1028>(name); }
uint32_t FwGetTempPath(uint32_t size, char* buffer) {
  CallBlock c(1029, 0, 2);
  c.Int(0, static_cast<int32_t>(size));
  c.Int(1, 1);
  Answer a;
  if (!Exchange(c, &a)) return 0;
  CopyText(a, 2, 1, buffer, size);
  return static_cast<uint32_t>(a.result);
}
uint32_t FwGetTempFileName(const char* folder, const char* prefix, uint32_t unique, char* out) {
  CallBlock c(1030, 0, 4);
  c.Text(0, folder);
  c.Text(1, prefix);
  c.Int(2, static_cast<int32_t>(unique));
  c.Int(3, 1);
  Answer a;
  if (!Exchange(c, &a)) return 0;
  CopyText(a, 4, 3, out, 260);  // the Windows name room
  return static_cast<uint32_t>(a.result);
}
template <int N>
uint32_t FwFolder(char* buffer, uint32_t size) {
  CallBlock c(N, 0, 2);
  c.Int(0, 1);
  c.Int(1, static_cast<int32_t>(size));
  Answer a;
  if (!Exchange(c, &a)) return 0;
  CopyText(a, 2, 0, buffer, size);
  return static_cast<uint32_t>(a.result);
}
int FwDebugInit(void* text) { return FwText<1034>(static_cast<const char*>(text)); }
void FwDebugQuit(void* a, void* b) {
  CallBlock c(1035, 0, 2);
  c.Int(0, H(a));
  c.Text(1, static_cast<const char*>(b));
  Result(c, 0);
}
int FwDebugOutput(void* a, void* b, void* text) {
  CallBlock c(1036, 0, 3);
  c.Int(0, H(a));
  c.Int(1, H(b));
  c.Text(2, static_cast<const char*>(text));
  return Result(c, 0);
}
int FwPwCreate(void* text, void* a, void* b, void* c3, void* d, void* e, void* f) {
  CallBlock c(1037, 0, 7);
  c.Text(0, static_cast<const char*>(text));
  void* ints[] = {a, b, c3, d, e, f};
  for (int i = 0; i < 6; ++i) c.Int(1 + i, H(ints[i]));
  return Result(c, 0);
}
int FwPwExecute(void* a, void* inout) {
  CallBlock c(1039, -1, 2);
  c.Int(0, H(a));
  auto* p = static_cast<int32_t*>(inout);
  c.Int(1, p ? *p : 0);
  Answer answer;
  if (!Exchange(c, &answer)) return -1;
  if (p) *p = AnswerInt(answer, 2, 1);
  return answer.result;
}
// An image argument: n > 0 the bytes as they are; n < 0 a file, sent REL1-compressed; n = 0 a
// device context, which this system has none of: the call fails without sending.
bool ImageBytes(void* p, int32_t n, std::vector<unsigned char>* packed, const void** data,
                size_t* size) {
  if (n > 0) {
    *data = p;
    *size = static_cast<size_t>(n);
    return p != nullptr;
  }
  if (n == 0 || !p) return false;
  std::string bytes;
  if (!plat::ReadRegularFile(plat::WinPathToLocal(static_cast<const char*>(p)).c_str(), &bytes,
                             kMaxData + 1) ||
      bytes.size() > kMaxData)
    return false;
  *packed = rlink::Rel1Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  *data = packed->data();
  *size = packed->size();
  return true;
}
template <int N>
int FwPwImage(void* a, void* image, void* n, void* d, void* e, void* r1 = nullptr,
              void* r2 = nullptr) {
  std::vector<unsigned char> packed;
  const void* data = nullptr;
  size_t size = 0;
  if (!ImageBytes(image, H(n), &packed, &data, &size) || size > kMaxData) return -1;
  CallBlock c(N, -1, N == 1040 ? 5 : 7);
  c.Int(0, H(a));
  c.Int(2, static_cast<int32_t>(size));
  c.Int(3, H(d));
  c.Int(4, H(e));
  if (N == 1041) {
    unsigned char zero[16] = {};
    c.Bytes(5, r1 ? r1 : zero, 16);
    c.Bytes(6, r2 ? r2 : zero, 16);
  }
  c.Raw(1);
  Answer answer;
  return Exchange(c, &answer, data, size) ? answer.result : -1;
}
int FwPwSetPageImage(void* a, void* image, void* n, void* d, void* e) {
  return FwPwImage<1040>(a, image, n, d, e);
}
int FwPwSetEditImage(void* a, void* image, void* n, void* d, void* e, void* r1, void* r2) {
  return FwPwImage<1041>(a, image, n, d, e, r1, r2);
}
int FwPwGetPrintFlag(void* a, void* buffer) {
  // The caller sizes its buffer by the answer to the call without one: a later answer with
  // more flags than that (from the client machine) must not write past it.
  static std::map<int32_t, int32_t> asked;  // by preview handle
  CallBlock c(1042, -1, 2);
  c.Int(0, H(a));
  c.Int(1, buffer ? 1 : 0);
  Answer answer;
  if (!Exchange(c, &answer)) return -1;
  if (!buffer) {
    asked[H(a)] = answer.result;
    return answer.result;
  }
  auto room = asked.find(H(a));
  int32_t n = room == asked.end() ? 0 : std::min(answer.result, room->second);
  if (n > 0 && static_cast<size_t>(n) <= kMaxData)
    CopyBytes(answer, 2, 1, buffer, static_cast<size_t>(n));
  return answer.result > 0 ? n : answer.result;
}

template <typename F>
void* Entry(F f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

void* const* ForwardingTable() {
  static void* const table[kLastRemoteCall - kFirstRemoteCall + 1] = {
      nullptr, nullptr, nullptr, Entry(FwMessageBox), Entry(FwMessageBeep), Entry(FwInputBox),
      Entry(FwLogonBox), Entry(FwInt<1007>), Entry(FwNoArguments<1008>),
      Entry(FwNoArguments<1009>), Entry(FwText<1010>), Entry(FwTwoInts<1011>),
      Entry(FwTwoInts<1012>), Entry(FwText<1013>), Entry(FwIsProgressBreak),
      Entry(FwGetProfileInt), Entry(FwGetProfileString), Entry(FwGetProfileSection),
      Entry(FwGetProfileSectionNames), Entry(FwWriteProfileString), Entry(FwWriteProfileSection),
      Entry(FwInt<1021>), Entry(FwCreateFile), Entry(FwReadFile), Entry(FwWriteFile),
      Entry(FwGetFileSize), Entry(FwSetFilePointer), Entry(FwInt<1027>), Entry(FwDeleteFile),
      Entry(FwGetTempPath), Entry(FwGetTempFileName), Entry(FwFolder<1031>),
      Entry(FwFolder<1032>), nullptr, Entry(FwDebugInit), Entry(FwDebugQuit),
      Entry(FwDebugOutput), Entry(FwPwCreate), Entry(FwInt<1038>), Entry(FwPwExecute),
      Entry(FwPwSetPageImage), Entry(FwPwSetEditImage), Entry(FwPwGetPrintFlag)};
  return table;
}

}  // namespace rsv
