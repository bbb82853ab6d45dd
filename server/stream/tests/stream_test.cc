// The stream library through its classes: wire encodings pinned byte for byte, packet
// reads with bad lengths refused before allocation, socket ends and time-outs, and the
// protected regions (nesting limit, no region open).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "stream/error_text.h"
#include "stream/streams.h"

namespace streamtest {
namespace {

using srv::DataInputBuffer;
using srv::DataInputStream;
using srv::DataOutputBuffer;
using srv::ErrorContext;

std::string Bytes(const DataOutputBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), const_cast<DataOutputBuffer&>(b).size());
}

// A buffer holding exactly these bytes as a packet body.
struct Packet {
  ErrorContext ctx;
  DataInputBuffer in{ctx};
  explicit Packet(const std::string& body) {
    in.ensureCapacity(body.size());
    if (!body.empty()) memcpy(const_cast<uint8_t*>(in.data()), body.data(), body.size());
  }
};

TEST(StreamEncoding, ValuesAreBigEndian) {
  struct Case {
    const char* name;
    void (*write)(DataOutputBuffer&);
    std::string bytes;
  };
  const Case cases[] = {
      {"int 258", [](DataOutputBuffer& b) { b.writeInt(258); }, std::string("\0\0\1\2", 4)},
      {"int -2", [](DataOutputBuffer& b) { b.writeInt(-2); }, "\xFF\xFF\xFF\xFE"},
      {"short", [](DataOutputBuffer& b) { b.writeShort(-2); }, "\xFF\xFE"},
      {"double 1.0", [](DataOutputBuffer& b) { b.writeDouble(1.0); },
       std::string("\x3F\xF0\0\0\0\0\0\0", 8)},
      {"float 1.0", [](DataOutputBuffer& b) { b.writeFloat(1.0f); }, std::string("\x3F\x80\0\0", 4)},
      {"null string", [](DataOutputBuffer& b) { b.writeString(static_cast<const char*>(nullptr)); },
       "\xFF\xFF\xFF\xFF"},
      {"empty string", [](DataOutputBuffer& b) { b.writeString(""); }, std::string(4, '\0')},
      {"text", [](DataOutputBuffer& b) { b.writeString("ab"); }, std::string("\0\0\0\2ab", 6)},
  };
  for (const Case& c : cases) {
    ErrorContext ctx;
    DataOutputBuffer out(ctx);
    c.write(out);
    EXPECT_EQ(Bytes(out), c.bytes) << c.name;
  }
}

TEST(StreamEncoding, ReadsBackWhatWasWritten) {
  ErrorContext ctx;
  DataOutputBuffer out(ctx);
  out.writeInt(-7);
  out.writeDouble(-2.5);
  out.writeShort(300);
  out.writeString(static_cast<const char*>(nullptr));
  out.writeString("");
  out.writeString("\x8A\xBF");  // a double-byte character passes unchanged
  Packet p(Bytes(out));
  EXPECT_EQ(p.in.readInt(), -7);
  EXPECT_EQ(p.in.readDouble(), -2.5);
  EXPECT_EQ(p.in.readShort(), 300);
  EXPECT_EQ(p.in.readString(), nullptr);
  EXPECT_STREQ(p.in.readString(), "");
  auto t = p.in.readText();
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, "\x8A\xBF");
  EXPECT_EQ(p.in.available(), 0);
}

// A packet of length 4 from a pipe: available() walks down, a read past the end raises -3.
TEST(StreamPacket, ReadsOnePacketFromAStream) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const char wire[] = "\0\0\0\4\0\0\1\2" "\0\0\0\1X";
  ASSERT_EQ(write(fds[1], wire, 13), 13);
  ErrorContext ctx;
  srv::FileInputStream file(fds[0], ctx);
  DataInputStream data(file, ctx);
  DataInputBuffer in(ctx);
  int32_t value = 0, extra = 0;
  int code = ctx.Protect([&] {
    in.readPacket(data);
    EXPECT_EQ(in.available(), 4);
    value = in.readInt();
    EXPECT_EQ(in.available(), 0);
    extra = in.readInt();
  });
  EXPECT_EQ(value, 258);
  EXPECT_EQ(code, srv::kStreamFailure);
  EXPECT_NE(ctx.message().find("readFully() = EOF"), std::string::npos) << ctx.message();
  EXPECT_TRUE(ctx.failed());
  // The next packet (length 1) still reads: the stream kept its place.
  EXPECT_EQ(ctx.Protect([&] { in.readPacket(data); }), 0);
  EXPECT_EQ(in.read(), 'X');
  close(fds[0]);
  close(fds[1]);
}

