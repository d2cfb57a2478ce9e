// The inlines of a run of text, as far as they hide a "[^label]" or make
// one a note: escapes, code spans, raw HTML and autolinks, TeX math and
// commands, inline notes and note references.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "markdown/line_predicates.h"
#include "markdown/pandoc_internal.h"
#include "text_skip.h"

#include <memory>

namespace markdown {
namespace pandoc {
namespace {

// The tags whose content pandoc keeps as it is, in the order of the
// reader's searches for their ends.
constexpr const char *verbatim[] = {"pre", "script", "style", "textarea"};

/* A search for what closes an opener, which counts the openers and
   closes it passes, goes on from any opener it passes step for step as a
   search from that opener would: that one closes where this one pairs
   it, or nowhere if this one leaves it open.  So a search that closes
   nothing keeps what it learnt of the openers it passed that a search
   may start from, and each search from one of those, up to the same end,
   needs no going over the same text again. */
class PassedOpeners {
 public:
  // What a search from `at` up to `to` gives, if a search kept it.
  bool known(size_t to, size_t at, size_t *close) const {
    auto kept = by_end_.find(to);
    if (kept == by_end_.end()) return false;
    const std::vector<Pair> &v = kept->second;
    auto it = std::lower_bound(v.begin(), v.end(), at, [](const Pair &p, size_t a) { return p.at < a; });
    if (it == v.end() || it->at != at) return false;
    *close = it->close;
    return true;
  }
  // A search begins; `at`, where it starts, is at depth 1.
  void begin(size_t at) {
    open_.clear(), passed_.clear();
    open_.push_back({at, 1});
  }
  // The search passes an opener a search may start from, at `depth`
  // once counted.
  void opener(size_t at, size_t depth) { open_.push_back({at, depth}); }
  // It passes a close at `k`, which leaves `depth` open.
  void close(size_t k, size_t depth) {
    if (open_.empty() || open_.back().depth != depth + 1) return;
    passed_.push_back({open_.back().at, k});
    open_.pop_back();
  }
  // It ends with nothing closed: what it passed is kept.
  void keep(size_t to) {
    for (const Open &o : open_) passed_.push_back({o.at, std::string_view::npos});
    auto by_at = [](const Pair &a, const Pair &b) { return a.at < b.at; };
    std::sort(passed_.begin(), passed_.end(), by_at);
    std::vector<Pair> &v = by_end_[to];
    /* The searches go forward, each from an opener no earlier one passed:
       what one passes mostly comes after all that is kept, as where a
       blank line ends each search for a ")". */
    if (v.empty() || v.back().at < passed_.front().at) {
      v.insert(v.end(), passed_.begin(), passed_.end());
    } else {
      std::vector<Pair> merged;
      std::merge(v.begin(), v.end(), passed_.begin(), passed_.end(), std::back_inserter(merged), by_at);
      v = std::move(merged);
    }
    open_.clear(), passed_.clear();
  }

 private:
  struct Pair {
    size_t at, close;
  };
  struct Open {
    size_t at, depth;
  };
  std::vector<Open> open_;  // innermost last
  std::vector<Pair> passed_;
  std::unordered_map<size_t, std::vector<Pair>> by_end_;
};

class InlineReader {
 public:
  explicit InlineReader(std::string_view s)
      : s_(s), comment_end_(s, "-->"), math_end_(s, "$$"), bracket_close_(s, "]"), brace_close_(s, "}") {}
  std::vector<Inline> read() {
    scan(0, s_.size());
    return std::move(out_);
  }
  // Where what starts at `i` ends that pandoc's link parser passes over
  // whole: an escape, a code span or math, which end by `paragraph_end`,
  // raw HTML or TeX.  `held` for HTML other than a comment that holds a
  // bracket, which pandoc reads as text where the tag is a block's.
  static constexpr size_t held = static_cast<size_t>(-1);
  size_t pass_over(size_t i, size_t paragraph_end) {
    size_t next = i + 1;
    char c = s_[i];
    if (c == '\\' && i + 1 < s_.size() && std::ispunct(static_cast<unsigned char>(s_[i + 1]))) {
      next = i + 2;
    } else if (c == '\\') {
      next = tex(i, s_.size());
      if (tex_uncertain_) next = held;
      tex_uncertain_ = false;
    } else if (c == '`') {
      next = code_span(i, paragraph_end);
    } else if (c == '$') {
      next = math(i, paragraph_end);
    } else if (c == '<') {
      next = angle(i, s_.size());
      std::string_view tag = s_.substr(i, next - i);
      if (tag.compare(0, 4, "<!--") != 0 && tag.find_first_of("[]") != std::string_view::npos) next = held;
    }
    out_.clear();
    return next;
  }

