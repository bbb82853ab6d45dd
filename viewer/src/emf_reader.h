// EmfFileReader: the document model of the viewer. It opens one document (a plain EMF, the
// GDI back-end's multi-page container, that container compressed as one zlib stream, or a
// compressed page file whose pages are inflated one at a time) and turns it into numbered
// page files in its temporary folder, each with its 72-byte EmfPageInfo.
//
// Invariants: after a failed Open the reader is closed and has left no page file behind;
// page files are created exclusively (0600), so a file already under a page's name is never
// written through; the compressed page file's image belongs to its reader alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emfviewer/emfviewer.h"

namespace emfv {

class EmfFileReader {
 public:
  EmfFileReader();
  virtual ~EmfFileReader();  // closes the reader
  EmfFileReader(const EmfFileReader&) = delete;
  EmfFileReader& operator=(const EmfFileReader&) = delete;

  // The page count (0 or more) or a negative code of emfviewer.h.
  int Open(const std::string& path);
  void Close();
  EmfPageInfo* GetPageRecord(int page);
  // The page file's name; for a compressed page file the page is extracted first, and the
  // name is empty when that fails. Empty also for a page outside the document.
  std::string PageFileName(int page);
  // The exported form: see SqzEmfFileOps::GetPageFileName.
  char* GetPageFileName(int page, char* buffer, int size);
  bool IsPlainEmf() const { return plain_; }
  int FileKind() const { return kind_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  void SetTempDirectory(const std::string& path);
  const std::string& temp_directory() const { return temp_dir_; }

 private:
  std::string PagePath(int page) const;
  std::string InflatedPath() const;
  int OpenStream(int fd, int kind);
  int OpenPageFile(int fd);
  bool ExtractPage(int page);

  std::string temp_dir_ = ".";  // the current folder at construction, when it can be had
  int kind_ = kEmfKindContainer;
  bool plain_ = false;
  std::vector<EmfPageInfo> pages_;
  // Compressed page file: the whole file, and the offset of each page block (checked at Open).
  std::vector<uint8_t> image_;
  std::vector<uint32_t> blocks_;
  std::vector<bool> extracted_;  // a page file exists for the page (every page of kinds 0 to 2)
};

// The kind of a document from its first bytes (up to 256 of them).
int DetectKind(const uint8_t* head, size_t size);
// EmfPageInfo from a 96-byte page record.
EmfPageInfo PageInfoFromRecord(const uint8_t* record);

}  // namespace emfv
