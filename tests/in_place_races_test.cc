// --in-place against another program that writes the same file while a
// run is under way: each way of writing, at each step of the commit,
// held there by a delay injected with strace.  What the file holds
// afterwards, what the run says and what is left beside it are compared
// exactly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "in_place_fixtures.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using namespace in_place_fixtures;

const std::string theirs = "see [9] and [8]\n@footnote:\n[8] theirs\n[9] also theirs\n";
const std::string left_to_them = "changed while being rewritten; left as the other program wrote it";

// Where the other program acts: held at the exchange, or just after it
// (or at the rename, for a version that renames).
const char before_exchange[] = "inject=renameat,renameat2:delay_enter=1500000";
const char after_exchange[] = "inject=renameat,renameat2:delay_exit=1500000";
// The file system refuses the exchange; the rename after it is held.
const char no_exchange[] = "inject=renameat2:error=EINVAL";
const char after_rename[] = "inject=renameat:delay_exit=1500000";

// The other program, with the file's path and a descriptor it opened on
// the file before the run began.
using Writer = std::function<void(const std::string &path, int fd)>;

void rename_theirs_over(const std::string &path, int) {
  std::string saved = path + ".saved";
  FILE *f = fopen(saved.c_str(), "w");
  fputs(theirs.c_str(), f);
  fclose(f);
  ASSERT_EQ(rename(saved.c_str(), path.c_str()), 0);
}

// Same size, and the mtime put back, as a careful tool might.
void rewrite_with_times_kept(const std::string &, int fd) {
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  ASSERT_EQ(pwrite(fd, "SEE", 3, 0), 3);
  timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(futimens(fd, times), 0);
}

void write_through_descriptor(const std::string &, int fd) { ASSERT_EQ(pwrite(fd, "SEE", 3, 0), 3); }

void append_by_name(const std::string &path, int) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "more\n", 5), 5);
  close(fd);
}

void both_old_and_new(const std::string &path, int fd) {
  write_through_descriptor(path, fd);
  append_by_name(path, fd);
}

struct Race {
  const char *what;
  std::vector<std::string> injections;
  long held_at;  // the system call the injection holds the run at
  Writer writer;
  std::string holds;  // what the file holds afterwards
  int status;
  std::string says;  // the message after "FILE: ", or "" for none
  std::string kept;  // what is kept beside it, if anything
};

void PrintTo(const Race &race, std::ostream *os) { *os << race.what; }

std::string theirs_written(const std::string &text) { return "SEE" + text.substr(3); }

const std::vector<Race> races = {
    {"an editor renames its version in before the exchange",
     {before_exchange},
     SYS_renameat2,
     rename_theirs_over,
     theirs,
     1,
     left_to_them,
     ""},
    {"a same-size write with the mtime put back before the exchange",
     {before_exchange},
     SYS_renameat2,
     rewrite_with_times_kept,
     theirs_written(before),
     1,
     left_to_them,
     ""},
    {"a write through an open descriptor after the exchange",
     {after_exchange},
     SYS_renameat2,
     write_through_descriptor,
     theirs_written(before),
     1,
     left_to_them,
     ""},
    {"a write to each file after the exchange",
     {after_exchange},
     SYS_renameat2,
     both_old_and_new,
     theirs_written(before),
     1,
     left_to_them + "; the renumbered text, written to meanwhile, is kept as ",
     after + "more\n"},
    {"an editor renames its version in after the exchange",
     {after_exchange},
     SYS_renameat2,
     rename_theirs_over,
     theirs,
     0,
     "",
     ""},
    {"an append by name after the exchange, to the new text",
     {after_exchange},
     SYS_renameat2,
     append_by_name,
     after + "more\n",
     0,
     "",
     ""},
    // The window that remains: after the last check, the old file has no
    // name to come back to.
    {"a write through an open descriptor after the last check",
     {"inject=unlinkat:delay_enter=1500000"},
     SYS_unlinkat,
     write_through_descriptor,
     after,
     0,
     "",
     ""},
    {"no exchange: a write through an open descriptor after the rename",
     {no_exchange, after_rename},
     SYS_renameat,
     write_through_descriptor,
     after,
     1,
     "changed while being rewritten; the other version is kept as ",
     theirs_written(before)},
    {"no exchange: a same-size write with the mtime put back before the rename",
     {no_exchange, "inject=renameat:delay_enter=1500000"},
     SYS_renameat,
     rewrite_with_times_kept,
     after,
     1,
     "changed while being rewritten; the other version is kept as ",
     theirs_written(before)},
};

