// --in-place: files rewritten whole or not at all.  Every fault leaves the
// original byte for byte as it was, and no temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "in_place_fixtures.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using namespace in_place_fixtures;

TEST(InPlace, RewritesEachFileAndWritesNothingToStandardOutput) {
  TempDir dir;
  std::string a = dir.file("a.txt", before);
  std::string b = dir.file("b.txt", "[5]\n");
  Outcome r = run_program({"--in-place", a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(a), after);
  EXPECT_EQ(read_file(b), "[1]\n");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST(InPlace, KeepsPermissionBits) {
  TempDir dir;
  std::string path = dir.file("doc.txt", before);
  chmod(path.c_str(), 0751);
  EXPECT_EQ(run_program({"-i", path}).status, 0);
  EXPECT_EQ(read_file(path), after);
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0751u);
}

TEST(InPlace, LeavesAnUnchangedFileUntouched) {
  TempDir dir;
  std::string path = dir.file("doc.txt", after);
  timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), old_times, 0);
  struct stat was = stat_of(path);
  Outcome r = run_program({"-i", path});
  EXPECT_EQ(r.status, 0);
  struct stat now = stat_of(path);
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(now.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

TEST(InPlace, RewritesTheTargetOfASymlinkAndKeepsTheLink) {
  TempDir dir;
  std::string target = dir.file("target.txt", before);
  mkdir((dir.path() + "/sub").c_str(), 0755);
  std::string link = dir.path() + "/sub/link.txt";
  ASSERT_EQ(symlink("../target.txt", link.c_str()), 0);
  Outcome r = run_program({"-i", link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISLNK(stat_of(link).st_mode));
  EXPECT_EQ(read_file(target), after);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"sub", "target.txt"}));
}

TEST(InPlace, RefusesWhatItCannotRewriteSafely) {
  TempDir dir;
  std::string linked = dir.file("linked.txt", before);
  ASSERT_EQ(link(linked.c_str(), (dir.path() + "/other-name.txt").c_str()), 0);
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string subdir = dir.path() + "/subdir";
  mkdir(subdir.c_str(), 0755);

  for (auto [path, complaint] : {std::pair{linked, std::string("has 2 links; not rewritten in place")},
                                 std::pair{fifo, std::string("not a regular file; not rewritten in place")},
                                 std::pair{subdir, std::string(strerror(EISDIR))},
                                 std::pair{dir.path() + "/missing", std::string(strerror(ENOENT))}}) {
    Outcome r = run_program({"-i", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message(path, complaint));
  }
  EXPECT_EQ(read_file(linked), before);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"fifo", "linked.txt", "other-name.txt", "subdir"}));
}

TEST(InPlace, OneBadFileAmongGoodOnes) {
  TempDir dir;
  std::string a = dir.file("a.txt", before);
  std::string c = dir.file("c.txt", before);
  Outcome r = run_program({"-i", a, dir.path() + "/b.txt", c});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(dir.path() + "/b.txt", strerror(ENOENT)));
  EXPECT_EQ(read_file(a), after);
  EXPECT_EQ(read_file(c), after);
}

// The user may not write the file, though the directory would let anyone
// replace it: the access check, as the real user, is what refuses it.
TEST(InPlace, RefusesAFileTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
  TempDir dir;
  chmod(dir.path().c_str(), 0777);
  std::string path = dir.file("doc.txt", before);
  chmod(path.c_str(), 0644);
  Outcome r = run_program({"-i", path}, as_nobody());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, strerror(EACCES)));
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// Past `ulimit -f` a write fails with EFBIG, whether SIGXFSZ is ignored
// by the caller or left for the program to deal with.
TEST(InPlace, FileSizeLimitLeavesTheOriginal) {
  for (bool ignored : {true, false}) {
    TempDir dir;
    std::string doc = large_document(2);
    std::string path = dir.file("doc.txt", doc);
    RunOptions options;
    options.file_size_limit = 1 << 20;
    options.ignore_sigxfsz = ignored;
    Outcome r = run_program({"-i", path}, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message(path, strerror(EFBIG)));
    EXPECT_TRUE(read_file(path) == doc);
    EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
  }
}

