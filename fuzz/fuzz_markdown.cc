// libFuzzer target: the Markdown mode over arbitrary bytes.  Each input
// runs with warnings off and on, which must give the same output, and then
// the output runs again, which must change nothing.
#include <cstdint>
#include <cstdlib>

#include "../tests/in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  std::string out = run_in_process(renumber_markdown, input).out;
  if (run_in_process(renumber_markdown, input, true).out != out) abort();
  if (run_in_process(renumber_markdown, out).out != out) abort();
  return 0;
}
