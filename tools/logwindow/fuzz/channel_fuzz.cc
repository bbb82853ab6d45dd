// Fuzz target for the log window's datagrams: the input is a list of datagrams (each a
// 2-byte little-endian length, then its bytes; the rest of the input is the last one), sent
// from a bound socket of this process to a real channel, drained into the window's model,
// whose shown lines are then formatted, found and copied. Nothing may crash, leak or read
// outside the data; a title query is answered.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "logwindow/channel.h"
#include "logwindow/log_model.h"
#include "testing/fuzz.h"
#include "testing/fuzz_files.h"

namespace {

struct Ends {
  logwin::LogChannel channel;
  int sender = -1;
  std::string sender_dir;
};

Ends& Sockets() {
  static Ends* e = [] {
    auto* s = new Ends;
    s->sender_dir = paxfuzz::Folder("logwinfuzz");
    setenv("TMPDIR", s->sender_dir.c_str(), 1);
    if (!s->channel.Open()) abort();
    // A bound sender, as the print API's title query is: the answer has somewhere to go.
    s->sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = s->sender_dir + "/sender";
    memcpy(a.sun_path, path.data(), path.size());
    if (bind(s->sender, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) abort();
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    memcpy(to.sun_path, s->channel.path().data(), s->channel.path().size());
    if (connect(s->sender, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) abort();
    return s;
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ends& e = Sockets();
  std::vector<std::string_view> grams;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (in.size() >= 2 && grams.size() < 64) {
    size_t n = static_cast<uint8_t>(in[0]) | static_cast<size_t>(static_cast<uint8_t>(in[1])) << 8;
    in.remove_prefix(2);
    n = std::min(n, in.size());
    grams.push_back(in.substr(0, n));
    in.remove_prefix(n);
  }
  if (!in.empty()) grams.push_back(in);

  logwin::LogModel model(0xFFFFFFFFu);
  logwin::LogChannel::Take take = [&](int level, std::string_view text) {
    model.Receive(level, text);
  };
  // A few at a time: the socket's queue holds only so many.
  size_t sent = 0;
  for (std::string_view g : grams) {
    send(e.sender, g.data(), g.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (++sent % 8 == 0) e.channel.Drain(take, "Fuzz window");
  }
  e.channel.Drain(take, "Fuzz window");
  // Title answers sent back: taken off the sender's queue.
  char answer[4096];
  while (recv(e.sender, answer, sizeof answer, MSG_DONTWAIT) >= 0) {}

  model.Rebuild();
  for (size_t i = 0; i < model.shown(); ++i) {
    model.DisplayText(i, true);
    model.DisplayText(i, false);
    model.LevelColor(model.ShownLevel(i));
  }
  model.CopyText(0);
  model.SaveText();
  model.StatusText();
  if (model.shown() > 0) {
    model.Find("\x81\x7C", -1, true, false);
    model.Find("a", static_cast<long>(model.shown()) - 1, false, true);
  }
  return 0;
}
