// The program: the library's command line, with running out of memory
// reported as such.
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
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
  // The Markdown readers run on several threads, and glibc gives each an
  // arena of its own, which spares them waiting on one another's
  // allocations.  Each arena reserves 64 MiB of address space, though:
  // where a limit on it leaves no room, glibc would map each allocation
  // on its own.  There the threads share one.
  rlimit space;
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
  // A list of the readers' that is freed goes back to the system.  Left
  // to itself, glibc raises the size it maps apart to that of the largest
  // block freed, and then keeps each later list of that size in an arena
  // once freed: the threads' arenas hold tens of MiB that no later step
  // takes again, since each step allocates on other threads.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return run_command_line(argc, argv);
}
