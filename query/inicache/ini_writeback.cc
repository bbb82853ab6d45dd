// Write-back of a changed file: the file as it is on disk now is read under the folder's
// advisory lock (the same lock the platform's profile writer takes), the cache's changes are
// applied to its lines, and the result is written to a work file beside it and renamed into
// place. Every line the cache did not change stays byte for byte: lines before the first
// section, blank lines, comments, lines without "=", keys another process added meanwhile.
// A failure leaves the old file whole and is reported to the caller.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ini_internal.h"
#include "platform/file_io.h"
#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace inicache {

namespace {

// Output goes to the disk in pieces of this size.
constexpr size_t kWriteBuffer = 32768;

WriteCall g_write = nullptr;

struct Line {
  std::string text;
  std::string eol;  // "" for a last line without a line end
  bool Blank() const { return Trim(text).empty(); }
};

struct Block {
  std::string name;  // "" for the lines before the first section
  bool is_new = false;
  Line header;
  std::vector<Line> body;
  size_t insert_at = 0;  // where a new line of the section goes
};

// The key of a line as the parser reads it, or "" when the line sets none.
std::string KeyOf(const Line& l) {
  std::string_view t = Trim(l.text);
  if (t.empty() || t[0] == ';' || t[0] == '=' || t[0] == '[') return "";
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return "";
  return LookupKey(Trim(t.substr(0, eq)));
}

// After the last non-blank line of the body, so a blank line before the next section stays
// where it is.
size_t InsertPoint(const Block& b) {
  size_t at = 0;
  for (size_t i = 0; i < b.body.size(); ++i)
    if (!b.body[i].Blank()) at = i + 1;
  return at;
}

std::vector<Block> Split(const std::string& bytes, std::string* eol) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    Line l;
    if (end == std::string::npos) {
      l.text = bytes.substr(pos);
      pos = bytes.size();
    } else {
      l.text = bytes.substr(pos, end - pos);
      size_t e = end + 1;
      if (bytes[end] == '\r' && e < bytes.size() && bytes[e] == '\n') ++e;
      l.eol = bytes.substr(end, e - end);
      pos = e;
    }
    if (eol->empty() && !l.eol.empty()) *eol = l.eol;
    lines.push_back(std::move(l));
  }
  if (eol->empty()) *eol = "\r\n";
  std::vector<Block> blocks(1);
  for (auto& l : lines) {
    std::string_view t = Trim(l.text);
    if (!t.empty() && t[0] == '[') {
      size_t close = std::string_view::npos;
      for (size_t i = 1; i < t.size(); ++i) {
        if (plat::IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) {
          ++i;
          continue;
        }
        if (t[i] == ']') {
          close = i;
          break;
        }
      }
      if (close != std::string_view::npos) {
        Block b;
        b.name = LookupKey(t.substr(1, close - 1));
        b.header = std::move(l);
        blocks.push_back(std::move(b));
        continue;
      }
    }
    blocks.back().body.push_back(std::move(l));
  }
  for (auto& b : blocks) b.insert_at = InsertPoint(b);
  return blocks;
}

// The section's lines; dirty_only: only what the cache changed (a section that is gone from
// the disk gets back only the keys written since, not what another process removed).
std::vector<Line> Render(const IniSection& s, const std::string& eol, bool dirty_only = false) {
  std::vector<Line> out;
  for (const auto& e : s.entries)
    if (!dirty_only || e->dirty)
      if (auto line = EntryLine(*e)) out.push_back({*line, eol});
  return out;
}

void Insert(Block& b, Line l) {
  b.body.insert(b.body.begin() + static_cast<long>(b.insert_at), std::move(l));
  ++b.insert_at;
}

