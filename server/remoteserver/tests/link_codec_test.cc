// The link's formats: REL1 against a Python codec written from the format (on a rendered
// page and on worst cases), frame headers, status datagrams, the manager table and the
// choice of a host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "remotelink/link_codec.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Takes ints so that byte values above 127 such as 0xFD can be listed beside characters in braces
// without a narrowing error; each is cut to its low 8 bits.
Bytes LinkBytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<unsigned char>(x));
  return b;
}

// Skips the 4-byte tag and the 4-byte unpacked length. The block must hold at least 8 bytes, or
// the range is invalid, so the caller asserts the size first.
Bytes Rel1Body(const Bytes& block) { return Bytes(block.begin() + 8, block.end()); }

// A token starts with a signed count: positive is that many literal bytes, negative a run of one
// byte. 0xFD is -3, so 'A' three times. A first byte of 0 announces a 16-bit count and 0xFF a
// 32-bit one, both low byte first: 0xC0 0x63 0xFF 0xFF is -40000.
TEST(Rel1, TokensOfTheFormat) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes tokens;
  } cases[] = {
      {"run then literal", LinkBytes({'A', 'A', 'A', 'B'}), LinkBytes({0xFD, 'A', 1, 'B'})},
      {"a pair stays literal", LinkBytes({'A', 'B', 'B'}), LinkBytes({3, 'A', 'B', 'B'})},
      {"run of 100: one byte", Bytes(100, 7), LinkBytes({0x9C, 7})},
      {"run of 128: one byte", Bytes(128, 7), LinkBytes({0x80, 7})},
      {"run of 200: 16-bit", Bytes(200, 7), LinkBytes({0, 0x38, 0xFF, 7})},  // -200
      {"run of 40000: 32-bit", Bytes(40000, 9), LinkBytes({0xFF, 0xC0, 0x63, 0xFF, 0xFF, 9})},
      {"one byte", LinkBytes({5}), LinkBytes({1, 5})},
      {"empty", Bytes(), Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block = rlink::Rel1Encode(c.input.data(), c.input.size());
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(std::memcmp(block.data(), "REL1", 4), 0);
    EXPECT_EQ(Rel1Body(block), c.tokens);
    // The decoder writes into room the caller provides, so the buffer is sized to the input
    // beforehand. The empty case passes zero room and expects 0 back, not -1.
    Bytes back(c.input.size());
    EXPECT_EQ(rlink::Rel1Decode(block.data(), block.size(), back.data(), back.size()),
              static_cast<int64_t>(c.input.size()));
    EXPECT_EQ(back, c.input);
  }
  // Literal counts take the 16-bit form from 128 on.
  Bytes ramp(300);
  // Neighbours differ by 7 modulo 256, so no run can form and all 300 bytes belong to one literal
  // token.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<unsigned char>(i * 7);
  Bytes block = rlink::Rel1Encode(ramp.data(), ramp.size());
  EXPECT_EQ(block[8], 0);
  // The count behind the 0 marker is low byte first: 0x2C | 0x01 << 8 is 44 + 256 = 300. The shift
  // binds tighter than the or.
  EXPECT_EQ(block[9] | block[10] << 8, 300);
}

TEST(Rel1, DamagedBlocksAreRefused) {
  // The temporary vector lives until the end of this full expression, long enough for the encoder
  // to read through its pointer.
  Bytes good = rlink::Rel1Encode(Bytes(50, 1).data(), 50);
  Bytes out(64);
  struct Damage {
    const char* what;
    Bytes block;
    size_t out_size;
  } damages[] = {
      {"not REL1", LinkBytes({'R', 'E', 'L', '2', 1, 0, 0, 0, 1, 'x'}), 64},
      {"claims more than the room", good, 10},
      {"literal past the block", LinkBytes({'R', 'E', 'L', '1', 5, 0, 0, 0, 5, 'a', 'b'}), 64},
      {"run past the unpacked length", LinkBytes({'R', 'E', 'L', '1', 2, 0, 0, 0, 0xFD, 'a'}), 64},
      {"a zero count never ends", LinkBytes({'R', 'E', 'L', '1', 2, 0, 0, 0, 0, 0, 0}), 64},
      {"tokens end early", LinkBytes({'R', 'E', 'L', '1', 9, 0, 0, 0, 0xFE, 'a'}), 64},
      {"32-bit count cut", LinkBytes({'R', 'E', 'L', '1', 9, 0, 0, 0, 0xFF, 1, 0}), 64},
      {"too short", LinkBytes({'R', 'E', 'L'}), 64},
  };
  // Each block breaks one rule and must give -1. For instance, 0xFD asks for three bytes where the
  // header promises two, and 0xFE yields two where it promises nine. The zero count produces no
  // output, so a decoder that waits for the length to fill must refuse it.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    EXPECT_EQ(rlink::Rel1Decode(d.block.data(), d.block.size(), out.data(), d.out_size), -1);
  }
  // The length comes from the header alone, so a caller can size its buffer before decoding.
  EXPECT_EQ(rlink::Rel1Length(good.data(), good.size()), 50);
}