// The call has done its work: the exchange has given the temporary name
// the original, or the rename has put a new file at the name.  A run held
// at a call's exit is in it at its entry too, for a moment.
bool call_done(const TempDir &dir, const std::string &path, const struct stat &original, long number) {
  if (number == SYS_renameat) return stat_of(path).st_ino != original.st_ino;
  for (const std::string &name : dir.names()) {
    struct stat st;
    if (is_temp_name(name) && stat((dir.path() + "/" + name).c_str(), &st) == 0 && st.st_ino == original.st_ino)
      return true;
  }
  return false;
}

// Runs `writer` while the run is held at the step that the injection
// holds it at.
Outcome run_racing(const TempDir &dir, const std::string &path, const Race &race) {
  int fd = open(path.c_str(), O_RDWR);
  struct stat original = stat_of(path);
  bool at_exit = race.injections.back().find("delay_exit") != std::string::npos;
  RunOptions options;
  options.wrapper = under_strace(race.injections);
  bool done = false;
  options.while_running = [&](pid_t strace) {
    pid_t child = traced_child(strace);
    if (done || child == 0 || !held_in(child, race.held_at)) return false;
    if (at_exit && !call_done(dir, path, original, race.held_at)) return false;
    race.writer(path, fd);
    return done = true;
  };
  Outcome r = run_program({"-i", path}, options);
  close(fd);
  EXPECT_TRUE(done) << "the run ended before the other program wrote";
  return r;
}

class InPlaceRaces : public testing::TestWithParam<Race> {};

TEST_P(InPlaceRaces, EndsAsDocumentedAndSaysSo) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  const Race &race = GetParam();
  {
    TempDir dir;
    std::string path = dir.file("doc.txt", before);
    Outcome r = run_racing(dir, path, race);
    EXPECT_EQ(r.status, race.status) << r.err;
    EXPECT_EQ(read_file(path), race.holds);
    std::set<std::string> left = dir.names();
    left.erase("doc.txt");
    if (race.says.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      // The message names the file that is kept, in the directory.
      std::string prefix = message(path, race.says);
      prefix.pop_back();
      EXPECT_EQ(r.err.substr(0, prefix.size()), prefix);
      if (race.kept.empty()) {
        EXPECT_EQ(r.err, prefix + "\n");
      }
    }
    if (race.kept.empty()) {
      EXPECT_EQ(left, std::set<std::string>{});
      return;
    }
    ASSERT_EQ(left.size(), 1u);
    std::string kept = dir.path() + "/" + *left.begin();
    EXPECT_EQ(r.err, message(path, race.says + kept));
    EXPECT_EQ(read_file(kept), race.kept);
  }
}