void Apply(const IniFile& f, std::vector<Block>& blocks, const std::string& eol) {
  if (f.cleared_all) blocks.resize(1);
  for (const auto& sp : f.order) {
    const IniSection& s = *sp;
    std::string name = LookupKey(s.name);
    std::vector<Block*> mine;
    for (size_t i = 1; i < blocks.size(); ++i)
      if (blocks[i].name == name) mine.push_back(&blocks[i]);
    if (mine.empty()) {
      std::vector<Line> body = Render(s, eol, !s.replaced && !f.cleared_all);
      if (body.empty()) continue;
      Block b;
      b.name = name;
      b.is_new = true;
      b.header = {"[" + s.name + "]", eol};
      b.body = std::move(body);
      blocks.push_back(std::move(b));
      continue;
    }
    if (s.replaced) {
      // The section's entries are the cache's; the blank lines that end its first block stay,
      // its later blocks were merged into it when the file was read.
      Block& first = *mine.front();
      std::vector<Line> tail(first.body.begin() + static_cast<long>(InsertPoint(first)),
                             first.body.end());
      first.body = Render(s, eol);
      first.insert_at = first.body.size();
      first.body.insert(first.body.end(), tail.begin(), tail.end());
      for (size_t i = 1; i < mine.size(); ++i) mine[i]->name = "\x01gone";
      continue;
    }
    for (const auto& e : s.entries) {
      if (!e->dirty) continue;
      auto line = EntryLine(*e);
      if (e->key.empty()) {
        if (line) Insert(*mine.back(), {*line, eol});
        continue;
      }
      std::string key = LookupKey(e->key);
      bool placed = false;
      for (Block* b : mine) {
        for (size_t i = 0; i < b->body.size();) {
          if (KeyOf(b->body[i]) != key) {
            ++i;
            continue;
          }
          if (!placed && line) {
            b->body[i].text = *line;
            placed = true;
            ++i;
          } else {
            // A later line of the same key would hide the value just written.
            b->body.erase(b->body.begin() + static_cast<long>(i));
            if (b->insert_at > i) --b->insert_at;
          }
        }
      }
      if (!placed && line) Insert(*mine.back(), {*line, eol});
    }
  }
}

std::string Join(std::vector<Block>& blocks, const std::string& eol) {
  std::string out;
  auto add = [&](Line& l) {
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
    out += l.text;
    out += l.eol;
  };
  bool last_blank = true;
  for (auto& b : blocks) {
    if (b.name == "\x01gone") continue;
    if (&b != &blocks.front()) {
      if (b.is_new && !last_blank) {
        Line sep{"", eol};
        add(sep);
      }
      add(b.header);
      last_blank = false;
    }
    for (auto& l : b.body) {
      add(l);
      last_blank = l.Blank();
    }
  }
  return out;
}

bool WriteAllPieces(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    size_t piece = std::min(kWriteBuffer, data.size() - done);
    ssize_t n = CallWrite(fd, data.data() + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(piece)) {
      if (n >= 0) errno = ENOSPC;
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace

void SetWriteCall(WriteCall call) { g_write = call; }
ssize_t CallWrite(int fd, const void* data, size_t size) {
  return g_write ? g_write(fd, data, size) : write(fd, data, size);
}

std::optional<std::string> EntryLine(const IniEntry& e) {
  if (!e.value) return std::nullopt;
  if (e.key.empty()) {
    if (e.value->empty()) return std::nullopt;
    return *e.value;
  }
  if (e.quote) return e.key + "=" + e.quote + *e.value + e.quote;
  return e.key + "=" + *e.value;
}

bool WriteBack(IniFile& f) {
  std::string path = f.path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;  // a symbolic link keeps pointing at the rewritten file
    free(real);
  }
  plat::FolderLock lock(plat::DirName(path));
  std::string bytes;
  int mode = 0644;
  struct stat sb;
  int fd = plat::OpenRegularFile(path.c_str(), &sb);
  if (fd >= 0) {
    mode = sb.st_mode & 07777;
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        close(fd);
        return false;
      }
      if (n == 0) break;
      bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
  } else if (errno != ENOENT) {
    return false;  // there but unreadable: never replace what we could not read
  }
  std::string eol;
  std::vector<Block> blocks = Split(bytes, &eol);
  Apply(f, blocks, eol);
  std::string out = Join(blocks, eol);

  plat::TempFile work = plat::CreateWorkFile(path);
  if (work.fd < 0) return false;
  bool ok = WriteAllPieces(work.fd, out);
  int err = errno;
  ok = ok && fchmod(work.fd, static_cast<mode_t>(mode)) == 0 && fsync(work.fd) == 0;
  if (!ok) err = err ? err : errno;
  if (close(work.fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(work.path.c_str());
    plat::SetLastError(plat::ErrnoToWin(err));
    return false;
  }
  if (!plat::CommitWorkFile(work.path, path, true)) return false;
  f.stamp = StampOfPath(f.path);
  f.last_check = Now();
  f.changed = false;
  f.cleared_all = false;
  for (auto& s : f.order) {
    s->replaced = false;
    for (auto& e : s->entries) e->dirty = false;
  }
  return true;
}

}  // namespace inicache
