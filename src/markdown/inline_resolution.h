// A paragraph's inline reading, from its marks: code spans, TeX math, raw
// inline HTML and link destinations, each as both renderers read it.
#pragma once

#include <cstddef>
#include <vector>

#include "markdown/markdown_document.h"

namespace markdown {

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
CodeSpans pair_code_spans(const Text &text, const std::vector<Mark> &marks);

// The marks that stand in pandoc's TeX math; cmark-gfm reads it as text.
// `escaped[i]` tells whether a backslash escapes mark i.
std::vector<char> math_spans(const Text &text, const std::vector<Mark> &marks, const std::vector<char> &in_code,
                             const std::vector<char> &escaped);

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
