// The spool client's objects linked into the test program (inside libprintapi they are
// hidden), over a session and message box of the test's own. The other spool_client tests
// call the client through this copy; the hello is checked here.
#include "../src/message_text.h"
#include "../src/spool_client.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "spool_client_fixture.h"

namespace printapi {

KySession* session_detail::g_session = nullptr;

KySession& session_detail::MakeSession() {
  static KySession session;
  g_session = &session;
  return session;
}

// Only the "%d" fills the client's texts use.
std::string FormatMessageText(const std::string& text, std::initializer_list<MsgArg> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && arg != args.end()) {
      out += std::to_string((arg++)->i);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string>& ShownTexts() {
  static std::vector<std::string> shown;
  return shown;
}

int ShowMessage(const std::string& text, const std::string&, unsigned style) {
  ShownTexts().push_back(text + (style == plat::kMbIconError ? "" : " (not an error box)"));
  return 1;
}

}  // namespace printapi

namespace sctest {

void ResetClient() {
  printapi::ReleaseSpoolSemaphore();
  auto& c = printapi::spool::Client();
  for (auto& r : c.rows)
    if (r.used) close(r.fd);
  c = printapi::spool::ClientState{};
  printapi::Session() = printapi::KySession{};
  printapi::ShownTexts().clear();
}

namespace {

using SpoolHelloTest = SpoolClientTest;

// The hello: length 33 + host + user, id 1, the two lengths, 12 reserved bytes, the host
// name and the user name each with its NUL; the peer's answer is the session handle.
TEST_F(SpoolHelloTest, HelloBytesAndSessionHandle) {
  SpoolPeer::Script s;
  s.result = 4242;
  peer.Set(1, s);
  EXPECT_EQ(printapi::ConnectSpoolServer(), 4242);
  EXPECT_TRUE(printapi::RemoteMode());
  std::string host = plat::ComputerName(), user = plat::UserName();
  std::string expected = Bytes::Head(1, static_cast<int32_t>(host.size()))
                             .U32(static_cast<uint32_t>(user.size()))
                             .Zeros(12)
                             .Z(host)
                             .Z(user)
                             .Total(33 + host.size() + user.size());
  auto m = peer.WaitMessages(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(Hex(m[0]), Hex(expected));
}

}  // namespace
}  // namespace sctest
