// The inlines of one leaf's text as cmark-gfm reads them, as far as they
// decide what a "[^label]" is: code spans, autolinks, raw HTML, escapes,
// links and the footnote references that brackets make when no link does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace markdown {
namespace commonmark {

struct Inline {
  enum What : unsigned char {
    footnote_reference,  // "[^...]", whatever its label
    code,                // a code span
    html,                // raw HTML
    url,                 // an autolink, or a link's destination, title or label
  } what;
  size_t from, to;  // positions in the text
  std::string key;  // of a footnote reference: empty when it can match nothing
};

// The inlines of `text`, with the link reference definitions whose keys
// are `link_labels`.
std::vector<Inline> read_inlines(std::string_view text, const std::unordered_set<std::string> &link_labels);

// The length of the link reference definition at `at` of a paragraph's
// text, 0 for none; `key` takes its key, which may be empty.
size_t link_definition(std::string_view text, size_t at, std::string *key);

// The key cmark-gfm matches link and footnote labels by: trimmed, blanks
// collapsed, ASCII letters folded.
std::string label_key(std::string_view label);

}  // namespace commonmark
}  // namespace markdown
