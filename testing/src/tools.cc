// Runs outside tools with pipes for their input and output.
#include "testing/tools.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace paxtest {

bool HaveTool(const std::string& name) {
  const char* path = getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  // The last entry has no colon after it, so end becomes the list's size and the following pos
  // lies beyond it, which ends the loop.
  while (pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    std::string candidate = list.substr(pos, end - pos) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

// Starts the tool, feeds stdin_data and gathers both outputs until they close, then waits for it.
// With an empty argv or a failed pipe the result comes back as constructed; a failed start also
// puts the reason in err.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& stdin_data) {
  ToolResult result;
  if (argv.empty()) return result;
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return result;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // The actions run in order, so the ends are first copied to 0, 1 and 2 and then closed. If the
  // child kept in[1], its own input would never reach the end.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&fa, fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent drops the child's ends. While it held out[1] or err[1] itself, the reads below
  // would never see the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    // posix_spawnp returns the error number itself, so the text comes from rc and not from errno.
    result.err = strerror(rc);
    return result;
  }
  size_t written = 0;
  // With nothing to send, closing at once gives the tool an immediate end of input. poll skips an
  // entry whose descriptor is -1.
  if (stdin_data.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open_reads = 2;
  // Both outputs are drained in one loop, so a tool that fills its error pipe while its output is
  // still open does not stall. The loop runs until both outputs have ended and the input is
  // closed.
  while (open_reads > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up is handled by reading too, because the pipe may still hold data. Only a read
      // that returns nothing closes the descriptor.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_reads;
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(fds[2].fd, stdin_data.data() + written, stdin_data.size() - written);
      if (n > 0) written += n;
      // Closing after the last byte is what tells the tool that its input is complete.
      if (n <= 0 || written == stdin_data.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool ended by a signal gets 128 plus the signal number, as in a shell: signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

// Each character adds six bits and every full eight are taken off the top. "TW" gives 19 and 22,
// so acc is 19 * 64 + 22 = 1238; of its 12 bits the upper 8 are 77, "M". Padding and line breaks
// are skipped, and leftover bits are dropped.
std::string Base64Decode(const std::string& in) {
  std::string out;
  int bits = 0, acc = 0;
  for (char c : in) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// The value of attribute name in the tag starting at open (zbarimg quotes with ').
std::string Attribute(const std::string& xml, size_t open, size_t close, const std::string& name) {
  size_t at = xml.find(" " + name + "='", open);
  if (at == std::string::npos || at > close) return "";
  // Steps over the blank before the name, the equals sign and the opening quote.
  at += name.size() + 3;
  size_t end = xml.find('\'', at);
  return end == std::string::npos ? "" : xml.substr(at, end - at);
}

}  // namespace

// The first source element fills the first list, the second the next, and so on. When the elements
// run out, the remaining lists stay empty, so the result has as many lists as there are images.
std::vector<std::vector<ZbarSymbol>> ZbarFiles(const std::vector<std::string>& images,
                                               const std::vector<std::string>& options) {
  std::vector<std::vector<ZbarSymbol>> found(images.size());
  if (images.empty()) return found;
  std::vector<std::string> argv = {"zbarimg", "-q", "--xml"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), images.begin(), images.end());
  const std::string xml = RunTool(argv).out;
  // Sources come in the order of the images, each closed before the next opens.
  size_t at = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    size_t source = xml.find("<source ", at);
    if (source == std::string::npos) break;
    size_t end = xml.find("</source>", source);
    if (end == std::string::npos) end = xml.size();
    // npos is the largest size_t, so a search that finds no further symbol also fails the test
    // against end.
    for (size_t sym = xml.find("<symbol ", source); sym < end;
         sym = xml.find("<symbol ", sym + 1)) {
      ZbarSymbol z;
      z.type = Attribute(xml, sym, xml.find('>', sym), "type");
      size_t data = xml.find("<data", sym);
      // A search starting at npos finds nothing, so a missing part carries through to stop and one
      // check afterwards covers all three.
      size_t cdata = xml.find("<![CDATA[", data);
      size_t stop = xml.find("]]></data>", cdata);
      if (data == std::string::npos || cdata == std::string::npos || stop == std::string::npos)
        break;
      z.data = xml.substr(cdata + 9, stop - cdata - 9);
      if (Attribute(xml, data, cdata, "format") == "base64") z.data = Base64Decode(z.data);
      found[i].push_back(z);
    }
    at = end;
  }
  return found;
}

}  // namespace paxtest

namespace paxtest {

// A failed install returns at once, as there is no unit to look at. The later checks each add to
// problems, so one call reports them together, and empty problems means that all passed.
UnitCheck InstallAndCheckUnit(const std::string& cmake, const std::string& install_script,
                              const std::string& prefix, const std::string& unit,
                              const std::string& program) {
  UnitCheck c;
  ToolResult r = RunTool({cmake, "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", install_script});
  if (r.exit_code != 0) {
    c.problems = "install: " + r.out + r.err;
    return c;
  }
  const std::string path = prefix + "/lib/systemd/system/" + unit;
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The blank after the name keeps a longer program name from matching, and it also requires at
  // least one argument in the unit.
  if (text.find("\nExecStart=" + prefix + "/bin/" + program + " ") == std::string::npos)
    c.problems += "ExecStart does not name the installed program:\n" + text;
  r = RunTool({"systemd-analyze", "verify", "--man=no", path});
  if (r.exit_code != 0) c.problems += "verify: " + r.out + r.err;
  r = RunTool({"systemd-analyze", "security", "--offline=yes", "--no-pager", path});
  size_t at = r.out.find("Overall exposure level");
  c.exposure = at == std::string::npos ? "" : r.out.substr(at, r.out.find('\n', at) - at);
  bool ok_band = false;
  // The blank before each word matters: without it "UNSAFE" would pass as "SAFE".
  for (const char* band : {" OK", " SAFE", " PERFECT"}) ok_band = ok_band || c.exposure.find(band) != std::string::npos;
  if (!ok_band) c.problems += "security: " + (c.exposure.empty() ? r.out + r.err : r.out);
  return c;
}

}  // namespace paxtest

namespace paxtest {

// Verifies a copy in folder whose ExecStart names program, because systemd-analyze checks that the
// command exists. The copy keeps the file name, from which systemd takes the unit's name and type.
// Without an ExecStart line no tool is run.
ToolResult VerifyUnit(const std::string& unit_path, const std::string& program,
                      const std::string& folder) {
  std::ifstream in(unit_path);
  std::string unit((std::istreambuf_iterator<char>(in)), {});
  size_t p = unit.find("ExecStart=");
  if (p == std::string::npos) return {};
  size_t e = unit.find(' ', p);
  // Only the path between the equals sign and the first blank is replaced: "ExecStart=/usr/bin/a
  // -x" with /tmp/b becomes "ExecStart=/tmp/b -x".
  unit.replace(p + 10, e - p - 10, program);
  std::string copy = folder + "/" + unit_path.substr(unit_path.rfind('/') + 1);
  std::ofstream(copy) << unit;
  return RunTool({"systemd-analyze", "verify", "--man=no", copy});
}

}  // namespace paxtest

namespace paxtest {

// Reads zint's hex dump as one row of bits per line and combines the three rows column by column
// into one code per element. Output of another shape, such as that of a failed run, gives an empty
// list.
std::vector<int> ZintPostalCodes(const std::string& data) {
  ToolResult r = RunTool({"zint", "-b", "JAPANPOST", "--dump", "-d", data});
  std::vector<std::vector<int>> rows;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<int> bits;
    std::istringstream hex(line);
    for (std::string byte; hex >> byte;) {
      int v = std::stoi(byte, nullptr, 16);
      // The highest bit is the leftmost element: "A0" gives 1, 0, 1 and then five zeros.
      for (int k = 7; k >= 0; --k) bits.push_back((v >> k) & 1);
    }
    rows.push_back(bits);
  }
  std::vector<int> codes;
  constexpr size_t kElements = 133;
  if (rows.size() != 3) return codes;
  // Rows come in whole bytes and may be longer than needed; 17 bytes hold 136 bits, of which the
  // last 3 are ignored. A shorter row would be read past its end below.
  for (const std::vector<int>& row : rows)
    if (row.size() < kElements) return codes;
  for (size_t x = 0; x < kElements; ++x) {
    int top = rows[0][x], mid = rows[1][x], bot = rows[2][x];
    // The middle row decides first: clear means 4, whatever the others hold. With it set, both
    // ends give 0, the top alone 1, the bottom alone 2 and neither 3.
    codes.push_back(!mid ? 4 : top && bot ? 0 : top ? 1 : bot ? 2 : 3);
  }
  return codes;
}

}  // namespace paxtest