// A rendered page packed to 4 bits a pixel, and inputs that sit on every threshold.
std::vector<std::pair<std::string, Bytes>> Rel1Inputs(const std::string& dir) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::string ps = dir + "/page.ps";
  // The stream is a temporary, closed and flushed at the end of this statement, so gs finds the
  // whole page on disk.
  std::ofstream(ps) << "%!PS\n/Helvetica findfont 14 scalefont setfont\n"
                       "72 720 moveto (Delivery slip 1234567890) show\n"
                       "2 setlinewidth 72 700 moveto 540 700 lineto stroke\n"
                       "0.5 setgray 100 400 200 150 rectfill\n"
                       "0 setgray 72 300 moveto (ABCDEFGHIJKLMNOPQRSTUVWXYZ) show showpage\n";
  paxtest::ToolResult gs = paxtest::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                             "-sDEVICE=pgmraw", "-r40", "-sOutputFile=-", ps});
  EXPECT_EQ(gs.exit_code, 0);
  // Behind the PGM header (three lines), two pixels to a byte.
  size_t at = 0;
  // The step of the loop still runs after the third newline, leaving the index just past it; short
  // output stops the loop at its end.
  for (int lines = 0; lines < 3 && at < gs.out.size(); ++at)
    if (gs.out[at] == '\n') ++lines;
  Bytes page;
  // The high four bits of two grey bytes share one packed byte, the first in the upper half: 0xF3
  // and 0x82 give 0xF8. A last byte without a partner is dropped.
  for (size_t i = at; i + 1 < gs.out.size(); i += 2)
    page.push_back(static_cast<unsigned char>((gs.out[i] & 0xF0) | (gs.out[i + 1] >> 4 & 0x0F)));
  EXPECT_GT(page.size(), 70000u);  // 340 x 440 pixels
  inputs.emplace_back("rendered page", page);
  // The fixed seed gives the same bytes on each run, so a mismatch can be reproduced.
  std::mt19937 rng(4711);
  Bytes noise(20000);
  for (auto& b : noise) b = static_cast<unsigned char>(rng());
  inputs.emplace_back("random bytes", noise);
  Bytes alternate(10000);
  // No two neighbours are equal, so this input offers no run to pack.
  for (size_t i = 0; i < alternate.size(); ++i) alternate[i] = i & 1 ? 0xAA : 0x55;
  inputs.emplace_back("alternating", alternate);
  Bytes runs;
  // The lengths lie around the shortest packed run, the 8-bit limit (a run of 128 still fits one
  // byte) and the 16-bit limit (32768 likewise), with 70000 well beyond it.
  for (int k : {2, 3, 4, 5, 6, 7, 127, 128, 129, 32767, 32768, 70000})
    for (int r = 0; r < (k > 200 ? 1 : 3); ++r) {
      runs.insert(runs.end(), static_cast<size_t>(k), static_cast<unsigned char>(k + r));
      // The three copies of a short run are followed by 0, 130 and 260 literals: runs are tested
      // back to back and before literal counts that need 16 bits. Runs over 200 appear once,
      // without filler.
      for (int j = 0; j < 130 * r; ++j) runs.push_back(static_cast<unsigned char>(j * 13 + 1));
    }
  inputs.emplace_back("runs at every threshold", runs);
  Bytes stretch;  // long literal stretches holding short runs of 3 to 7
  for (int i = 0; i < 20000; ++i) {
    stretch.push_back(static_cast<unsigned char>(i * 31 + 7));
    // Run lengths go through 3 to 7 with i: at 997 the remainder by 5 is 2, giving 5 bytes. They
    // test when leaving a literal stretch for a short run pays off, where two encoders could
    // easily differ.
    if (i % 997 == 0)
      stretch.insert(stretch.end(), static_cast<size_t>(3 + i % 5), 0x11);
  }
  inputs.emplace_back("short runs in long literals", stretch);
  return inputs;
}