// Lengths from the peer are refused before any allocation: negative, past the limit, and a
// string longer than its packet.
TEST(StreamPacket, RefusesLengthsOutOfRange) {
  struct Case {
    const char* name;
    std::string wire;
  };
  const Case cases[] = {
      {"negative length", "\xFF\xFF\xFF\xFB"},
      {"2^31 - 1", "\x7F\xFF\xFF\xFF"},
      {"over the limit by one", std::string("\0\x01\0\x01", 4)},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.wire.data(), c.wire.size()), static_cast<ssize_t>(c.wire.size()));
    ErrorContext ctx;
    srv::FileInputStream file(fds[0], ctx);
    DataInputStream data(file, ctx);
    DataInputBuffer in(ctx);
    in.setMaxPacketLength(65536);
    EXPECT_EQ(ctx.Protect([&] { in.readPacket(data); }), srv::kStreamFailure) << c.name;
    EXPECT_NE(ctx.message().find("out of range"), std::string::npos) << ctx.message();
    close(fds[0]);
    close(fds[1]);
  }
  for (const char* body : {"\x7F\xFF\xFF\xFF", "\0\0\0\x09xyz", "\xFF\xFF\xFF\xFE"}) {
    Packet p(std::string(body, 4) + (body[3] == 9 ? "xyz" : ""));
    EXPECT_EQ(p.ctx.Protect([&] { p.in.readText(); }), srv::kStreamFailure);
    EXPECT_EQ(p.ctx.Protect([&] { p.in.readString(); }), srv::kStreamFailure);
  }
}

TEST(StreamRing, TextThatDoesNotFitGoesToTheStart) {
  const size_t big = srv::kStringRingSize - 100;
  ErrorContext ctx;
  DataOutputBuffer out(ctx);
  out.writeString(std::string(big, 'a'));
  out.writeString(std::string(200, 'b'));
  Packet p(Bytes(out));
  p.in.setMaxStringLength(1 << 20);
  char* first = p.in.readString();
  char* second = p.in.readString();
  ASSERT_TRUE(first && second);
  // The first text took the ring's start (or a place within 99 bytes of it, where the
  // ring's earlier users left the mark); the second did not fit after it and went to the start.
  EXPECT_GE(first - second, 0);
  EXPECT_LT(first - second, 100);
  EXPECT_EQ(std::string(second), std::string(200, 'b'));
  // A text longer than the whole ring is refused, not written past it.
  DataOutputBuffer huge(ctx);
  huge.writeString(std::string(srv::kStringRingSize, 'c'));
  Packet q(Bytes(huge));
  EXPECT_EQ(q.ctx.Protect([&] { q.in.readString(); }), srv::kStreamFailure);
  // Into a caller's buffer: bounded by its size.
  char small[4];
  Packet r(std::string("\0\0\0\4abcd", 8));
  EXPECT_EQ(r.ctx.Protect([&] { r.in.readString(small, sizeof small); }), srv::kStreamFailure);
}

TEST(StreamSocket, PeerCloseIsEndOfStreamAndSilenceATimeOut) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ErrorContext ctx;
  srv::SocketInputStream in(sv[0], ctx, 0);  // 0 minutes: no waiting at all
  uint8_t b[4];
  EXPECT_EQ(ctx.Protect([&] { in.read(b, 0, 4); }), srv::kStreamFailure);
  EXPECT_NE(ctx.message().find("select() = TIMEOUT"), std::string::npos) << ctx.message();
  ASSERT_EQ(write(sv[1], "hi", 2), 2);
  int n = 0;
  EXPECT_EQ(ctx.Protect([&] { n = in.read(b, 0, 4); }), 0);
  EXPECT_EQ(n, 2);
  close(sv[1]);
  EXPECT_EQ(ctx.Protect([&] { in.read(b, 0, 4); }), srv::kStreamEof);
  EXPECT_NE(ctx.message().find("recv() = EOF"), std::string::npos);
  // Writing to a closed peer is a failure of the stream, never SIGPIPE.
  srv::SocketOutputStream out(sv[0], ctx, 1);
  std::string block(1 << 16, 'x');
  int code = ctx.Protect([&] {
    for (int i = 0; i < 64; ++i) out.write(reinterpret_cast<const uint8_t*>(block.data()), 0, block.size());
  });
  EXPECT_EQ(code, srv::kStreamFailure);
  EXPECT_NE(ctx.message().find("send() = WSAECONNRESET"), std::string::npos) << ctx.message();
  close(sv[0]);
}

