// The blocks as pandoc reads them.  pandoc tries its block parsers in a
// fixed order at each block start, and a container (quote, list item,
// note) takes its raw lines first and reads them again as blocks; so do
// we, on lines that remember their offsets in the document.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "background_call.h"
#include "markdown/stretches.h"

#include "markdown/line_predicates.h"
#include "markdown/pandoc_internal.h"
#include "markdown/spans.h"

namespace markdown {
namespace pandoc {

void Text::append(const Text &t, size_t from, size_t to) {
  extend(t.text.substr(from, to - from), &t);
  if (!at.empty()) at.pop_back();
  at.append(t.at, from, to + 1);
}

void Text::append_line(const Text &t, char newline, size_t offset) {
  /* Where the document holds the newline between the two, the newline's
     byte lies before `t`'s own, in the same buffer: safe to read. */
  bool between = shares_bytes_with(t) && !text.empty() && !t.text.empty() &&
                 text.data() + text.size() + 1 == t.text.data() && text.data()[text.size()] == newline;
  if (between) {
    text = std::string_view(text.data(), text.size() + 1);
  } else {
    copy_in(std::string_view(&newline, 1));
  }
  if (at.empty())
    at.push_back(offset);
  else
    at.set_back(offset);
  at.push_back(offset + 1);
  append(t, 0, t.text.size());
}

const std::pair<const char *, const char *> raw_spans[5] = {{"<!--", "-->"},
                                                            {"<pre", "</pre>"},
                                                            {"<script", "</script>"},
                                                            {"<style", "</style>"},
                                                            {"<textarea", "</textarea>"}};

namespace {
constexpr ByteSet not_in_label(" \t\r\n]");
}  // namespace

bool is_label_char(char c) { return !not_in_label(c) && c != '\0'; }

namespace {

using LineList = std::vector<Text>;

Text expanded(std::string_view bytes, size_t pos, size_t text_end);

// The document's lines, made a chunk of them at a time, when a reader
// first asks for one of them: made for every line at once, at 56 bytes
// a line, the lines of a document of short lines would cost more than
// the document itself.  Where each chunk starts is all that is kept.
class DocumentLines {
 public:
  static constexpr size_t chunk = 256;  // lines
  // The chunks' starts, found in `pieces` pieces side by side.
  DocumentLines(std::string_view bytes, size_t pieces);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The lines of chunk `c`, their tabs expanded and carriage returns left
  // out, into `out` on.
  void make_chunk(size_t c, Text *out) const;
  // The first line from `k` on, past the first, that starts with a letter
  // after a blank line, or size(): found in the bytes, none of the lines
  // made.
  size_t letter_after_blank(size_t k) const;
  // Every line, made once for all readers, side by side, when a reader
  // first asks: for one that reads on far without standing between
  // blocks, as through a comment that never closes.  Made a chunk at a
  // time, it would hold all those lines itself, and so would every other
  // reader that went that way.
  const Text *all() const;

