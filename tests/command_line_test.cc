// The command line, and every way a run can fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "run_program.h"
#include "temp_dir.h"

namespace {

const std::string try_help = "Try 'renumber-notes --help' for more information.\n";

std::string message(const std::string &subject, int err) {
  return "renumber-notes: " + subject + ": " + strerror(err) + "\n";
}


TEST(CommandLine, ReadsTheNamedFileAndNotStandardInput) {
  TempDir dir;
  std::string path = dir.file("doc.txt", "see [8]\n@footnote:\n[8] eight\n");
  RunOptions options;
  options.input = "standard input [5]\n";
  Outcome r = run_program({path}, options);
  EXPECT_EQ(r.out, "see [1]\n@footnote:\n[1] eight\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, HyphenIsAFileName) {
  TempDir dir;
  dir.file("-", "file named hyphen [4]\n");
  RunOptions options;
  options.input = "standard input [5]\n";
  options.cwd = dir.path();
  Outcome r = run_program({"-"}, options);
  EXPECT_EQ(r.out, "file named hyphen [1]\n");
  EXPECT_EQ(r.status, 0);

  TempDir empty;
  options.cwd = empty.path();
  r = run_program({"-"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message("-", ENOENT));
  EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, ExtraOperandIsAUsageError) {
  TempDir dir;
  std::string a = dir.file("a.txt", "[1]\n");
  Outcome r = run_program({a, "second", "third"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "renumber-notes: extra operand 'second'\n" + try_help);
  EXPECT_EQ(r.status, 2);
  // Nothing is opened either: the first operand may be missing.
  r = run_program({"/nonexistent/a", "b"});
  EXPECT_EQ(r.err, "renumber-notes: extra operand 'b'\n" + try_help);
  EXPECT_EQ(r.status, 2);
}

TEST(Failures, MissingFile) {
  Outcome r = run_program({"/nonexistent/doc.txt"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message("/nonexistent/doc.txt", ENOENT));
  EXPECT_EQ(r.status, 1);
}

TEST(Failures, Directory) {
  TempDir dir;
  Outcome r = run_program({dir.path()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message(dir.path(), EISDIR));
  EXPECT_EQ(r.status, 1);
}

TEST(Failures, ReadErrorIsReported) {
  // Reading /proc/self/mem at offset 0 fails with EIO.
  Outcome r = run_program({"/proc/self/mem"});
  EXPECT_EQ(r.err, message("/proc/self/mem", EIO));
  EXPECT_EQ(r.status, 1);
}

TEST(Failures, FullDisk) {
  RunOptions options;
  options.input = "[1]\n@footnote:\n[1] note\n";
  options.stdout_path = "/dev/full";
  Outcome r = run_program({}, options);
  EXPECT_EQ(r.err, "renumber-notes: write error: " + std::string(strerror(ENOSPC)) + "\n");
  EXPECT_EQ(r.status, 1);
}

// Output that cannot be written ends the run at once, long before the end
// of an input that never ends.
TEST(Failures, FullDiskEndsTheRunPromptly) {
  RunOptions options;
  options.input = std::string(4 << 20, 'x');
  options.keep_input_open = true;
  options.stdout_path = "/dev/full";
  options.timeout_seconds = 20;
  Outcome r = run_program({}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("write error"), std::string::npos);
}

TEST(Failures, ClosedPipeEndsTheRunPromptlyAndQuietly) {
  RunOptions options;
  options.input = std::string(4 << 20, 'x');
  options.keep_input_open = true;
  options.close_stdout_reader = true;
  options.timeout_seconds = 20;
  Outcome r = run_program({}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");

  // With SIGPIPE ignored the write fails instead; the run still ends at
  // once and quietly, but with status 1.
  options.ignore_sigpipe = true;
  r = run_program({}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

#if !RENUMBER_NOTES_SANITIZE
// A note line too large to hold ends the run with a message, never an
// abort or a core dump.  (Sanitizers reserve more address space than the
// limit, so this runs in the plain build only.)
TEST(Failures, OutOfMemoryWhileHoldingNotes) {
  RunOptions options;
  options.input = "[1]\n@footnote:\n[1] " + std::string(96 << 20, 'n') + "\n";
  options.address_space_limit = 64L << 20;
  Outcome r = run_program({}, options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "[1]\n@footnote:\n");
}
#endif

}  // namespace
