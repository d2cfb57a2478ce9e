// The table of Markdown documents: each DIR/NAME.md comes out exactly as
// DIR/NAME.expected, and a second run changes nothing.  That the two
// render alike is checked apart, with the renderers (markdown_check.py).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

const std::string table = RENUMBER_NOTES_MARKDOWN_TABLE;

// The names of the table's documents, without ".md".
std::vector<std::string> documents() {
  std::vector<std::string> names;
  if (DIR *dir = opendir(table.c_str())) {
    while (dirent *entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0)
        names.push_back(name.substr(0, name.size() - 3));
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string renumbered(const std::string &input) {
  RunOptions options;
  options.input = input;
  Outcome r = run_program({"--markdown"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

class MarkdownTable : public testing::TestWithParam<std::string> {};

TEST_P(MarkdownTable, OutputIsExactAndSettled) {
  std::string input = read_file(table + "/" + GetParam() + ".md");
  std::string expected = read_file(table + "/" + GetParam() + ".expected");
  std::string out = renumbered(input);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(renumbered(out), out);
}

// An empty table would pass every check above without one document.
TEST(MarkdownTableFiles, AreThere) { EXPECT_GE(documents().size(), 50u); }

INSTANTIATE_TEST_SUITE_P(Documents, MarkdownTable, testing::ValuesIn(documents()),
                         [](const testing::TestParamInfo<std::string> &test) { return test.param; });

}  // namespace
