// What a line of Markdown is, read from its bytes alone: each a pure
// function of the line, without its line end unless said otherwise.
#pragma once

#include <cstring>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace markdown {

// Whether `c` is one of the characters of `set`; never the NUL that
// ends it, which std::strchr finds in any set.
inline bool one_of(const char *set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// A label that is a number: digits, and few enough of them to tell apart.
inline bool is_numeric_label(std::string_view s) { return s.size() <= 64 && all_digits(s); }

// The spaces a line starts with, up to the three that leave it a line of
// its block.
inline size_t leading_spaces(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && i < 3 && s[i] == ' ') ++i;
  return i;
}

// The blanks a line starts with, counted in columns (a tab to the next
// multiple of 4) up to the 4 that make indented code.
struct Indent {
  size_t columns = 0;
  size_t bytes = 0;
};
inline Indent indent_of(std::string_view s) {
  Indent in;
  while (in.bytes < s.size() && in.columns < 4 && is_blank(s[in.bytes])) {
    in.columns = s[in.bytes] == '\t' ? (in.columns / 4 + 1) * 4 : in.columns + 1;
    ++in.bytes;
  }
  return in;
}

// The length of the list marker that `s` starts with, the blank after it
// included: "-", "*" or "+", or up to 9 digits and "." or ")"; 0 for none.
inline size_t list_marker(std::string_view s) {
  if (s.size() >= 2 && (s[0] == '-' || s[0] == '*' || s[0] == '+') && is_blank(s[1])) return 2;
  size_t d = 0;
  while (d < s.size() && d < 9 && s[d] >= '0' && s[d] <= '9') ++d;
  if (d > 0 && d + 1 < s.size() && (s[d] == '.' || s[d] == ')') && is_blank(s[d + 1])) return d + 2;
  return 0;
}
// The length of the block-quote marker that `s` starts with: ">" and the
// space after it, if one does; 0 for none.
inline size_t block_quote_marker(std::string_view s) {
  if (s.empty() || s[0] != '>') return 0;
  return s.size() > 1 && s[1] == ' ' ? 2 : 1;
}
// `s` starts with a marker of either.
inline bool starts_container(std::string_view s) { return block_quote_marker(s) > 0 || list_marker(s) > 0; }
// The text of a block-quote or list line after all its markers.
std::string_view inside_containers(std::string_view line);

// "```" or "~~~" at the very start of `s`.
inline bool starts_fence_marks(std::string_view s) { return s.substr(0, 3) == "```" || s.substr(0, 3) == "~~~"; }
// A line that opens a fenced code block: up to 3 spaces, 3 or more
// backticks or tildes, and for backticks an info string without one.
bool is_fence_opening(std::string_view line);
// The indent of a line that closes a fence of `length` marks `mark`, or
// npos when it does not.
size_t closing_fence_indent(std::string_view line, char mark, size_t length);

// An ATX heading: up to 3 spaces, 1 to 6 "#", then a blank or the end.
// `from` may go on past the line.
inline bool is_atx_heading(std::string_view from) {
  std::string_view t = from.substr(leading_spaces(from));
  size_t marks = std::min(t.find_first_not_of('#'), t.size());
  return marks >= 1 && marks <= 6 && (marks == t.size() || is_space(t[marks]));
}
// A setext heading's underline: a run of "=" or of "-", blanks after it.
inline bool is_setext_underline(std::string_view line) {
  std::string_view t = line.substr(leading_spaces(line));
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  return !t.empty() &&
         (t.find_first_not_of('=') == std::string_view::npos || t.find_first_not_of('-') == std::string_view::npos);
}
// A thematic break: 3 or more of one of "-", "*" and "_", blanks between.
bool is_thematic_break(std::string_view line);

// The kind of HTML block that `line` starts as cmark-gfm 0.29 reads it,
// 1 to 7, or 0 for none: the kinds that end at a closing text (1 to 5)
// and those that end at a blank line (6 and 7).  Kind 7 cannot interrupt
// a paragraph.
int html_block_start(std::string_view line);
// A tag name that starts an HTML block of kind 6 for cmark-gfm, in any
// case.
bool is_block_tag_name(std::string_view name);