 private:
  struct Destroy {
    size_t n;
    void operator()(Text *t) const {
      std::destroy(t, t + n);
      ::operator delete(t);
    }
  };
  std::string_view bytes_;
  size_t size_ = 0;
  size_t pieces_;
  std::vector<size_t> chunk_starts_;
  mutable std::once_flag all_made_;
  mutable std::unique_ptr<Text, Destroy> all_{nullptr, Destroy{0}};
};

// The lines a reader reads: a view of a list, which readers of other
// stretches of the document may read at the same time, and so none
// changes, or the document's lines, each made as the reader first asks
// for it.  Where a reader reads on after a tag on the tag's line, the
// line gets a new start: that line is held here, beside the list, until
// another takes its place.  The reader has then left the lines before it.
class Lines {
 public:
  explicit Lines(const LineList &list) : list_(list.data()), size_(list.size()) {}
  Lines(const Text *list, size_t size) : list_(list), size_(size) {}
  explicit Lines(const DocumentLines &document) : document_(&document), size_(document.size()) {}
  // A copy makes its lines anew.
  Lines(const Lines &other)
      : list_(other.list_),
        document_(other.document_),
        size_(other.size_),
        changed_at_(other.changed_at_),
        changed_(other.changed_) {}
  Lines &operator=(const Lines &) = delete;
  const Text &operator[](size_t k) const {
    if (k == changed_at_) return changed_;
    if (list_) return list_[k];
    size_t c = k / DocumentLines::chunk;
    return c < made_.size() && made_[c] ? made_[c][k % DocumentLines::chunk] : made(k);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Text &front() const { return (*this)[0]; }
  void replace(size_t k, Text t) {
    changed_ = std::move(t);
    changed_at_ = k;
  }
  // Whether line `k` is as the list holds it.
  bool as_listed(size_t k) const { return k != changed_at_; }
  // The reader stands between blocks at line `k`, holding none of the
  // lines before it: those made are given up, and made again if asked
  // for.
  void forget_before(size_t k) const {
    size_t kept = 0;
    for (size_t c : live_) {
      if ((c + 1) * DocumentLines::chunk <= k)
        made_[c].reset();
      else
        live_[kept++] = c;
    }
    live_.resize(kept);
  }

 private:
  // How many chunks a reader makes for itself before it takes the lines
  // made for all.
  static constexpr size_t own_chunks = 16;
  // Out of the way of the lines already made, which most asks are for.
  [[gnu::noinline]] const Text &made(size_t k) const {
    size_t c = k / DocumentLines::chunk;
    if (made_.empty()) made_.resize(size_ / DocumentLines::chunk + 1);
    if (!made_[c] && live_.size() >= own_chunks) {
      // What it holds may still be asked for, and stays until it is
      // given up.
      list_ = document_->all();
      return list_[k];
    }
    if (!made_[c]) {
      made_[c] = std::make_unique<Text[]>(std::min(DocumentLines::chunk, size_ - c * DocumentLines::chunk));
      document_->make_chunk(c, made_[c].get());
      live_.push_back(c);
    }
    return made_[c][k % DocumentLines::chunk];
  }

  mutable const Text *list_ = nullptr;
  const DocumentLines *document_ = nullptr;
  size_t size_;
  size_t changed_at_ = SIZE_MAX;
  Text changed_;
  // The document's lines made, a chunk of them at a time, and which
  // chunks are made.
  mutable std::vector<std::unique_ptr<Text[]>> made_;
  mutable std::vector<size_t> live_;
};

bool blank(const Text &l) {
  return std::all_of(l.text.begin(), l.text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// Columns of indent, tabs to stops of 4, and the bytes they take.
size_t indent(const Text &l, size_t *bytes = nullptr) {
  size_t col = 0, i = 0;
  for (; i < l.text.size() && (l.text[i] == ' ' || l.text[i] == '\t'); ++i)
    col = l.text[i] == '\t' ? col / 4 * 4 + 4 : col + 1;
  if (bytes) *bytes = i;
  return col;
}

// The line without up to `cols` columns of indent; a tab that crosses the
// limit goes whole, as pandoc's tab expansion leaves nothing of it.
Text dedent(const Text &l, size_t cols) {
  size_t col = 0, i = 0;
  while (i < l.text.size() && col < cols && (l.text[i] == ' ' || l.text[i] == '\t')) {
    col = l.text[i] == '\t' ? col / 4 * 4 + 4 : col + 1;
    ++i;
  }
  Text t;
  t.append(l, i, l.text.size());
  return t;
}

// Lines [from, to) as one text, a newline after each but the last.
Text joined(const Lines &l, size_t from, size_t to) {
  Text t;
  for (size_t k = from; k < to; ++k) {
    if (k > from)
      t.append_line(l[k], '\n', l[k - 1].at.back());
    else
      t.append(l[k], 0, l[k].text.size());
  }
  return t;
}

std::string_view rest(const Text &l) {
  size_t b;
  indent(l, &b);
  return std::string_view(l.text).substr(b);
}

// "[^label]" at `s`: its length, or 0.
size_t note_marker(std::string_view s) {
  if (s.substr(0, 2) != "[^") return 0;
  size_t i = 2;
  while (i < s.size() && is_label_char(s[i])) ++i;
  return i > 2 && i < s.size() && s[i] == ']' ? i + 1 : 0;
}

size_t fence_length(std::string_view s, char *c) {
  if (s.empty() || (s[0] != '`' && s[0] != '~')) return 0;
  size_t n = 0;
  while (n < s.size() && s[n] == s[0]) ++n;
  if (n < 3) return 0;
  // pandoc takes one word or a braced list of attributes after the fence.
  size_t i = s.find_first_not_of(" \t", n);
  if (i != std::string_view::npos && s[i] == '{') {
    i = s.find('}', i);
    if (i == std::string_view::npos) return 0;
    ++i;
  } else if (i != std::string_view::npos) {
    while (i < s.size() && !one_of(" \t\r", s[i]) && s[i] != '`') ++i;
  }
  if (i != std::string_view::npos && s.find_first_not_of(" \t\r", i) != std::string_view::npos) return 0;
  *c = s[0];
  return n;
}

// `s` with its ASCII letters in lower case, as tag names compare.
std::string lowered(std::string_view s) {
  std::string low(s);
  for (char &c : low) c = ascii_lower(c);
  return low;
}

bool starts_with_tag(std::string_view s, const char *const *tags, bool closing) {
  if (s.empty() || s[0] != '<') return false;
  size_t i = 1;
  if (closing && i < s.size() && s[i] == '/') ++i;
  for (const char *const *t = tags; *t; ++t) {
    size_t n = std::strlen(*t);
    if (s.size() < i + n) continue;
    bool same = true;
    for (size_t k = 0; k < n && same; ++k) same = ascii_lower(s[i + k]) == (*t)[k];
    if (same && (s.size() == i + n || one_of(" \t\r>/", s[i + n]))) return true;
  }
  return false;
}

const char *const verbatim_tags[] = {"pre", "script", "style", "textarea", nullptr};
const char *const block_tags[] = {
    "address", "article",  "aside",    "blockquote", "body",   "center", "dd",   "details",  "dialog", "dir",   "div",
    "dl",      "dt",       "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1",     "h2",    "h3",
    "h4",      "h5",       "h6",       "head",       "header", "hr",     "html", "li",       "main",   "menu",  "nav",
    "ol",      "p",        "section",  "summary",    "table",  "tbody",  "td",   "tfoot",    "th",     "thead", "tr",
    "ul",      "noscript", "iframe",   "video",      "audio",  "canvas", nullptr};

bool is_list_start(std::string_view s, size_t *width) {
  size_t i = 0;
  if (!s.empty() && one_of("*+-", s[0])) {
    i = 1;
  } else if (!s.empty() && s[0] == '(') {
    // "(1)", "(a)", "(iv)", and an example's "(@)" or "(@label)".
    size_t close = s.find(')');
    if (close == std::string_view::npos || close < 2 || close > 12) return false;
    std::string_view inside = s.substr(1, close - 1);
    bool example = inside[0] == '@' &&
                   inside.find_first_not_of("@abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-", 1) ==
                       std::string_view::npos;
    bool number = inside.find_first_not_of("0123456789") == std::string_view::npos;
    bool letter = inside.size() == 1 && std::isalpha(static_cast<unsigned char>(inside[0]));
    bool roman = inside.find_first_not_of("ivxlcdmIVXLCDM") == std::string_view::npos;
    if (!example && !number && !letter && !roman) return false;
    i = close + 1;
  } else if (s.size() >= 2 && s[0] == '#' && (s[1] == '.' || s[1] == ')')) {
    i = 2;
  } else {
    while (i < s.size() && i < 9 && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == 0 && s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == '.') i = 1;
    if (i == 0 || i >= s.size() || (s[i] != '.' && s[i] != ')')) return false;
    ++i;
  }
  if (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') return false;
  /* The marker takes the blanks after it, up to four, with it: its
     items go on at their indent.  Past four, it takes one, and the rest
     indent the item's first line.  With none, as at the end of the
     line, the next line's indent need only pass the marker. */
  size_t j = i;
  while (j < s.size() && j - i < 5 && s[j] == ' ') ++j;
  if (j - i == 5) {
    *width = i + 1;
  } else {
    if (j < s.size() && s[j] == '\t') ++j;
    *width = j;
  }
  return true;
}

// The kind of a list marker, which every item of one list shares: any
// bullet; or an ordered marker's style (numbers, letters or numerals of
// either case, an example's "@", "#") and its delimiter.  Letters and
// numerals are not told apart.
std::pair<char, char> list_kind(std::string_view s) {
  if (one_of("*+-", s[0])) return {'*', 0};
  size_t i = s[0] == '(' ? 1 : 0;
  char style = s[i];
  if (std::isdigit(static_cast<unsigned char>(style)))
    style = '0';
  else if (std::isalpha(static_cast<unsigned char>(style)))
    style = std::isupper(static_cast<unsigned char>(style)) ? 'A' : 'a';
  if (i == 1) return {style, '('};
  while (i < s.size() && s[i] != '.' && s[i] != ')') ++i;
  return {style, i < s.size() ? s[i] : 0};
}

// A bullet list item's marker: such a list comes before a heading or a
// table, an ordered one after them.
bool is_bullet_start(std::string_view s) {
  size_t width;
  return !s.empty() && one_of("*+-", s[0]) && is_list_start(s, &width);
}

// A setext heading's underline: "=" or "-" alone, indented less than 4.
// A setext heading's underline, which starts at the margin.
bool is_underline(const Text &line) {
  if (indent(line) > 0) return false;
  std::string_view u = rest(line);
  while (!u.empty() && one_of(" \t\r", u.back())) u.remove_suffix(1);
  return !u.empty() &&
         (u.find_first_not_of('=') == std::string_view::npos || u.find_first_not_of('-') == std::string_view::npos);
}

bool is_rule(std::string_view s) {
  char c = 0;
  size_t n = 0;
  for (char x : s) {
    if (x == ' ' || x == '\t' || x == '\r') continue;
    if (c && x != c) return false;
    if (!one_of("*-_", x)) return false;
    c = x;
    ++n;
  }
  return n >= 3;
}

// A line that starts a list item: a marker indented less than 4, which
// no rule of dashes or stars is; `width` takes the marker's width.
bool starts_item(const Text &line, size_t *width = nullptr) {
  size_t w;
  return indent(line) < 4 && is_list_start(rest(line), width ? width : &w) && !is_rule(line.text);
}

size_t fence_end(const Lines &l, size_t i);
bool opens_code_span(std::string_view t);
std::vector<std::pair<size_t, size_t>> pipe_cells(std::string_view row);
size_t definition_after(const Lines &l, size_t i);
bool starts_definition(const Text &line);
bool is_key_target(std::string_view s);
bool is_caption_start(const Text &line);

// Which lines a code span takes, as pandoc pairs backtick runs: a run
// opens a code span that the next run of its length closes, and a run
// that nothing closes gives up its first backtick and opens again with
// the rest, so the tail of a long run may close on a later line.  A code
// span stops short of a blank line, and in a list of a line that starts
// a list.  Where `escapes` holds, as in inlines, a backslash escapes the
// backtick after it from opening, though not from closing; pandoc reads
// a list item's raw lines without them.
class CodeSpanLines {
 public:
  CodeSpanLines(const Lines &l, bool escapes, bool in_list) : l_(l), escapes_(escapes), in_list_(in_list) {}
  // The line on which a read of line `k` from byte `from` ends, at a line
  // end that no code span holds.
  size_t last_taken(size_t k, size_t from);
  // Whether these are the runs of `l`.
  bool reads(const Lines &l) const { return &l == &l_; }
  // Whether a run was found before `source` on line `k`, which has lost
  // its start up to there: the runs are then no longer the line's.
  bool held_before(size_t k, size_t source) const;

 private:
  // Runs are placed by their offset in the document, which stays when a
  // line loses its start.
  struct Run {
    size_t line, source, length;
    size_t opens;  // backticks it may open with: one fewer when escaped
  };
  void find_runs(size_t k);
  bool stops_span(size_t k) const;
  const Lines &l_;
  bool escapes_, in_list_;
  size_t segment_ = SIZE_MAX;  // the first line of the runs held
  size_t segment_end_ = 0;     // and the line after their last
  std::vector<Run> runs_;      // in the order of the text
  // For each length, the indexes of the runs of it, in order.
  std::vector<std::vector<size_t>> by_length_;
};

bool CodeSpanLines::stops_span(size_t k) const { return blank(l_[k]) || (in_list_ && starts_item(l_[k])); }

/* The runs of the lines from `k` that one code span may cross. */
void CodeSpanLines::find_runs(size_t k) {
  if (k >= segment_ && k < segment_end_) return;
  runs_.clear();
  by_length_.clear();
  segment_ = k;
  for (segment_end_ = k; segment_end_ < l_.size() && (segment_end_ == k || !stops_span(segment_end_)); ++segment_end_) {
    std::string_view t = l_[segment_end_].text;
    for (size_t i = t.find('`'); i != std::string_view::npos; i = t.find('`', i)) {
      size_t n = std::min(t.find_first_not_of('`', i), t.size()) - i;
      size_t slashes = 0;
      while (escapes_ && slashes < i && t[i - 1 - slashes] == '\\') ++slashes;
      if (n >= by_length_.size()) by_length_.resize(n + 1);
      by_length_[n].push_back(runs_.size());
      runs_.push_back({segment_end_, l_[segment_end_].at[i], n, n - slashes % 2});
      i += n;
    }
  }
}

bool CodeSpanLines::held_before(size_t k, size_t source) const {
  if (k < segment_ || k >= segment_end_) return false;
  auto r = std::lower_bound(runs_.begin(), runs_.end(), k, [](const Run &x, size_t line) { return x.line < line; });
  return r != runs_.end() && r->line == k && r->source < source;
}

size_t CodeSpanLines::last_taken(size_t k, size_t from) {
  find_runs(k);
  size_t source = from < l_[k].at.size() ? l_[k].at[from] : SIZE_MAX;
  auto r = std::lower_bound(runs_.begin(), runs_.end(), std::make_pair(k, source),
                            [](const Run &x, std::pair<size_t, size_t> p) {
                              return x.line != p.first ? x.line < p.first : x.source < p.second;
                            });
  size_t line = k;
  for (size_t i = static_cast<size_t>(r - runs_.begin()); i < runs_.size() && runs_[i].line == line;) {
    /* The longest tail of the run that a later run of its length closes
       wins, tried from the whole run down. */
    size_t close = SIZE_MAX;
    for (size_t m = runs_[i].opens; m > 0 && close == SIZE_MAX; --m) {
      if (m >= by_length_.size()) continue;
      const std::vector<size_t> &same = by_length_[m];
      auto next = std::upper_bound(same.begin(), same.end(), i);
      if (next != same.end()) close = *next;
    }
    if (close == SIZE_MAX) {
      ++i;
      continue;
    }
    line = runs_[close].line;
    i = close + 1;
  }
  return line;
}

class BlockReader {
 public:
  BlockReader(Blocks &out, bool in_note, bool top) : out_(out), in_note_(in_note), top_(top) {}
  void read(Lines lines);
  // One step of a read: a blank line at `i`, or the block that starts
  // there.  `i` goes past it.
  void step(Lines &lines, size_t &i);
  // Whether a reader of the same lines that starts at line `i`, after a
  // blank line, reads on from there as this one does: this one stands
  // between blocks after a blank line, and line `i` has kept its start.
  // Nothing else it holds tells what it reads next.
  bool reads_on_as_anew(const Lines &lines, size_t i) const { return after_blank_ && lines.as_listed(i); }

 private:
  bool try_fence(Lines &l, size_t &i);
  bool try_yaml(Lines &l, size_t &i);
  bool try_verbatim_html(Lines &l, size_t &i);
  bool try_html_tag_line(Lines &l, size_t &i);
  bool try_indented_code(Lines &l, size_t &i);
  bool try_tex_environment(Lines &l, size_t &i);
  bool try_quote(Lines &l, size_t &i);
  void note_heading_left_open(const Lines &l, size_t i);
  bool try_setext_heading(Lines &l, size_t &i, bool list_may_start);
  size_t find_line(const Lines &l, size_t from, const std::string &needle, bool fold_case);
  bool try_simple_table(Lines &l, size_t &i, bool list_may_start);
  void simple_table_cells(const Lines &l, size_t row, const std::vector<size_t> &columns);
  bool try_list(Lines &l, size_t &i);
  bool try_note(Lines &l, size_t &i);
  bool try_link_key(Lines &l, size_t &i);
  bool try_pipe_table(Lines &l, size_t &i);
  bool try_line_block(Lines &l, size_t &i);
  bool try_definition_list(Lines &l, size_t &i);
  void paragraph(Lines &l, size_t &i);
  void note_block_tags_inside(const Lines &l, size_t from, size_t to, bool paragraph);
  bool tag_parts_paragraph(const Lines &l, size_t from, size_t to, size_t k, size_t lt);
  void code(const Lines &l, size_t from, size_t to, Construct what);
  void note_columns(const Lines &l, size_t from, size_t to);
  Leaf *leaf(const Lines &l, size_t from, size_t to);
  void note_brackets_closed_nowhere(const Lines &l, size_t from, Leaf &leaf);
  // `note`: the lines are a note's, whose text pandoc ends with a blank
  // line, as it does the document's.
  void nested(const LineList &lines, bool in_note, bool in_list, bool note = false);

  Blocks &out_;
  bool in_note_, top_;
  bool in_list_ = false;  // in a list item, where a list needs no blank line before it
  bool after_blank_ = true;
  size_t depth_ = 0;         // of the containers around these lines
  bool ends_blank_ = false;  // the text ends with a blank line, as a note's does
  // The lines as one text, which pandoc reads a container as: made when
  // a leaf first needs it.  A line that loses its start later keeps it
  // here, which only adds a tag for the search to pass over.
  struct Scope {
    explicit Scope(const Lines &l) : text(joined(l, 0, l.size())), closer(text.text) {}
    // Where the byte at document offset `source` stands in the text.
    size_t index_of(size_t source) const {
      size_t lo = 0, hi = text.at.size();
      while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (text.at[mid] < source)
          lo = mid + 1;
        else
          hi = mid;
      }
      return lo;
    }
    Text text;
    LinkCloser closer;
  };
  std::unique_ptr<Scope> scope_;
  // The last search for each closing text, as in find_line().
  struct LineSearch {
    size_t asked, found;
  };
  std::unordered_map<std::string, LineSearch> searches_;
  void line_changed(const Lines &l, size_t k);
  // The first blank line from `from` on, or l.size(); the last answer
  // stands for any line up to it, so headings in a row search once.
  size_t next_blank(const Lines &l, size_t from) {
    if (from < blank_asked_ || from > blank_found_) {
      blank_asked_ = from;
      for (blank_found_ = from; blank_found_ < l.size() && !blank(l[blank_found_]);) ++blank_found_;
    }
    return blank_found_;
  }
  size_t blank_asked_ = SIZE_MAX, blank_found_ = 0;
  // The first line from `from` on that opens a fence, or l.size(); kept
  // as next_blank() keeps its answer.
  size_t next_fence(const Lines &l, size_t from);
  size_t fence_asked_ = SIZE_MAX, fence_found_ = 0;
  size_t paragraph_end(const Lines &l, size_t k, bool in_list = false);
  bool row_code_span_goes_on(const Lines &l, size_t r);
  CodeSpanLines &code_spans(const Lines &l, bool in_list) {
    std::unique_ptr<CodeSpanLines> &cached = spans_[in_list];
    if (!cached || !cached->reads(l)) cached = std::make_unique<CodeSpanLines>(l, true, in_list);
    return *cached;
  }
  // The code spans of the lines, as paragraphs pair them, out of lists
  // and in them: kept from one paragraph to the next.
  std::unique_ptr<CodeSpanLines> spans_[2];
};

/* Line `k` lost its start.  A search that found its text there may find
   it no longer; one that passed over it still would. */
void BlockReader::line_changed(const Lines &l, size_t k) {
  fence_asked_ = SIZE_MAX;
  for (auto it = searches_.begin(); it != searches_.end();)
    it = it->second.found == k ? searches_.erase(it) : std::next(it);
  for (auto &s : spans_)
    if (s && s->held_before(k, l[k].at.front())) s.reset();
}

/* The first line from `from` on that holds `needle`, or l.size().  The
   last answer stands for any line between the one last asked and it, so
   a run of openers that never close costs one search, not one each. */
size_t BlockReader::find_line(const Lines &l, size_t from, const std::string &needle, bool fold_case) {
  // A search that folds case and one that does not answer apart.
  auto [it, fresh] = searches_.try_emplace((fold_case ? "i:" : "s:") + needle, LineSearch{from, 0});
  LineSearch &s = it->second;
  if (!fresh && s.asked <= from && from <= s.found) return s.found;
  size_t k = from;
  for (; k < l.size(); ++k) {
    if (!fold_case) {
      if (l[k].text.find(needle) != std::string::npos) break;
      continue;
    }
    if (lowered(l[k].text).find(needle) != std::string::npos) break;
  }
  s = {from, k};
  return k;
}

void BlockReader::read(Lines lines) {
  size_t i = 0;
  while (i < lines.size()) {
    if (reads_on_as_anew(lines, i)) lines.forget_before(i);
    step(lines, i);
  }
}

/* A blank line, or a block from its first line. */
void BlockReader::step(Lines &lines, size_t &i) {
  if (blank(lines[i])) {
    ++i;
    after_blank_ = true;
    return;
  }
  bool start = after_blank_;
  after_blank_ = false;
  if (try_fence(lines, i) || try_yaml(lines, i)) return;
  if (try_setext_heading(lines, i, start)) return;
  if (is_atx_heading(rest(lines[i])) && indent(lines[i]) == 0) {
    if (Leaf *f = leaf(lines, i, i + 1)) f->heading = true;
    note_heading_left_open(lines, i);
    note_block_tags_inside(lines, i, i + 1, false);
    ++i;
    after_blank_ = true;
    return;
  }
  if (try_verbatim_html(lines, i) || try_html_tag_line(lines, i)) return;
  if (try_simple_table(lines, i, start)) return;
  /* pandoc tries a bullet list first, then a table, and only after the
     table indented code, TeX, a quote and an ordered list. */
  if (!is_bullet_start(rest(lines[i])) && try_pipe_table(lines, i)) return;
  if (try_indented_code(lines, i) || try_tex_environment(lines, i) || try_quote(lines, i)) return;
  if ((start || in_note_ || in_list_) && try_list(lines, i)) return;
  if (try_pipe_table(lines, i) || try_line_block(lines, i) || try_definition_list(lines, i) || try_note(lines, i) ||
      try_link_key(lines, i))
    return;
  paragraph(lines, i);
}

/* A simple, multiline or grid table, which this reader takes for a
   paragraph: a line of dashes in groups apart or a grid's "+---+", or a
   paragraph that a line of dashes opens. */
void BlockReader::note_columns(const Lines &l, size_t from, size_t to) {
  std::string_view first = rest(l[from]);
  bool opens = to > from + 1 && first.size() >= 3 && first.find_first_not_of("- \t\r") == std::string_view::npos;
  for (size_t k = from; k < to && !opens; ++k) opens = is_positional_rule(rest(l[k]));
  if (!opens) return;
  out_.by_columns.emplace_back(l[from].at.front(), l[to - 1].at.back());
  /* pandoc reads each cell on its own, cut where the columns are: what
     the paragraph's inlines read across a cut, such as a tag or a code
     span, it does not. */
  out_.unsure.push_back({l[from].at.front(), l[to - 1].at.back(), Construct::table});
}

/* A heading's inlines go on over its line end while one is open: a code
   span to the next blank line, a tag to its ">" past blank lines.  What
   they take is not certain. */
void BlockReader::note_heading_left_open(const Lines &l, size_t i) {
  std::string_view t = l[i].text;
  size_t lt = t.rfind('<');
  bool tag = lt != std::string::npos && lt + 1 < t.size() && std::isalpha(static_cast<unsigned char>(t[lt + 1])) &&
             t.find('>', lt) == std::string::npos;
  size_t k = i + 1;
  if (tag) {
    k = find_line(l, k, ">", false);
    tag = k < l.size();  // with no ">" after it, it is text
  }
  if (!tag && !opens_code_span(t)) return;
  if (!tag) k = i + 1;
  // A code span there takes fences and all to a blank line, and a fence
  // it takes pairs the fences after it otherwise.
  k = std::max(next_blank(l, std::min(k, l.size())), i + 1);
  if (next_fence(l, i + 1) < k) k = l.size();
  out_.unsure.push_back({l[i].at.front(), l[k - 1].at.back(), Construct::open_heading});
}

size_t BlockReader::next_fence(const Lines &l, size_t from) {
  if (from < fence_asked_ || from > fence_found_) {
    fence_asked_ = from;
    char c;
    for (fence_found_ = from; fence_found_ < l.size(); ++fence_found_)
      if (indent(l[fence_found_]) < 4 && fence_length(rest(l[fence_found_]), &c)) break;
  }
  return fence_found_;
}

/* Any line over an underline is a heading, whatever it would start
   otherwise: an ATX heading, a quote, code, a note; only a bullet list
   comes first. */
bool BlockReader::try_setext_heading(Lines &l, size_t &i, bool list_may_start) {
  if (i + 1 >= l.size() || !is_underline(l[i + 1])) return false;
  if ((list_may_start || in_note_ || in_list_) && indent(l[i]) < 4 && is_bullet_start(rest(l[i]))) return false;
  /* A heading's inlines that may go on past its line, a code span, raw
     HTML, TeX or math left open, make pandoc read it otherwise, such as
     a table of one column over dashes, or a paragraph that takes the
     underline in: up to the next blank line, what it reads is not
     certain.  Over "=" a code span counts only where a later line closes
     it. */
  std::string_view t = l[i].text;
  bool dashes = rest(l[i + 1])[0] == '-';
  bool code_goes_on = opens_code_span(t) && (dashes || code_spans(l, in_list_).last_taken(i, 0) > i);
  if (code_goes_on || t.find_first_of("<\\$") != std::string_view::npos) {
    size_t k = next_blank(l, i + 2);
    out_.unsure.push_back({l[i].at.front(), l[k - 1].at.back(), Construct::open_heading});
  }
  if (Leaf *f = leaf(l, i, i + 2)) f->heading = true;
  i += 2;
  after_blank_ = true;
  return true;
}

// Dashes in two groups or more, blanks between: the line under a simple
// table's header.
bool is_column_rule(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  if (s.empty() || s[0] != '-' || s.find_first_not_of("- ") != std::string_view::npos) return false;
  return s.find(' ') != std::string_view::npos;
}

// Where each column of a simple table starts, in characters: at each
// group of dashes of its rule.
std::vector<size_t> column_starts(std::string_view rule) {
  std::vector<size_t> starts;
  size_t k = rule.find_first_not_of(' ');
  while (k < rule.size() && rule[k] == '-') {
    starts.push_back(k);
    k = rule.find_first_not_of('-', k);
    k = std::min(rule.find_first_not_of(' ', std::min(k, rule.size())), rule.size());
  }
  return starts;
}

// The byte of `s` at which its character `n` starts, or its size.
size_t byte_of_character(std::string_view s, size_t n) {
  for (size_t k = 0; k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80 && n-- == 0) return k;
  return s.size();
}

/* pandoc cuts a simple table's lines into cells where its columns start,
   the last to the end of the line, and reads each cell on its own: what
   runs over a cut, such as a tag or a code span, it reads in neither.
   What stands before the first column is dropped.  It counts the columns
   by the width each character takes on a screen, which this reader does
   not know but for ASCII: a line with other bytes before its last cut is
   cut as if each character took one, and is uncertain. */
void BlockReader::simple_table_cells(const Lines &l, size_t row, const std::vector<size_t> &columns) {
  std::string_view t = l[row].text;
  if (columns.empty()) return;
  std::string_view before_last = t.substr(0, byte_of_character(t, columns.back()));
  if (std::any_of(before_last.begin(), before_last.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    out_.unsure.push_back({l[row].at.front(), l[row].at.back(), Construct::table});
  for (size_t c = 0; c < columns.size(); ++c) {
    size_t from = byte_of_character(t, columns[c]);
    size_t to = c + 1 < columns.size() ? byte_of_character(t, columns[c + 1]) : t.size();
    if (from >= to) continue;
    Leaf f{{}, in_note_};
    f.alone = true;
    f.text.append(l[row], from, to);
    if (!may_hold_inlines_that_matter(f.text.text)) continue;
    note_brackets_closed_nowhere(l, std::string::npos, f);
    out_.leaves.push_back(std::move(f));
  }
}

/* A header line, a column rule and a row make a simple table, before
   any note, quote or indented code the header line would start; its
   cells are laid out by their columns. */
bool BlockReader::try_simple_table(Lines &l, size_t &i, bool list_may_start) {
  /* The header may be indented as far as it likes, the dashes by 3 at
     most: pandoc tries a table before indented code. */
  if (i + 2 >= l.size() || indent(l[i + 1]) >= 4 || blank(l[i + 2]) || !is_column_rule(rest(l[i + 1]))) return false;
  if (is_caption_start(l[i])) return false;
  if ((list_may_start || in_note_ || in_list_) && indent(l[i]) < 4 && is_bullet_start(rest(l[i]))) return false;
  size_t k = i + 2;
  while (k < l.size() && !blank(l[k])) ++k;
  std::vector<size_t> columns = column_starts(l[i + 1].text);
  for (size_t row = i; row < k; ++row)
    if (row != i + 1) simple_table_cells(l, row, columns);
  out_.by_columns.emplace_back(l[i].at.front(), l[k - 1].at.back());
  i = k;
  after_blank_ = true;
  return true;
}

void BlockReader::code(const Lines &l, size_t from, size_t to, Construct what) {
  if (from < to) out_.code.push_back({l[from].at.front(), l[to - 1].at.back(), what});
}

/* A leaf that nothing in it can make a note of or hide one with is not
   kept: most leaves of a long document are such, and the readings need
   none of them.  Null then. */
Leaf *BlockReader::leaf(const Lines &l, size_t from, size_t to) {
  Text t = joined(l, from, to);
  if (!may_hold_inlines_that_matter(t.text)) return nullptr;
  out_.leaves.push_back({std::move(t), in_note_});
  Leaf &f = out_.leaves.back();
  f.top = top_ && !in_note_;
  if (!f.top) note_brackets_closed_nowhere(l, from, f);
  return &f;
}

/* pandoc reads the text of a container, and of a table's cell, on its
   own: a bracket that a leaf there leaves open pairs only with what the
   container holds, and one that nothing in it closes is text.  Those up
   to the first that something may close are noted; from there on what
   the leaf holds is uncertain anyway.  `l` is the container's lines, or
   with `from` npos the leaf is a cell. */
void BlockReader::note_brackets_closed_nowhere(const Lines &l, size_t from, Leaf &leaf) {
  std::string_view t = leaf.text.text;
  /* The quick count may take a "]" in code for a close, so it answers
     only where nothing may hide one. */
  if (t.find('[') == std::string_view::npos) return;
  if (!may_leave_bracket_open(t) && t.find_first_of("`$<\\") == std::string_view::npos) return;
  OffsetRuns open = open_brackets(t, read_inlines(t));
  if (open.empty()) return;
  std::unique_ptr<LinkCloser> own;
  if (from == std::string::npos) own = std::make_unique<LinkCloser>(t);
  if (!own && !scope_) scope_ = std::make_unique<Scope>(l);
  open.for_each([&](size_t b) {
    size_t close = own ? own->close(b) : scope_->closer.close(scope_->index_of(leaf.text.at[b]));
    if (close != std::string_view::npos) {
      if (close < (own ? t.size() : scope_->text.text.size()))
        leaf.first_close = own ? leaf.text.at[close] : scope_->text.at[close];
      return false;
    }
    ++leaf.closed_nowhere;
    return true;
  });
}

/* Containers past the depth the readers follow leave the whole document
   uncertain, and their lines unread. */
void BlockReader::nested(const LineList &lines, bool in_note, bool in_list, bool note) {
  if (depth_ + 1 > commonmark::max_nesting) {
    size_t where = lines.empty() || lines.front().at.empty() ? SIZE_MAX : lines.front().at.front();
    out_.unsure.push_back({0, SIZE_MAX, Construct::too_deep, where});
    return;
  }
  BlockReader inner(out_, in_note, false);
  inner.depth_ = depth_ + 1;
  inner.in_list_ = in_list;
  inner.ends_blank_ = note;
  inner.read(Lines(lines));
}

// The line after a fence's closing line, or 0: a fence that is never
// closed is no code to pandoc.
size_t fence_end(const Lines &l, size_t i) {
  char c;
  size_t n = indent(l[i]) < 4 ? fence_length(rest(l[i]), &c) : 0;
  if (!n) return 0;
  for (size_t k = i + 1; k < l.size(); ++k) {
    std::string_view r = rest(l[k]);
    size_t m = 0;
    while (m < r.size() && r[m] == c) ++m;
    if (m >= n && indent(l[k]) < 4 && r.find_first_not_of(" \t\r", m) == std::string_view::npos) return k + 1;
  }
  return 0;
}

bool BlockReader::try_fence(Lines &l, size_t &i) {
  size_t end = fence_end(l, i);
  if (!end) return false;
  code(l, i, end, Construct::fenced_code);
  i = end;
  after_blank_ = true;
  return true;
}

// pandoc reads metadata as Markdown, so its values are text with notes.
bool BlockReader::try_yaml(Lines &l, size_t &i) {
  std::string_view s = l[i].text;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  if (!top_ || s != "---" || i + 1 >= l.size() || blank(l[i + 1])) return false;
  for (size_t k = i + 1; k < l.size(); ++k) {
    std::string_view e = l[k].text;
    while (!e.empty() && (e.back() == ' ' || e.back() == '\t' || e.back() == '\r')) e.remove_suffix(1);
    if (e == "---" || e == "...") {
      if (Leaf *f = leaf(l, i + 1, k)) f->metadata = true;
      i = k + 1;
      after_blank_ = true;
      return true;
    }
  }
  return false;
}

// pre, script, style, textarea and comments go through to their end,
// over blank lines.
bool BlockReader::try_verbatim_html(Lines &l, size_t &i) {
  std::string_view r = rest(l[i]);
  if (indent(l[i]) >= 4) return false;
  std::string close;
  if (opens_comment(r, 0)) {
    close = "-->";
  } else if (starts_with_tag(r, verbatim_tags, false)) {
    size_t n = r.find_first_of(" \t\r>/", 1);
    close = lowered("</" + std::string(r.substr(1, n - 1)) + ">");
  } else {
    return false;
  }
  /* A tag's block ends at the close that balances it: each tag of its
     name opened inside needs a close of its own.  Without one there is
     no such block. */
  bool tag = close != "-->";
  Construct element = tag ? Construct::verbatim_element : Construct::html_comment;
  std::string open = tag ? "<" + close.substr(2, close.size() - 3) : "";
  auto opens_at = [&](const std::string &low, size_t from) {
    for (size_t o = low.find(open, from); o != std::string::npos; o = low.find(open, o + 1)) {
      size_t next = o + open.size();
      if (next == low.size() || one_of(" \t\r>/", low[next])) return o;
    }
    return std::string::npos;
  };
  int depth = tag ? 0 : 1;
  size_t first_close = l.size();  // the line of the first close
  for (size_t k = i; k < l.size(); ++k) {
    // Past the first line, straight to the next that holds an open or a
    // close.
    if (k > i) {
      size_t next = find_line(l, k, close, true);
      if (tag) next = std::min(next, find_line(l, k, open, true));
      if ((k = next) == l.size()) break;
    }
    std::string low = lowered(l[k].text);
    size_t from = std::min(k == i && !tag ? size_t{4} : size_t{0}, low.size()), after = std::string::npos;
    while (after == std::string::npos) {
      size_t c = low.find(close, from), o = tag ? opens_at(low, from) : std::string::npos;
      if (o < c) {
        /* Past a depth no document reaches, the rest is taken for code,
           which renames nothing, rather than searched again for each. */
        if (++depth > max_verbatim_depth) {
          code(l, i, l.size(), element);
          i = l.size();
          return true;
        }
        from = o + open.size();
        continue;
      }
      if (c == std::string::npos) break;
      from = c + close.size();
      if (first_close == l.size()) first_close = k;
      if (--depth == 0) after = from;
    }
    if (after == std::string::npos) continue;
    after_blank_ = true;
    if (low.find_first_not_of(" \t\r", after) == std::string::npos) {
      code(l, i, k + 1, element);
      i = k + 1;
      return true;
    }
    // What follows the tag on its line is Markdown again; after a
    // comment, from past its blanks, so it is no indented code.
    if (!tag) after = std::min(l[k].text.find_first_not_of(" \t", after), l[k].text.size());
    out_.code.push_back({l[i].at.front(), l[k].at[after], element});
    Text remainder;
    remainder.append(l[k], after, l[k].text.size());
    l.replace(k, std::move(remainder));
    line_changed(l, k);
    i = k;
    return true;
  }
  /* Left unbalanced, the tag is no block of its own where it stands
     alone, but may be one inside other HTML, up to its first close:
     what lies up to there is not certain. */
  if (first_close < l.size())
    out_.unsure.push_back(
        {l[i].at.front(), l[paragraph_end(l, first_close + 1) - 1].at.back(), Construct::unbalanced_element});
  return false;
}

// A block-level tag: raw HTML, and Markdown again after it.
bool BlockReader::try_html_tag_line(Lines &l, size_t &i) {
  std::string_view r = rest(l[i]);
  if (indent(l[i]) >= 4 || !starts_with_tag(r, block_tags, true)) return false;
  size_t b, close = r.find('>');
  if (close == std::string_view::npos) return false;
  indent(l[i], &b);
  /* What follows the tag starts past its blanks, but for a div's opening
     tag, which pandoc reads as a div of its own: its content may be
     indented code. */
  static const char *const div[] = {"div", nullptr};
  size_t after = b + close + 1;
  if (!starts_with_tag(r, div, false)) after = std::min(l[i].text.find_first_not_of(" \t", after), l[i].text.size());
  after_blank_ = true;
  if (l[i].text.find_first_not_of(" \t\r", after) == std::string::npos) {
    code(l, i, i + 1, Construct::html_block);
    ++i;
    return true;
  }
  // What follows the tag is Markdown, as the div's content is.
  out_.code.push_back({l[i].at.front(), l[i].at[after], Construct::html_block});
  Text remainder;
  remainder.append(l[i], after, l[i].text.size());
  l.replace(i, std::move(remainder));
  line_changed(l, i);
  return true;
}

bool BlockReader::try_indented_code(Lines &l, size_t &i) {
  if (indent(l[i]) < 4) return false;
  size_t last = i;
  for (size_t k = i; k < l.size() && (blank(l[k]) || indent(l[k]) >= 4); ++k)
    if (!blank(l[k])) last = k;
  code(l, i, last + 1, Construct::indented_code);
  i = last + 1;
  after_blank_ = true;  // a list may follow it directly
  return true;
}

bool BlockReader::try_tex_environment(Lines &l, size_t &i) {
  std::string_view r = rest(l[i]);
  if (r.substr(0, 7) != "\\begin{") return false;
  size_t close = r.find('}');
  if (close == std::string_view::npos) return false;
  std::string end = "\\end{" + std::string(r.substr(7, close - 7)) + "}";
  size_t k = find_line(l, i, end, false);
  if (k == l.size()) return false;
  code(l, i, k + 1, Construct::tex_environment);
  i = k + 1;
  return true;
}

// A quote takes its lines and lazy lines up to a blank line, or up to a
// backtick fence, closed, at the margin.
// How many quote marks a line opens with, each after 3 blanks at most.
size_t quote_marks(std::string_view line) {
  size_t marks = 0;
  for (size_t k = 0;; ++marks) {
    size_t blanks = 0;
    while (k < line.size() && line[k] == ' ' && blanks < 3) ++k, ++blanks;
    if (k >= line.size() || line[k] != '>') return marks;
    ++k;
  }
}

// The line after a quote that starts on line `i`: its lines go on to a
// blank one, or to a closed fence that is no marked line, or to a mark
// indented by 4, which is neither one of its lines nor a lazy one.
size_t quote_end(const Lines &l, size_t i) {
  size_t k = i;
  for (; k < l.size() && !blank(l[k]); ++k) {
    size_t b;
    indent(l[k], &b);
    if (l[k].text.compare(b, 1, ">") != 0) {
      if (l[k].text[0] == '`' && fence_end(l, k)) break;
    } else if (indent(l[k]) >= 4) {
      break;
    }
  }
  return k;
}

bool BlockReader::try_quote(Lines &l, size_t &i) {
  if (indent(l[i]) >= 4 || rest(l[i]).substr(0, 1) != ">") return false;
  size_t end = quote_end(l, i);
  /* A line whose marks alone go past the depth that is read leaves the
     document uncertain: said here, before a copy of the lines for each
     level would cost the document as many times over. */
  for (size_t m = i; m < end; ++m)
    if (depth_ + quote_marks(l[m].text) > commonmark::max_nesting) {
      out_.unsure.push_back({0, SIZE_MAX, Construct::too_deep, l[m].at.front()});
      i = end;
      return true;
    }
  LineList inner;
  inner.reserve(end - i);
  for (size_t k = i; k < end; ++k) {
    size_t b;
    indent(l[k], &b);
    // A lazy line goes on without its indent, so it is never code.
    size_t from = b;
    if (l[k].text.compare(b, 1, ">") == 0) {
      from = b + 1;
      if (from < l[k].text.size() && l[k].text[from] == ' ') ++from;
    }
    Text t;
    t.append(l[k], from, l[k].text.size());
    inner.push_back(std::move(t));
  }
  nested(inner, in_note_, in_list_);
  i = end;
  return true;
}

// A list item: its first line after the marker, lazy lines up to a blank
// line or a closed fence left of its content, then lines indented by 4
// after blank lines.
bool BlockReader::try_list(Lines &l, size_t &i) {
  size_t width;
  if (!starts_item(l[i], &width)) return false;
  /* An item of another kind starts another list, which the blocks
     before lists may come before. */
  std::pair<char, char> kind = list_kind(rest(l[i]));
  while (i < l.size() && !blank(l[i]) && starts_item(l[i], &width) && list_kind(rest(l[i])) == kind) {
    size_t b;
    indent(l[i], &b);
    LineList item;
    Text first;
    first.append(l[i], std::min(b + width, l[i].text.size()), l[i].text.size());
    item.push_back(std::move(first));
    // Lines after a blank one go on with the item when indented to its
    // content, which they lose.
    size_t content = indent(l[i]) + width;
    size_t k = i + 1;
    /* pandoc reads an item's lines with their code spans whole: the
       lines a code span takes go with the item as they stand, not
       dedented, though one opens a fence. */
    CodeSpanLines raw(l, false, true);
    size_t taken = raw.last_taken(i, std::min(b + width, l[i].text.size()));
    for (; k < l.size() && !blank(l[k]); ++k) {
      bool in_code = k <= taken;
      if (!in_code) {
        bool marker = starts_item(l[k]);
        if (marker && indent(l[k]) < content) break;
        if (indent(l[k]) < content && fence_end(l, k)) break;
        taken = raw.last_taken(k, 0);
      }
      item.push_back(in_code ? l[k] : dedent(l[k], content));
    }
    while (k < l.size() && blank(l[k])) {
      size_t n = k;
      while (n < l.size() && blank(l[n])) ++n;
      if (n == l.size() || indent(l[n]) < content) break;
      for (; k < n; ++k) item.push_back(Text::empty_at(l[k].at.front()));
      // After its first line, a marker left of the content ends the item.
      for (; k < l.size() && !blank(l[k]); ++k) {
        if (k > n && indent(l[k]) < content && starts_item(l[k])) break;
        item.push_back(dedent(l[k], content));
      }
    }
    nested(item, in_note_, true);
    i = k;
    while (i < l.size() && blank(l[i]) && i + 1 < l.size() && !blank(l[i + 1]) && starts_item(l[i + 1]) &&
           list_kind(rest(l[i + 1])) == kind)
      ++i;
  }
  // What follows starts a block of its own, which may be a list.
  after_blank_ = true;
  return true;
}

// A note definition: its raw lines are the rest of the marker's line and
// the lines after it up to a blank one or one that opens another marker;
// then, after blank lines, more raw lines indented by 4.
bool BlockReader::try_note(Lines &l, size_t &i) {
  if (indent(l[i]) >= 4) return false;
  std::string_view r = rest(l[i]);
  size_t n = note_marker(r);
  if (!n || n >= r.size() || r[n] != ':') return false;
  // Headings come first: the marker's line underlined is one.
  if (i + 1 < l.size() && is_underline(l[i + 1])) {
    if (Leaf *f = leaf(l, i, i + 2)) f->heading = true;
    i += 2;
    after_blank_ = true;
    return true;
  }
  size_t b;
  indent(l[i], &b);
  Definition d{};
  d.at = l[i].at[b];
  d.start = l[i].at.front();
  LineList raw;
  Text first;
  first.append(l[i], b + n + 1, l[i].text.size());
  size_t k = i + 1;
  // An empty marker's line needs a line after it.  pandoc ends the
  // document and a note's text with a blank line, and no other
  // container's: a note inside a note may be empty at its end.
  if (blank(first) && k == l.size() && !top_ && !ends_blank_) return false;
  if (blank(first) && k == l.size()) {
    d.end = l[i].at.back();
    out_.definitions.push_back(d);
    ++i;
    return true;
  }
  if (blank(first) && blank(l[k])) {
    raw.push_back(dedent(l[k], 4));
    ++k;
  } else {
    raw.push_back(dedent(first, 4));
  }
  auto raw_lines = [&](size_t &j) {
    for (; j < l.size() && !blank(l[j]); ++j) {
      if (indent(l[j]) < 4 && note_marker(rest(l[j]))) break;
      raw.push_back(dedent(l[j], 4));
    }
  };
  raw_lines(k);
  d.end = l[k - 1].at.back();
  while (k < l.size() && blank(l[k])) {
    size_t m = k;
    while (m < l.size() && blank(l[m])) ++m;
    if (m == l.size() || indent(l[m]) < 4) break;
    for (; k < m; ++k) raw.push_back(Text::empty_at(l[k].at.front()));
    raw_lines(k);
    d.end = l[k - 1].at.back();
  }
  // The label is taken from the document, whose bytes outlive the lines.
  d.contained = depth_ > 0;
  out_.definitions.push_back(d);
  nested(raw, true, false, true);
  i = k;
  after_blank_ = true;
  return true;
}

// Whether a run of backticks in `t` finds no run of its length after it,
// down to a lone backtick: a code span the line leaves open.  A run with
// no partner is text by its first backtick, and the rest try again.
bool opens_code_span(std::string_view t) {
  for (size_t i = 0; i < t.size();) {
    if (t[i] != '`') {
      i += t[i] == '\\' ? 2 : 1;
      continue;
    }
    size_t n = std::min(t.find_first_not_of('`', i), t.size()) - i, k = i + n;
    while (k < t.size()) {
      size_t m = std::min(t.find_first_not_of('`', k), t.size()) - k;
      if (t[k] == '`' && m == n) break;
      k += t[k] == '`' ? m : 1;
    }
    if (k < t.size()) {
      i = k + n;
    } else if (n == 1) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

// Whether a line starts a table's caption: ":" before anything but
// punctuation, or "Table:", after 3 blanks at most.  pandoc reads the
// caption up to a blank line and looks for the table after it, so a
// table never starts on such a line.  Bytes past ASCII count as no
// punctuation.
bool is_caption_start(const Text &line) {
  if (indent(line) >= 4) return false;
  std::string_view r = rest(line);
  if (r.compare(0, 6, "Table:") == 0 || r.compare(0, 6, "table:") == 0) return true;
  if (r.empty() || r[0] != ':') return false;
  // Haskell's isPunctuation: ASCII punctuation but for symbols.
  return r.size() == 1 || !std::strchr("!\"#%&'()*,-./:;?@[\\]_{}", r[1]);
}

// A pipe table's separator: cells of dashes, a colon at either end for
// the alignment, parted by "|" or "+"; a single cell needs a "|" before it.
bool is_pipe_separator(std::string_view s) {
  while (!s.empty() && one_of(" \t\r", s.back())) s.remove_suffix(1);
  bool open = !s.empty() && s[0] == '|';
  if (open) s.remove_prefix(1);
  if (!s.empty() && s.back() == '|') s.remove_suffix(1);
  size_t cells = 0;
  for (size_t from = 0; from <= s.size(); ++cells) {
    size_t to = std::min(s.find_first_of("|+", from), s.size());
    std::string_view cell = s.substr(from, to - from);
    size_t a = cell.find_first_not_of(" \t"), b = cell.find_last_not_of(" \t");
    if (a == std::string_view::npos) return false;
    cell = cell.substr(a, b - a + 1);
    if (cell[0] == ':') cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return false;
    from = to + 1;
  }
  return cells > 1 || open;
}

// The cells of a pipe table's row, byte ranges; a pipe escaped or in a
// code span separates none.
std::vector<std::pair<size_t, size_t>> pipe_cells(std::string_view row) {
  std::vector<std::pair<size_t, size_t>> cells;
  size_t from = row.find_first_not_of(" \t");
  if (from == std::string::npos) return cells;
  if (row[from] == '|') ++from;
  size_t end = row.find_last_not_of(" \t\r") + 1;
  for (size_t k = from; k < end; ++k) {
    if (row[k] == '\\') {
      ++k;
    } else if (row[k] == '`') {
      size_t n = std::min(row.find_first_not_of('`', k), row.size()) - k;
      size_t close = row.find(std::string(n, '`'), k + n);
      if (close != std::string::npos) k = close + n - 1;
    } else if (row[k] == '|') {
      cells.emplace_back(from, k);
      from = k + 1;
    }
  }
  if (from < end) cells.emplace_back(from, end);
  return cells;
}

// Whether `cells`, as pipe_cells() splits a row, are the cells pandoc
// splits it in, as far as cell_pipes() can tell: math, raw HTML and TeX
// may hold a pipe, or take one.
bool cells_as_pandoc_splits(std::string_view row, const std::vector<std::pair<size_t, size_t>> &cells) {
  if (row.find_first_of("$<\\") == std::string_view::npos) return true;
  std::vector<size_t> pandoc_pipes, pipes;
  if (!cell_pipes(row, &pandoc_pipes)) return false;
  size_t first = row.find_first_not_of(" \t");
  if (first != std::string_view::npos && row[first] == '|') pipes.push_back(first);
  for (const auto &c : cells)
    if (c.second < row.size() && row[c.second] == '|') pipes.push_back(c.second);
  return pipes == pandoc_pipes;
}

// A pipe table: a row, a line of dashes, pipes and colons, and rows up to
// a blank line.  pandoc keeps as many cells of a row as the header has;
// a block may follow the table directly.
bool BlockReader::try_pipe_table(Lines &l, size_t &i) {
  // Both the header and the separator are indented by 3 at most.
  if (i + 1 >= l.size() || l[i].text.find('|') == std::string::npos || indent(l[i]) >= 4 || indent(l[i + 1]) >= 4)
    return false;
  if (is_caption_start(l[i])) return false;
  if (!is_pipe_separator(rest(l[i + 1]))) return false;
  size_t columns = pipe_cells(l[i + 1].text).size(), k = i;
  for (; k < l.size() && !blank(l[k]) && (k < i + 2 || l[k].text.find('|') != std::string::npos); ++k) {
    std::vector<std::pair<size_t, size_t>> cells = pipe_cells(l[k].text);
    if (!cells_as_pandoc_splits(l[k].text, cells))
      out_.unsure.push_back({l[k].at.front(), l[k].at.back(), Construct::table});
    for (size_t c = 0; c < cells.size() && c < columns && k != i + 1; ++c) {
      Leaf f{{}, in_note_};
      f.text.append(l[k], cells[c].first, cells[c].second);
      if (!may_hold_inlines_that_matter(f.text.text)) continue;
      note_brackets_closed_nowhere(l, std::string::npos, f);
      out_.leaves.push_back(std::move(f));
    }
  }
  out_.pipe_tables.emplace_back(l[i].at.front(), l[k - 1].at.back());
  /* A code span that a row leaves open may take the rows after it into
     one cell, and the lines after the table up to a blank one; a comment
     the rest of the document up to its end. */
  for (size_t r = i; r < k; ++r) {
    if (row_code_span_goes_on(l, r)) {
      while (k < l.size() && !blank(l[k])) ++k;
      out_.unsure.push_back({l[i].at.front(), l[k - 1].at.back(), Construct::open_code_span, l[r].at.front()});
      break;
    }
    size_t open = l[r].text.find("<!--");
    if (open != std::string::npos && l[r].text.find("-->", open) == std::string::npos) {
      size_t m = r + 1;
      while (m < l.size() && l[m].text.find("-->") == std::string::npos) ++m;
      // Closed nowhere, it is text to pandoc.
      if (m == l.size()) continue;
      out_.unsure.push_back(
          {l[i].at.front(), l[std::min(m, l.size() - 1)].at.back(), Construct::open_comment, l[r].at[open]});
      break;
    }
  }
  i = k;
  after_blank_ = true;
  return true;
}

// Whether a code span that row `r` opens goes on past its line.  pandoc
// reads math, raw HTML and escapes in a row before the text, and any of
// them may hold a backtick, so a row with one of those is not measured.
bool BlockReader::row_code_span_goes_on(const Lines &l, size_t r) {
  if (!opens_code_span(l[r].text)) return false;
  if (l[r].text.find_first_of("$<\\") != std::string_view::npos) return true;
  return code_spans(l, in_list_).last_taken(r, 0) > r;
}

// The line where a definition of a definition list starts after line
// `i`, directly or after one blank line, or 0.
size_t definition_after(const Lines &l, size_t i) {
  for (size_t k = i + 1; k < l.size() && k <= i + 2; ++k) {
    if (starts_definition(l[k])) return k;
    if (!blank(l[k])) break;
  }
  return 0;
}

// Whether a line starts a definition of a definition list: ":" or "~"
// and a blank, indented by 3 at most.
bool starts_definition(const Text &line) {
  std::string_view t = rest(line);
  return indent(line) < 4 && t.size() > 1 && (t[0] == ':' || t[0] == '~') && (t[1] == ' ' || t[1] == '\t');
}

// A term of one line, then definitions: each the rest of its marker's
// line, lazy lines, and lines indented by 4 after blank ones, read again
// as blocks.
bool BlockReader::try_definition_list(Lines &l, size_t &i) {
  size_t k = definition_after(l, i);
  if (!k) return false;
  leaf(l, i, i + 1);
  while (k) {
    size_t b;
    indent(l[k], &b);
    LineList raw;
    Text first;
    first.append(l[k], std::min(l[k].text.find_first_not_of(" \t", b + 1), l[k].text.size()), l[k].text.size());
    raw.push_back(std::move(first));
    size_t j = k + 1;
    // Its lines go on to a blank one or the next definition's marker.
    auto raw_lines = [&] {
      for (; j < l.size() && !blank(l[j]) && !starts_definition(l[j]); ++j) raw.push_back(dedent(l[j], 4));
    };
    raw_lines();
    while (j < l.size() && blank(l[j])) {
      size_t n = j;
      while (n < l.size() && blank(l[n])) ++n;
      if (n == l.size() || indent(l[n]) < 4) break;
      for (; j < n; ++j) raw.push_back(Text::empty_at(l[j].at.front()));
      raw.push_back(dedent(l[j++], 4));
      raw_lines();
    }
    nested(raw, in_note_, in_list_);
    i = j;
    k = j > 0 && j < l.size() ? definition_after(l, j - 1) : 0;
  }
  after_blank_ = true;
  return true;
}

// Whether `s` is attributes in braces: ids, classes, key=value pairs
// and "-", blanks between.
bool is_attributes(std::string_view s) {
  if (s.size() < 2 || s[0] != '{' || s.back() != '}') return false;
  s = s.substr(1, s.size() - 2);
  for (size_t i = s.find_first_not_of(" \t"); i != std::string_view::npos; i = s.find_first_not_of(" \t", i)) {
    size_t e = std::min(s.find_first_of(" \t", i), s.size());
    std::string_view word = s.substr(i, e - i);
    if (word[0] != '#' && word[0] != '.' && word != "-" && word.find('=') == std::string_view::npos) return false;
    i = e;
  }
  return true;
}

// Whether the rest of a key's line from `i` is at most a title in quotes
// or parentheses, then attributes in braces: blanks after them alone.
bool only_title_and_attributes(std::string_view s, size_t i) {
  size_t end = s.find_last_not_of(" \t\r");
  i = s.find_first_not_of(" \t\r", i);
  if (i == std::string_view::npos) return true;
  if (s[end] == '}') {
    size_t brace = s.rfind('{', end);
    if (brace != std::string_view::npos && brace >= i && is_attributes(s.substr(brace, end - brace + 1))) {
      if (brace == i) return true;
      end = s.find_last_not_of(" \t\r", brace - 1);
    }
  }
  char c = s[i];
  if (c == '(') return end > i && s[end] == ')';
  if (c != '"' && c != '\'') return false;
  /* pandoc's title ends at the first quote that no letter or digit
     follows; one that is followed by one opens a title inside, which
     this reader does not follow. */
  size_t close = s.find(c, i + 1);
  if (close == std::string_view::npos) return false;
  if (close + 1 < s.size() && std::isalnum(static_cast<unsigned char>(s[close + 1]))) return false;
  return close == end;
}

// What may follow a link key's label: an address in angle brackets or of
// words, then a title or attributes, with nothing after them.  A word
// that opens no title and is no attributes goes with the address.
bool is_key_target(std::string_view s) {
  size_t i = s.find_first_not_of(" \t");
  // An address that starts with a bracket makes no key to pandoc.
  if (i == std::string_view::npos || s[i] == '[') return false;
  if (s[i] == '<' && s.find('>', i) != std::string_view::npos) return only_title_and_attributes(s, s.find('>', i) + 1);
  for (; i != std::string_view::npos; i = s.find_first_not_of(" \t\r", i)) {
    char c = s[i], close = c == '(' ? ')' : c;
    if ((c == '"' || c == '\'' || c == '(') && s.find(close, i + 1) != std::string_view::npos)
      return only_title_and_attributes(s, i);
    size_t brace = c == '{' ? s.find('}', i) : std::string_view::npos;
    if (brace != std::string_view::npos && is_attributes(s.substr(i, brace - i + 1)))
      return s.find_first_not_of(" \t\r", brace + 1) == std::string_view::npos;
    // A reference ends the address, and leaves the line going on.
    if (c == '[' && s.find(']', i) != std::string_view::npos) return false;
    while (i < s.size() && !one_of(" \t\r", s[i])) ++i;
  }
  return true;
}

// Whether a key's title in quotes, after its address, closes with more
// right after the closing quote.
bool title_runs_on(std::string_view s) {
  size_t open = s.find_first_of("\"'");
  if (open == std::string_view::npos || open == 0 || !one_of(" \t", s[open - 1])) return false;
  size_t close = s.find(s[open], open + 1);
  return close != std::string_view::npos && close + 1 < s.size() && !one_of(" \t\r", s[close + 1]);
}

// A link key is a block of its own, so a definition may follow it; its
// label may go on over lines.
bool BlockReader::try_link_key(Lines &l, size_t &i) {
  std::string_view r = rest(l[i]);
  // A label that starts as a note's or a citation's makes no key.
  if (indent(l[i]) >= 4 || r.substr(0, 1) != "[" || r.substr(0, 2) == "[^" || r.substr(0, 2) == "[@") return false;
  std::string label;  // which a code span may take past its "]"
  for (size_t k = i; k < l.size() && !blank(l[k]); ++k) {
    std::string_view line = k == i ? r.substr(1) : std::string_view(l[k].text);
    size_t close = line.find("]:");
    size_t bracket = line.find_first_of("[]");
    label.append(line.substr(0, std::min(bracket, line.size()))).push_back('\n');
    if (close != std::string_view::npos && bracket == close) {
      /* A code span or a comment that the label leaves open takes its
         "]" too: no key. */
      if (opens_code_span(label)) return false;
      size_t comment = label.find("<!--");
      while (comment != std::string::npos && !opens_comment(label, comment)) comment = label.find("<!--", comment + 1);
      if (comment != std::string::npos && label.find("-->", comment + 4) == std::string::npos) return false;
      if (!is_key_target(line.substr(close + 2))) {
        /* pandoc takes a line whose title's quote has more right after
           it for a key all the same, by rules this reader does not
           follow; which changes what the lines after it are. */
        if (title_runs_on(line.substr(close + 2)))
          out_.unsure.push_back({l[i].at.front(), l[paragraph_end(l, k + 1) - 1].at.back(), Construct::key_title});
        return false;
      }
      code(l, i, k + 1, Construct::link_definition);
      i = k + 1;
      after_blank_ = true;
      return true;
    }
    if (bracket != std::string_view::npos) return false;
  }
  return false;
}

// A paragraph goes on to a blank line; a backtick fence, closed, at the
// margin breaks it, unless a code span from the lines before holds its
// line.
size_t BlockReader::paragraph_end(const Lines &l, size_t k, bool in_list) {
  CodeSpanLines &spans = code_spans(l, in_list);
  // The last line that a code span from the lines before takes.
  size_t taken = k > 0 ? spans.last_taken(k - 1, 0) : 0;
  for (; k < l.size() && !blank(l[k]); ++k) {
    if (k > 0 && k <= taken) continue;
    std::string_view r = l[k].text;
    /* So does a line that starts with a block-level tag, open or
       closing. */
    if (indent(l[k]) < 4 &&
        (starts_with_tag(rest(l[k]), block_tags, true) || starts_with_tag(rest(l[k]), verbatim_tags, true)))
      break;
    // In a list item, a list's marker ends it too.
    if (in_list && starts_item(l[k])) break;
    if (r.substr(0, 1) == "`" && fence_end(l, k)) break;
    taken = spans.last_taken(k, 0);
  }
  return k;
}

// When lines `from` to `to` leave a comment or a verbatim tag open, the
// line after the one that closes it; otherwise 0.  `find(from, close)`
// is the first line from `from` on that holds `close`, or l.size().
template <class Find>
size_t open_raw_end(const Lines &l, size_t from, size_t to, Find find) {
  bool angle = false;
  for (size_t k = from; k < to && !angle; ++k) angle = l[k].text.find('<') != std::string::npos;
  if (!angle) return 0;
  Text t = joined(l, from, to);
  Spans taken;
  for (const Inline &x : read_inlines(t.text)) taken.emplace_back(x.from, x.to);
  taken = merged(std::move(taken));
  for (const auto &[open, close] : raw_spans) {
    size_t first = t.text.find(open);
    if (first == std::string::npos) continue;
    // A close after an opener is one at or before the last close.
    size_t last_close = t.text.rfind(close);
    for (size_t at = first; at != std::string::npos; at = t.text.find(open, at + 1)) {
      if (inside(taken, at) || (last_close != std::string::npos && last_close >= at)) continue;
      // Left open: the line after the next that closes it.
      size_t k = find(to, close);
      if (k < l.size()) return k + 1;
      break;
    }
  }
  return 0;
}

// A line of a line block: a "|" at the margin, then a blank and text, or
// nothing but blanks.
bool is_line_block_line(std::string_view s) {
  if (s.empty() || s[0] != '|') return false;
  std::string_view after = s.substr(1);
  return after.find_first_not_of(" \t\r") == std::string_view::npos || after[0] == ' ';
}

// A line block: lines that start with "| " or are "|", and lines that go
// on from them after a space.  What follows is a block of its own.
bool BlockReader::try_line_block(Lines &l, size_t &i) {
  if (!is_line_block_line(l[i].text)) return false;
  // Lines that go on after a space follow one with text, not a bare "|";
  // a line of blanks goes on too: only an empty line ends the block.
  auto has_text = [](std::string_view t) { return t.find_first_not_of(" \t\r", 1) != std::string::npos; };
  bool goes_on = has_text(l[i].text);
  size_t k = i + 1, line = i;
  /* pandoc reads the inlines of each line, with the lines that go on
     after it, on their own: a code span does not cross to the next. */
  for (; k < l.size() && l[k].text.find_first_not_of("\r") != std::string::npos; ++k) {
    std::string_view t = l[k].text;
    if (is_line_block_line(t)) {
      leaf(l, line, k);
      line = k;
      goes_on = has_text(t);
    } else if (!goes_on || (t[0] != ' ' && t[0] != '\t')) {
      break;
    }
  }
  leaf(l, line, k);
  i = k;
  after_blank_ = true;
  return true;
}

void BlockReader::paragraph(Lines &l, size_t &i) {
  if (i + 1 < l.size() && is_underline(l[i + 1])) {
    if (Leaf *f = leaf(l, i, i + 2)) f->heading = true;
    i += 2;
    after_blank_ = true;
    return;
  }
  size_t k = paragraph_end(l, i + 1, in_list_);
  /* Raw HTML that the paragraph leaves open goes on over blank lines to
     its end, and the paragraph on after it. */
  /* A close that no line holds is searched for once, not from each
     paragraph that leaves it open. */
  auto find = [&](size_t from, const char *close) { return find_line(l, from, close, false); };
  for (size_t open; k < l.size() && (open = open_raw_end(l, i, k, find)) != 0;) k = paragraph_end(l, open);
  note_columns(l, i, k);
  note_block_tags_inside(l, i, k, true);
  leaf(l, i, k);
  i = k;
}

// The last of lines `from` to `to` that holds the close of the verbatim
// tag named `name`, or npos.
size_t last_close_line(const Lines &l, size_t from, size_t to, std::string_view name) {
  std::string close = "</" + std::string(name) + ">";
  for (size_t k = to; k-- > from;) {
    if (lowered(l[k].text).find(close) != std::string::npos) return k;
  }
  return std::string::npos;
}

/* A block-level tag inside a line ends pandoc's inlines where it stands,
   heading or paragraph, and what follows it starts a block of its own,
   which goes on over the lines after it: how far, this reader does not
   follow.  What lies from the tag to the next blank line is uncertain,
   and past it the indented lines that a list it starts would take in. */
void BlockReader::note_block_tags_inside(const Lines &l, size_t from, size_t to, bool paragraph) {
  // For each verbatim tag, the last line that closes one: searched once.
  size_t closes[4] = {0, 0, 0, 0};
  bool searched[4] = {false, false, false, false};
  for (size_t k = from; k < to; ++k) {
    std::string_view t = l[k].text;
    size_t first = t.find_first_not_of(" \t");
    for (size_t lt = t.find('<', first == std::string_view::npos ? t.size() : first + 1); lt != std::string_view::npos;
         lt = t.find('<', lt + 1)) {
      std::string_view tag = t.substr(lt);
      size_t v = 0;
      for (; verbatim_tags[v]; ++v) {
        const char *const one[] = {verbatim_tags[v], nullptr};
        if (starts_with_tag(tag, one, false)) break;
      }
      bool verbatim = verbatim_tags[v] != nullptr;
      if (!verbatim && !starts_with_tag(tag, block_tags, true)) continue;
      // A verbatim tag closed in the run reads as the inlines read it.
      if (verbatim && !searched[v]) {
        closes[v] = last_close_line(l, from, to, verbatim_tags[v]);
        searched[v] = true;
      }
      if (verbatim && closes[v] != std::string::npos && closes[v] >= k) continue;
      if (paragraph && tag_parts_paragraph(l, from, to, k, lt)) continue;
      size_t end = paragraph_end(l, k + 1);
      while (end < l.size() && (blank(l[end]) || indent(l[end]) > 0)) ++end;
      out_.unsure.push_back({l[k].at[lt], l[end - 1].at.back(), Construct::block_tag_in_line});
      return;
    }
  }
}

/* Whether the block-level tag at `lt` on line `k` of a paragraph only
   parts it in two that read as the one did: nothing before it may pair
   with what follows it, it ends on its line and nothing after it closes
   it, and the text after it starts no block of another kind, nor does
   the line after make one of it. */
bool BlockReader::tag_parts_paragraph(const Lines &l, size_t from, size_t to, size_t k, size_t lt) {
  for (size_t m = from; m <= k; ++m) {
    std::string_view before = m < k ? std::string_view(l[m].text) : std::string_view(l[k].text).substr(0, lt);
    if (before.find_first_of("$<\\") != std::string_view::npos || opens_code_span(before)) return false;
    // Labels are the only brackets it may hold.
    for (size_t b = before.find_first_of("[]"); b != std::string_view::npos; b = before.find_first_of("[]", b)) {
      size_t end = before[b] == '[' && before.compare(b, 2, "[^") == 0 ? before.find(']', b) : b;
      if (end == b || end == std::string_view::npos ||
          !std::all_of(before.begin() + static_cast<long>(b) + 2, before.begin() + static_cast<long>(end),
                       is_label_char))
        return false;
      b = end + 1;
    }
  }
  std::string_view t = l[k].text;
  size_t e = tag_end(t, lt, t.size());
  if (e == std::string_view::npos || t[lt + 1] == '/') return false;
  std::string_view after = t.substr(e);
  size_t first = after.find_first_not_of(' ');
  if (first == std::string_view::npos || first >= 4 || !std::isalpha(static_cast<unsigned char>(after[first])) ||
      (first + 1 < after.size() && one_of(".)", after[first + 1])) ||
      after.find_first_of("|<\t") != std::string_view::npos)
    return false;
  if (k + 1 < to &&
      (rest(l[k + 1]).find_first_not_of("-=:+|~ \t") == std::string_view::npos || starts_definition(l[k + 1])))
    return false;
  size_t name_end = lt + 1;
  while (name_end < t.size() && std::isalnum(static_cast<unsigned char>(t[name_end]))) ++name_end;
  return find_line(l, k, "</" + lowered(t.substr(lt + 1, name_end - lt - 1)), true) == l.size();
}

// A line with a tab or a carriage return, as pandoc reads it: it drops
// every carriage return, and expands each tab to the next column that is
// a multiple of 4, before it reads anything; the blanks stand at the tab.
Text expanded(std::string_view bytes, size_t pos, size_t text_end) {
  std::string copy;
  SourceOffsets at;
  for (size_t k = pos, column = 0; k < text_end; ++k) {
    if (bytes[k] == '\r') continue;
    if (bytes[k] != '\t') {
      copy.push_back(bytes[k]);
      at.push_back(k);
      column += (bytes[k] & 0xC0) != 0x80;  // characters, not bytes
      continue;
    }
    do {
      copy.push_back(' ');
      at.push_back(k);
    } while (++column % 4 != 0);
  }
  at.push_back(text_end);
  Text t;
  t.copy_in(copy);
  t.at = std::move(at);
  return t;
}

DocumentLines::DocumentLines(std::string_view bytes, size_t pieces) : bytes_(bytes), pieces_(pieces) {
  // Cut at line ends: each piece counts the lines that start in it, and
  // then notes where those that start a chunk start.
  std::vector<size_t> from{0};
  for (size_t p = 1; p < pieces; ++p) {
    size_t nl = bytes.find('\n', std::max(bytes.size() / pieces * p, from.back()));
    if (nl == std::string_view::npos || nl + 1 >= bytes.size()) break;
    from.push_back(nl + 1);
  }
  from.push_back(bytes.size());
  size_t n = from.size() - 1;
  // Calls each(line, start) for each line that starts in piece p, the
  // first numbered `line`.
  auto starts_in = [&](size_t p, size_t line, auto each) {
    if (from[p] == from[p + 1]) return line;
    each(line++, from[p]);
    for (size_t k = from[p]; (k = bytes.find('\n', k)) != std::string_view::npos && k + 1 < from[p + 1]; ++k)
      each(line++, k + 1);
    return line;
  };
  std::vector<size_t> first(n + 1, 0);  // each piece's first line
  in_parallel(n, [&](size_t p) { first[p + 1] = starts_in(p, 0, [](size_t, size_t) {}); });
  for (size_t p = 0; p < n; ++p) first[p + 1] += first[p];
  size_ = first[n];
  chunk_starts_.resize((size_ + chunk - 1) / chunk);
  in_parallel(n, [&](size_t p) {
    starts_in(p, first[p], [&](size_t line, size_t at) {
      if (line % chunk == 0) chunk_starts_[line / chunk] = at;
    });
  });
}

void DocumentLines::make_chunk(size_t c, Text *out) const {
  size_t pos = chunk_starts_[c];
  for (size_t k = c * chunk, end_line = std::min(size_, k + chunk); k < end_line; ++k) {
    size_t nl = bytes_.find('\n', pos);
    size_t end = nl == std::string_view::npos ? bytes_.size() : nl;
    size_t text_end = end > pos && bytes_[end - 1] == '\r' ? end - 1 : end;
    std::string_view line = bytes_.substr(pos, text_end - pos);
    // Two searches for a byte each: a search for either byte of a set
    // tests every byte of the line against the set one by one.
    if (line.find('\t') == std::string_view::npos && line.find('\r') == std::string_view::npos)
      *out = Text::of_document(line, pos);
    else
      *out = expanded(bytes_, pos, text_end);
    // pandoc drops a UTF-8 byte-order mark.
    if (k == 0 && out->text.compare(0, 3, "\xEF\xBB\xBF") == 0) out->drop_front(3);
    ++out;
    pos = nl == std::string_view::npos ? bytes_.size() : nl + 1;
  }
}

/* Each chunk's lines are made empty first, which cannot fail, so that
   every line is made before any is filled; each is first touched by the
   thread that fills it. */
const Text *DocumentLines::all() const {
  std::call_once(all_made_, [this] {
    size_t chunks = chunk_starts_.size();
    std::unique_ptr<Text, Destroy> lines(static_cast<Text *>(::operator new(size_ * sizeof(Text))), Destroy{size_});
    auto lines_of = [&](size_t c) { return std::make_pair(c * chunk, std::min(size_, (c + 1) * chunk)); };
    size_t runs = std::min(chunks, pieces_);
    in_parallel(runs, [&](size_t p) {
      for (auto [c, end] = piece_of(chunks, runs, p); c < end; ++c)
        for (auto [k, last] = lines_of(c); k < last; ++k) new (lines.get() + k) Text();
    });
    in_parallel(runs, [&](size_t p) {
      for (auto [c, end] = piece_of(chunks, runs, p); c < end; ++c) make_chunk(c, lines.get() + lines_of(c).first);
    });
    all_ = std::move(lines);
  });
  return all_.get();
}

size_t DocumentLines::letter_after_blank(size_t k) const {
  k = std::max<size_t>(k, 1);
  if (k >= size_) return size_;
  size_t line = (k - 1) / chunk * chunk, pos = chunk_starts_[line / chunk];
  auto next = [&](size_t at) {
    size_t nl = bytes_.find('\n', at);
    return nl == std::string_view::npos ? bytes_.size() : nl + 1;
  };
  for (; line < k - 1; ++line) pos = next(pos);
  // Line `line` starts at `pos`; is it blank, and does the next one start
  // with a letter?
  for (; line + 1 < size_; ++line) {
    size_t after = next(pos);
    bool blank = std::all_of(bytes_.begin() + static_cast<long>(pos), bytes_.begin() + static_cast<long>(after),
                             [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    if (blank && after < bytes_.size() && std::isalpha(static_cast<unsigned char>(bytes_[after]))) return line + 1;
    pos = after;
  }
  return size_;
}

/* The blocks of the document from one line on, read as if the document
   began there, after a blank line. */
class TopReader {
 public:
  // How much of each list it has found: leaves, code, definitions,
  // columns, pipe tables and unsure regions.
  using Found = std::array<size_t, 6>;
  TopReader(const DocumentLines &lines, size_t from) : lines_(lines), reader_(out_, false, true), at_(from) {}
  TopReader(const TopReader &) = delete;
  TopReader &operator=(const TopReader &) = delete;
  bool reads_on_as_anew() const {
    if (!reader_.reads_on_as_anew(lines_, at_)) return false;
    lines_.forget_before(at_);
    return true;
  }
  void step() { reader_.step(lines_, at_); }
  bool at_end() const { return at_ == lines_.size(); }
  size_t position() const { return at_; }
  Found found() const {
    return {out_.leaves.size(),     out_.code.size(),        out_.definitions.size(),
            out_.by_columns.size(), out_.pipe_tables.size(), out_.unsure.size()};
  }
  void finish() {}
  static constexpr bool gives_side_by_side = false;
  void give_state(Blocks &) const {}
  void give(Blocks &out, const Found &from, const Found &to, const Found &at);
  static void make_room(Blocks &out, const Found &total);

 private:
  Blocks out_;
  Lines lines_;
  BlockReader reader_;
  size_t at_;
};

/* Leaves are many and large, and lists made their full length first
   would be written whole on one thread: the reads give one after
   another, each at the lists' ends. */
void TopReader::give(Blocks &out, const Found &from, const Found &to, const Found &) {
  append_range(out_.leaves, from[0], to[0], out.leaves);
  append_range(out_.code, from[1], to[1], out.code);
  append_range(out_.definitions, from[2], to[2], out.definitions);
  append_range(out_.by_columns, from[3], to[3], out.by_columns);
  append_range(out_.pipe_tables, from[4], to[4], out.pipe_tables);
  append_range(out_.unsure, from[5], to[5], out.unsure);
  out_ = Blocks();
}

void TopReader::make_room(Blocks &out, const Found &total) {
  out.leaves.reserve(total[0]);
  out.code.reserve(total[1]);
  out.definitions.reserve(total[2]);
  out.by_columns.reserve(total[3]);
  out.pipe_tables.reserve(total[4]);
  out.unsure.reserve(total[5]);
}

/* The lines at which stretches start, about `pieces` of them, the first
   at 0: each the first of a paragraph at the margin after a blank line,
   where a read from the start most likely stands between blocks. */
std::vector<size_t> stretch_starts(const DocumentLines &lines, size_t pieces) {
  std::vector<size_t> starts{0};
  for (size_t p = 1; p < pieces; ++p) {
    size_t k = lines.letter_after_blank(std::max(lines.size() / pieces * p, starts.back() + 1));
    if (k >= lines.size()) break;
    starts.push_back(k);
  }
  return starts;
}

}  // namespace

Blocks read_blocks(std::string_view bytes, size_t pieces) {
  DocumentLines lines(bytes, std::clamp<size_t>(pieces, 1, processors()));
  Blocks out;
  if (pieces > 1) {
    read_in_stretches<TopReader>(
        stretch_starts(lines, pieces), [&](size_t from) { return std::make_unique<TopReader>(lines, from); }, out);
    return out;
  }
  BlockReader(out, false, true).read(Lines(lines));
  return out;
}

Blocks read_blocks(std::string_view bytes) { return read_blocks(bytes, pieces_for(bytes.size(), stretch_bytes)); }

}  // namespace pandoc
}  // namespace markdown