// Each race by its description, in letters and digits as test names need.
std::string race_name(const testing::TestParamInfo<Race> &info) {
  std::string name;
  bool upper = true;
  for (const char *p = info.param.what; *p; ++p) {
    if (!isalnum(static_cast<unsigned char>(*p))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(toupper(static_cast<unsigned char>(*p))) : *p;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachWriterAtEachStep, InPlaceRaces, testing::ValuesIn(races), race_name);

// A writer that opened the file before the exchange writes while the
// check reads the file again, into a part it has read already: the
// check's reads are slowed down, and the write lands once the temporary
// name holds the original.  The mtime after the check tells.
TEST(InPlaceRacesDuringTheCheck, AWriteIntoAPartAlreadyReadIsCaught) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::string doc = large_document(2);
  std::string path = dir.file("doc.txt", doc);
  struct stat original = stat_of(path);
  int fd = open(path.c_str(), O_RDWR);
  RunOptions options;
  options.wrapper = under_strace("inject=pread64:delay_exit=20000:when=3+");
  bool written = false;
  options.while_running = [&](pid_t) {
    for (const std::string &name : dir.names()) {
      struct stat st;
      if (!is_temp_name(name) || stat((dir.path() + "/" + name).c_str(), &st) != 0 || st.st_ino != original.st_ino)
        continue;
      written = pwrite(fd, "SEE", 3, 0) == 3;
      return true;
    }
    return false;
  };
  Outcome r = run_program({"-i", path}, options);
  close(fd);
  ASSERT_TRUE(written);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, left_to_them));
  EXPECT_TRUE(read_file(path) == theirs_written(doc));
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// A signal during the check: the original goes back to its name, and the
// signal ends the run as it would have before the exchange.
TEST(InPlaceRacesDuringTheCheck, ASignalUndoesTheExchange) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::string doc = large_document(2);
  std::string path = dir.file("doc.txt", doc);
  struct stat original = stat_of(path);
  RunOptions options;
  options.wrapper = under_strace("inject=pread64:delay_exit=20000:when=3+");
  bool signalled = false;
  options.while_running = [&](pid_t pid) {
    for (const std::string &name : dir.names()) {
      struct stat st;
      if (!is_temp_name(name) || stat((dir.path() + "/" + name).c_str(), &st) != 0 || st.st_ino != original.st_ino)
        continue;
      pid_t child = traced_child(pid);
      signalled = child != 0 && kill(child, SIGTERM) == 0;
      return true;
    }
    return false;
  };
  Outcome r = run_program({"-i", path}, options);
  ASSERT_TRUE(signalled);
  EXPECT_TRUE(read_file(path) == doc);
  EXPECT_EQ(stat_of(path).st_ino, original.st_ino);
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// An ext4 file system whose inodes are too small for the fractions of a
// second: its timestamps count whole seconds, as on older kernels
// elsewhere too.  Mounted from an image, so it needs root.
class CoarseTimestamps {
 public:
  CoarseTimestamps() {
    if (geteuid() != 0 || !have("mkfs.ext4")) return;
    std::string image = scratch_.path() + "/ext4.img", mount = scratch_.path() + "/mnt";
    mounted_ = shell("truncate -s 32M '" + image + "' && mkfs.ext4 -q -F -I 128 '" + image + "' >/dev/null 2>&1 && " +
                     "mkdir '" + mount + "' && mount -o loop '" + image + "' '" + mount + "' && echo ok") == "ok\n";
    if (mounted_) path_ = mount;
  }
  ~CoarseTimestamps() {
    if (mounted_) shell("umount '" + path_ + "'");
  }
  bool mounted() const { return mounted_; }
  const std::string &path() const { return path_; }

 private:
  TempDir scratch_;
  bool mounted_ = false;
  std::string path_;
};

// A same-size write within the second that the file was written in
// leaves its size, mtime and ctime as they were: only its text tells.
TEST(InPlaceCoarseTimestamps, ASameSizeWriteWithinTheSecondIsLeftAsWritten) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  CoarseTimestamps fs;
  if (!fs.mounted()) GTEST_SKIP() << "needs root and a loop-mounted ext4";
  // All within one second, from the file's writing to the other write.
  timespec now;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    clock_gettime(CLOCK_REALTIME, &now);
  } while (now.tv_nsec > 100000000);
  std::string path = fs.path() + "/doc.txt";
  FILE *f = fopen(path.c_str(), "w");
  fputs(before.c_str(), f);
  fclose(f);
  int fd = open(path.c_str(), O_RDWR);
  RunOptions options;
  options.wrapper = under_strace("inject=renameat,renameat2:delay_enter=700000");
  options.while_running = [&](pid_t strace) {
    pid_t child = traced_child(strace);
    // Held before the commit: where it waits for the clock to pass the
    // file's mtime, or, in a version that does not, at the rename.
    bool held = child != 0 && (held_in(child, SYS_clock_nanosleep) || held_in(child, SYS_nanosleep) ||
                               held_in(child, SYS_renameat2) || held_in(child, SYS_renameat));
    if (!held) return false;
    EXPECT_EQ(pwrite(fd, "SEE", 3, 0), 3);
    return true;
  };
  Outcome r = run_program({"-i", path}, options);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  ASSERT_EQ(st.st_mtim.tv_sec, now.tv_sec) << "the other write came a second late";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, left_to_them));
  EXPECT_EQ(read_file(path), theirs_written(before));
}

}  // namespace
