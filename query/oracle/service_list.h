// The database services the Oracle client of this machine knows: the names of the entries of
// its service-name file (TNSNAMES.ORA), for the logon box.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {

// The service-name files to read, in order: $TNS_ADMIN/TNSNAMES.ORA, then
// $ORACLE_HOME/network/admin/TNSNAMES.ORA (names matched without regard to case). With
// first_only, only the first of them whose variable is set.
std::vector<std::string> ServiceFiles(bool first_only);

// Adds the service names of one file's text to list: NUL-terminated names one after another
// in size bytes, ended by an empty name, each at most 63 bytes and listed once (any case).
// With cut_domain a name loses its last "." and what follows ("ORCL.WORLD" is "ORCL").
// Returns the number of names added; names that find no room are left out.
int ScanServices(std::string_view text, bool cut_domain, char* list, size_t size);

// Zeroes list and fills it from the files; returns the number of names.
int ReadServiceList(const std::vector<std::string>& files, bool cut_domain, char* list,
                    size_t size);

}  // namespace oracle
