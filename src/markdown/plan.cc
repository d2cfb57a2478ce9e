// The plan, once the whole document is read: what no line could decide,
// the new numbers, which groups of definitions sort, and the tables whose
// width must not change.
#include <algorithm>
#include <string>
#include <vector>

#include "markdown/markdown_document.h"
#include "markdown/pandoc_reader.h"

namespace markdown {

void MarkdownDocument::plan() {
  take_readings();
  number_labels();
  /* Pinning one table's labels renumbers the others: a few rounds settle
     it, and after them every table keeps its labels. */
  for (int round = 0; round <= 4 && pin_tables_whose_width_changes(round == 4); ++round) number_labels();
  pad_narrowed_rows();
}

namespace {

/* New numbers in order from 1, skipping every number that a label keeps.
   A kept label with a leading zero or of more digits than a count of
   labels can have is never one of them. */
class NewNumbers {
 public:
  explicit NewNumbers(const Labels &labels) {
    for (const Label &l : labels)
      if (all_digits(l.text) && (!l.renumbered() || l.kept_as_text) && l.text[0] != '0' && l.text.size() <= 18)
        kept_.push_back(std::stoull(std::string(l.text)));
    std::sort(kept_.begin(), kept_.end());
  }
  std::string next() {
    while (skip_ < kept_.size() && kept_[skip_] < next_) ++skip_;
    while (skip_ < kept_.size() && kept_[skip_] == next_) {
      ++next_;
      ++skip_;
    }
    return std::to_string(next_++);
  }

