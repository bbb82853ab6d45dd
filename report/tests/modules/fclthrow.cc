// A formula library whose FCLEXECUTE throws, for the loader's exception guard.
#include <cstdint>
#include <stdexcept>

extern "C" {
uint16_t FCLCOMPILE(void*, void*, const char*, unsigned char* code, uint16_t* length) {
  code[0] = 0;
  *length = 1;
  return 0;
}
uint16_t FCLEXECUTE(void*, void*, const unsigned char*, unsigned char*) {
  throw std::runtime_error("formula library failure");
}
int FCLMODE() { return 0; }
}
