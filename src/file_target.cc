#include "file_target.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens the directory `path` (relative to `at`) as well as the user may:
// for reading where that is allowed, and else only as a place.
int open_directory(int at, const std::string &path, FileTarget &t) {
  int fd = openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  t.dir_syncable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  t.dir.reset(fd);
  return 0;
}

}  // namespace

int resolve(const char *name, FileTarget &t) {
  std::string path = name;
  UniqueFd base(AT_FDCWD);
  int at = AT_FDCWD;
  for (int links = 0;; ++links) {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    t.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (t.name.empty() || t.name == "." || t.name == "..") return EISDIR;
    if (int err = open_directory(at, dir, t)) return err;
    if (fstatat(t.dir.get(), t.name.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISLNK(t.st.st_mode)) return 0;
    if (links == 40) return ELOOP;
    std::vector<char> link(static_cast<size_t>(t.st.st_size > 0 ? t.st.st_size : PATH_MAX) + 1);
    ssize_t n = readlinkat(t.dir.get(), t.name.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == link.size()) return ENAMETOOLONG;
    path.assign(link.data(), static_cast<size_t>(n));
    // A relative link is read from the link's own directory.
    base.reset(dup(t.dir.get()));
    if (base.get() < 0) return errno;
    at = base.get();
  }
}

// A directory the user may not read cannot be opened to sync it; the
// rename is done all the same, as with sed -i, and a file system that
// cannot sync a directory says so with EINVAL.
int sync_directory(const FileTarget &t) {
  if (!t.dir_syncable || fsync(t.dir.get()) == 0 || errno == EINVAL) return 0;
  return errno;
}

std::string path_in_directory(const FileTarget &t, const std::string &entry) {
  char link[64], dir[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", t.dir.get());
  ssize_t n = readlink(link, dir, sizeof dir);
  if (n <= 0 || static_cast<size_t>(n) == sizeof dir || dir[0] != '/') return entry;
  std::string path(dir, static_cast<size_t>(n));
  return path == "/" ? path + entry : path + "/" + entry;
}
