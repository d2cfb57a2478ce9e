// The program: the library's command line, with running out of memory
// reported as such.
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "command_line.h"
#include "report.h"

namespace {

// A standard descriptor that was closed for us is held by an O_PATH open
// of /dev/null, so that no file opened later takes its number: a message
// for standard error would otherwise land in the file being rewritten in
// place, and the output in a file being read.  A read or write there
// still fails with EBADF, as it would have.  Opened in order, each takes
// the lowest free number, its own.
bool hold_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (open("/dev/null", O_PATH | O_CLOEXEC) == fd) continue;
    say_about("/dev/null", strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char *argv[]) {
  if (!hold_closed_standard_descriptors()) return 2;
  std::set_new_handler(out_of_memory);
  // The Markdown readers run on two threads.  A second thread's arena
  // would reserve 64 MiB of address space, and where a limit on it leaves
  // no room, glibc would map each of its allocations on its own.
  mallopt(M_ARENA_MAX, 1);
  return run_command_line(argc, argv);
}
