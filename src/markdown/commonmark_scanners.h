// The patterns cmark-gfm recognises the starts and ends of its blocks and
// inlines by.  Each reads `s` from `at` and gives the length it matches,
// 0 for no match; the end of `s` stands for the end of the line where a
// pattern needs one.
#pragma once

#include <cstddef>
#include <string_view>

#include "markdown/line_predicates.h"

namespace markdown {
namespace commonmark {

inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }
inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
// The space of cmark's scanners: blanks, line ends, and the vertical tab
// and form feed.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// cmark_isspace(), which cmark-gfm's C code trims and splits by: blanks
// and line ends, not the vertical tab or form feed.
inline bool cmark_isspace(char c) { return markdown::is_space(c); }
inline bool is_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// Lines.
size_t atx_heading_start(std::string_view s, size_t at);
int setext_underline(std::string_view s, size_t at);  // its level, or 0
size_t open_fence(std::string_view s, size_t at);
size_t close_fence(std::string_view s, size_t at);
size_t thematic_break(std::string_view s, size_t at);
size_t footnote_definition(std::string_view s, size_t at);
int html_block_start(std::string_view s, size_t at);  // kinds 1 to 6
bool html_block_start_7(std::string_view s, size_t at);
bool html_block_end(int kind, std::string_view s, size_t at);

// Inlines, over text that may hold line ends.
size_t html_tag(std::string_view s, size_t at);  // after "<"
size_t autolink_uri(std::string_view s, size_t at);
size_t autolink_email(std::string_view s, size_t at);
size_t link_title(std::string_view s, size_t at);
size_t spacechars(std::string_view s, size_t at);

// Table rows: the cell patterns of cmark-gfm's table extension, over a
// row that ends in its line end.
size_t table_start(std::string_view s, size_t at);
size_t table_cell(std::string_view s, size_t at);
size_t table_cell_end(std::string_view s, size_t at);
size_t table_row_end(std::string_view s, size_t at);

}  // namespace commonmark
}  // namespace markdown
