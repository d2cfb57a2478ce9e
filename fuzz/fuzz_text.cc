// libFuzzer target: the scanner and the listing over arbitrary bytes.  Each
// input runs as a whole document with warnings off and on, which must give
// the same output, and then the output runs again, which must change
// nothing: a crash, a sanitizer report or a changed output is a finding.
#include <cstdint>
#include <cstdlib>

#include "../tests/in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  std::string out = renumber_bytes(input);
  if (run_in_process(renumber_text, input, true).out != out) abort();
  if (renumber_bytes(out) != out) abort();
  return 0;
}