TEST(Rel1, AgreesWithThePythonReference) {
  PAXTEST_REQUIRE_TOOL("python3");
  PAXTEST_REQUIRE_TOOL("gs");
  paxtest::TempHome dir;
  std::string script = paxtest::SourcePath("server/remoteserver/tests/rel1_reference.py");
  // Every input through one run of the reference: encode ours' input, decode our block.
  auto inputs = Rel1Inputs(dir.dir());
  std::vector<std::string> args = {"python3", script};
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Bytes& input = inputs[i].second;
    Bytes ours = rlink::Rel1Encode(input.data(), input.size());
    std::string n = std::to_string(i);
    dir.WriteFile("in" + n, std::string(input.begin(), input.end()));
    dir.WriteFile("ours" + n, std::string(ours.begin(), ours.end()));
    // Each input adds two jobs to the one command line: the reference packs the raw input, and it
    // unpacks our block.
    args.insert(args.end(), {"encode", dir.Path("in" + n), dir.Path("theirs" + n),
                             "decode", dir.Path("ours" + n), dir.Path("back" + n)});
  }
  // Fatal on failure, since the loop below reads the files this run writes.
  ASSERT_EQ(paxtest::RunTool(args).exit_code, 0);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& [what, input] = inputs[i];
    SCOPED_TRACE(what);
    std::string n = std::to_string(i);
    Bytes ours = rlink::Rel1Encode(input.data(), input.size());
    std::string theirs = dir.ReadFile("theirs" + n);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary blocks in full on a
    // mismatch.
    EXPECT_TRUE(theirs == std::string(ours.begin(), ours.end()));
    EXPECT_TRUE(dir.ReadFile("back" + n) == std::string(input.begin(), input.end()));
    Bytes back(input.size());
    // The opposite direction: our decoder reads the block the reference packed.
    EXPECT_EQ(rlink::Rel1Decode(reinterpret_cast<const unsigned char*>(theirs.data()),
                                theirs.size(), back.data(), back.size()),
              static_cast<int64_t>(input.size()));
    EXPECT_TRUE(back == input);
  }
}

TEST(LinkFrame, HeaderLayoutAndChecks) {
  unsigned char h[16];
  rlink::FrameHeader(40, h);  // a reply with 24 argument bytes: 16 + 24
  // The body length stands twice, each time in network byte order, and byte 12 carries 0x80.
  const unsigned char expected[16] = {'S', 'Q', 'Z', 'R', 0, 0, 0, 40, 0, 0, 0, 40, 0x80, 0, 0, 0};
  EXPECT_EQ(std::memcmp(h, expected, 16), 0);
  uint32_t n = 0;
  EXPECT_EQ(rlink::ParseFrameHeader(h, &n), rlink::FrameCheck::kOk);
  EXPECT_EQ(n, 40u);
  // With intact lengths, clearing byte 12 alone turns the verdict from kOk to kDrop.
  h[12] = 0;
  EXPECT_EQ(rlink::ParseFrameHeader(h, &n), rlink::FrameCheck::kDrop);
  // Byte 12 is still 0 here, so this also shows that unequal lengths outrank kDrop.
  h[11] = 41;
  EXPECT_EQ(rlink::ParseFrameHeader(h, &n), rlink::FrameCheck::kBad);  // lengths differ
  // Writes both lengths afresh, so they agree again and the size is what gets refused.
  rlink::FrameHeader(0xFFFFFFF0u, h);
  EXPECT_EQ(rlink::ParseFrameHeader(h, &n), rlink::FrameCheck::kBad);  // past the limit
  h[0] = 'X';
  EXPECT_EQ(rlink::ParseFrameHeader(h, &n), rlink::FrameCheck::kBad);
}

