// What a line of Markdown, or a byte of it, is, read from its bytes alone:
// each a pure function of the line, without its line end.
#pragma once

#include <cstring>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace markdown {

// Whether `c` is one of the characters of `set`; never the NUL that
// ends it, which std::strchr finds in any set.
inline bool one_of(const char *set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// A set of bytes, each tested by one lookup: for the loops that pass over
// ordinary text a byte at a time.
class ByteSet {
 public:
  constexpr explicit ByteSet(const char *chars) {
    for (; *chars != '\0'; ++chars) in_[static_cast<unsigned char>(*chars)] = true;
  }
  constexpr bool operator()(char c) const { return in_[static_cast<unsigned char>(c)]; }

 private:
  bool in_[256] = {};
};

// `c` in lower case if an ASCII letter, as std::tolower has it in the C
// locale the program runs in, without a call for each byte.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

// An ATX heading: up to 3 spaces, 1 to 6 "#", then a blank or the end.
// `from` may go on past the line.
inline bool is_atx_heading(std::string_view from) {
  std::string_view t = from.substr(leading_spaces(from));
  size_t marks = std::min(t.find_first_not_of('#'), t.size());
  return marks >= 1 && marks <= 6 && (marks == t.size() || is_space(t[marks]));
}
// A tag name that starts an HTML block of kind 6 for cmark-gfm, in any
// case.
bool is_block_tag_name(std::string_view name);

// Whether `text` holds what may open an HTML block of kinds 1 to 5, which
// go on over blank lines: "<!", "<?", or a "<pre", "<script", "<style" or
// "<textarea" in any case, wherever it stands.
bool may_open_html_run(std::string_view text);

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

}  // namespace markdown
