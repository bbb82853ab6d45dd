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
  // A request 66 or 75 in area gets the private file in place of the client's name (an
  // empty name stays empty: it clears the name). Other requests are left alone.
  void Redirect(unsigned char* area, size_t size);
  // After a request that ends a document (KyQuit, KySetPrinter, KyEndDoc; the others may
  // leave a spool file half-written): the file goes to the client and is removed here. false
  // when it was there but could not be sent whole.
  bool ReturnCompleted(int number);

 private:
  std::string folder_, file_;
};

// The client's side. Before a request goes out: the spool file name it carries (66, 75).
struct SpoolNameRequest {
  bool present = false;
  std::string name;
};
SpoolNameRequest SpoolNameOf(const unsigned char* area, size_t size);
// After its answer: the name kept when the call answered 0; then a file the worker returned
// is given the kept name (written beside it and renamed, so nothing half-written appears),
// or dropped when no name is kept. false when a returned file could not be placed.
bool DeliverOutput(const SpoolNameRequest& request, const unsigned char* area, RemoteJob& job);

}  // namespace rsv
