// libFuzzer target: the scanner and the listing over arbitrary bytes.  Each
// input runs as a whole document, then the output runs again, which must
// change nothing: a crash, a sanitizer report or a changed second output
// is a finding.
#include <cstdint>
#include <cstdlib>

#include "../tests/in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  std::string out = renumber_bytes(input);
  if (renumber_bytes(out) != out) abort();
  return 0;
}
