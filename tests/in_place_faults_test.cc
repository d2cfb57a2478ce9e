// --in-place against what a careful user and a hostile file do: the
// metadata kept, every fatal signal, other writers, the directory, long
// names and special files.  Each fault is reproduced for real; the
// original is compared byte for byte and the directory listed for
// leftovers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "in_place_fixtures.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using namespace in_place_fixtures;

// Everything about a file but its name and text: owner, group, mode, ACL
// and extended attributes of every namespace the user may read.
std::string metadata(const std::string &path) {
  return shell("cd \"$(dirname '" + path + "')\" && f=$(basename '" + path + "') && stat -c '%u %g %a' \"$f\" && " +
               "getfacl -c \"$f\" 2>/dev/null && getfattr -d -m '' \"$f\" 2>/dev/null | sed 1d");
}

bool can_switch_user() { return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0; }

TEST(InPlaceMetadata, AclAttributesAndModeAreKeptAsSedKeepsThem) {
  if (!have("setfacl") || !have("setfattr")) GTEST_SKIP() << "needs acl and attr";
  TempDir dir;
  std::string ours = dir.file("ours.txt", before);
  std::string seds = dir.file("seds.txt", before);
  for (const std::string &path : {ours, seds}) {
    chmod(path.c_str(), 0644);
    ASSERT_EQ(shell("setfacl -m u:1234:rw '" + path + "' && setfattr -n user.note -v kept '" + path + "' && echo ok"),
              "ok\n");
  }
  std::string was = metadata(ours);
  ASSERT_NE(was.find("user:1234:rw-"), std::string::npos) << was;
  ASSERT_NE(was.find("user.note=\"kept\""), std::string::npos) << was;

  Outcome r = run_program({"-i", ours});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(ours), after);
  EXPECT_EQ(metadata(ours), was);
  // GNU sed -i keeps the ACL, and so the group gains no write access.
  shell("sed -i 's/see/see/' '" + seds + "'");
  EXPECT_EQ(shell("getfacl -c '" + ours + "'"), shell("getfacl -c '" + seds + "'"));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"ours.txt", "seds.txt"}));
}

// An attribute that cannot be copied: an ACL keeps the file as it is, a
// user attribute is only warned about.
TEST(InPlaceMetadata, AttributesThatCannotBeCopied) {
  if (!have("setfacl") || !have("setfattr") || !have("strace")) GTEST_SKIP() << "needs acl, attr and strace";
  TempDir dir;
  std::string with_acl = dir.file("acl.txt", before);
  std::string with_user = dir.file("user.txt", before);
  ASSERT_EQ(
      shell("setfacl -m u:1234:rw '" + with_acl + "' && setfattr -n user.note -v x '" + with_user + "' && echo ok"),
      "ok\n");
  RunOptions options;
  options.wrapper = under_strace("inject=fsetxattr:error=EOPNOTSUPP");

  Outcome r = run_program({"-i", with_acl}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(with_acl,
                           "cannot copy its ACL: " + std::string(strerror(EOPNOTSUPP)) + "; not rewritten in place"));
  EXPECT_EQ(read_file(with_acl), before);

  r = run_program({"-i", with_user}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, message(with_user, "warning: its extended attribute user.note is not kept: " +
                                          std::string(strerror(EOPNOTSUPP))));
  EXPECT_EQ(read_file(with_user), after);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"acl.txt", "user.txt"}));
}

