// Properties of the output over thousands of generated documents.  None of
// them needs a second implementation: each follows from the document format.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "in_process.h"
#include "lsp/analysis.h"
#include "note_index.h"

using namespace std::string_literals;

namespace {

struct Note {
  std::string digits;  // as written in the token
  std::string text;    // without the newline
};

struct Document {
  std::string bytes;
  std::string body;  // the bytes before the marker line
  bool has_marker = false;
  std::vector<Note> notes;  // in input order
};

std::string significant(const std::string &digits) {
  size_t i = digits.find_first_not_of('0');
  return i == std::string::npos ? "0" : digits.substr(i);
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Document document() {
    Document doc;
    doc.body = body_text(pick(0, 12));
    if (chance(70)) {
      doc.has_marker = true;
      if (!doc.body.empty() && doc.body.back() != '\n') doc.body += '\n';
      doc.bytes = doc.body + "@footnote:\n";
      int lines = pick(0, 8);
      for (int i = 0; i < lines; ++i) {
        bool last = i == lines - 1;
        if (chance(60)) {
          Note note{number(), line_text()};
          doc.bytes += "[" + note.digits + "]" + note.text;
          doc.notes.push_back(note);
        } else {
          doc.bytes += other_line();
        }
        if (!last || chance(70)) doc.bytes += '\n';
      }
    } else {
      doc.bytes = doc.body;
    }
    return doc;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  std::string number() {
    // clang-format off
    static const char *const numbers[] = {
        "1", "2", "3", "7", "007", "10", "12", "0", "00", "99",
        "4294967297", "123456789012345678901234567890", "0123456789012345678901234567890",
        "123456789012345678901234567891", "1234567890123456", "01234567890123456",
        "12345678901234567"};
    // clang-format on
    return numbers[pick(0, sizeof numbers / sizeof *numbers - 1)];
  }

  // Text of one line with no newline: words, tokens and the pieces that
  // look like tokens or markers without being them.
  std::string line_text() {
    static const std::string pieces[] = {"word",
                                         " ",
                                         "  ",
                                         "[",
                                         "]",
                                         "[]",
                                         "[12",
                                         "[12345678901234567890",
                                         "[ 3]",
                                         "[-1]",
                                         "[1a]",
                                         "\0"s,
                                         "\r",
                                         "\xc3\xa9",
                                         "\xef\xbb\xbf",
                                         "@footnote:x",
                                         "@footnote: ",
                                         "@footnote:\r",
                                         "@",
                                         std::string(300, 'z')};
    std::string text;
    int n = pick(0, 6);
    for (int i = 0; i < n; ++i) {
      if (chance(25))
        text += "[" + number() + "]";
      else
        text += pieces[pick(0, sizeof pieces / sizeof *pieces - 1)];
    }
    return text;
  }

  std::string body_text(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      text += line_text();
      if (i < lines - 1 || chance(50)) text += '\n';
    }
    return text;
  }

  // A line of the note section that is not a note line: empty, or with a
  // start that keeps the rest from beginning with a token.
  std::string other_line() {
    if (chance(15)) return "";
    static const std::string starts[] = {" ", "x", "\0"s, "[", "[1\0]"s, "[12x", "[ 1]", "@footnote:"};
    return starts[pick(0, sizeof starts / sizeof *starts - 1)] + line_text();
  }

  std::mt19937 rng_;
};

// The reference tokens of `text` with their positions, left to right.
std::vector<std::pair<size_t, std::string>> tokens(const std::string &text) {
  std::vector<std::pair<size_t, std::string>> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '[') continue;
    size_t j = i + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j > i + 1 && j < text.size() && text[j] == ']') {
      found.emplace_back(i, text.substr(i + 1, j - i - 1));
      i = j;
    }
  }
  return found;
}

// `text` with the number of every reference token blanked out.
std::string without_numbers(const std::string &text) {
  std::string result;
  size_t at = 0;
  for (auto &[pos, digits] : tokens(text)) {
    result += text.substr(at, pos - at) + "[#]";
    at = pos + digits.size() + 2;
  }
  return result + text.substr(at);
}

// The output's body: everything before its marker line.
std::string output_body(const Document &doc, const std::string &out) {
  if (!doc.has_marker) return out;
  if (out.compare(0, 11, "@footnote:\n") == 0) return "";
  return out.substr(0, out.find("\n@footnote:\n") + 1);
}

constexpr int documents = 1500;

