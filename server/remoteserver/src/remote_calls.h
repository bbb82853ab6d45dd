// The remote calls 1000-1042: the utility-library services that a worker's print API asks for
// and that run on the client machine. The worker's forwarding entries send each call back
// over its link; DispatchRemoteCall runs one on the client, confined to the job's own folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace rsv {

constexpr int32_t kFirstRemoteCall = 1000, kLastRemoteCall = 1042;

// The client side of one connection: its private folder (made at the first file or profile
// call, 0700, removed with the job) and the file handles the worker opened through it.
class RemoteJob {
 public:
  ~RemoteJob();
  // The folder, made on first use ("" when it cannot be made).
  const std::string& Folder();
  // A worker's file name inside the folder: a bare name or a relative path without ".."
  // stays inside; anything that names another place gives "".
  std::string Confine(const char* name);
  // The folder when it has been made ("" before).
  const std::string& folder() const { return folder_; }
  std::set<int32_t> handles;
  // Where the job's returned output goes: the spool file name the client set ("" none).
  std::string spool_name;

 private:
  std::string folder_;
};

// Removes a folder and everything in it.
void RemoveFolder(const std::string& folder);

// Runs the remote call in body (a request block, accepted flag 0) and leaves its answer in
// body (accepted 1). A number outside 1000-1042 or an empty place keeps the preset result.
void DispatchRemoteCall(std::vector<unsigned char>& body, RemoteJob& job);

// The worker's link while it runs a request from it (-1: none); the forwarding entries send
// over it.
void SetWorkerLink(int fd);
// The table of forwarding entries for the utility library (43 places, empty ones null).
void* const* ForwardingTable();

}  // namespace rsv