// A new file takes the directory's default ACL, which the original, made
// before it or stripped of its own, does not have; and the kernel clears
// a file capability at the first write after it is set.  Both files come
// out with what they had, as with sed -i.
TEST(InPlaceMetadata, NoInheritedAclAndTheCapabilityStays) {
  if (!have("setfacl") || !have("setcap") || geteuid() != 0) GTEST_SKIP() << "needs acl, setcap and root";
  TempDir dir;
  ASSERT_EQ(shell("setfacl -d -m u:1234:rwx '" + dir.path() + "' && echo ok"), "ok\n");
  std::string plain = dir.file("plain.txt", before);
  std::string capable = dir.file("capable.txt", before);
  ASSERT_EQ(shell("cd '" + dir.path() + "' && setfacl -b plain.txt capable.txt && chmod 664 plain.txt && " +
                  "setcap cap_net_raw+ep capable.txt && echo ok"),
            "ok\n");
  for (const std::string &path : {plain, capable}) {
    std::string was = metadata(path);
    ASSERT_EQ(was.find("1234"), std::string::npos) << was;
    Outcome r = run_program({"-i", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(path), after);
    EXPECT_EQ(metadata(path), was);
  }
  EXPECT_EQ(shell("getcap '" + capable + "'"), capable + " cap_net_raw=ep\n");
}

// setuid and setgid stay when root rewrites, and go otherwise, as with
// sed -i.
TEST(InPlaceMetadata, SetuidStaysOnlyForRoot) {
  if (!can_switch_user()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  chmod(dir.path().c_str(), 0777);
  std::string root_file = dir.file("root.txt", before);
  std::string user_file = dir.file("user.txt", before);
  chmod(root_file.c_str(), 06755);
  ASSERT_EQ(chown(user_file.c_str(), 65534, 65534), 0);
  chmod(user_file.c_str(), 06755);
  EXPECT_EQ(run_program({"-i", root_file}).status, 0);
  Outcome r = run_program({"-i", user_file}, as_nobody());
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(root_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 06755u);
  ASSERT_EQ(stat(user_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(read_file(user_file), after);
}

// Every signal that would end the run, at its start and later on, removes
// the temporary file and ends the run by that signal.
//
// A signal that comes once the rewrite is done, as the old file is closed
// and its blocks freed, ends a run that has replaced the file whole: that
// is the one other outcome.
TEST(InPlaceSignals, EveryFatalSignalRemovesTheTemporaryFile) {
  std::string doc = large_document(32);
  std::string renumbered;
  {
    TempDir dir;
    renumbered = run_program({dir.file("doc.txt", doc)}).out;
  }
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
                  SIGRTMIN + 1}) {
    for (int delay_ms : {0, 40}) {
      TempDir dir;
      std::string path = dir.file("doc.txt", doc);
      RunOptions options;
      options.while_running = when_temp_appears(dir, [sig, delay_ms](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(pid, sig);
      });
      Outcome r = run_program({"-i", path}, options);
      if (r.status == 0) continue;  // done before the signal came
      EXPECT_EQ(r.signal, sig) << strsignal(sig) << " after " << delay_ms << " ms";
      std::string now = read_file(path);
      // At once, the signal comes while the text is being written.
      EXPECT_TRUE(now == doc || (delay_ms > 0 && now == renumbered)) << strsignal(sig);
      EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"}) << strsignal(sig);
    }
  }
}

TEST(InPlaceSignals, AnIgnoredSignalStaysIgnored) {
  TempDir dir;
  std::string path = dir.file("doc.txt", large_document(32));
  RunOptions options;
  options.wrapper = {"sh", "-c", "trap '' USR1; exec \"$0\" \"$@\""};
  options.while_running = when_temp_appears(dir, [](pid_t pid) { kill(pid, SIGUSR1); });
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// Warnings go out after the rename: a reader of them that goes away
// cannot leave the temporary file behind.
TEST(InPlaceSignals, WarningsToAClosedPipeComeAfterTheRename) {
  TempDir dir;
  std::string doc = "[1]\n@footnote:\n";
  for (int i = 0; i < 20000; ++i) doc += "[" + std::to_string(i + 2) + "] never cited\n";
  std::string path = dir.file("doc.txt", doc);
  Outcome expected = run_program({path});
  RunOptions options;
  options.wrapper = {"sh", "-c", "\"$0\" \"$@\" 2>&1 | head -c 100 > /dev/null"};
  Outcome r = run_program({"-i", "-W", "--max-warnings=0", path}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(path) == expected.out);
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// A directory the user may write and search but not read: the rewrite is
// done once the rename is, though the directory cannot be synced.
TEST(InPlaceDirectory, UnreadableDirectoryStillRewrites) {
  if (!can_switch_user()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string sub = dir.path() + "/d";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string path = sub + "/doc.txt";
  dir.file("d/doc.txt", before);
  ASSERT_EQ(chown(sub.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  chmod(sub.c_str(), 0300);
  Outcome r = run_program({"-i", path}, as_nobody());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  chmod(sub.c_str(), 0700);
  EXPECT_EQ(read_file(path), after);
}

TEST(InPlaceDirectory, AFailedDirectorySyncSaysTheFileWasRewritten) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::string path = dir.file("doc.txt", before);
  RunOptions options;
  // The first fsync is the new file's, the second the directory's.
  options.wrapper = under_strace("inject=fsync:error=EIO:when=2");
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, "rewritten, but the directory could not be synced: " + std::string(strerror(EIO))));
  EXPECT_EQ(read_file(path), after);
}

// A same-size rewrite by another program that restores the mtime still
// moves the ctime: the file is not rewritten, and holds the other text.
TEST(InPlaceOtherWriters, ASameSizeChangeWithItsMtimeRestoredIsKept) {
  TempDir dir;
  std::string doc = large_document(64);
  std::string path = dir.file("doc.txt", doc);
  std::string theirs = doc;
  theirs.replace(0, 4, "TEXT");
  RunOptions options;
  options.while_running = when_temp_appears(dir, [&](pid_t) {
    struct stat st;
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_EQ(pwrite(fd, "TEXT", 4, 0), 4);
    timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
  });
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, "changed while being read; not rewritten"));
  EXPECT_TRUE(read_file(path) == theirs);
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// An append that lands between the last check and the rename: the rename
// is held up, and the append made meanwhile is what the file holds.
TEST(InPlaceOtherWriters, AnAppendDuringTheRenameIsPutBack) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::string doc = large_document(4);
  std::string path = dir.file("doc.txt", doc);
  size_t new_size = run_program({path}).out.size();
  RunOptions options;
  options.wrapper = under_strace("inject=renameat,renameat2:delay_enter=3000000");
  options.while_running = [&](pid_t) {
    for (const std::string &name : dir.names()) {
      struct stat st;
      if (!is_temp_name(name) || stat((dir.path() + "/" + name).c_str(), &st) != 0) continue;
      if (static_cast<size_t>(st.st_size) < new_size) return false;
      // Written whole: it is being synced or renamed.  Past the check,
      // the rename waits.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      EXPECT_EQ(write(fd, "more\n", 5), 5);
      close(fd);
      return true;
    }
    return false;
  };
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, "changed while being rewritten; left as the other program wrote it"));
  EXPECT_TRUE(read_file(path) == doc + "more\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// A link made after the count was looked at, before the file was opened:
// the opened file's count refuses it, and both names keep the old text.
TEST(InPlaceOtherWriters, ALinkMadeBeforeTheOpenIsRefused) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::string path = dir.file("doc.txt", before);
  std::string other = dir.path() + "/other.txt";
  RunOptions options;
  // The write-access check comes between the look at the name and the open.
  options.wrapper = under_strace("inject=faccessat,faccessat2:delay_exit=800000");
  bool linked = false;
  options.while_running = [&](pid_t strace) {
    pid_t child = traced_child(strace);
    if (child == 0 || !(held_in(child, SYS_faccessat) || held_in(child, SYS_faccessat2))) return false;
    linked = link(path.c_str(), other.c_str()) == 0;
    return true;
  };
  Outcome r = run_program({"-i", path}, options);
  ASSERT_TRUE(linked);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, "has 2 links; not rewritten in place"));
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(read_file(other), before);
}

