// --diff: the diff of what would change, byte for byte as `diff -u` with
// labels prints it, that `patch` applies to give the renumbered text; its
// exit status, and what it refuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

// What a shell command writes on standard output.
std::string shell_output(const std::string &command) {
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char piece[4096];
    while (size_t n = fread(piece, 1, sizeof piece, pipe)) out.append(piece, n);
    pclose(pipe);
  }
  return out;
}

// Lines "line N" from `first` to `last`, with `cite` put in those whose
// number is a multiple of `every`.
std::string lines(int first, int last, int every, const std::string &cite) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + (i % every ? "" : " " + cite) + "\n";
  return text;
}

struct DiffCase {
  const char *what;
  std::string document;
  bool markdown = false;
};

std::vector<DiffCase> diff_cases() {
  const std::string notes = "@footnote:\n[1] one\n[2] two\n";
  std::string large;
  for (int i = 1; i <= 20000; ++i)
    large +=
        "Paragraph " + std::to_string(i) + (i % 40 ? " plain.\n" : " cites [" + std::to_string(500 - i / 40) + "].\n");
  large += "@footnote:\n";
  for (int n = 1; n <= 500; ++n) large += "[" + std::to_string(n) + "] Note " + std::to_string(n) + ".\n";
  return {
      {"empty", ""},
      {"unchanged", lines(1, 20, 5, "[1]") + notes},
      {"one change", lines(1, 10, 100, "") + "see [2] and [1]\n" + lines(11, 20, 100, "") + notes},
      {"changes at start and end", "[2] first\n" + lines(1, 12, 100, "") + "[1] last\n" + notes},
      {"hunks merging within 6 lines", lines(1, 40, 7, "[2]") + "and [1]\n" + lines(41, 60, 6, "[2]") + notes},
      {"hunks 7 lines apart", lines(1, 30, 8, "[2] [1]") + notes},
      {"old side without a final newline", "see [2] and [1]\n@footnote:\n[1] one\n[2] two"},
      {"neither side with a final newline", lines(1, 8, 100, "") + "see [2] and [1]"},
      {"unchanged last line without a newline", "see [2] [1]\n" + lines(1, 2, 100, "") + "end"},
      {"CRLF", "see [2]\r\nand [1]\r\n" + lines(1, 5, 100, "") + notes},
      {"a large document", large},
      {"Markdown", "Text[^2] and[^1].\n\n" + lines(1, 9, 100, "") + "\n[^1]: one\n[^2]: two\n", true},
  };
}

TEST(Diff, PrintsWhatDiffPrintsAndPatchAppliesIt) {
  TempDir dir;
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  for (const DiffCase &c : diff_cases()) {
    SCOPED_TRACE(c.what);
    dir.file("doc.txt", c.document);
    std::vector<std::string> mode;
    if (c.markdown) mode.push_back("-m");
    std::vector<std::string> args = mode;
    args.push_back("doc.txt");
    Outcome renumbered = run_program(args, in_dir);
    dir.file("renumbered.txt", renumbered.out);
    args.insert(args.begin(), "--diff");
    Outcome r = run_program(args, in_dir);
    std::string cd = "cd '" + dir.path() + "' && ";
    std::string expected = shell_output(cd + "diff -u --label doc.txt --label doc.txt doc.txt renumbered.txt");
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, renumbered.out == c.document ? 0 : 1);
    if (r.out.empty()) continue;
    dir.file("doc.diff", r.out);
    shell_output(cd + "patch -s -o patched.txt doc.txt doc.diff");
    EXPECT_EQ(read_file(dir.path() + "/patched.txt"), renumbered.out);
  }
}

// Several files give their diffs one after another; standard input is
// read without FILE, from a pipe as well as a file, and labelled as in
// messages.  A name that would break a header line is quoted as in the
// list of --check.
TEST(Diff, FilesOneAfterAnotherAndStandardInput) {
  TempDir dir;
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  const std::string doc = "see [2] and [1]\n";
  dir.file("a.txt", doc), dir.file("in order.txt", "[1]\n"), dir.file("c\n.txt", doc);
  const std::string hunk = "@@ -1 +1 @@\n-see [2] and [1]\n+see [1] and [2]\n";
  Outcome r = run_program({"--diff", "a.txt", "in order.txt", "c\n.txt"}, in_dir);
  EXPECT_EQ(r.out, "--- a.txt\n+++ a.txt\n" + hunk + "--- 'c'$'\\n''.txt'\n+++ 'c'$'\\n''.txt'\n" + hunk);
  EXPECT_EQ(r.status, 1);

  RunOptions piped;
  piped.input = doc;
  r = run_program({"-d"}, piped);
  EXPECT_EQ(r.out, "--- standard input\n+++ standard input\n" + hunk);
  EXPECT_EQ(r.status, 1);
}

// As --check: 1 for a change or a warning, which --warn only prints; 2
// for a file that cannot be read, the other files still being diffed.
TEST(Diff, ExitStatusAndWarnings) {
  TempDir dir;
  std::string warns = dir.file("warns.txt", "in order [1] but [2] has no note\n@footnote:\n[1] one\n");
  std::string changes = dir.file("changes.txt", "[2] [1]\n");
  Outcome r = run_program({"--diff", warns});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);

  r = run_program({"--diff", "--warn", warns});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, warns + ":1:18: warning: citation [2] has no note\n");
  EXPECT_EQ(r.status, 1);

  r = run_program({"--diff", "/nonexistent/a", dir.path(), changes});
  EXPECT_EQ(r.out, "--- " + changes + "\n+++ " + changes + "\n@@ -1 +1 @@\n-[2] [1]\n+[1] [2]\n");
  EXPECT_EQ(r.err, "renumber-notes: /nonexistent/a: " + std::string(strerror(ENOENT)) + "\n" +
                       "renumber-notes: " + dir.path() + ": " + strerror(EISDIR) + "\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
