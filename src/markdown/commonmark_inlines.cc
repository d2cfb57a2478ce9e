// The inline reading of cmark-gfm, cut down to what can hide a bracket or
// take one: the scan goes byte by byte as cmark-gfm's does, keeps its
// stack of brackets, and at each "]" tries a link before a footnote
// reference, as cmark-gfm does.  Emphasis is left out: it never takes a
// bracket.
#include "markdown/commonmark_inlines.h"

#include <cstring>

#include "markdown/commonmark_scanners.h"
#include "markdown/line_predicates.h"
#include "text_skip.h"

namespace markdown {
namespace commonmark {
namespace {

constexpr size_t max_backticks = 80, max_label_length = 1000;
constexpr long no_match = -1;

// A host name's character, as cmark-gfm's autolinks take it: bytes of
// other scripts count as letters.
bool is_host_char(char c) { return is_alnum(c) || static_cast<unsigned char>(c) >= 0x80; }

// The length of a link's destination at `at`, or no_match.
long link_url(std::string_view s, size_t at) {
  size_t i = at;
  if (i < s.size() && s[i] == '<') {
    for (++i; i < s.size();) {
      if (s[i] == '>') {
        ++i;
        break;
      }
      if (s[i] == '\\') {
        i += 2;
      } else if (s[i] == '\n' || s[i] == '<') {
        return no_match;
      } else {
        ++i;
      }
    }
    return i >= s.size() ? no_match : static_cast<long>(i - at);
  }
  size_t parens = 0;
  while (i < s.size()) {
    if (s[i] == '\\' && i + 1 < s.size() && is_punct(s[i + 1])) {
      i += 2;
    } else if (s[i] == '(') {
      if (++parens > 32) return no_match;
      ++i;
    } else if (s[i] == ')') {
      if (parens == 0) break;
      --parens;
      ++i;
    } else if (is_space(s[i])) {
      if (i == at) return no_match;
      break;
    } else {
      ++i;
    }
  }
  return i >= s.size() ? no_match : static_cast<long>(i - at);
}

// A link label "[...]" at `at`: its length, or 0; `label` is its text,
// trimmed.
size_t link_label(std::string_view s, size_t at, std::string_view *label) {
  if (at >= s.size() || s[at] != '[') return 0;
  size_t i = at + 1, length = 0;
  while (i < s.size() && s[i] != '[' && s[i] != ']') {
    if (s[i] == '\\' && i + 1 < s.size() && is_punct(s[i + 1])) {
      i += 2;
      length += 2;
    } else {
      ++i;
      ++length;
    }
    if (length > max_label_length) return 0;
  }
  if (i >= s.size() || s[i] != ']') return 0;
  std::string_view t = s.substr(at + 1, i - at - 1);
  while (!t.empty() && cmark_isspace(t.front())) t.remove_prefix(1);
  while (!t.empty() && cmark_isspace(t.back())) t.remove_suffix(1);
  *label = t;
  return i + 1 - at;
}

size_t check_domain(std::string_view d, bool allow_short) {
  size_t i = 1, dots = 0, uscore1 = 0, uscore2 = 0;
  for (; i + 1 < d.size(); ++i) {
    if (d[i] == '_') {
      ++uscore2;
    } else if (d[i] == '.') {
      uscore1 = uscore2;
      uscore2 = 0;
      ++dots;
    } else if (!is_host_char(d[i]) && d[i] != '-') {
      break;
    }
  }
  if (uscore1 > 0 || uscore2 > 0) return 0;
  return allow_short || dots ? i : 0;
}

// Where an extended autolink stops: trailing punctuation and unmatched
// closing parentheses are left out.
size_t autolink_end(std::string_view d, size_t end) {
  size_t lt = d.substr(0, end).find('<');
  if (lt != std::string_view::npos) end = lt;
  while (end > 0) {
    char c = d[end - 1];
    if (one_of("?!.,:*_~'\"", c)) {
      --end;
    } else if (c == ';') {
      size_t e = end - 2;
      while (e > 0 && is_alpha(d[e])) --e;
      end = e < end - 2 && d[e] == '&' ? e : end - 1;
    } else if (c == ')') {
      size_t open = 0, close = 0;
      for (size_t i = 0; i < end; ++i) {
        open += d[i] == '(';
        close += d[i] == ')';
      }
      if (close <= open) break;
      --end;
    } else {
      break;
    }
  }
  return end;
}

struct Bracket {
  size_t at;  // of "[", or of the "[" of "!["
  bool image;
  bool active = true;
  bool bracket_after = false;
  size_t line_base;  // where the line of its "[" started
};

class InlineReader {
 public:
  InlineReader(std::string_view text, const std::unordered_set<std::string> &link_labels)
      : s_(text), link_labels_(link_labels) {
    while (!s_.empty() && is_space(s_.back())) s_.remove_suffix(1);
  }
  std::vector<Inline> read();

