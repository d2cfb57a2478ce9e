// --format and -m in every mode: which files are read as Markdown, and the
// filter's hint under --warn when a name says Markdown and nothing else does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

// In order as plain text, out of order as Markdown: every mode shows which
// way it was read.
const std::string document = "a [^2] b [^1]\n\n[^1]: one\n[^2]: two\n";
const std::string as_markdown = "a [^1] b [^2]\n\n[^1]: two\n[^2]: one\n";

enum Reading { text, markdown };

struct FormatCase {
  std::vector<std::string> flags;
  std::string name;   // "" for standard input
  Reading filter;     // without --in-place, --check or --diff
  Reading named;      // with them
  bool hint = false;  // the filter's hint, under --warn
};

std::string hint(const std::string &name) {
  return name + ": warning: read as plain text; its name says Markdown: add -m or --format=markdown\n";
}

std::vector<std::string> with(std::vector<std::string> args, const FormatCase &c) {
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  if (!c.name.empty()) args.push_back(c.name);
  return args;
}

TEST(Format, EachModeReadsAsTheFormatOrTheNameSays) {
  const FormatCase cases[] = {
      {{}, "doc.md", text, markdown, true},
      {{}, "README.MD", text, markdown, true},
      {{}, "doc.mkdn", text, markdown, true},
      {{}, "doc.txt", text, text},
      {{}, "doc.md.txt", text, text},
      {{}, "", text, text},
      {{"--format=auto"}, "doc.md", markdown, markdown},
      {{"--format=auto"}, "doc.txt", text, text},
      {{"--format=auto"}, "", text, text},
      {{"--format=text"}, "doc.md", text, text},
      {{"--format=text"}, "doc.txt", text, text},
      {{"--format=markdown"}, "doc.md", markdown, markdown},
      {{"--format=markdown"}, "doc.txt", markdown, markdown},
      {{"--format=markdown"}, "", markdown, markdown},
      {{"-m"}, "doc.md", markdown, markdown},
      {{"-m"}, "doc.txt", markdown, markdown},
      {{"-m"}, "", markdown, markdown},
      {{"-m", "--format=text"}, "doc.md", text, text},
      {{"--format=text", "-m"}, "doc.txt", markdown, markdown},
  };
  const std::string diff =
      "@@ -1,4 +1,4 @@\n-a [^2] b [^1]\n+a [^1] b [^2]\n \n-[^1]: one\n-[^2]: two\n+[^1]: two\n+[^2]: one\n";
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags) + " " + c.name);
    TempDir dir;
    RunOptions options;
    options.cwd = dir.path();
    options.input = document;
    if (!c.name.empty()) dir.file(c.name, document);
    std::string label = c.name.empty() ? "standard input" : c.name;

    Outcome r = run_program(with({}, c), options);
    EXPECT_EQ(r.out, c.filter == markdown ? as_markdown : document);
    EXPECT_EQ(r.err, "");
    r = run_program(with({"--warn"}, c), options);
    EXPECT_EQ(r.err, c.hint ? hint(c.name) : "");
    EXPECT_EQ(r.status, 0);

    bool changes = c.named == markdown;
    r = run_program(with({"--check", "--warn"}, c), options);
    EXPECT_EQ(r.out, changes ? label + "\n" : "");
    EXPECT_EQ(r.err, "");
    r = run_program(with({"--diff", "--warn"}, c), options);
    EXPECT_EQ(r.out, changes ? "--- " + label + "\n+++ " + label + "\n" + diff : "");
    EXPECT_EQ(r.err, "");
    if (c.name.empty()) continue;
    r = run_program(with({"--in-place", "--warn"}, c), options);
    EXPECT_EQ(read_file(dir.path() + "/" + c.name), changes ? as_markdown : document);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Format, AnUnknownFormatIsAUsageError) {
  Outcome r = run_program({"--format=md", "/nonexistent/a"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "renumber-notes: invalid argument 'md' for '--format'\n"
            "Valid arguments are:\n  - 'text'\n  - 'markdown'\n  - 'auto'\n"
            "Try 'renumber-notes --help' for more information.\n");
}

}  // namespace
