// libFuzzer target: the language server over arbitrary bytes on its
// standard input, framed or not.  A crash, a sanitizer report or a hang is
// a finding; what it answers goes nowhere.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "lsp/server.h"
#include "write_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int in = memfd_create("lsp-input", MFD_CLOEXEC);
  if (in < 0 || out < 0 || !write_all(in, reinterpret_cast<const char *>(data), size) || lseek(in, 0, SEEK_SET) != 0)
    abort();
  int status = run_language_server(in, out);
  close(in);
  if (status != 0 && status != 1) abort();
  return 0;
}