 private:
  std::vector<uint64_t> kept_;
  size_t skip_ = 0;
  uint64_t next_ = 1;
};

}  // namespace

Reason MarkdownDocument::unsorted_because(const Group &g, size_t *block) const {
  size_t ignored;
  if (!block) block = &ignored;
  for (size_t i = g.first; i <= g.last; ++i) {
    Reason why = block_unsorted_because(blocks_[i]);
    *block = i;
    if (why != Reason::none) return why;
  }
  if (may_close_a_bracket(g)) return Reason::after_open_bracket;
  /* A line right after the group goes on with the definition moved last,
     or not, as that definition ends: a paragraph takes it, raw HTML or
     code does not. */
  if (blocks_[g.last].before_text) return Reason::before_text;
  return Reason::none;
}

/* pandoc pairs a bracket that its paragraph leaves open over the rest
   of the document, past code spans, math and raw HTML.  One that nothing
   closes stays so when the definitions after it are sorted only if each
   of them holds its brackets in pairs, and nothing that may hide one. */
bool MarkdownDocument::may_close_a_bracket(const Group &g) const {
  size_t start = blocks_[g.first].start;
  if (first_bracket_closed_nowhere_ >= start) return false;
  for (size_t b = g.first; b <= g.last; ++b) {
    std::string_view text = text_.bytes().substr(blocks_[b].start, blocks_[b].end - blocks_[b].start);
    if (text.find_first_of("`$<") != std::string_view::npos) return true;
    long depth = 0;
    for (size_t i = 0; i < text.size() && depth >= 0; ++i) {
      if (text[i] == '\\')
        ++i;
      else if (text[i] == '[')
        ++depth;
      else if (text[i] == ']')
        --depth;
    }
    if (depth != 0) return true;
  }
  return false;
}

void MarkdownDocument::number_labels() {
  for (Label &l : labels_) {
    l.fresh.clear();
    l.first_reference = SIZE_MAX;
  }
  NewNumbers numbers(labels_);
  auto give = [&](Label &l) {
    if (l.renumbered() && l.fresh.empty()) l.fresh = numbers.next();
  };
  for (const Occurrence &o : occurrences_) {
    if (o.role != Role::live) continue;
    if (o.label->first_reference == SIZE_MAX) o.label->first_reference = o.at;
    give(*o.label);
  }
  for (const Occurrence &o : occurrences_) {
    Label &l = *o.label;
    if (o.role == Role::pinned && (l.first_reference == SIZE_MAX || o.at < l.first_reference)) l.first_reference = o.at;
  }
  for (const Block &b : blocks_)
    if (b.entry->numeric) give(*b.entry);
  /* Definitions in containers, which no block holds. */
  for (const Occurrence &o : occurrences_)
    if (o.role == Role::definition) give(*o.label);
}

namespace {

// UTF-8 characters, as pandoc counts a line's length.
long characters(std::string_view line) {
  long n = 0;
  for (unsigned char c : line) n += (c & 0xC0) != 0x80;
  return n;
}

// A line without the blanks around it.
std::string_view trimmed(std::string_view line) {
  size_t from = line.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  return line.substr(from, line.find_last_not_of(" \t") + 1 - from);
}

// Where the `n`th unescaped pipe of a line ends, or npos.
size_t after_pipe(std::string_view line, size_t n) {
  for (size_t i = 0; i < line.size() && n > 0; ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|' && --n == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

size_t separator_columns(std::string_view separator) {
  std::string_view s = trimmed(separator);
  if (!s.empty() && s.front() == '|') s.remove_prefix(1);
  if (!s.empty() && s.back() == '|') s.remove_suffix(1);
  return static_cast<size_t>(std::count(s.begin(), s.end(), '|')) + 1;
}

/* What pandoc measures of a row: its text up to the end of the last
   column that the separator line has, the cells past it dropped. */
std::string_view measured(std::string_view row, size_t columns) {
  if (columns == SIZE_MAX) return row;
  std::string_view t = trimmed(row);
  size_t end = after_pipe(row, columns + (!t.empty() && t.front() == '|'));
  return end == std::string_view::npos ? row : row.substr(0, end);
}

// The cells of a row of ASCII, which pandoc measures by its bytes, as
// pandoc takes them, offsets into the row: after its blanks and a first
// pipe, the text between the pipes it splits at, and after the last one
// too.  False for a row of any other kind.
bool plain_cells(std::string_view row, std::vector<Span> *cells) {
  for (char c : row)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\t' || c == '\r') return false;
  std::vector<size_t> pipes;
  if (!pandoc::cell_pipes(row, &pipes)) return false;
  cells->clear();
  size_t i = row.find_first_not_of(' ');
  if (i == std::string_view::npos) return true;
  auto pipe = pipes.begin();
  if (pipe != pipes.end() && *pipe == i) {
    ++i;
    ++pipe;
  }
  for (; pipe != pipes.end(); ++pipe) {
    cells->push_back({i, *pipe});
    i = *pipe + 1;
  }
  cells->push_back({i, row.size()});
  return true;
}

}  // namespace

/* pandoc's measure of a pipe table whose rows are all plain: its widest
   row, the first cells of it that the separator has columns for, or its
   separator's dashes, whichever is wider, and a column for each pipe.
   Before renaming, after it, and after it with each row that renaming
   narrows padded back to its width by blanks at the end of its last
   measured cell, which both renderers trim where both read a table;
   those pads go to `pads`, if given.  False for a table of any other kind. */
bool MarkdownDocument::plain_table_widths(const PipeTable &r, TableWidths *w, std::vector<Pad> *pads) const {
  size_t second = text_.line_end(r.start);
  std::string_view separator = text_.line_at(second);
  std::vector<Span> cells;
  if (!is_pipe_delimiter(separator) || !plain_cells(separator, &cells)) return false;
  long widest = 0, columns = 0;
  for (Span c : cells) {
    std::string_view dashes = separator.substr(c.start, c.end - c.start);
    long n = static_cast<long>(std::count(dashes.begin(), dashes.end(), '-'));
    if (n == 0) continue;
    widest += n + static_cast<long>(std::count(dashes.begin(), dashes.end(), ':'));
    ++columns;
  }
  *w = {widest, widest, widest};
  for (size_t line = r.start; line < r.end; line = text_.line_end(line)) {
    if (line == second) continue;
    std::string_view row = text_.line_at(line);
    if (!plain_cells(row, &cells)) return false;
    long width = 0, delta = 0;
    size_t measured = std::min(cells.size(), static_cast<size_t>(columns));
    for (size_t c = 0; c < measured; ++c) {
      width += static_cast<long>(cells[c].end - cells[c].start);
      auto o = std::lower_bound(occurrences_.begin(), occurrences_.end(), line + cells[c].start,
                                [](const Occurrence &x, size_t pos) { return x.at < pos; });
      for (; o != occurrences_.end() && o->at + o->len <= line + cells[c].end; ++o)
        if (o->role == Role::live && !o->label->fresh.empty())
          delta += static_cast<long>(o->label->fresh.size()) - static_cast<long>(o->len - 3);
    }
    w->before = std::max(w->before, width);
    w->after = std::max(w->after, width + delta);
    w->padded = std::max(w->padded, width + (r.both ? std::max(delta, 0L) : delta));
    if (pads && r.both && delta < 0 && measured > 0)
      pads->push_back({line + cells[measured - 1].end, static_cast<size_t>(-delta)});
  }
  w->before += columns + 1;
  w->after += columns + 1;
  w->padded += columns + 1;
  return true;
}

/* A plain table that renaming would carry across pandoc's 72 columns,
   but for the rows it narrows, keeps its layout with those rows padded. */
void MarkdownDocument::pad_narrowed_rows() {
  std::vector<Pad> rows;
  for (const PipeTable &r : pipe_tables_) {
    TableWidths w;
    rows.clear();
    if (plain_table_widths(r, &w, &rows) && (w.before > 72) != (w.after > 72))
      pads_.insert(pads_.end(), rows.begin(), rows.end());
  }
}

/* Renumbering changes the width of a line by the digits it changes.
   Where a pipe table's widest line is near pandoc's 72 columns, or
   crosses them, a changed width may change its layout: such a table
   keeps its labels.  Returns whether any was pinned. */
bool MarkdownDocument::pin_tables_whose_width_changes(bool all) {
  bool pinned = false;
  for (const PipeTable &r : pipe_tables_) {
    auto it = std::lower_bound(occurrences_.begin(), occurrences_.end(), r.start,
                               [](const Occurrence &o, size_t pos) { return o.at < pos; });
    auto first = it;
    /* pandoc lays a pipe table out by its separator line once it is
       wider than its 72 columns, and by its content otherwise. */
    TableWidths exact;
    if (plain_table_widths(r, &exact, nullptr)) {
      if (!all && (exact.before > 72) == (exact.padded > 72)) continue;
      pinned = pin_live_labels(first, r.end) || pinned;
      continue;
    }
    bool changes = false;
    long widest_before = 0, widest_after = 0;  // in characters
    bool goes_on = false;                      // a label in it goes on over a line end
    /* A table whose second line is no plain separator is measured
       whole, and near 72 keeps its labels. */
    std::string_view separator = text_.line_at(text_.line_end(r.start));
    bool plain = is_pipe_delimiter(separator);
    size_t columns = plain ? separator_columns(separator) : SIZE_MAX;
    goes_on = !plain;
    for (size_t line = r.start; line < r.end;) {
      size_t end = text_.line_end(line);
      long delta = 0;
      for (; it != occurrences_.end() && it->at < end; ++it)
        if (it->role == Role::live && !it->label->fresh.empty())
          delta += static_cast<long>(it->label->fresh.size()) - static_cast<long>(it->len - 3);
      std::string_view text = text_.line_at(line);
      size_t last_label = text.rfind("[^");
      goes_on =
          goes_on || (last_label != std::string_view::npos && text.find(']', last_label) == std::string_view::npos);
      long chars = characters(measured(text, columns));
      widest_before = std::max(widest_before, chars);
      widest_after = std::max(widest_after, chars + delta);
      changes = changes || delta != 0;
      line = end;
    }
    /* Of other tables this measure is not always pandoc's (a row may go
       on over a line end, or hold what pandoc splits otherwise), so a
       table near 72 on either side keeps its labels, the nearer the
       plainer it is. */
    long by = goes_on ? 8 : 3;
    auto near = [by](long width) { return width > 72 - by && width <= 72 + by; };
    bool crosses = (widest_before > 72) != (widest_after > 72) || near(widest_before) || near(widest_after);
    if (!all && !(changes && crosses)) continue;
    pinned = pin_live_labels(first, r.end) || pinned;
  }
  return pinned;
}

bool MarkdownDocument::pin_live_labels(RunList<Occurrence>::iterator from, size_t to) {
  bool pinned = false;
  for (auto o = from; o != occurrences_.end() && o->at < to; ++o)
    if (o->role == Role::live && o->label->pinned == Reason::none) {
      o->label->pin(Reason::pipe_table_width, o->at);
      pinned = true;
    }
  return pinned;
}

}  // namespace markdown
