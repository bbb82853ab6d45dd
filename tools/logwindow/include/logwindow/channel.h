// The receiving end of the print API's log channel (layout in printapi/debug_window.h): a Unix
// datagram socket in a folder of its own (0700), whose path is published in QZREPORT.INI
// [Debug] Window. Only datagrams whose kernel-attached credentials name this user are taken;
// the folder's mode already keeps other users from reaching the socket.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace logwin {

class LogChannel {
 public:
  LogChannel() = default;
  ~LogChannel();
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  // Makes the private folder in the temporary folder and binds the socket there.
  bool Open();
  // Writes the socket's path to [Debug] Window; false when the settings file cannot be written.
  bool Publish() const;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Takes every datagram waiting, without blocking: log lines and captions go to take (level,
  // text), title queries are answered with title. Returns the number of messages taken.
  using Take = std::function<void(int level, std::string_view text)>;
  size_t Drain(const Take& take, const std::string& title);
  // Waits up to timeout_ms for a datagram, then drains.
  size_t Wait(int timeout_ms, const Take& take, const std::string& title);

  // Datagrams refused for their sender (another user, or no credentials) or their form.
  uint64_t refused() const { return refused_; }

 private:
  int fd_ = -1;
  std::string dir_;
  std::string path_;
  uint64_t refused_ = 0;
};

}  // namespace logwin