#if !RENUMBER_NOTES_SANITIZE
// Out of memory while holding a note: that file is reported by name and
// kept as it was, with no temporary file; the next file is still done, and
// the run ends with status 2.  The same goes for --check.  (Sanitizers
// reserve more address space than the limit, so this runs in the plain
// build only.)
TEST(InPlace, OutOfMemoryOnOneFileLeavesItAndDoesTheRest) {
  TempDir dir;
  std::string doc = "[1]\n@footnote:\n[1] " + std::string(96 << 20, 'n') + "\n";
  std::string big = dir.file("big.txt", doc);
  std::string small = dir.file("small.txt", before);
  RunOptions options;
  options.address_space_limit = 64L << 20;
  Outcome r = run_program({"-i", big, small}, options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, message(big, "out of memory"));
  EXPECT_TRUE(read_file(big) == doc);
  EXPECT_EQ(read_file(small), after);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"big.txt", "small.txt"}));

  dir.file("small.txt", before);
  r = run_program({"--check", big, small}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, small + "\n");
  EXPECT_EQ(r.err, message(big, "out of memory"));
}
#endif

TEST(InPlace, FatalSignalWhileWritingLeavesTheOriginal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    std::string doc = large_document(64);
    std::string path = dir.file("doc.txt", doc);
    RunOptions options;
    options.while_running = when_temp_appears(dir, [sig](pid_t pid) { kill(pid, sig); });
    Outcome r = run_program({"-i", path}, options);
    EXPECT_EQ(r.signal, sig);
    EXPECT_TRUE(read_file(path) == doc);
    EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
  }
}

TEST(InPlace, TemporaryFileIsBesideTheTargetAndNamedForWhatItIs) {
  TempDir dir;
  std::string path = dir.file("doc.txt", large_document(32));
  std::string seen;
  RunOptions options;
  options.while_running = [&](pid_t) {
    for (const std::string &name : dir.names())
      if (is_temp_name(name)) seen = name;
    return !seen.empty();
  };
  EXPECT_EQ(run_program({"-i", path}, options).status, 0);
  EXPECT_EQ(seen.rfind(".doc.txt.renumber-notes-", 0), 0u) << seen;
  EXPECT_EQ(seen.size(), std::string(".doc.txt.renumber-notes-XXXXXX").size());
}

TEST(InPlace, AFileChangedWhileBeingReadIsNotRewritten) {
  TempDir dir;
  std::string doc = large_document(64);
  std::string path = dir.file("doc.txt", doc);
  RunOptions options;
  options.while_running = when_temp_appears(dir, [&path](pid_t) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, "more\n", 5), 5);
    close(fd);
  });
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, "changed while being read; not rewritten"));
  EXPECT_TRUE(read_file(path) == doc + "more\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// Two runs on one file at once: the file ends up as one complete output.
TEST(InPlace, TwoRunsAtOnceLeaveOneCompleteOutput) {
  TempDir dir;
  std::string doc = large_document(16);
  std::string path = dir.file("doc.txt", doc);
  Outcome expected = run_program({path});
  ASSERT_EQ(expected.status, 0);
  Outcome second;
  RunOptions options;
  bool started = false;
  options.while_running = [&](pid_t) {
    if (!started) {
      started = true;
      second = run_program({"-i", path});
    }
    return true;
  };
  Outcome first = run_program({"-i", path}, options);
  EXPECT_TRUE(read_file(path) == expected.out);
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
  // A run whose original the other replaced meanwhile says so and keeps
  // the other's output: found before its exchange, or by the check after
  // it, which swaps the other's output back.
  for (const Outcome &run : {first, second})
    EXPECT_TRUE(run.status == 0 || run.err == message(path, "changed while being read; not rewritten") ||
                run.err == message(path, "changed while being rewritten; left as the other program wrote it"))
        << run.err;
}

}  // namespace
