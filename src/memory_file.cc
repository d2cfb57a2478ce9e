#include "memory_file.h"

#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

#include "write_all.h"

int memory_file(std::string_view text) {
  int fd = memfd_create("renumber-notes", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (!write_all(fd, text.data(), text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}