template <class Check>
void for_documents(unsigned seed, Check check) {
  Generator generator(seed);
  for (int i = 0; i < documents; ++i) {
    Document doc = generator.document();
    std::string out = renumber_bytes(doc.bytes);
    check(doc, out);
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << "document " << i << ": " << testing::PrintToString(doc.bytes);
      return;
    }
  }
}

TEST(Properties, RunningOnItsOwnOutputChangesNothing) {
  for_documents(1, [](const Document &, const std::string &out) { EXPECT_EQ(renumber_bytes(out), out); });
}

TEST(Properties, WithoutMarkerOnlyTokenNumbersChange) {
  for_documents(2, [](const Document &doc, const std::string &out) {
    if (doc.has_marker) return;
    EXPECT_EQ(without_numbers(out), without_numbers(doc.bytes));
    EXPECT_EQ(tokens(out).size(), tokens(doc.bytes).size());
  });
}

TEST(Properties, NewNumbersRunInOrderOfFirstAppearance) {
  for_documents(3, [](const Document &doc, const std::string &out) {
    auto before = tokens(doc.body);
    auto after = tokens(output_body(doc, out));
    ASSERT_EQ(after.size(), before.size());
    std::map<std::string, std::string> given;  // old number -> new number
    long next = 1;
    for (size_t i = 0; i < before.size(); ++i) {
      auto [it, fresh] = given.emplace(significant(before[i].second), after[i].second);
      if (fresh) {
        EXPECT_EQ(after[i].second, std::to_string(next++));
      }
      EXPECT_EQ(after[i].second, it->second);
    }
  });
}

TEST(Properties, EveryNoteIsListedWithItsTextUnderItsNewNumber) {
  for_documents(4, [](const Document &doc, const std::string &out) {
    auto before = tokens(doc.body);
    auto after = tokens(output_body(doc, out));
    std::map<std::string, std::string> given;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
      given.emplace(significant(before[i].second), after[i].second);

    std::vector<std::pair<long, std::string>> expected;
    for (const Note &note : doc.notes) {
      auto it = given.find(significant(note.digits));
      expected.emplace_back(it == given.end() ? 0 : std::stol(it->second),
                            "[" + (it == given.end() ? "0"s : it->second) + "]" + note.text + "\n");
    }
    std::stable_sort(expected.begin(), expected.end(), [](auto &a, auto &b) { return a.first < b.first; });
    std::string listing;
    for (auto &entry : expected) listing += entry.second;
    ASSERT_GE(out.size(), listing.size());
    EXPECT_EQ(out.substr(out.size() - listing.size()), listing);
  });
}

// The index that an editor asks points at the tokens it names: every
// token of the body is a citation of its number, any other keeps it, and
// every note line is a note that runs to the end of its line.
TEST(Properties, TheIndexPointsAtTheTokensItNames) {
  for_documents(5, [](const Document &doc, const std::string &) {
    lsp::Analysis a = lsp::analyse(doc.bytes, false);
    size_t in_body = 0;
    for (const NoteIndex::Citation &c : a.index.citations) {
      std::string token = doc.bytes.substr(c.start, c.end - c.start);
      ASSERT_GE(token.size(), 3u);
      EXPECT_EQ(token.front(), '[');
      EXPECT_EQ(token.back(), ']');
      EXPECT_EQ(c.key, significant(token.substr(1, token.size() - 2)));
      bool body = !doc.has_marker || c.start < doc.body.size();
      in_body += body;
      EXPECT_EQ(c.left_alone.empty(), body) << token;
    }
    EXPECT_EQ(in_body, tokens(doc.has_marker ? doc.body : doc.bytes).size());
    ASSERT_EQ(a.index.notes.size(), doc.notes.size());
    for (size_t i = 0; i < doc.notes.size(); ++i) {
      const NoteIndex::Note &n = a.index.notes[i];
      std::string token = "[" + doc.notes[i].digits + "]";
      EXPECT_EQ(doc.bytes[n.start - 1], '\n');
      EXPECT_EQ(doc.bytes.substr(n.start, n.end - n.start), token);
      std::string whole = doc.bytes.substr(n.text_start, n.text_end - n.text_start);
      EXPECT_TRUE(whole == token + doc.notes[i].text + "\n" ||
                  (n.text_end == doc.bytes.size() && whole == token + doc.notes[i].text))
          << whole;
    }
  });
}

}  // namespace
