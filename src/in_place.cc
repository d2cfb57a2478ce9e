#include "in_place.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commit.h"
#include "content_hash.h"
#include "file_target.h"
#include "lazy_rewrite.h"
#include "report.h"
#include "unique_fd.h"

namespace {

// Opens the regular file that `t` found, and checks that it is still
// that file, with one name.  Returns the exit status of a refusal, or 0.
int open_original(const char *name, FileTarget &t, UniqueFd &in) {
  if (S_ISDIR(t.st.st_mode)) return file_error(name, EISDIR);
  if (!S_ISREG(t.st.st_mode)) return file_refused(name, "not a regular file; not rewritten in place");
  if (faccessat(t.dir.get(), t.name.c_str(), W_OK, 0) != 0) return file_error(name, errno);
  // Without O_NONBLOCK, a FIFO put in its place meanwhile would wait for a
  // writer before it could be refused.
  in.reset(openat(t.dir.get(), t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return file_error(name, errno);
  struct stat opened;
  if (fstat(in.get(), &opened) != 0) return file_error(name, errno);
  if (opened.st_dev != t.st.st_dev || opened.st_ino != t.st.st_ino || !S_ISREG(opened.st_mode))
    return file_refused(name, changed_while_read);
  // A rename would leave the other names with the old text.  The count is
  // the opened file's, so that a link made since the look above counts.
  if (opened.st_nlink > 1)
    return file_refused(name, "has " + std::to_string(opened.st_nlink) + " links; not rewritten in place");
  t.st = opened;
  int flags = fcntl(in.get(), F_GETFL);
  if (flags < 0 || fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return file_error(name, errno);
  return 0;
}

// From the scanned document to the replaced file; the exit status.
int replace(const char *name, const AsRead &original, LazyRewrite &rewrite, const DocumentResult &result) {
  if (result.read_error) return file_error(name, result.read_error);
  if (rewrite.original_shrank()) return file_refused(name, changed_while_read);
  if (result.write_error) return file_error(name, result.write_error);
  int err = rewrite.complete();
  if (rewrite.original_shrank()) return file_refused(name, changed_while_read);
  if (!rewrite.metadata().refusal.empty()) return file_refused(name, rewrite.metadata().refusal);
  if (err) return file_error(name, err);
  if (!rewrite.changed()) return 0;
  for (const std::string &lost : rewrite.metadata().lost) say_about(name, "warning: ", lost);
  return commit_rewrite(name, original, rewrite);
}

}  // namespace

int rewrite_in_place(const char *name, const InPlaceOptions &options) {
  FileTarget t;
  if (int err = resolve(name, t)) return file_error(name, err);
  UniqueFd in;
  if (int status = open_original(name, t, in)) return status;

  LazyRewrite rewrite(in.get(), t);
  ContentHash read;
  Warnings warnings(options.max_warnings);
  DocumentJob job;
  job.in_fd = in.get();
  job.name = name;
  job.to = Destination{-1, false, nullptr, &rewrite};
  job.read_digest = &read;
  if (options.warn) job.warnings = &warnings;
  DocumentResult result = options.renumber(job);
  int status = replace(name, AsRead{in.get(), t, read.digest()}, rewrite, result);
  // Only now, with the file done: a failed write here, or the signal of a
  // reader gone away, can no longer leave a temporary file behind.
  if (options.warn && result.read_error == 0) warnings.print(name);
  return status;
}
