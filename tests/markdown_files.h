// The Markdown documents that the tests keep in a directory.
#pragma once

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "markdown/label_starts.h"

// The paths of every DIR/NAME.md, in order.
inline std::vector<std::string> markdown_files(const std::string &dir) {
  std::vector<std::string> paths;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) paths.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

inline std::string file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Documents of blocks that run over blank lines, and over lines that
// would start a stretch: a read that starts inside one reads otherwise.
inline std::string built_document(std::mt19937 &random) {
  static const char *const blocks[] = {
      "```\ncode\n\nWords in code [^1]\n```\n",
      "~~~~\n\nLetters\n\n",  // never closed
      "<!--\n\nA comment\n\n-->\n",
      "<!-- c --> After [^2] a comment\n",
      "<div>Text [^3] after a tag\n\nMore\n</div>\n",
      "<pre>\n\nVerbatim [^1]\n\n</pre>\n",
      "- item [^1]\n\n  Goes on\n\nEnds it\n",
      "1. one\n\n    code in it\n",
      "[^1]: a note\n\n    Indented [^2]\n\nOutside\n",
      "[^2]: x\n",
      "> quote [^3]\n>\n> More\nLazy\n",
      "Term\n\n:   Definition [^1]\n\n    Its code\n",
      "| a | b |\n|---|---|\n| [^2] | c |\n",
      "\\begin{x}\n\nTeX [^3]\n\n\\end{x}\n",
      "---\ntitle: t\n\nnote: [^1]\n...\n",
      "Plain [^1] text\nand more [^2\n",
      "Heading\n=======\n",
      "    indented\n\n    code [^1]\n",
      "a. fancy\n\nB) list\n",
      "\tTabbed\r\nlines [^2]\r\n",
      "Lines that end [^1]\r\n\r\nWith a return [^2]\r\n\r\n```\r\n\r\nIn a fence\r\n```\r\n",
      "Setext [^1]\n---\n",
      "[link]: /u\n  \"title\"\n",
      "`code\n\nspan`\n",
      "$$\nmath [^1]\n\n$$\n",
  };
  std::string doc;
  size_t n = 1 + random() % 30;
  for (size_t i = 0; i < n; ++i) {
    doc += blocks[random() % std::size(blocks)];
    if (random() % 3) doc += "\n";
  }
  return doc;
}

// Documents for reading in stretches, with their names: the table's,
// the real ones, and 300 built.
inline std::vector<std::pair<std::string, std::string>> stretch_test_documents() {
  std::vector<std::pair<std::string, std::string>> docs;
  for (const char *dir : {RENUMBER_NOTES_MARKDOWN_TABLE, RENUMBER_NOTES_MARKDOWN_REAL, RENUMBER_NOTES_MARKDOWN_FRESH})
    for (const std::string &path : markdown_files(dir)) docs.emplace_back(path, file_bytes(path));
  std::mt19937 random(2026);
  for (int i = 0; i < 300; ++i) docs.emplace_back("built " + std::to_string(i), built_document(random));
  return docs;
}

// How many stretches to cut a document into: a few, a third of its
// lines, and one at every line.
inline std::vector<size_t> stretch_counts(const std::string &doc) {
  size_t lines = static_cast<size_t>(std::count(doc.begin(), doc.end(), '\n')) + 1;
  return {2, 7, lines / 3 + 1, lines};
}

// That each document's blocks, blocks(doc, label starts, pieces), and its
// reading, reading(...), each described as a string, come out in every
// count of stretch_counts() as in one piece.
template <class Blocks, class Reading>
void expect_alike_in_stretches(const std::vector<std::pair<std::string, std::string>> &docs, Blocks blocks,
                               Reading reading) {
  for (const auto &[name, doc] : docs) {
    SCOPED_TRACE(name);
    const std::vector<size_t> starts = markdown::find_label_starts(doc);
    std::string whole = blocks(doc, starts, 1), read = reading(doc, starts, 1);
    for (size_t pieces : stretch_counts(doc)) {
      ASSERT_EQ(blocks(doc, starts, pieces), whole) << pieces << " stretches";
      ASSERT_EQ(reading(doc, starts, pieces), read) << pieces << " runs of leaves";
    }
  }
}
