// A private CUPS server for one test: its own folders under the test's settings folder, a
// Unix socket, CUPS_SERVER pointing at it while it runs. cupsd needs root (it drops to lp);
// the test checks for the tool and for root before it makes one.
#pragma once
#include <string>

#include "testing/temp_home.h"

namespace paxtest {

class PrivateCupsd {
 public:
  explicit PrivateCupsd(const TempHome& home);
  ~PrivateCupsd();  // stops the server and unsets CUPS_SERVER
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& socket() const { return socket_; }
  // lpadmin -p name -E -v device (-P ppd when a PPD file is named: the queue then lists its
  // sizes and sources); true when lpadmin succeeded ("err" holds its message).
  bool AddQueue(const std::string& name, const std::string& device, std::string* err = nullptr,
                const std::string& ppd = "");
  bool SetDefault(const std::string& name, std::string* err = nullptr);

 private:
  int pid_ = -1;
  std::string socket_;
};

}  // namespace paxtest