rlink::StatusRecord LinkRecord(uint32_t address, int connections, int pool, uint64_t memory,
                               std::vector<std::string> groups) {
  rlink::StatusRecord r;
  r.accepting = 1;
  r.port = 3707;
  r.address = address;
  r.connections = connections;
  r.pool = pool;
  r.free_memory = memory;
  r.groups = std::move(groups);
  return r;
}

TEST(StatusDatagram, LayoutAndBounds) {
  rlink::StatusDatagram d;
  d.command = 1;
  d.value = 1;
  d.record = LinkRecord(0x0A000102, 3, 8, 0x12345678, {"HOSTA", "SALES"});
  unsigned char wire[128];
  rlink::EncodeDatagram(d, wire);
  EXPECT_EQ(wire[0], 1);
  EXPECT_EQ(wire[8 + 2], 0x0E);  // 3707 in network order
  EXPECT_EQ(wire[8 + 3], 0x7B);
  EXPECT_EQ(wire[8 + 4], 10);    // 10.0.1.2 in network order
  EXPECT_EQ(wire[8 + 7], 2);
  // The names start at byte 28, each ended by a zero, with one more zero closing the list: 5 + 1 +
  // 5 + 1 + 1 = 13 bytes.
  EXPECT_EQ(std::memcmp(wire + 28, "HOSTA\0SALES\0\0", 13), 0);
  rlink::StatusDatagram back;
  ASSERT_TRUE(rlink::ParseDatagram(wire, 128, &back));
  EXPECT_EQ(back.record.groups, d.record.groups);
  EXPECT_EQ(back.record.free_memory, 0x12345678u);
  // A datagram one byte short is refused, even though the missing byte lies behind the names.
  EXPECT_FALSE(rlink::ParseDatagram(wire, 127, &back));
  unsigned char bad[128];
  std::memcpy(bad, wire, 128);
  // This is the top byte of the connection count, so 3 becomes 0x7F000003.
  bad[8 + 8 + 3] = 0x7F;  // connections far past any real count
  EXPECT_FALSE(rlink::ParseDatagram(bad, 128, &back));
  // Starts again from the good datagram, so that the names are the only damage.
  std::memcpy(bad, wire, 128);
  // Fills bytes 28 to 127, leaving no zero for the parser to stop at before the end of the
  // datagram.
  std::memset(bad + 28, 'x', 100);  // names that never end
  EXPECT_FALSE(rlink::ParseDatagram(bad, 128, &back));
}

// The fault: the field saturated at 2^32 - 1, so every host with more than 4 GiB free tied.
// Below 2^31 it stays bytes (what a peer of the byte field sends and reads), above it MiB.
TEST(StatusDatagram, FreeMemoryDoesNotSaturate) {
  struct Case {
    uint64_t bytes;
    uint32_t field;
    uint64_t back;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0x12345678, 0x12345678, 0x12345678},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
      {2ull << 30, 0x80000800u, 2ull << 30},              // 2 GiB = 2048 MiB
      {6ull << 30, 0x80001800u, 6ull << 30},              // not 2 GiB, not 4 GiB - 1
      {(12ull << 30) + 12345, 0x80003000u, 12ull << 30},  // MiB granularity
      {~0ull, 0xFFFFFFFFu, 0x7FFFFFFFull << 20},
  };
  // The top bit of the field marks the unit. 6 GiB is 6144 MiB, 0x1800, stored as 0x80001800; the
  // odd 12345 bytes of the next case are lost. The largest input is clamped to 0x7FFFFFFF MiB, so
  // decoding gives less than went in.
  for (const Case& c : cases) {
    EXPECT_EQ(rlink::EncodeMemory(c.bytes), c.field) << c.bytes;
    EXPECT_EQ(rlink::DecodeMemory(c.field), c.back) << c.bytes;
  }
  // Through a datagram, and in the host choice: 12 GiB beats 6 GiB.
  rlink::StatusDatagram d{0, 0, LinkRecord(1, 0, 0, 12ull << 30, {"BIG"})};
  unsigned char wire[128];
  rlink::EncodeDatagram(d, wire);
  rlink::StatusDatagram back;
  ASSERT_TRUE(rlink::ParseDatagram(wire, 128, &back));
  EXPECT_EQ(back.record.free_memory, 12ull << 30);
  // Both records have equal connections and pool, which leaves free memory to decide.
  std::vector<rlink::StatusRecord> answers = {LinkRecord(1, 0, 0, 6ull << 30, {"A"}),
                                              back.record};
  EXPECT_EQ(rlink::ChooseHost(answers, {}), 1);
}

