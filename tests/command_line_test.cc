// The command line: the operands, the options (--help, --version, usage
// errors, --check, --warn), the refusal to read the file that standard
// output writes, and every way a run can fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
  dir.file("-", "file named hyphen [4] [4]\n");
  RunOptions options;
  options.input = "standard input [5]\n";
  options.cwd = dir.path();
  Outcome r = run_program({"-"}, options);
  EXPECT_EQ(r.out, "file named hyphen [1] [1]\n");
  EXPECT_EQ(r.status, 0);
  // Also for warnings, which name it as given.
  r = run_program({"-W", "-"}, options);
  EXPECT_EQ(r.err, "-:1:19: warning: citation [4] has no note\n");

  TempDir empty;
  options.cwd = empty.path();
  r = run_program({"-"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message("-", ENOENT));
  EXPECT_EQ(r.status, 1);
}

// In order already: renumbering changes nothing, and nothing warns.
const std::string in_order = "see [1] and [2]\n@footnote:\n[1] one\n[2] two\n";
const std::string out_of_order = "see [2] and [1]\n@footnote:\n[1] one\n[2] two\n";

TEST(Options, HelpGoesToStandardOutput) {
  for (const char *flag : {"--help", "-h"}) {
    Outcome r = run_program({flag, "/nonexistent"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: renumber-notes", 0), 0u) << r.out;
    for (const char *option : {"--in-place", "--check", "--diff", "--warn", "--markdown", "--format", "--null",
                               "--max-warnings", "--help", "--version"})
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

TEST(Options, VersionGoesToStandardOutput) {
  for (const char *flag : {"--version", "-V"}) {
    Outcome r = run_program({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "renumber-notes " RENUMBER_NOTES_VERSION "\n");
  }
}

struct UsageCase {
  std::vector<std::string> args;
  std::string complaint;
};

// Each is refused before any file is read: the operands do not exist, and
// no complaint about them appears.
TEST(Options, UsageErrorsExitTwoBeforeReadingAnything) {
  const UsageCase cases[] = {
      {{"--bogus", "/nonexistent/a"}, "unrecognized option '--bogus'"},
      {{"--bo\033[2Jgus", "/nonexistent/a"}, "unrecognized option '--bo'$'\\033''[2Jgus'"},
      {{"-\033", "/nonexistent/a"}, "invalid option -- ''$'\\033'"},
      {{"-x", "/nonexistent/a"}, "invalid option -- 'x'"},
      {{"-w", "/nonexistent/a"}, "invalid option -- 'w'"},
      {{"--warn=yes", "/nonexistent/a"}, "option '--warn' doesn't allow an argument"},
      {{"--in-place", "--check", "/nonexistent/a"}, "--in-place and --check cannot be used together"},
      {{"-ic", "/nonexistent/a"}, "--in-place and --check cannot be used together"},
      {{"--diff", "--in-place", "/nonexistent/a"}, "--diff and --in-place cannot be used together"},
      {{"-dc", "/nonexistent/a"}, "--diff and --check cannot be used together"},
      {{"--in-place"}, "--in-place needs at least one FILE"},
      {{"-W", "/nonexistent/a", "/nonexistent/b"}, "extra operand '/nonexistent/b'"},
      {{"/nonexistent/a", "second", "third"}, "extra operand 'second'"},
      {{"--max-warnings=x", "/nonexistent/a"}, "invalid argument 'x' for '--max-warnings'"},
      {{"--max-warnings=-1", "/nonexistent/a"}, "invalid argument '-1' for '--max-warnings'"},
      {{"--max-warnings"}, "option '--max-warnings' requires an argument"},
      {{"--format"}, "option '--format' requires an argument"},
  };
  for (const UsageCase &c : cases) {
    Outcome r = run_program(c.args);
    EXPECT_EQ(r.status, 2) << c.complaint;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "renumber-notes: " + c.complaint + "\n" + try_help);
  }
}

struct QuotedName {
  std::string name;
  std::string shown;   // in "renumber-notes: NAME: ..." and in the list of --check
  std::string quoted;  // as a usage error quotes an operand, always
};

// Names as coreutils shows them in a UTF-8 locale, whatever the locale: as
// they are, or quoted for the shell when a byte would not show as itself,
// so that no name breaks a line or sends a control to the terminal.
TEST(Options, NamesInMessagesAreQuotedAsCoreutilsQuotesThem) {
  const QuotedName cases[] = {
      {"plain.txt", "plain.txt", "'plain.txt'"},
      {"a b.txt", "a b.txt", "'a b.txt'"},
      {"it's", "it's", "\"it's\""},
      {"it's $x", "it's $x", "'it'\\''s $x'"},
      {"caf\xc3\xa9 \xe2\x80\xae", "caf\xc3\xa9 \xe2\x80\xae", "'caf\xc3\xa9 \xe2\x80\xae'"},
      {"evil\nname", "'evil'$'\\n''name'", "'evil'$'\\n''name'"},
      {"\nx", "''$'\\n''x'", "''$'\\n''x'"},
      {"x\n", "'x'$'\\n'", "'x'$'\\n'"},
      {"a\n\tb", "'a'$'\\n\\t''b'", "'a'$'\\n\\t''b'"},
      {"it's\n", "'it'\\''s'$'\\n'", "'it'\\''s'$'\\n'"},
      {"\033[2Jx", "''$'\\033''[2Jx'", "''$'\\033''[2Jx'"},
      {"x\x7f", "'x'$'\\177'", "'x'$'\\177'"},
      {"c1\xc2\x9b"
       "2J",
       "'c1'$'\\302\\233''2J'", "'c1'$'\\302\\233''2J'"},
      {"bad\xff", "'bad'$'\\377'", "'bad'$'\\377'"},
      {"over\xc0\xaf", "'over'$'\\300\\257'", "'over'$'\\300\\257'"},
      {"half\xe2\x82", "'half'$'\\342\\202'", "'half'$'\\342\\202'"},
      {"sur\xed\xa0\x80", "'sur'$'\\355\\240\\200'", "'sur'$'\\355\\240\\200'"},
      {"ls\xe2\x80\xa8", "'ls'$'\\342\\200\\250'", "'ls'$'\\342\\200\\250'"},
  };
  TempDir empty, files;
  RunOptions in_empty, in_files;
  in_empty.cwd = empty.path();
  in_files.cwd = files.path();
  for (const QuotedName &c : cases) {
    Outcome r = run_program({c.name}, in_empty);
    EXPECT_EQ(r.err, message(c.shown, ENOENT)) << c.shown;
    files.file(c.name, out_of_order);
    r = run_program({"--check", c.name}, in_files);
    EXPECT_EQ(r.out, c.shown + "\n");
    r = run_program({"x", c.name});
    EXPECT_EQ(r.err, "renumber-notes: extra operand " + c.quoted + "\n" + try_help);
    r = run_program({"--max-warnings=" + c.name});
    EXPECT_EQ(r.err, "renumber-notes: invalid argument " + c.quoted + " for '--max-warnings'\n" + try_help);
  }
}

TEST(Options, DoubleDashEndsOptions) {
  TempDir dir;
  dir.file("--warn", "[4]\n");
  RunOptions options;
  options.cwd = dir.path();
  Outcome r = run_program({"--", "--warn"}, options);
  EXPECT_EQ(r.out, "[1]\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Warn, WarningsDoNotChangeOutputOrStatus) {
  RunOptions options;
  options.input = "[3] [1]\n@footnote:\n[3] x\n";
  Outcome plain = run_program({}, options);
  Outcome warned = run_program({"--warn"}, options);
  EXPECT_EQ(warned.out, plain.out);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(warned.err, "standard input:1:5: warning: citation [1] has no note\n");
}

TEST(Check, ListsTheFilesThatWouldChange) {
  TempDir dir;
  std::string good = dir.file("good.txt", in_order);
  std::string bad = dir.file("bad.txt", out_of_order);
  Outcome r = run_program({"--check", good, bad, good});
  EXPECT_EQ(r.out, bad + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(bad), out_of_order);

  r = run_program({"-c", good});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Check, NamesAreAsGiven) {
  TempDir dir;
  dir.file("bad.txt", out_of_order);
  RunOptions options;
  options.cwd = dir.path();
  Outcome r = run_program({"--check", "./bad.txt", "bad.txt"}, options);
  EXPECT_EQ(r.out, "./bad.txt\nbad.txt\n");
}

TEST(Check, AWarningAloneFailsTheCheck) {
  TempDir dir;
  // In order, but citation 2 has no note.
  std::string file = dir.file("doc.txt", "see [1] and [2]\n@footnote:\n[1] one\n");
  Outcome r = run_program({"--check", file});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, file + ":1:13: warning: citation [2] has no note\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Check, ReadsStandardInputWithoutFile) {
  RunOptions options;
  options.input = out_of_order;
  Outcome r = run_program({"--check"}, options);
  EXPECT_EQ(r.out, "standard input\n");
  EXPECT_EQ(r.status, 1);
  options.input = in_order;
  r = run_program({"--check"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Check, UnreadableFileIsTroubleAndTheRestIsStillChecked) {
  TempDir dir;
  std::string bad = dir.file("bad.txt", out_of_order);
  Outcome r = run_program({"--check", "/nonexistent/a", dir.path(), bad});
  EXPECT_EQ(r.out, bad + "\n");
  EXPECT_EQ(r.err, "renumber-notes: /nonexistent/a: " + std::string(strerror(ENOENT)) + "\n" +
                       "renumber-notes: " + dir.path() + ": " + strerror(EISDIR) + "\n");
  EXPECT_EQ(r.status, 2);
}

TEST(Check, NullSeparatesTheNamesAndControlBytesAreQuotedOtherwise) {
  TempDir dir;
  std::string evil = dir.file("evil\nname.txt", out_of_order);
  std::string plain = dir.file("plain.txt", out_of_order);
  Outcome r = run_program({"--check", "-z", evil, plain});
  EXPECT_EQ(r.out, evil + '\0' + plain + '\0');
  EXPECT_EQ(r.status, 1);
  // Without -z, a name with a newline still reads as one name, as
  // coreutils quotes it; the others are as given.
  r = run_program({"--check", evil, plain});
  EXPECT_EQ(r.out, "'" + dir.path() + "/evil'$'\\n''name.txt'\n" + plain + "\n");
  // The same quoting in messages.
  r = run_program({"-i", dir.path() + "/it's\tmissing"});
  EXPECT_EQ(r.err, "renumber-notes: '" + dir.path() + "/it'\\''s'$'\\t''missing': " + strerror(ENOENT) + "\n");
}

// Past 1,000 warnings of one kind, one line says how many more there are;
// the exit status is as if all were printed.
TEST(Check, WarningsAreCappedForEachKind) {
  TempDir dir;
  std::string doc = "[1]\n@footnote:\n[1] x";
  for (int i = 0; i < 1005; ++i) doc += " [7]";
  doc += "\n[9] never cited\n";
  std::string path = dir.file("doc.txt", doc);
  auto lines_about_7 = [](const std::string &err) {
    size_t n = 0;
    for (size_t at = err.find("warning: [7]"); at != std::string::npos; at = err.find("warning: [7]", at + 1)) ++n;
    return n;
  };
  Outcome r = run_program({"--check", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_about_7(r.err), 1000u);
  EXPECT_NE(r.err.find(":3:4003: warning: [7] in the note section is not renumbered; it keeps its old number\n" + path +
                       ": 5 more warnings like the last one\n" + path + ":4:1: warning: note [9] is not cited"),
            std::string::npos)
      << r.err.substr(r.err.size() - 400);

  r = run_program({"--check", "--max-warnings=2", path});
  EXPECT_EQ(lines_about_7(r.err), 2u);
  EXPECT_NE(r.err.find(path + ": 1003 more warnings like the last one\n"), std::string::npos);
  EXPECT_EQ(r.status, 1);

  r = run_program({"-W", "--max-warnings=0", path});
  EXPECT_EQ(lines_about_7(r.err), 1005u);
  EXPECT_EQ(r.err.find("more warnings"), std::string::npos);
  EXPECT_EQ(r.status, 0);
}

// Runs in parallel on one standard error: every line stays whole, since
// each message and each run of warning lines goes out in one write.
TEST(Check, LinesOfParallelRunsNeverMix) {
  TempDir dir;
  std::string doc = "[1]\n@footnote:\n[1] one\n";
  for (int i = 0; i < 300; ++i) doc += "[" + std::to_string(i + 2) + "] never cited\n";
  std::string path = dir.file(std::string(100, 'p') + ".txt", doc);
  RunOptions options;
  options.wrapper = {"sh", "-c",
                     "for i in $(seq 32); do \"$0\" --check \"$1\" /nonexistent/" + std::string(200, 'm') +
                         " > /dev/null & done; wait"};
  Outcome r = run_program({path}, options);
  size_t lines = 0;
  for (size_t at = 0; at < r.err.size(); ++lines) {
    size_t end = r.err.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string line = r.err.substr(at, end - at);
    bool warning = line.rfind(path + ":", 0) == 0 && line.find(": warning: note [") != std::string::npos &&
                   line.size() < path.size() + 80;
    bool missing = line == "renumber-notes: /nonexistent/" + std::string(200, 'm') + ": " + strerror(ENOENT);
    EXPECT_TRUE(warning || missing) << line;
    at = end + 1;
  }
  EXPECT_EQ(lines, 32u * 301);
}

TEST(Check, FilesAreDocumentsOfTheirOwn) {
  TempDir dir;
  // Alone, each is in order; read as one document, the second would not be.
  std::string a = dir.file("a.txt", "[1]\n@footnote:\n[1] a\n");
  std::string b = dir.file("b.txt", "[1]\n@footnote:\n[1] b\n");
  Outcome r = run_program({"--check", a, b});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(InputIsOutput, RefusedWhenTheOutputIsTheFileBeingRead) {
  TempDir dir;
  std::string path = dir.file("f.txt", out_of_order);
  // `renumber-notes f >> f`, `renumber-notes < f >> f` and `1<> f`.
  for (int open_flags : {O_WRONLY | O_APPEND, O_RDWR}) {
    for (bool as_operand : {true, false}) {
      std::string script = "exec \"$0\" " + std::string(as_operand ? "\"$1\"" : "< \"$1\"") +
                           (open_flags == O_RDWR ? " 1<> \"$1\"" : " >> \"$1\"");
      RunOptions options;
      options.wrapper = {"sh", "-c", script};
      Outcome r = run_program({path}, options);
      std::string name = as_operand ? path : "standard input";
      EXPECT_EQ(r.err, "renumber-notes: " + name + ": input file is output file\n") << script;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(read_file(path), out_of_order);
    }
  }
}

TEST(InputIsOutput, AnEmptiedOutputIsNotRefused) {
  TempDir dir;
  std::string path = dir.file("f.txt", out_of_order);
  RunOptions options;
  options.wrapper = {"sh", "-c", "exec \"$0\" \"$1\" > \"$1\""};
  Outcome r = run_program({path}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(path), "");
}

// Started with standard output closed, the file named takes no
// descriptor of the output: writing fails there, as with cat.
TEST(ClosedDescriptors, ClosedStandardOutputIsAWriteError) {
  TempDir dir;
  std::string path = dir.file("f.txt", out_of_order);
  RunOptions options;
  options.wrapper = {"sh", "-c", "exec \"$0\" \"$1\" >&-"};
  Outcome r = run_program({path}, options);
  EXPECT_EQ(r.err, "renumber-notes: write error: " + std::string(strerror(EBADF)) + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(path), out_of_order);
}

// Started with 0, 1 and 2 closed, a rewrite in place opens its files on
// other numbers: a message on the way, here that an extended attribute
// cannot be kept, goes nowhere instead of into the rewritten file.
TEST(ClosedDescriptors, AMessageDuringARewriteStaysOutOfTheFile) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::string path = dir.file("f.txt", out_of_order);
  if (setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user. attributes here";
  RunOptions options;
  // LeakSanitizer cannot run under ptrace.
  options.wrapper = {
      "env", "ASAN_OPTIONS=detect_leaks=0",       "strace", "-o", "/dev/null",
      "-e",  "inject=fsetxattr:error=EOPNOTSUPP", "sh",     "-c", "exec 0<&- 1>&- 2>&-; exec \"$0\" \"$@\""};
  Outcome r = run_program({"-i", path}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(path), "see [1] and [2]\n@footnote:\n[1] two\n[2] one\n");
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

// --check needs no more memory than the filter: the note the scanner
// holds until the end is not held a second time to compare it.
TEST(Failures, CheckFitsWhereTheFilterFits) {
  const std::string note = "[1] " + std::string(64 << 20, 'n') + "\n";
  RunOptions options;
  options.address_space_limit = 128L << 20;
  options.input = "see [1]\n@footnote:\n" + note;
  ASSERT_EQ(run_program({}, options).status, 0);
  Outcome r = run_program({"--check"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  options.input = "see [2] [1]\n@footnote:\n" + note + "[2] two\n";
  r = run_program({"--check"}, options);
  EXPECT_EQ(r.out, "standard input\n");
  EXPECT_EQ(r.status, 1);
}
#endif

}  // namespace