 private:
  void scan(size_t from, size_t to);
  size_t code_span(size_t i, size_t to);
  size_t angle(size_t i, size_t to);
  size_t autolink(size_t i, size_t to);
  size_t verbatim_end(size_t t, size_t i, size_t to);
  size_t math(size_t i, size_t to);
  size_t tex(size_t i, size_t to);
  bool ends_in_backslash(size_t to) const;
  size_t inline_note(size_t i, size_t to);
  size_t superscript(size_t i, size_t to);
  void open_bracket(size_t i);
  void close_bracket_at(size_t k);
  bool cite_key_at(size_t k, size_t to);
  bool follows_cite_key(size_t i) const;
  size_t close_bracket(size_t i, size_t to);
  size_t destination(size_t i, size_t to);
  size_t close_of_destination(size_t i, size_t to);
  // The end of the run of label bytes from `k` up to `to`.  Labels that
  // start inside the run last gone over, as in "[^[^[^", end where it
  // does: it is gone over once.
  size_t label_end(size_t k, size_t to) {
    if (to != label_run_.to || k < label_run_.from || k >= label_run_.end) {
      label_run_ = {k, k, to};
      while (label_run_.end < to && is_label_char(s_[label_run_.end])) ++label_run_.end;
    }
    return label_run_.end;
  }
  struct LabelRun {
    size_t from = SIZE_MAX, end = 0, to = 0;
  } label_run_;

  std::string_view s_;
  std::vector<Inline> out_;
  Finder comment_end_, math_end_, bracket_close_, brace_close_;
  std::vector<Finder> tag_ends_;                              // of the verbatim tags, in the order of `verbatim`
  std::unordered_map<std::string, Finder> environment_ends_;  // by "\\end{name}"
  // For each length of a backtick run, where a search for its partner up
  // to `to` last failed: a later run of that length, searching up to the
  // same end, fails as well.
  struct NoRun {
    size_t from = SIZE_MAX, to = 0;
  };
  std::vector<NoRun> no_run_;
  // The brackets open where the scan stands, innermost last, as many as
  // a document nests, and whether each holds a citation's key.
  static constexpr size_t max_open = 64;
  struct Open {
    size_t at;
    bool cites;
  };
  std::vector<Open> open_;
  size_t depth_ = 0;  // of brackets open, held in `open_` or not
  PassedOpeners note_brackets_, addresses_;

