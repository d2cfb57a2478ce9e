#include "file_metadata.h"

#include <cerrno>
#include <cstring>

#include <sys/xattr.h>
#include <unistd.h>

#include "report.h"

namespace {

const char access_acl[] = "system.posix_acl_access";

// The original's extended attribute names, NUL-separated; empty where the
// file system has none.
int attribute_names(int fd, std::vector<char> &names) {
  for (;;) {
    ssize_t n = flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<size_t>(n));
    if (n == 0) return 0;
    n = flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
  }
}

bool has_name(const std::vector<char> &names, const char *name) {
  for (size_t at = 0; at < names.size(); at += strlen(names.data() + at) + 1)
    if (strcmp(names.data() + at, name) == 0) return true;
  return false;
}

int copy_attribute(int from, int to, const char *name) {
  std::vector<char> value;
  for (;;) {
    ssize_t n = fgetxattr(from, name, nullptr, 0);
    if (n < 0) return errno;
    value.resize(static_cast<size_t>(n));
    n = fgetxattr(from, name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<size_t>(n));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  return fsetxattr(to, name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// Owner and group where we may, as GNU sed does; the permission bits, with
// setuid and setgid kept only by root.  A group that could not be kept
// gets no more than everybody else.  A new file takes an ACL from its
// directory's default ACL, which the original, made before it or
// stripped of its own, may not have: then it goes, as it would with sed -i,
// before the permission bits are set, since with an ACL they would set
// its mask instead.
std::string copy_owner_and_mode(const struct stat &st, bool original_has_acl, int to) {
  bool group_kept = fchown(to, st.st_uid, st.st_gid) == 0 || fchown(to, static_cast<uid_t>(-1), st.st_gid) == 0;
  mode_t mode = st.st_mode & 07777;
  if (geteuid() != 0) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
  if (!group_kept) mode &= static_cast<mode_t>(~(S_IRWXG & ~((mode & S_IRWXO) << 3)));
  if (!original_has_acl && fremovexattr(to, access_acl) != 0 && errno != ENODATA && errno != ENOTSUP)
    return std::string("cannot remove the ACL it would inherit: ") + strerror(errno) + "; not rewritten in place";
  if (fchmod(to, mode) != 0)
    return std::string("cannot set its permissions: ") + strerror(errno) + "; not rewritten in place";
  return "";
}

}  // namespace

// Every extended attribute comes after the owner and mode: the ACL among
// them sets the group bits again as its mask, so the group gains nothing,
// and a file capability would be cleared by a change of owner.
MetadataCopy copy_metadata(int from, const struct stat &st, int to) {
  MetadataCopy result;
  std::vector<char> names;
  if (int err = attribute_names(from, names)) {
    result.refusal = std::string("cannot list its extended attributes: ") + strerror(err) + "; not rewritten in place";
    return result;
  }
  result.refusal = copy_owner_and_mode(st, has_name(names, access_acl), to);
  if (!result.refusal.empty()) return result;
  for (size_t at = 0; at < names.size(); at += strlen(names.data() + at) + 1) {
    const char *name = names.data() + at;
    int err = copy_attribute(from, to, name);
    if (err == 0 || err == ENODATA) continue;  // ENODATA: removed meanwhile
    std::string what =
        strcmp(name, access_acl) == 0 ? std::string("its ACL") : "its extended attribute " + quoted_name(name);
    if (strncmp(name, "user.", 5) == 0) {
      result.lost.push_back(what + " is not kept: " + strerror(err));
      continue;
    }
    result.refusal = "cannot copy " + what + ": " + strerror(err) + "; not rewritten in place";
    return result;
  }
  return result;
}
