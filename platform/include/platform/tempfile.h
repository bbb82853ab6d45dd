// Temporary files, created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) so that no
// other user can slip a file or link in under the name.
#pragma once
#include <string>

namespace plat {

std::string TempDir();  // $TMPDIR, else /tmp

struct TempFile {
  int fd = -1;       // open for reading and writing
  std::string path;  // empty on failure
};

// "<dir>/<prefix><4 hex digits><ext>", the Windows GetTempFileName pattern when ext is
// ".TMP" and prefix is at most three characters; dir empty means TempDir().
TempFile CreateTempFile(const std::string& prefix, const std::string& ext,
                        const std::string& dir = "");

// Creates path exclusively with mode 0600; -1 when it exists or cannot be created.
int CreateExclusive(const std::string& path);

// Writes data to a temporary name beside path and renames it into place, so a reader never
// sees a half-written file. Mode 0600 for files that hold the user's data.
bool WriteFileAtomic(const std::string& path, const std::string& data, int mode = 0600);

}  // namespace plat
