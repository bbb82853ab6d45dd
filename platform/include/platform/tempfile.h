// Temporary files, created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) so that no
// other user can slip a file or link in under the name.
#pragma once
#include <sys/types.h>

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

// Writes data to a work file beside path (CreateWorkFile) and renames it into place, so a
// reader never sees a half-written file. Mode 0600 for files that hold the user's data.
bool WriteFileAtomic(const std::string& path, const std::string& data, int mode = 0600);

// Files written for the user are written under a work name in the folder of their final name
// and get the final name only when they are complete, so a process killed half-way leaves
// nothing under the final name. The work name is ".<final name>.<process id>-<4 hex>.part"
// (hidden, exclusive, with the final file's mode from its creation); the process id lets a
// later writer of the folder tell the work files of writers that are gone, which nothing else
// would ever remove.
// Who the final file is for. The user's files (a PDF, a CSV, a port's or a queue's spool
// file) get the mode open(2) would give them (created 0666: the umask of that moment applies,
// UserFileMode() where no default ACL says otherwise); a file only the system reads again
// (preview work, stacks, stored documents, logs) stays 0600.
enum class FileFor { kSystem, kUser };
TempFile CreateWorkFile(const std::string& final_path, FileFor who = FileFor::kSystem);
// 0666 & ~umask: the mode of a file the user creates. The umask is read without changing it.
int UserFileMode();
// Gives the complete work file its final name. replace: a file already under the name (one the
// caller named) is replaced; else the commit fails with the name's file kept (a name chosen
// as unused that another process has taken since). The work file is removed on failure
// unless keep_work_on_exists and the name was taken.
bool CommitWorkFile(const std::string& work_path, const std::string& final_path, bool replace,
                    bool keep_work_on_exists = false);
// Removes the work files in dir whose writing process is gone (this user's files only).
void RemoveStaleWorkFiles(const std::string& dir);
// The same for any files that carry their writer's process id in the name: writer_of gives
// the id of a name (0 for a name that is not such a file).
void RemoveFilesOfGoneWriters(const std::string& dir, pid_t (*writer_of)(const std::string&));
// Private folders of serving processes are "<TempDir>/<prefix><pid in hex>_<6 characters>":
// the process id lets a listener remove the folders of processes killed mid-job, which
// nothing else would. "" when the folder cannot be made (mode 0700).
std::string MakePrivateFolder(const std::string& prefix);
// A serving process sends what its jobs write into its private folder to the client and
// removes it: files there need no sync of their own (the client syncs its copy).
void SkipSyncIn(const std::string& folder);
// fsync of a complete work file at path, skipped in that folder: false when the sync failed.
bool SyncWorkFile(int fd, const std::string& path);
// Removes this user's private folders of that prefix whose process is gone, with the files
// in them (one level, no link followed).
void RemoveStalePrivateFolders(const std::string& prefix);
// "<dir>/<prefix><4 hex digits><ext>" that is not there now: the name of a file that is
// created only when complete (CommitWorkFile without replace). "" when all are taken.
std::string UnusedName(const std::string& prefix, const std::string& ext, const std::string& dir);

}  // namespace plat
