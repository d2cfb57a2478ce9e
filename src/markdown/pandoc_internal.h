// The pieces of the pandoc reader: text that remembers where each byte
// came from, the blocks, and the inlines of each run of text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/constructs.h"
#include "markdown/pandoc_reader.h"
#include "markdown/source_text.h"

namespace markdown {
namespace pandoc {

// Text taken out of the document, container marks and indents removed;
// at[i] is the document offset of text[i], and at.back() the offset after.
struct Text : SourceText {
  // An empty line that stands at `offset`.
  static Text empty_at(size_t offset) {
    Text t;
    t.at.push_back(offset);
    return t;
  }
  // `bytes` of the document, which stand from `offset` on, and the offset
  // after them.
  static Text of_document(std::string_view bytes, size_t offset) {
    Text t;
    t.text = bytes;
    t.at.push_run(offset, bytes.size() + 1);
    return t;
  }
  // Bytes [from, to) of `t` added at the end.
  void append(const Text &t, size_t from, size_t to);
  // `t` added at the end on a line of its own, after `newline`, which
  // stands at `offset`.
  void append_line(const Text &t, char newline, size_t offset);
  void drop_front(size_t n) {
    text.remove_prefix(n);
    at.erase_front(n);
  }
};

// A run of text that pandoc reads as inlines; in a note, references are
// shown as they are written.
struct Leaf {
  Text text;
  bool in_note;
  bool metadata = false;  // a value of the YAML metadata
  // A heading's text, which pandoc also makes the heading's identifier of.
  bool heading = false;
  // A simple table's cell, which pandoc cuts out of its line and reads on
  // its own: nothing it leaves open goes on past it.
  bool alone = false;
  // Outside every container and note: pandoc reads it from the document
  // itself, and may take the rest of the document into a link from it.
  bool top = false;
  // Inside one: how many of the brackets it leaves open, from the first,
  // nothing in the container closes, which pandoc reads as text.
  size_t closed_nowhere = 0;
  // And where the first bracket that something in the container closes
  // is closed, if one is: a document offset, or npos.
  size_t first_close = std::string_view::npos;
};

// What the blocks leave to the inlines: the runs of text, the byte ranges
// passed through as code, and every note definition with its first byte
// in the text.
struct Blocks {
  std::vector<Leaf> leaves;
  std::vector<Region> code;
  std::vector<Definition> definitions;
  std::vector<std::pair<size_t, size_t>> by_columns, pipe_tables;  // as in Reading
  // What this reader cannot be sure pandoc reads as it does.
  std::vector<Region> unsure;
};

// The blocks of `bytes`.  From `stretch_bytes` (markdown/stretches.h)
// on, stretches of the document are read side by side, each on a thread
// of its own.
Blocks read_blocks(std::string_view bytes);
// The blocks, read in about `pieces` stretches side by side: alike for
// any number.
Blocks read_blocks(std::string_view bytes, size_t pieces);

// An inline found in a run of text, offsets into the run.
struct Inline {
  enum What { code, reference, inline_note } what;
  size_t from, to;
  Construct construct = Construct::none;  // of code
};
std::vector<Inline> read_inlines(std::string_view text);
// Whether the inlines of `text` may hold a label, or hide or take one past
// its end: a bracket, a tag or a TeX command.
inline bool may_hold_inlines_that_matter(std::string_view text) {
  return text.find('[') != std::string_view::npos || text.find('<') != std::string_view::npos ||
         text.find('\\') != std::string_view::npos;
}
// Whether `s` opens a comment at `at`: pandoc reads "<!-->" and "<!--->",
// which HTML ends at once, as text.
inline bool opens_comment(std::string_view s, size_t at) {
  if (s.compare(at, 4, "<!--") != 0) return false;
  std::string_view after = s.substr(at + 4, 2);
  return !(after.substr(0, 1) == ">" || after == "->");
}
// Whether code of construct `c` is a guess, such as at what a TeX command
// takes: a label in it is neither surely code nor surely not.
inline bool uncertain_code(Construct c) {
  return c == Construct::tex_taking_backtick || c == Construct::tex_taking_token || c == Construct::tex_taking_rest ||
         c == Construct::tex_option_open || c == Construct::uncertain_autolink;
}

// Offsets in order, held as runs a step apart: a run of "[[[", or of
// "[a[a[a", costs one entry however long it is.
class OffsetRuns {
 public:
  bool empty() const { return runs_.empty(); }
  void push_back(size_t at) {
    if (!runs_.empty()) {
      Run &r = runs_.back();
      if (r.count == 1 && at > r.first) r.step = at - r.first;
      if (r.first + r.step * r.count == at) {
        ++r.count;
        return;
      }
    }
    runs_.push_back({at, 0, 1});
  }
  void pop_back() {
    if (--runs_.back().count == 0) runs_.pop_back();
  }
  // Calls f(offset) for each, in order, until it returns false.
  template <class F>
  void for_each(F f) const {
    for (const Run &r : runs_)
      for (size_t i = 0; i < r.count; ++i)
        if (!f(r.first + r.step * i)) return;
  }

 private:
  struct Run {
    size_t first, step, count;
  };
  std::vector<Run> runs_;
};

// The brackets of `text` that it leaves open, outside the inlines it
// holds, `found`: offsets into the text.
OffsetRuns open_brackets(std::string_view text, const std::vector<Inline> &found);
// Whether `text` may leave a bracket open: a quick count, which a "]"
// in code may fool into saying no.
bool may_leave_bracket_open(std::string_view text);

// The end of the HTML tag at `i`, after its ">", or npos where pandoc
// reads none there; `to` bounds the search, and `ran_out` tells when it
// ended the search before the tag did.
size_t tag_end(std::string_view s, size_t i, size_t to, bool *ran_out = nullptr);

// Where pandoc's link parser, reading the document from the "[" at
// `from`, finds the "]" that closes it: brackets paired over the rest of
// the document, past blank lines, with escapes, code spans, math, raw
// HTML and TeX passed over, as it passes them.  One past the "]"; npos
// when none closes it, and pandoc reads the "[" as text.
class LinkCloser {
 public:
  explicit LinkCloser(std::string_view document);
  ~LinkCloser();
  // `unsure` when the search is past its budget, or passes over HTML that
  // holds a bracket, which pandoc may read as text.
  static constexpr size_t unsure = static_cast<size_t>(-2);
  size_t close(size_t from);

 private:
  struct Scan;
  std::unique_ptr<Scan> scan_;
};

/* The first `needle` at or after an offset, for offsets that mostly grow:
   the last answer stands for any offset between the last one asked and
   it, so a run of openers that never close costs one search, not one
   each. */
class Finder {
 public:
  Finder(std::string_view s, std::string needle) : s_(s), needle_(std::move(needle)) {}
  size_t find(size_t from) {
    if (from < asked_ || from > found_) {
      found_ = s_.find(needle_, from);
      asked_ = from;
    }
    return found_;
  }

 private:
  std::string_view s_;
  std::string needle_;
  size_t asked_ = std::string_view::npos, found_ = 0;
};

bool is_label_char(char c);

// How many tags of one verbatim name, such as <pre>, a reader follows
// nested in one another; past them it takes the rest for code.
constexpr int max_verbatim_depth = 32;

// What opens raw HTML that pandoc passes through whole, over blank lines
// too, and what closes it.
extern const std::pair<const char *, const char *> raw_spans[5];

}  // namespace pandoc
}  // namespace markdown