// What pandoc reads verbatim, blank lines and all, from its start text to
// its end text: comments, <pre>, <script>, <style> and <textarea>, "<?",
// CDATA and "<!".  Start texts are lower case, matched without case.
struct RawRun {
  char start_text[10], end_text[12];  // in place, so the table needs no relocation
  std::string_view start() const { return start_text; }
  std::string_view end() const { return end_text; }
  // A tag, as opposed to a comment or a declaration.
  bool is_tag() const { return start_text[1] >= 'a' && start_text[1] <= 'z'; }
};
// Every run, tried in this order.
extern const RawRun raw_runs[8];
inline const RawRun &comment_run() { return raw_runs[0]; }
// `text` holds `what`, letters compared without case.
bool contains_folded(std::string_view text, std::string_view what);
// `text` starts with `what`, likewise.
inline bool starts_folded(std::string_view text, std::string_view what) {
  return contains_folded(text.substr(0, what.size()), what);
}

// A footnote definition's start, "[^label]:" after up to 3 spaces, with a
// label of no blanks; sets `label` to a view of it.
bool starts_definition(std::string_view line, std::string_view *label);
// A link reference definition's start, "[label]:" after up to 3 spaces.
inline bool starts_link_definition(std::string_view line) {
  size_t i = leading_spaces(line);
  if (i >= line.size() || line[i] != '[') return false;
  size_t close = line.find(']', i + 1);
  return close != std::string_view::npos && close + 1 < line.size() && line[close + 1] == ':';
}
// A whole link reference definition on one line, as both renderers read
// it: "[label]: destination", and maybe a title that ends on the line.
bool is_whole_link_definition(std::string_view line);

// ": text" or "~ text": a definition of a definition list, for pandoc.
inline bool starts_list_definition(std::string_view line) {
  size_t i = leading_spaces(line);
  return i + 1 < line.size() && (line[i] == ':' || line[i] == '~') && is_blank(line[i + 1]);
}
// A pipe table's delimiter row: pipes, dashes, colons and blanks.
inline bool is_pipe_delimiter(std::string_view s) {
  // Most lines fail at their first byte, tested without a search.
  return !s.empty() && (s[0] == '|' || s[0] == '-' || s[0] == ':' || is_blank(s[0])) &&
         s.find_first_not_of("|-: \t") == std::string_view::npos && s.find('|') != std::string_view::npos &&
         s.find('-') != std::string_view::npos;
}
// The dashed line of a table that pandoc reads by the columns of its
// text: groups of dashes apart, or a grid's "+---+".
inline bool is_positional_rule(std::string_view s) {
  // Most lines fail at their first byte, tested without a search.
  if (s.empty() || !(s[0] == '-' || s[0] == '=' || s[0] == ':' || s[0] == '+' || is_blank(s[0])) ||
      s.find_first_not_of("-=:+ \t") != std::string_view::npos)
    return false;
  size_t dashes = static_cast<size_t>(std::count(s.begin(), s.end(), '-') + std::count(s.begin(), s.end(), '='));
  if (dashes < 3) return false;
  size_t first = s.find_first_of("-=:+"), last = s.find_last_of("-=:+");
  return s.find('+') != std::string_view::npos ||
         s.substr(first, last - first).find_first_of(" \t") != std::string_view::npos;
}
// An inline note "^[" that does not end on its line.
bool opens_long_inline_note(std::string_view line);
// A backslash and a letter: a TeX command, for pandoc.
inline bool has_tex_command(std::string_view line) {
  for (size_t b = line.find('\\'); b != std::string_view::npos; b = line.find('\\', b + 2)) {
    char c = b + 1 < line.size() ? line[b + 1] : ' ';
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}
// A "<" that may start raw HTML, with no ">" after it.
bool opens_angle(std::string_view line);

}  // namespace markdown
