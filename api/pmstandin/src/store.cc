// The document folder of the stand-in print manager.
#include "store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "abi/print_manager_blocks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/tempfile.h"

namespace pmstandin {

// Each call reads the setting again and creates the folder if needed; a failed creation is not
// reported here but shows up when a caller opens a file inside it.
std::string DocumentFolder() {
  std::string dir = plat::ProfileString("QZRPRMNG.INI", "PrintManage", "InstallDir");
  dir = dir.empty() ? plat::JoinPath(plat::HomeDir(), "printmanager") : plat::WinPathToLocal(dir);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string docs = dir + "/Documents";
  std::error_code ec;
  std::filesystem::create_directories(docs, ec);
  return docs;
}

std::string RecordPath(int number) {
  char name[32];
  snprintf(name, sizeof name, "/DOC%06d.REC", number);
  return DocumentFolder() + name;
}

std::vector<int> DocumentNumbers() {
  std::vector<int> out;
  std::string dir = DocumentFolder();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      int n = 0;
      char tail[8] = {};
      // Both conversions must succeed: "DOC000012.REC" gives n = 12 and tail "C", while a name
      // that breaks off earlier or ends in another letter is skipped.
      if (sscanf(e->d_name, "DOC%6d.RE%1s", &n, tail) == 2 && strcmp(tail, "C") == 0 && n > 0)
        out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

int NextNumber() {
  std::vector<int> n = DocumentNumbers();
  // The list is sorted, so its last entry is the highest: 1, 2 and 5 give 6, and gaps are not
  // refilled.
  return n.empty() ? 1 : n.back() + 1;
}

bool ReadRecord(int number, uint8_t* out) {
  if (number <= 0) return false;
  int fd = open(RecordPath(number).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = FileSize(fd) == engine::kDocRecordSize && ReadAt(fd, 0, out, engine::kDocRecordSize);
  close(fd);
  return ok;
}

bool WriteRecord(int number, const uint8_t* record) {
  if (number <= 0) return false;
  return plat::WriteFileAtomic(
      RecordPath(number),
      std::string(reinterpret_cast<const char*>(record), engine::kDocRecordSize));
}

// The record is read first because only it names the document file; the result depends on removing
// the record, not that file.
bool DeleteDocument(int number) {
  uint8_t rec[engine::kDocRecordSize];
  if (!ReadRecord(number, rec)) return false;
  engine::DocumentRecord r;
  engine::ReadDocumentRecord(rec, &r);
  // Only a document file of our own folder is ever removed.
  std::string folder = DocumentFolder() + "/";
  // The folder's trailing slash keeps a sibling such as "Documents2" from matching the prefix.
  if (r.file_name.compare(0, folder.size(), folder) == 0 &&
      r.file_name.find("/..") == std::string::npos)
    unlink(r.file_name.c_str());
  return unlink(RecordPath(number).c_str()) == 0;
}

bool ReadAt(int fd, uint64_t offset, void* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r =
        pread(fd, static_cast<char*>(out) + done, n - done, static_cast<off_t>(offset + done));
    // pread may return fewer bytes than asked, hence the loop; end of file or an error gives
    // false, with out possibly part filled.
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// A failed fstat gives 0, the same as an empty file.
uint64_t FileSize(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void PutU32(std::string* out, uint32_t v) {
  // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t LeU32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift, since 0x80 and above would reach an
  // int's sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace pmstandin
