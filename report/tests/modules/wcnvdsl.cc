// A converter library for the tests: WCNVSET puts "CNV1" in front of the bytes and WCNVGET
// takes it off again, answering from a buffer of its own so the caller must copy back.
#include <cstring>
#include <string>

static std::string g_out;

extern "C" {
char* WCNVSET(char* data, int* length) {
  g_out = "CNV1" + std::string(data, static_cast<size_t>(*length));
  *length = static_cast<int>(g_out.size());
  return g_out.data();
}
char* WCNVGET(char* data, int* length) {
  if (*length < 4 || memcmp(data, "CNV1", 4) != 0) return nullptr;
  g_out.assign(data + 4, static_cast<size_t>(*length - 4));
  *length = static_cast<int>(g_out.size());
  return g_out.data();
}
}