 private:
  char peek(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  void newline();
  void backticks();
  void backslash();
  void pointy_brace();
  void close_bracket();
  bool inline_link(size_t *end);
  bool reference_link(const Bracket &opener, size_t after, size_t *end);
  bool footnote_reference(const Bracket &opener, size_t close);
  void matched_link(const Bracket &opener);
  bool www_autolink();
  bool url_autolink();
  void text();

  std::string_view s_;
  const std::unordered_set<std::string> &link_labels_;
  size_t pos_ = 0;
  size_t line_base_ = 0;  // where the current line started, for columns
  std::vector<Bracket> brackets_;
  std::vector<Inline> found_;
  bool scanned_for_backticks_ = false;
  size_t last_run_[max_backticks + 1] = {};
};

std::vector<Inline> InlineReader::read() {
  while (pos_ < s_.size()) {
    switch (s_[pos_]) {
      case '\r':
      case '\n': newline(); break;
      case '`': backticks(); break;
      case '\\': backslash(); break;
      case '<': pointy_brace(); break;
      case '[':
        if (!brackets_.empty()) brackets_.back().bracket_after = true;
        brackets_.push_back({pos_, false, true, false, line_base_});
        ++pos_;
        break;
      case '!':
        if (peek(pos_ + 1) == '[' && peek(pos_ + 2) != '^') {
          if (!brackets_.empty()) brackets_.back().bracket_after = true;
          brackets_.push_back({pos_ + 1, true, true, false, line_base_});
          pos_ += 2;
        } else {
          ++pos_;
        }
        break;
      case ']': close_bracket(); break;
      case 'w':
        if (!www_autolink()) text();
        break;
      case ':':
        if (!url_autolink()) text();
        break;
      default: text();
    }
  }
  return std::move(found_);
}

void InlineReader::text() {
  ++pos_;
  // On to the next byte that may start an inline, or end a line.
  pos_ = static_cast<size_t>(find_stop<'\r', '\n', '`', '\\', '&', '<', '*', '_', '[', ']', '!', ':', 'w', '~'>(
                                 s_.data() + pos_, s_.data() + s_.size()) -
                             s_.data());
}

void InlineReader::newline() {
  if (peek(pos_) == '\r') ++pos_;
  if (peek(pos_) == '\n') ++pos_;
  line_base_ = pos_;
  while (peek(pos_) == ' ' || peek(pos_) == '\t') ++pos_;
}

void InlineReader::backticks() {
  size_t start = pos_, n = 0;
  while (peek(pos_) == '`') ++pos_, ++n;
  size_t after = pos_;
  if (n > max_backticks || (scanned_for_backticks_ && last_run_[n] <= after)) return;
  for (size_t i = after; i < s_.size();) {
    if (s_[i] != '`') {
      ++i;
      continue;
    }
    size_t run = 0;
    while (i < s_.size() && s_[i] == '`') ++i, ++run;
    if (run <= max_backticks) last_run_[run] = i - run;
    if (run == n) {
      found_.push_back({Inline::code, start, i, {}});
      pos_ = i;
      return;
    }
  }
  scanned_for_backticks_ = true;
}

void InlineReader::backslash() {
  ++pos_;
  if (is_punct(peek(pos_))) {
    ++pos_;
  } else if (peek(pos_) == '\r' || peek(pos_) == '\n') {
    // A hard line break, which leaves the columns counting on.
    if (peek(pos_) == '\r') ++pos_;
    if (peek(pos_) == '\n') ++pos_;
  }
}

void InlineReader::pointy_brace() {
  size_t start = pos_++;
  size_t n = autolink_uri(s_, pos_);
  Inline::What what = Inline::url;
  if (n == 0) n = autolink_email(s_, pos_);
  if (n == 0) {
    n = html_tag(s_, pos_);
    what = Inline::html;
  }
  if (n == 0) return;
  pos_ += n;
  found_.push_back({what, start, pos_, {}});
}

void InlineReader::close_bracket() {
  size_t close = pos_++;
  if (brackets_.empty()) return;
  Bracket opener = brackets_.back();
  if (!opener.active) {
    brackets_.pop_back();
    return;
  }
  size_t end = pos_;
  if (inline_link(&end) || reference_link(opener, pos_, &end)) {
    if (end > pos_) found_.push_back({Inline::url, pos_, end, {}});
    pos_ = end;
    matched_link(opener);
    return;
  }
  if (!opener.image && footnote_reference(opener, close)) {
    brackets_.pop_back();
    return;
  }
  brackets_.pop_back();
}

bool InlineReader::inline_link(size_t *end) {
  if (peek(pos_) != '(') return false;
  size_t sps = spacechars(s_, pos_ + 1);
  long n = link_url(s_, pos_ + 1 + sps);
  if (n == no_match) return false;
  size_t end_url = pos_ + 1 + sps + static_cast<size_t>(n);
  size_t start_title = end_url + spacechars(s_, end_url);
  size_t end_title = start_title == end_url ? start_title : start_title + link_title(s_, start_title);
  size_t end_all = end_title + spacechars(s_, end_title);
  if (peek(end_all) != ')') return false;
  *end = end_all + 1;
  return true;
}

bool InlineReader::reference_link(const Bracket &opener, size_t after, size_t *end) {
  std::string_view label;
  size_t n = link_label(s_, after, &label);
  bool found = n > 0;
  *end = found ? after + n : after;
  if ((!found || label.empty()) && !opener.bracket_after) {
    size_t text_start = opener.at + 1;
    label = s_.substr(text_start, after - 1 - text_start);
    found = true;
    // A shortcut or collapsed reference: "[]" after it is taken as well.
  }
  if (!found || label.size() > max_label_length || link_labels_.empty()) return false;
  std::string key = label_key(label);
  return !key.empty() && link_labels_.count(key) > 0;
}

// Links do not nest: the brackets before a link's text can no longer make
// one.
void InlineReader::matched_link(const Bracket &opener) {
  brackets_.pop_back();
  if (opener.image) return;
  for (auto b = brackets_.rbegin(); b != brackets_.rend(); ++b) {
    if (b->image) continue;
    if (!b->active) break;
    b->active = false;
  }
}

// A bracket that made no link, with a caret first: a footnote reference,
// whose label cmark-gfm takes by column, so that one going over a line
// end comes out empty.
bool InlineReader::footnote_reference(const Bracket &opener, size_t close) {
  size_t text_start = opener.at + 1, caret;
  if (peek(text_start) == '^')
    caret = text_start;
  else if (peek(text_start) == '\\' && peek(text_start + 1) == '^')
    caret = text_start + 1;
  else
    return false;
  if (close <= caret + 1) return false;
  long start_column = static_cast<long>(opener.at + 1 - opener.line_base);
  long end_column = static_cast<long>(close + 1 - line_base_);
  size_t length = start_column + 2 <= end_column ? static_cast<size_t>(end_column - start_column - 2) : 0;
  std::string_view label = s_.substr(caret + 1, length);
  std::string key = length >= 1 && length <= max_label_length ? label_key(label) : std::string();
  // What was read inside the brackets becomes the reference's label, and
  // is read no more: an inner reference is one no longer.
  while (!found_.empty() && found_.back().from > opener.at) found_.pop_back();
  found_.push_back({Inline::footnote_reference, opener.at, close + 1, std::move(key)});
  return true;
}

bool InlineReader::www_autolink() {
  if (!brackets_.empty()) return false;
  if (pos_ > 0 && !one_of("*_~(", s_[pos_ - 1]) && !cmark_isspace(s_[pos_ - 1])) return false;
  std::string_view d = s_.substr(pos_);
  if (d.size() < 4 || d.substr(0, 4) != "www.") return false;
  size_t end = check_domain(d, false);
  if (end == 0) return false;
  while (end < d.size() && !cmark_isspace(d[end])) ++end;
  end = autolink_end(d, end);
  if (end == 0) return false;
  found_.push_back({Inline::url, pos_, pos_ + end, {}});
  pos_ += end;
  return true;
}

bool InlineReader::url_autolink() {
  if (!brackets_.empty()) return false;
  std::string_view d = s_.substr(pos_);
  if (d.size() < 4 || d[1] != '/' || d[2] != '/') return false;
  size_t rewind = 0;
  while (rewind < pos_ && is_alpha(s_[pos_ - rewind - 1])) ++rewind;
  std::string_view link = s_.substr(pos_ - rewind);
  bool safe = false;
  for (const char *scheme : {"http://", "https://", "ftp://"}) {
    size_t n = std::strlen(scheme);
    if (link.size() <= n) continue;
    bool same = true;
    for (size_t i = 0; i < n; ++i)
      if ((link[i] | 0x20) != (scheme[i] | 0x20)) same = false;
    if (same && is_host_char(link[n])) safe = true;
  }
  if (!safe) return false;
  size_t domain = check_domain(d.substr(3), true);
  if (domain == 0) return false;
  size_t end = 3 + domain;
  while (end < d.size() && !cmark_isspace(d[end])) ++end;
  end = autolink_end(d, end);
  if (end == 0) return false;
  found_.push_back({Inline::url, pos_ - rewind, pos_ + end, {}});
  pos_ += end;
  return true;
}

size_t skip_spaces(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// After blanks, a line end or the end of the text: where it ends, or npos.
size_t line_end_after(std::string_view s, size_t i) {
  i = skip_spaces(s, i);
  if (i >= s.size()) return i;
  size_t j = i;
  if (s[j] == '\r') ++j;
  if (j < s.size() && s[j] == '\n') ++j;
  return j > i ? j : std::string_view::npos;
}

// Blanks with at most one line end among them.
size_t spaces_and_newline(std::string_view s, size_t i) {
  i = skip_spaces(s, i);
  size_t j = i;
  if (j < s.size() && s[j] == '\r') ++j;
  if (j < s.size() && s[j] == '\n') ++j;
  return j > i ? skip_spaces(s, j) : i;
}

}  // namespace

std::vector<Inline> read_inlines(std::string_view text, const std::unordered_set<std::string> &link_labels) {
  return InlineReader(text, link_labels).read();
}

size_t link_definition(std::string_view text, size_t at, std::string *key) {
  std::string_view s = text.substr(at);
  std::string_view label;
  size_t i = link_label(s, 0, &label);
  if (i == 0 || label.empty() || i >= s.size() || s[i] != ':') return 0;
  i = spaces_and_newline(s, i + 1);
  long url = link_url(s, i);
  if (url == no_match) return 0;
  i += static_cast<size_t>(url);
  size_t before_title = i;
  size_t t = spaces_and_newline(s, i);
  size_t title = t == before_title ? 0 : link_title(s, t);
  size_t end = title ? line_end_after(s, t + title) : std::string_view::npos;
  if (end == std::string_view::npos) end = line_end_after(s, before_title);
  if (end == std::string_view::npos) return 0;
  *key = label_key(label);
  return end;
}

std::string label_key(std::string_view label) {
  std::string key;
  bool blank = false;
  for (char c : label) {
    // A vertical tab or a form feed is part of the label to cmark-gfm.
    if (cmark_isspace(c)) {
      blank = !key.empty();
      continue;
    }
    if (blank) key.push_back(' ');
    blank = false;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return key;
}

}  // namespace commonmark
}  // namespace markdown
