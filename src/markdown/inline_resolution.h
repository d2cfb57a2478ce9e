// A paragraph's inline reading, from its marks: code spans, TeX math, raw
// inline HTML and link destinations, each as both renderers read it.
#pragma once

#include <cstddef>
#include <vector>

#include "markdown/reasons.h"
#include "markdown/text.h"

namespace markdown {

// A byte of a paragraph that matters to its inline reading, or a label.
struct Mark {
  size_t at;
  size_t len;
  // A label occurrence, as opposed to one of the bytes below.
  static constexpr char label = 'r';
  char kind;  // '`', '[', ']', '<', '>', '$', '\\', or Mark::label
  size_t occurrence;
};

// The code spans of a paragraph: each run of backticks pairs with the
// next run of its length.
struct CodeSpans {
  std::vector<char> in_code;  // [mark]: 1 in a span on one line, 2 over lines
  // The longest run that is escaped or pairs with none, 0 for none: pandoc
  // tries such a run again from its second backtick, where cmark-gfm takes
  // it as text, so the two pair what follows apart.
  size_t open_run = 0;
  bool crossing = false;  // a span runs over lines
  bool piped = false;     // a span holds a "|"
};

// What the whole paragraph makes of every reference in it, before what
// surrounds each.
struct ParagraphReading {
  CodeSpans spans;
  std::vector<char> escaped;
  std::vector<char> in_math;
  std::vector<size_t> closer;   // room for math_spans()
  Reason whole = Reason::none;  // pins every reference in it
  bool math_uncertain = false;
};
// Fills `spans`, whose room is kept from one paragraph to the next.
void pair_code_spans(const Text &text, const std::vector<Mark> &marks, CodeSpans &spans);

// The marks that stand in pandoc's TeX math; cmark-gfm reads it as text.
// `escaped[i]` tells whether a backslash escapes mark i.  Fills `in_math`,
// with `closer` for room.
void math_spans(const Text &text, const std::vector<Mark> &marks, const std::vector<char> &in_code,
                const std::vector<char> &escaped, std::vector<char> &in_math, std::vector<size_t> &closer);

// Raw HTML that begins at a "<" and that pandoc reads whole: a comment,
// or a tag whose text pandoc reads verbatim.
struct RawInline {
  size_t end = 0;     // where it ends
  bool dead = false;  // labels in it stand as they are for both
  Reason why = Reason::none;
};
// The raw HTML at `at`, in a paragraph that ends at `para_end`; false when
// none begins there.
bool raw_inline(const Text &text, size_t at, size_t para_end, RawInline *raw);

// Where the link destination that opens with the "(" at `open` ends, in a
// paragraph that ends at `para_end`.
size_t destination_end(const Text &text, size_t open, size_t para_end);

}  // namespace markdown
