// The settings tool's only way to the print API: printapi loaded at run time by file name
// (through the platform's loader: absolute paths only) and its functions bound by name, so
// the tool starts and edits settings where the library is missing or older. A function the
// library lacks answers -32; so does every function while no library is loaded.
#pragma once
#include <cstdint>
#include <string>

namespace setuptool {

constexpr int kNotBound = -32;
constexpr int kBoundNames = 81;

class QzrComp {
 public:
  QzrComp() = default;
  ~QzrComp();  // unloads the library
  QzrComp(const QzrComp&) = delete;
  QzrComp& operator=(const QzrComp&) = delete;

  // Frees a loaded library first; a library that does not load leaves every entry null.
  // No message box either way.
  void Load(const std::string& library);
  bool loaded() const;
  // Entry 1 .. 81 of the binding table (null: not exported); the names in table order.
  static const void* Entry(int index);
  static const char* EntryName(int index);

  int KyInit();
  int KyQuit(int handle);
  int KySetForm(int handle, const char* form, int mode);
  int KyTest(int handle);
  int KySetPrinter(int handle, const char* kind, const char* port);
  int KyAdjustm(int handle, const char* form, int x, int y);
  int KyEnablePreview(int handle, int on, int data_input);
  int KyPreviewStartPage(int handle);
  int KyPreviewEndPage(int handle);
  int KyEnumPorts(char* buffer, int size, short* count);
  int KyEnumDrivers(char* buffer, int size, short* count);
  int KyEnumPPDFileData(const char* file, const char* key, const char* kind, char* buffer,
                        int size, int32_t* count);
  int KyEnumPrintersTS(char* buffer, int size, short* count, int flag);
};

}  // namespace setuptool
