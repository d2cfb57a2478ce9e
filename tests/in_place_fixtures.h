// What the in-place tests share: a document before and after, the
// messages, and the watch for the temporary file of a run under way.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace in_place_fixtures {

inline const std::string before = "see [2] and [1]\n@footnote:\n[1] one\n[2] two\n";
inline const std::string after = "see [1] and [2]\n@footnote:\n[1] two\n[2] one\n";

inline std::string message(const std::string &subject, const std::string &what) {
  return "renumber-notes: " + subject + ": " + what + "\n";
}

// What a shell command prints on standard output.
inline std::string shell(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool have(const char *program) { return shell(std::string("command -v ") + program).size() > 0; }

// Runs the program under strace with a fault injected.  LeakSanitizer
// cannot run under ptrace, so the sanitizer build leaves it out there.
inline std::vector<std::string> under_strace(const std::vector<std::string> &injections) {
  std::vector<std::string> command = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o", "/dev/null"};
  for (const std::string &injection : injections) command.insert(command.end(), {"-e", injection});
  return command;
}
inline std::vector<std::string> under_strace(const std::string &injection) {
  return under_strace(std::vector<std::string>{injection});
}

// A file of /proc as it reads now, or "" once the process is gone: its
// files then fail to read, which an ifstream would throw for.
inline std::string read_proc(const std::string &path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return n < 0 ? std::string() : text;
}

// The program that strace runs, once it has started it.
inline pid_t traced_child(pid_t strace) {
  std::string children = read_proc("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
  return children.empty() ? 0 : static_cast<pid_t>(std::stol(children));
}

// Whether `pid` is held in the system call `number`: the kernel shows it
// first in /proc/PID/syscall while the call is under way or stopped at.
inline bool held_in(pid_t pid, long number) {
  std::string now = read_proc("/proc/" + std::to_string(pid) + "/syscall");
  return !now.empty() && now.compare(0, now.find(' '), std::to_string(number)) == 0;
}

inline struct stat stat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

inline bool is_temp_name(const std::string &name) { return name.find(".renumber-notes-") != std::string::npos; }

// A document of `mib` MiB that renumbering changes, large enough for a
// run to take a while.
inline std::string large_document(int mib) {
  std::string line = "text [2] text [1] text text text text text text text text text text text text\n";
  std::string doc;
  doc.reserve(static_cast<size_t>(mib) << 20);
  while (doc.size() < (static_cast<size_t>(mib) << 20)) doc += line;
  return doc + "@footnote:\n[1] one\n[2] two\n";
}

// Runs `then` once the temporary file has appeared in `dir`, while a run
// is under way.
inline std::function<bool(pid_t)> when_temp_appears(const TempDir &dir, const std::function<void(pid_t)> &then) {
  return [&dir, then](pid_t pid) {
    for (const std::string &name : dir.names())
      if (is_temp_name(name)) {
        then(pid);
        return true;
      }
    return false;
  };
}

// Runs the program as user and group 65534, without other groups.
inline RunOptions as_nobody() {
  RunOptions options;
  options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  return options;
}

}  // namespace in_place_fixtures
