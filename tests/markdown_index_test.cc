// The index of a Markdown document, on the real documents of the tests:
// every reference and definition it lists is a label where it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "lsp/analysis.h"
#include "markdown_files.h"
#include "note_index.h"

namespace {

// "[^Label]" as the key it is matched by.
std::string key_of(const std::string &token) {
  std::string key = token.substr(2, token.size() - 3);
  for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

TEST(MarkdownIndex, EveryEntryIsTheLabelItNames) {
  std::vector<std::string> paths = markdown_files(RENUMBER_NOTES_MARKDOWN_REAL);
  ASSERT_GT(paths.size(), 10u);
  size_t citations = 0, notes = 0;
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    std::string text = file_bytes(path);
    lsp::Analysis a = lsp::analyse(text, true);
    citations += a.index.citations.size();
    notes += a.index.notes.size();
    for (const NoteIndex::Citation &c : a.index.citations) {
      std::string token = text.substr(c.start, c.end - c.start);
      ASSERT_EQ(token.compare(0, 2, "[^"), 0) << token;
      EXPECT_EQ(token.back(), ']');
      EXPECT_EQ(c.key, key_of(token));
    }
    size_t previous = 0;
    for (const NoteIndex::Note &n : a.index.notes) {
      std::string token = text.substr(n.start, n.end - n.start);
      ASSERT_EQ(token.compare(0, 2, "[^"), 0) << token;
      EXPECT_EQ(text[n.end], ':');
      EXPECT_EQ(n.key, key_of(token));
      EXPECT_LE(n.text_start, n.start);
      EXPECT_GT(n.text_end, n.end);
      EXPECT_GE(n.start, previous);
      previous = n.start;
    }
  }
  // The documents are full of both.
  EXPECT_GT(citations, 300u);
  EXPECT_GT(notes, 300u);
}

}  // namespace
