// The stand-in's document folder: one management record file per document number and the
// document files themselves, all created 0600 inside the folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_reader.h"

namespace pmstandin {

// [PrintManage] InstallDir + "/Documents" of QZRPRMNG.INI, else "<settings folder>/printmanager".
std::string DocumentFolder();
// The record file of a document number.
std::string RecordPath(int number);
std::vector<int> DocumentNumbers();
int NextNumber();
// Exactly 2128 bytes, or false (missing, short or long file).
bool ReadRecord(int number, uint8_t* out);
bool WriteRecord(int number, const uint8_t* record);
bool DeleteDocument(int number);

// Bounded reads of a file handle.
bool ReadAt(int fd, uint64_t offset, void* out, size_t n);
uint64_t FileSize(int fd);

// A cursor over a byte block that never reads past its end.
using Reader = plat::ByteCursor;
void PutU32(std::string* out, uint32_t v);
uint32_t LeU32(const uint8_t* p);

}  // namespace pmstandin
