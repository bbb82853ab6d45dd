// A formula library whose FCLEXECUTE throws, for the loader's exception guard. Its entries
// have the formula libraries' own types (calc/fcl.h), as the loader calls them so.
#include <cstdint>
#include <stdexcept>

#include "calc/fcl.h"

extern "C" {
uint16_t FCLCOMPILE(FclCallback, void*, const char*, unsigned char* code, uint16_t* length) {
  code[0] = 0;
  *length = 1;
  return 0;
}
uint16_t FCLEXECUTE(FclCallback, void*, const unsigned char*, unsigned char*) {
  throw std::runtime_error("formula library failure");
}
int FCLMODE() { return 0; }
}