TEST(ManagerTable, TrustedAnnouncementsAndTheAcceptLimit) {
  // The table holds its own host's record from the start, so counts include it: one announcement
  // makes 2.
  rlink::ManagerTable table(LinkRecord(0x0A000001, 0, 8, 0, {"SELF"}));
  table.SetTrusted({0x0A000002, 0x0A000003});
  rlink::StatusDatagram a{1, 1, LinkRecord(0x0A000002, 4, 8, 0, {"B"})};
  rlink::StatusDatagram b{1, 1, LinkRecord(0x0A000003, 6, 8, 0, {"C"})};
  rlink::StatusDatagram forged{1, 1, LinkRecord(0x0A000009, 0, 32, 0xFFFFFFFF, {"EVIL"})};
  EXPECT_TRUE(table.Announce(a, 0x0A000002));
  EXPECT_FALSE(table.Announce(forged, 0x0A000009));  // not a configured manager
  // A configured manager cannot speak for another one, nor remove it.
  rlink::StatusDatagram spoof{1, 0, LinkRecord(0x0A000002, 0, 8, 0, {"B"})};
  // Both addresses are configured, yet the sender must match the address in the record. Had this
  // been accepted, value 0 would have removed B, which the count below rules out.
  EXPECT_FALSE(table.Announce(spoof, 0x0A000003));
  EXPECT_EQ(table.count(), 2);
  EXPECT_TRUE(table.Accepting());
  EXPECT_TRUE(table.Announce(b, 0x0A000003));
  EXPECT_EQ(table.count(), 3);
  EXPECT_FALSE(table.Accepting());  // 4 + 6 + 0 = 10
  b.value = 0;  // going away
  // False is also the answer to a departure that was carried out: the count falls from 3 to 2. The
  // result alone does not tell it from a refusal.
  EXPECT_FALSE(table.Announce(b, 0x0A000003));
  EXPECT_EQ(table.count(), 2);
  // The load is back to 4 + 0 connections, so leaving the table frees capacity at once.
  EXPECT_TRUE(table.Accepting());
}

TEST(HostChoice, FewestConnectionsThenPoolThenMemory) {
  std::vector<rlink::StatusRecord> answers = {
      LinkRecord(1, 2, 8, 100, {"A", "SALES"}), LinkRecord(2, 1, 4, 100, {"B"}),
      LinkRecord(3, 1, 8, 50, {"C", "SALES"}), LinkRecord(4, 1, 8, 60, {"D"}),
  };
  EXPECT_EQ(rlink::ChooseHost(answers, {}), 3);  // 1 connection, pool 8, more memory
  // Names are matched in upper case and any listed one suffices, so indices 0, 1 and 2 qualify.
  // Index 0 has two connections, and pool 8 at index 2 beats pool 4 at index 1.
  EXPECT_EQ(rlink::ChooseHost(answers, rlink::HostNames("sales;b", "ME")), 2);
  // The name filter comes before the load: index 0 wins as the sole match despite having the most
  // connections.
  EXPECT_EQ(rlink::ChooseHost(answers, rlink::HostNames("a", "ME")), 0);
  EXPECT_EQ(rlink::ChooseHost(answers, rlink::HostNames("none", "ME")), -1);
  // An empty list puts no limit on the host, which is how ChooseHost treats {} above.
  EXPECT_TRUE(rlink::HostNames("*", "ME").empty());
  // localhost stands for the second argument, and the results are upper case whatever was given.
  EXPECT_EQ(rlink::HostNames("localhost;x", "me"), (std::vector<std::string>{"ME", "X"}));
  // The earlier winner stops accepting and is passed over; index 2 is next, with one connection
  // and pool 8.
  answers[3].accepting = 0;
  EXPECT_EQ(rlink::ChooseHost(answers, {}), 2);
}

}  // namespace