// A file cut short after it was read, while the text it shares with the
// renumbered one is copied: what the other program left stays.
TEST(InPlaceOtherWriters, AFileCutShortDuringTheCopyChangedWhileBeingRead) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  // The same up to its last lines, so that the copy has much to do.
  std::string doc;
  while (doc.size() < (4 << 20)) doc += "a line that renumbering leaves as it is\n";
  doc += before;
  std::string path = dir.file("doc.txt", doc);
  RunOptions options;
  options.wrapper = under_strace("inject=copy_file_range:delay_enter=800000:when=1");
  options.while_running = when_temp_appears(dir, [&](pid_t) { ASSERT_EQ(truncate(path.c_str(), 100), 0); });
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(path, "changed while being read; not rewritten"));
  EXPECT_TRUE(read_file(path) == doc.substr(0, 100));
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

// Names of every length the file system allows, and paths longer than
// realpath could take.
TEST(InPlaceNames, LongNamesAndPathsAreRewritten) {
  TempDir dir;
  std::string longest(255, 'n');
  std::string path = dir.file(longest, before);
  Outcome r = run_program({"-i", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(path), after);

  // A relative path of about 4,000 bytes, whose absolute path is longer
  // than PATH_MAX, and a file reached from a working directory deeper
  // than that.
  std::string component(250, 'd'), relative, cd;
  for (int i = 0; i < 16; ++i) {
    relative += component + "/";
    cd += "cd " + component + " && ";
    ASSERT_EQ(mkdir((dir.path() + "/" + relative).c_str(), 0755), 0);
  }
  dir.file(relative + "doc.txt", before);
  RunOptions options;
  options.cwd = dir.path();
  r = run_program({"-i", relative + "doc.txt"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  dir.file(relative + "doc.txt", before);
  options.wrapper = {"sh", "-c", cd + "exec \"$0\" \"$@\""};
  r = run_program({"-i", "doc.txt"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path() + "/" + relative + "doc.txt"), after);
}

// A file already in order is never written, so it needs no room at all:
// here the file size limit allows no write of its size.
TEST(InPlaceNoRoom, AFileInOrderNeedsNoSpace) {
  TempDir dir;
  std::string doc = large_document(1);
  std::string in_order = run_program({dir.file("doc.txt", doc)}).out;
  std::string path = dir.file("doc.txt", in_order);
  RunOptions options;
  options.file_size_limit = 64 * 1024;
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(path) == in_order);
  EXPECT_EQ(dir.names(), std::set<std::string>{"doc.txt"});
}

TEST(InPlaceSpecialFiles, SocketsAndProcFilesSayWhatTheyAre) {
  TempDir dir;
  std::string socket_path = dir.path() + "/socket";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  Outcome r = run_program({"-i", socket_path});
  close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message(socket_path, "not a regular file; not rewritten in place"));

  // Reading /proc/self/mem at offset 0 fails with EIO.
  r = run_program({"-i", "/proc/self/mem"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message("/proc/self/mem", strerror(EIO)));

  // The run's own name, which it may write, and whose size reads as 0:
  // in order all the same.
  r = run_program({"-i", "/proc/self/comm"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
