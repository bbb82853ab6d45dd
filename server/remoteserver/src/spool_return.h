// The job's output file back to the client machine. A spool file name that a client sends
// (KySetSpoolFileName, KySetSpoolFileName2) names a file of the client's machine: the worker
// makes the call with a file of a private folder of its own instead, and after each call that
// ends a document sends that file into the client's job folder as kReturnedOutput (remote
// calls 1022, 1024, 1021) and removes it. The client then gives it the name it kept.
#pragma once
#include <cstddef>
#include <string>

#include "remote_calls.h"

namespace rsv {

inline constexpr const char* kReturnedOutput = "SPOOL.OUT";
// A worker's private folder: "<TMPDIR>/paxmere-output-<pid in hex>_XXXXXX".
inline constexpr const char* kOutputFolderPrefix = "paxmere-output-";

// The worker's side, one per link.
class ServerOutput {
 public:
  ~ServerOutput();
  // Every path a request names is confined to the private folder: 66, 75 and 91 get the
  // private output file in place of the client's name, 86 a private query file, 58 the
  // folder itself (an empty name stays empty). Other requests are left alone.
  void Redirect(unsigned char* area, size_t size);
  // After a request that ends a document (KyQuit, KySetPrinter, KyEndDoc; the others may
  // leave a spool file half-written): the file goes to the client and is removed here. false
  // when it was there but could not be sent whole. The query file of 86 goes back the same
  // way right after its call.
  bool ReturnCompleted(int number);

 private:
  bool MakeFolder();
  std::string folder_, file_, query_;
};

// The client's side. Before a request goes out: the output file name it carries (66, 75,
// 91), or the query file name of 86 (immediate: delivered under that name after the call).
struct SpoolNameRequest {
  bool present = false;
  std::string name;
  bool immediate = false;
};
SpoolNameRequest SpoolNameOf(const unsigned char* area, size_t size);
// After its answer: the name kept when the call answered 0; then a file the worker returned
// is given the kept name (written beside it and renamed, so nothing half-written appears),
// or dropped when no name is kept. false when a returned file could not be placed.
bool DeliverOutput(const SpoolNameRequest& request, const unsigned char* area, RemoteJob& job);

}  // namespace rsv