// The socket stream reads ahead: packets that arrive together, and the bytes of a large
// read behind them, come out whole and in order, and a packet read ahead is seen as held.
TEST(StreamSocket, ReadAheadKeepsEveryByteInOrder) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string wire("\0\0\0\4\0\0\1\2" "\0\0\0\2XY", 14);
  std::string tail(3 * srv::SocketInputStream::kReadAhead, '\0');
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<char>(i * 7);
  const std::string all = wire + std::string(4, '\0') + tail;
  ErrorContext ctx;
  srv::SocketInputStream sock(sv[0], ctx, 0);  // no waiting: every byte is there
  DataInputStream data(sock, ctx);
  DataInputBuffer in(ctx);
  ASSERT_EQ(write(sv[1], all.data(), all.size()), static_cast<ssize_t>(all.size()));
  int32_t first = 0;
  std::string second, got(tail.size(), '\0');
  bool held = false;
  int code = ctx.Protect([&] {
    in.readPacket(data);
    first = in.readInt();
    held = sock.holdsPacket();
    in.readPacket(data);
    second.resize(2);
    in.readFully(reinterpret_cast<uint8_t*>(second.data()), 0, 2);
    in.readPacket(data);  // an empty packet, then the tail read in pieces larger than the block
    data.readFully(reinterpret_cast<uint8_t*>(got.data()), 0, got.size());
  });
  EXPECT_EQ(code, 0) << ctx.message();
  EXPECT_EQ(first, 258);
  EXPECT_TRUE(held);
  EXPECT_EQ(second, "XY");
  EXPECT_TRUE(got == tail);
  EXPECT_FALSE(sock.holdsPacket());
  close(sv[0]);
  close(sv[1]);
}

TEST(StreamRegions, NestUpToEightAndUnwindToTheNewest) {
  ErrorContext ctx;
  std::vector<int> codes;
  std::function<void(int)> open = [&](int level) {
    codes.push_back(ctx.Protect([&] {
      if (level < 9) open(level + 1);
      if (level == 8) ctx.Raise("Test", 1, srv::kStreamEof, "%s", "inner");
    }));
  };
  open(1);
  // The ninth region is refused; the eighth raised; the seven outer ones completed.
  ASSERT_EQ(codes.size(), 9u);
  EXPECT_EQ(codes[0], srv::kStreamFailure);
  EXPECT_EQ(codes[1], srv::kStreamEof);
  for (size_t i = 2; i < codes.size(); ++i) EXPECT_EQ(codes[i], 0);
  EXPECT_EQ(ctx.depth(), 0);
}

TEST(StreamRegionsDeathTest, NoRegionEndsTheProcessWithTheCode) {
  EXPECT_EXIT(
      {
        ErrorContext ctx;
        ctx.Raise("Test", 2, srv::kStreamEof, "%s", "nothing open");
      },
      ::testing::ExitedWithCode(254), "");
}

TEST(StreamErrorText, NamesSocketErrors) {
  EXPECT_EQ(srv::SocketErrorText(10054), "WSAECONNRESET");
  EXPECT_EQ(srv::SocketErrorText(11004), "WSANO_DATA");
  EXPECT_EQ(srv::SocketErrorText(12345), "Unknown Socket Error = 12345");
  errno = ECONNREFUSED;
  EXPECT_EQ(srv::SocketErrorText(), "WSAECONNREFUSED");
  EXPECT_EQ(srv::TimeText().size(), 24u);
}

}  // namespace
}  // namespace streamtest