 public:
  // Set when a TeX command may have taken what follows it.
  bool tex_uncertain_ = false;
};

// The bytes that may start an inline of their own.
constexpr ByteSet inline_starts("\\`<]$^[@");

void InlineReader::scan(size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    char c = s_[i];
    if (!inline_starts(c)) {
      i = static_cast<size_t>(find_stop<'\\', '`', '<', ']', '$', '^', '[', '@'>(s_.data() + i, s_.data() + to) -
                              s_.data());
      continue;
    }
    size_t next = 0;
    if (c == '\\' && i + 1 < to && std::ispunct(static_cast<unsigned char>(s_[i + 1]))) {
      next = i + 2;
    } else if (c == '\\') {
      next = tex(i, to);
    } else if (c == '`') {
      next = code_span(i, to);
    } else if (c == '<') {
      next = angle(i, to);
    } else if (c == ']') {
      close_bracket_at(i);
      if (i + 1 < to && s_[i + 1] == '(') next = destination(i + 1, to);
    } else if (c == '@') {
      if (cite_key_at(i, to)) next = to;
    } else if (c == '$') {
      next = math(i, to);
    } else if (c == '^' && i + 1 < to && s_[i + 1] == '[' && (i == 0 || s_[i - 1] != '[')) {
      next = inline_note(i, to);
    } else if (c == '^') {
      next = superscript(i, to);
    } else if (c == '[' && i + 1 < to && s_[i + 1] == '^') {
      size_t k = label_end(i + 2, to);
      if (k > i + 2 && k < to && s_[k] == ']') {
        out_.push_back({Inline::reference, i, k + 1});
        next = k + 1;
      } else {
        open_bracket(i);
      }
    } else if (c == '[') {
      open_bracket(i);
    }
    i = next > i ? next : i + 1;
  }
}

/* pandoc reads a citation, "[see @key, p. 3]" or "@key [p. 3]", and
   shows it as written: what the brackets hold is text.  The innermost
   bracket around a key is the citation's. */
void InlineReader::open_bracket(size_t i) {
  if (depth_++ < max_open) open_.push_back({i, follows_cite_key(i)});
}

void InlineReader::close_bracket_at(size_t k) {
  if (depth_ == 0) return;
  if (depth_-- > max_open) return;
  Open o = open_.back();
  open_.pop_back();
  if (!o.cites) return;
  while (!out_.empty() && out_.back().from >= o.at) out_.pop_back();
  out_.push_back({Inline::code, o.at, k + 1, Construct::citation});
}

// pandoc's key starts with a letter, a digit, "_" or "{", and its "@"
// follows no letter or digit; bytes past ASCII count as letters.
bool starts_cite_key(std::string_view s, size_t k) {
  auto alnum = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
  };
  if (k + 1 >= s.size() || !(alnum(s[k + 1]) || s[k + 1] == '_' || s[k + 1] == '{')) return false;
  return k == 0 || !alnum(s[k - 1]);
}

// Whether the key at `k` takes the rest of the run.
bool InlineReader::cite_key_at(size_t k, size_t to) {
  if (depth_ == 0 || k + 1 >= to || !starts_cite_key(s_, k)) return false;
  if (depth_ <= max_open) {
    open_.back().cites = true;
    return false;
  }
  // Nested deeper than is followed: the whole run may be a citation's.
  out_.clear();
  out_.push_back({Inline::code, 0, to, Construct::citation});
  return true;
}

// Whether the bracket at `i` follows "@key" and blanks, as a textual
// citation's locator does.
bool InlineReader::follows_cite_key(size_t i) const {
  size_t k = i;
  while (k > 0 && one_of(" \t\n", s_[k - 1])) --k;
  size_t end = k;
  while (k > 0 && (std::isalnum(static_cast<unsigned char>(s_[k - 1])) ||
                   static_cast<unsigned char>(s_[k - 1]) >= 0x80 || one_of("_:.#$%&-+?<>~/", s_[k - 1])))
    --k;
  return k < end && k > 0 && s_[k - 1] == '@' && starts_cite_key(s_, k - 1);
}

// A run of backticks is code up to a run of the same length; without one
// its first backtick is text, and the rest may open a shorter span.
size_t InlineReader::code_span(size_t i, size_t to) {
  size_t n = 0;
  while (i + n < to && s_[i + n] == '`') ++n;
  if (n >= no_run_.size()) no_run_.resize(n + 1);
  if (no_run_[n].from <= i + n && to == no_run_[n].to) return i + 1;
  for (size_t k = i + n; k < to;) {
    if (s_[k] != '`') {
      ++k;
      continue;
    }
    size_t m = 0;
    while (k + m < to && s_[k + m] == '`') ++m;
    if (m == n) {
      out_.push_back({Inline::code, i, k + m, Construct::code_span});
      return k + m;
    }
    k += m;
  }
  no_run_[n] = {i + n, to};
  return i + 1;
}

// An autolink, a tag or a comment.
size_t InlineReader::angle(size_t i, size_t to) {
  if (opens_comment(s_, i)) {
    size_t e = comment_end_.find(i + 4);
    if (e == std::string_view::npos || e + 3 > to) return i + 1;
    out_.push_back({Inline::code, i, e + 3, Construct::html_comment});
    return e + 3;
  }
  if (tag_ends_.empty())
    for (const char *tag : verbatim) tag_ends_.emplace_back(s_, "</" + std::string(tag) + ">");
  for (size_t t = 0; t < 4; ++t) {
    const char *tag = verbatim[t];
    size_t n = std::strlen(tag);
    if (s_.compare(i + 1, n, tag) != 0 || i + 1 + n >= to || !one_of(" \t\n>", s_[i + 1 + n])) continue;
    size_t e = verbatim_end(t, i, to);
    if (e == std::string_view::npos) break;
    out_.push_back({Inline::code, i, e, Construct::verbatim_element});
    return e;
  }
  size_t e = tag_end(s_, i, to);
  if (e != std::string_view::npos) {
    out_.push_back({Inline::code, i, e, Construct::html_tag});
    return e;
  }
  return autolink(i, to);
}

// "<scheme:...>" with no blank inside.  pandoc takes it for a link where
// it knows the scheme, from a long list; for a scheme not among the few
// common ones here, what it makes of the address is not certain.
size_t InlineReader::autolink(size_t i, size_t to) {
  static constexpr std::string_view known[] = {"http", "https", "ftp", "ftps", "mailto", "file", "irc", "ircs",
                                               "news", "tel",   "ssh", "git",  "data",   "urn",  "doi"};
  size_t colon = i + 1;
  while (colon < to && (std::isalnum(static_cast<unsigned char>(s_[colon])) || one_of("+.-", s_[colon]))) ++colon;
  if (colon == i + 1 || colon >= to || s_[colon] != ':' || !std::isalpha(static_cast<unsigned char>(s_[i + 1])))
    return i + 1;
  size_t k = colon + 1;
  while (k < to && s_[k] != '>' && s_[k] != '<' && !std::isspace(static_cast<unsigned char>(s_[k]))) ++k;
  if (k >= to || s_[k] != '>') return i + 1;
  std::string scheme(s_.substr(i + 1, colon - i - 1));
  for (char &c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool certain = std::find(std::begin(known), std::end(known), scheme) != std::end(known);
  out_.push_back({Inline::code, i, k + 1, certain ? Construct::autolink : Construct::uncertain_autolink});
  return k + 1;
}

// The end of the verbatim tag `t` opened at `i`, at the close that
// balances it: each tag of its name opened inside needs a close of its
// own.  Left unbalanced, it ends at its first close, as code, which
// renames nothing where pandoc may read it either way.  npos when no
// close follows before `to`.
size_t InlineReader::verbatim_end(size_t t, size_t i, size_t to) {
  std::string open = "<" + std::string(verbatim[t]);
  size_t close_size = open.size() + 2;
  int depth = 1;
  size_t first = tag_ends_[t].find(i);
  if (first == std::string_view::npos || first + close_size > to) return std::string_view::npos;
  for (size_t from = i + open.size();;) {
    size_t e = tag_ends_[t].find(from);
    if (e == std::string_view::npos || e + close_size > to) return first + close_size;
    size_t o = s_.find(open, from);
    while (o < e && o + open.size() < s_.size() && !one_of(" \t\n>", s_[o + open.size()])) o = s_.find(open, o + 1);
    if (o < e) {
      // Past a depth no document reaches, the rest is taken for code.
      if (++depth > max_verbatim_depth) return to;
      from = o + open.size();
      continue;
    }
    from = e + close_size;
    if (--depth == 0) return from;
  }
}

// "$...$": no blank after the opening dollar or before the closing one,
// and no digit right after it; "$$...$$" may hold anything.
size_t InlineReader::math(size_t i, size_t to) {
  if (i + 1 < to && s_[i + 1] == '$') {
    size_t e = math_end_.find(i + 2);
    if (e == std::string_view::npos || e + 2 > to) return i + 2;
    out_.push_back({Inline::code, i, e + 2, Construct::display_math});
    return e + 2;
  }
  if (i + 1 >= to || std::isspace(static_cast<unsigned char>(s_[i + 1]))) return i + 1;
  for (size_t k = i + 1; k < to; ++k) {
    if (s_[k] == '\\') {
      ++k;
      continue;
    }
    if (s_[k] != '$') continue;
    if (std::isspace(static_cast<unsigned char>(s_[k - 1]))) continue;
    if (k + 1 < to && std::isdigit(static_cast<unsigned char>(s_[k + 1]))) continue;
    out_.push_back({Inline::code, i, k + 1, Construct::math});
    return k + 1;
  }
  return i + 1;
}

// pandoc's old TeX declarations, such as "\em", which take all the
// inlines after them to the end of their paragraph.
bool takes_rest_of_paragraph(std::string_view name) {
  static constexpr std::string_view names[] = {"em", "it",      "sl",      "bf",      "tt",
                                               "rm", "itshape", "slshape", "scshape", "bfseries"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Whether the run up to `to` ends in a backslash, blanks after it left
// out.  After a declaration pandoc's TeX reader takes it as a command,
// with the line end after it and a blank line too; a line break, "\\", takes what
// follows the blank line for its options.
bool InlineReader::ends_in_backslash(size_t to) const {
  size_t k = to;
  while (k > 0 && one_of(" \t\n", s_[k - 1])) --k;
  return k > 0 && s_[k - 1] == '\\';
}

// A TeX command with its braced arguments, or an environment to its end.
size_t InlineReader::tex(size_t i, size_t to) {
  size_t k = i + 1;
  while (k < to && std::isalpha(static_cast<unsigned char>(s_[k]))) ++k;
  if (k == i + 1) return i + 1;
  std::string_view name = s_.substr(i + 1, k - i - 1);
  if (name == "begin" && k < to && s_[k] == '{') {
    size_t close = brace_close_.find(k);
    if (close != std::string_view::npos) {
      std::string end = "\\end" + std::string(s_.substr(k, close - k + 1));
      size_t e = environment_ends_.try_emplace(end, s_, end).first->second.find(close);
      if (e != std::string_view::npos && e + end.size() <= to) {
        out_.push_back({Inline::code, i, e + end.size(), Construct::tex_environment});
        return e + end.size();
      }
    }
  }
  if (takes_rest_of_paragraph(name)) {
    /* What ends a run of TeX's inlines early, a group's close, an
       environment's end, a comment, is not followed here: with one of
       them in the rest, what is TeX and what Markdown again is not
       certain.  Without, all is raw TeX, code as any other. */
    std::string_view rest = s_.substr(k, to - k);
    bool uncertain = rest.find_first_of("}%&#") != std::string_view::npos ||
                     rest.find("\\end") != std::string_view::npos || rest.find("\\par") != std::string_view::npos;
    tex_uncertain_ = uncertain;
    out_.push_back({Inline::code, i, to, uncertain ? Construct::tex_taking_rest : Construct::tex_declaration});
    if (ends_in_backslash(to)) out_.push_back({Inline::code, to, to, Construct::tex_taking_next_block});
    return to;
  }
  /* A command that takes an argument, such as an accent, takes the next
     token after blanks, line ends and blank lines too; which commands do
     is TeX's to say.  A backtick taken shifts every code span after it,
     so the rest of the run is taken for code, which renames nothing; a
     "[" taken leaves the label after it as text. */
  size_t after_blanks = k;
  while (after_blanks < to && one_of(" \t\n", s_[after_blanks])) ++after_blanks;
  if (after_blanks == to) {
    out_.push_back({Inline::code, i, to, Construct::tex_taking_next_block});
    return to;
  }
  if (s_[after_blanks] == '`') {
    tex_uncertain_ = true;
    out_.push_back({Inline::code, i, to, Construct::tex_taking_backtick});
    return to;
  }
  if (after_blanks > k && s_.compare(after_blanks, 2, "[^") == 0) {
    size_t close = bracket_close_.find(after_blanks);
    size_t end = close == std::string_view::npos || close >= to ? to : close + 1;
    out_.push_back({Inline::code, i, end, Construct::tex_taking_token});
    return end;
  }
  /* An option, even after blanks, ends at the first "]": where the run
     holds none, pandoc reading a paragraph from the document itself goes
     on into the blocks after it to find one. */
  size_t option = s_[k] == '[' ? k : std::string_view::npos;
  if (option == std::string_view::npos && after_blanks > k && s_[after_blanks] == '[' &&
      s_.substr(k, after_blanks - k).find('\n') == std::string_view::npos)
    option = after_blanks;
  if (option != std::string_view::npos && s_.substr(option, to - option).find(']') == std::string_view::npos) {
    out_.push_back({Inline::code, i, to, Construct::tex_option_open});
    return to;
  }
  // Its options in brackets and arguments in braces are raw TeX too.
  while (k < to && (s_[k] == '{' || s_[k] == '[')) {
    char open = s_[k], close = open == '{' ? '}' : ']';
    int depth = 0;
    size_t j = k;
    for (; j < to; ++j) {
      if (s_[j] == open) ++depth;
      if (s_[j] == close && --depth == 0) break;
    }
    if (j >= to) break;
    k = j + 1;
  }
  out_.push_back({Inline::code, i, k, Construct::tex_command});
  return k;
}

/* `i` is an inline note's "[": the searches from the notes' brackets
   that close nothing are kept, or a paragraph of many would be gone over
   once for each. */
size_t InlineReader::close_bracket(size_t i, size_t to) {
  size_t close;
  if (note_brackets_.known(to, i, &close)) return close;
  note_brackets_.begin(i);
  size_t depth = 0;
  for (size_t k = i; k < to; ++k) {
    if (s_[k] == '\\') {
      ++k;
    } else if (s_[k] == '`') {
      size_t before = out_.size();
      size_t e = code_span(k, to);
      out_.resize(before);
      k = e - 1;
    } else if (s_[k] == '[') {
      ++depth;
      if (k > i && s_[k - 1] == '^') note_brackets_.opener(k, depth);
    } else if (s_[k] == ']' && depth > 0) {
      if (--depth == 0) return k;
      note_brackets_.close(k, depth);
    }
  }
  note_brackets_.keep(to);
  return std::string_view::npos;
}

// A link's destination in parentheses, which may nest; a label in it
// belongs to the address.
size_t InlineReader::destination(size_t i, size_t to) {
  size_t close = std::string_view::npos;
  if (!addresses_.known(to, i, &close)) close = close_of_destination(i, to);
  if (close == std::string_view::npos) return i + 1;
  out_.push_back({Inline::code, i, close + 1, Construct::link_address});
  return close + 1;
}

/* The ")" that closes the "(" at `i`, or npos; the searches that close
   nothing are kept, as those for notes' brackets are. */
size_t InlineReader::close_of_destination(size_t i, size_t to) {
  addresses_.begin(i);
  size_t depth = 0;
  for (size_t k = i; k < to; ++k) {
    if (s_[k] == '\\') {
      ++k;
    } else if (s_[k] == '(') {
      ++depth;
      if (k > i && s_[k - 1] == ']') addresses_.opener(k, depth);
    } else if (s_[k] == ')' && depth > 0) {
      if (--depth == 0) return k;
      addresses_.close(k, depth);
    } else if (s_[k] == '\n' && k + 1 < to && s_[k + 1] == '\n') {
      break;
    }
  }
  addresses_.keep(to);
  return std::string_view::npos;
}

// "^[...]": a note of its own, where references are text.
size_t InlineReader::inline_note(size_t i, size_t to) {
  size_t close = close_bracket(i + 1, to);
  if (close == std::string_view::npos) return i + 1;
  out_.push_back({Inline::inline_note, i, close + 1});
  scan(i + 2, close);
  return close + 1;
}

// "^x^": a superscript, whose closing caret cannot open an inline note.
// Its text has no blank; one that holds code, raw HTML, math or TeX is
// left to the other rules.
size_t InlineReader::superscript(size_t i, size_t to) {
  size_t k = i + 1;
  while (k < to && s_[k] != '^' && !std::isspace(static_cast<unsigned char>(s_[k]))) {
    // The caret of a note reference in it is the reference's own.
    if (s_.compare(k, 2, "[^") == 0) k = std::min(bracket_close_.find(k), to - 1);
    ++k;
  }
  if (k == i + 1 || k >= to || s_[k] != '^') return i + 1;
  if (s_.substr(i + 1, k - i - 1).find_first_of("`<$\\") != std::string_view::npos) return i + 1;
  scan(i + 1, k);
  return k + 1;
}

}  // namespace

namespace {

// A name as pandoc takes one for a tag or an attribute: a letter, then
// letters, digits, ":", "-" and "_".  Bytes past ASCII count as letters.
bool is_html_name(std::string_view name) {
  auto letter = [](unsigned char c) { return std::isalpha(c) || c >= 0x80; };
  if (name.empty() || !letter(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) {
    return letter(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || one_of(":-_", c);
  });
}

// After an attribute's name at `k`: past "=" and its value, if it has
// one, quoted or not.
size_t value_end(std::string_view s, size_t k, size_t to) {
  size_t v = k;
  while (v < to && std::isspace(static_cast<unsigned char>(s[v]))) ++v;
  if (v >= to || s[v] != '=') return k;
  for (++v; v < to && std::isspace(static_cast<unsigned char>(s[v]));) ++v;
  if (v < to && (s[v] == '"' || s[v] == '\'')) {
    size_t close = s.find(s[v], v + 1);
    return close == std::string_view::npos || close >= to ? to : close + 1;
  }
  while (v < to && !std::isspace(static_cast<unsigned char>(s[v])) && s[v] != '>') {
    if (s[v] == '<') return to;
    ++v;
  }
  return v;
}

}  // namespace

// The end of the tag at `i`, after its ">", or npos.  Its name and those
// of its attributes run to a blank, "/", ">" or, for an attribute, "=";
// pandoc takes none whose names are not HTML names.
size_t tag_end(std::string_view s, size_t i, size_t to, bool *ran_out) {
  size_t k = i + 1;
  bool closing = k < to && s[k] == '/';
  if (closing) ++k;
  auto name_end = [&](size_t from, const char *stops) {
    while (from < to && !std::isspace(static_cast<unsigned char>(s[from])) && !one_of(stops, s[from])) ++from;
    return from;
  };
  size_t end = name_end(k, "/>");
  std::string_view name = s.substr(k, end - k);
  if (!is_html_name(name) || name.back() == ':') return std::string_view::npos;
  for (k = end; k < to;) {
    char c = s[k];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/') {
      ++k;
    } else if (c == '>') {
      return k + 1;
    } else if (c == '<' || closing) {
      return std::string_view::npos;
    } else {
      end = name_end(k, "/>=");
      if (!is_html_name(s.substr(k, end - k))) return std::string_view::npos;
      k = value_end(s, end, to);
    }
  }
  if (ran_out) *ran_out = true;
  return std::string_view::npos;
}

std::vector<Inline> read_inlines(std::string_view text) { return InlineReader(text).read(); }

namespace {

void count_brackets(std::string_view t, size_t from, size_t to, OffsetRuns &open) {
  const char *begin = t.data(), *end = t.data() + to;
  for (const char *p = find_stop<'\\', '[', ']'>(begin + from, end); p < end;
       p = find_stop<'\\', '[', ']'>(p + 1, end)) {
    if (*p == '\\') {
      if (++p == end) break;  // what it escapes is passed over
    } else if (*p == '[') {
      open.push_back(static_cast<size_t>(p - begin));
    } else if (!open.empty()) {
      open.pop_back();
    }
  }
}

}  // namespace

OffsetRuns open_brackets(std::string_view text, const std::vector<Inline> &found) {
  OffsetRuns open;
  size_t next = 0;
  // What an inline note holds follows it in the list, and lies before
  // its end.
  for (const Inline &i : found) {
    if (i.from < next) continue;
    count_brackets(text, next, i.from, open);
    next = i.to;
  }
  count_brackets(text, next, text.size(), open);
  return open;
}

bool may_leave_bracket_open(std::string_view text) {
  size_t depth = 0;
  const char *end = text.data() + text.size();
  for (const char *p = find_stop<'\\', '[', ']'>(text.data(), end); p < end;
       p = find_stop<'\\', '[', ']'>(p + 1, end)) {
    if (*p == '\\') {
      if (++p == end) break;
    } else if (*p == '[') {
      ++depth;
    } else if (depth > 0) {
      --depth;
    }
  }
  return depth > 0;
}

/* The scan shares the inline reader's rules for what it passes over.  Its
   budget bounds the work of all searches of a document to a few times its
   size, however many brackets it leaves open. */
struct LinkCloser::Scan {
  explicit Scan(std::string_view d) : doc(d), reader(d), budget(4 * d.size() + (size_t{1} << 20)) {}
  std::string_view doc;
  InlineReader reader;
  size_t budget;
  size_t blank_asked = std::string_view::npos, blank_found = 0;
  // The start of the first blank line after `k`: code spans and math do
  // not go on over it.
  size_t blank_line_after(size_t k) {
    if (k >= blank_asked && k < blank_found) return blank_found;
    blank_asked = k;
    for (size_t nl = doc.find('\n', k); nl != std::string_view::npos; nl = doc.find('\n', nl + 1)) {
      size_t next = doc.find_first_not_of(" \t\r", nl + 1);
      if (next == std::string_view::npos || doc[next] == '\n') return blank_found = nl + 1;
    }
    return blank_found = doc.size();
  }
};

LinkCloser::LinkCloser(std::string_view document) : scan_(std::make_unique<Scan>(document)) {}
LinkCloser::~LinkCloser() = default;

size_t LinkCloser::close(size_t from) {
  Scan &s = *scan_;
  std::string_view d = s.doc;
  size_t depth = 0;
  for (size_t k = from; k < d.size();) {
    char c = d[k];
    if (c != '\\' && c != '`' && c != '$' && c != '<' && c != '[' && c != ']') {
      k = static_cast<size_t>(find_stop<'\\', '`', '$', '<', '[', ']'>(d.data() + k, d.data() + d.size()) - d.data());
      continue;
    }
    size_t next = k + 1;
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) return k + 1;
    } else {
      next = s.reader.pass_over(k, s.blank_line_after(k));
      if (next == InlineReader::held) return unsure;
    }
    size_t cost = std::max(next, k + 1) - k;
    if (cost > s.budget) return unsure;
    s.budget -= cost;
    k = std::max(next, k + 1);
  }
  return std::string_view::npos;
}

}  // namespace pandoc
}  // namespace markdown
