// The blocks, read as cmark-gfm reads them: for each line, the open
// blocks it continues, the blocks it opens, and the leaf its text goes
// to, over the same stack of open containers and with the same column
// arithmetic for tabs, so that the tree comes out as cmark-gfm's does.
#include "markdown/commonmark_blocks.h"

#include <array>
#include <cctype>
#include <utility>

#include "background_call.h"
#include "text_skip.h"

#include "markdown/commonmark_inlines.h"
#include "markdown/commonmark_reader.h"
#include "markdown/commonmark_scanners.h"
#include "markdown/label_starts.h"
#include "markdown/stretches.h"

namespace markdown {
namespace commonmark {

Content Content::slice(size_t from, size_t to) const {
  Content c;
  c.extend(text.substr(from, to - from), this);
  c.at.append(at, from, to);
  return c;
}

namespace {

constexpr size_t tab_stop = 4, code_indent = 4;

bool accepts_lines(Kind k) { return k == Kind::paragraph || k == Kind::heading || k == Kind::code; }

bool can_contain(Kind parent, Kind child) {
  switch (parent) {
    case Kind::document:
    case Kind::block_quote:
    case Kind::footnote:
    case Kind::item: return child != Kind::item && child != Kind::document;
    case Kind::list: return child == Kind::item;
    default: return false;
  }
}

// A list marker as cmark-gfm reads one.
struct ListMarker {
  size_t length = 0;  // 0 for none
  char marker = 0;
};

ListMarker list_marker(std::string_view s, size_t at, bool interrupts_paragraph) {
  auto peek = [&](size_t i) { return i < s.size() ? s[i] : '\n'; };
  auto rest_blank = [&](size_t i) {
    while (is_space_or_tab(peek(i))) ++i;
    return is_line_end(peek(i));
  };
  size_t i = at;
  char c = peek(i);
  if (c == '*' || c == '-' || c == '+') {
    if (!is_space(peek(i + 1)) || (interrupts_paragraph && rest_blank(i + 1))) return {};
    return {1, c};
  }
  if (!is_digit(c)) return {};
  long start = 0;
  size_t digits = 0;
  do {
    start = start * 10 + (peek(i) - '0');
    ++i;
    ++digits;
  } while (digits < 9 && is_digit(peek(i)));
  if (interrupts_paragraph && start != 1) return {};
  c = peek(i);
  if ((c != '.' && c != ')') || !is_space(peek(i + 1))) return {};
  if (interrupts_paragraph && rest_blank(i + 1)) return {};
  return {i + 1 - at, c};
}

// cmark-gfm's table rows: the cells of `row`, which ends in its line end,
// or none when it is no row.
struct Row {
  bool ok = false;
  size_t paragraph_offset = 0;  // where the row starts, past lines of text
  std::vector<std::pair<size_t, size_t>> cells;
};

Row row_of(std::string_view row) {
  Row r;
  size_t offset = table_cell_end(row, 0);
  bool more = true;
  while (offset < row.size() && more) {
    size_t cell = table_cell(row, offset);
    size_t pipe = table_cell_end(row, offset + cell);
    if (cell || pipe) r.cells.push_back({offset, offset + cell});
    offset += cell + pipe;
    if (pipe) continue;
    size_t end = table_row_end(row, offset);
    offset += end;
    more = false;
    if (end && offset != row.size()) {
      r.paragraph_offset = offset;
      r.cells.clear();
      offset += table_cell_end(row, offset);
      more = true;
    }
  }
  r.ok = offset == row.size() && !r.cells.empty();
  return r;
}

// A cell's text as the table extension hands it to the inlines: blanks
// trimmed, and "\|" read as "|".
Content cell_text(const Content &line, size_t from, size_t to) {
  while (from < to && is_space(line.text[from])) ++from;
  while (to > from && is_space(line.text[to - 1])) --to;
  Content c;
  for (size_t i = from; i < to; ++i)
    if (!(line.text[i] == '\\' && i + 1 < to && line.text[i + 1] == '|')) c.add(line.text[i], line.at[i]);
  return c;
}

/* The blocks of the document, or of the document from a line on, read
   as if the document began there. */
class BlockReader {
 public:
  BlockReader(std::string_view bytes, const std::vector<size_t> &label_starts, size_t from = 0)
      : doc_(bytes), label_starts_(label_starts), at_(from) {
    if (from == 0 && doc_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    b_.nodes.push_back(Node(Kind::document));
  }
  BlockReader(const BlockReader &) = delete;
  BlockReader &operator=(const BlockReader &) = delete;
  Blocks read();

  // As one stretch of the document read side by side with others.
  // Nodes, the document's children, link definitions and link keys.
  using Found = std::array<size_t, 4>;
  // Only the document is open: nothing else it holds tells how it reads
  // the next line.  Past the depth that is read it keeps no text.
  bool reads_on_as_anew() {
    drop_closed_node();
    return current_ == 0 && !b_.too_deep;
  }
  void step();
  bool at_end() const { return at_ >= doc_.size(); }
  size_t position() const { return at_; }
  Found found() const {
    return {b_.nodes.size(), b_.nodes[0].children().size(), b_.link_definitions.size(), b_.link_keys.size()};
  }
  void finish();
  static constexpr bool gives_side_by_side = true;
  void give_state(Blocks &out);
  void give(Blocks &out, const Found &from, const Found &to, const Found &at);
  static void make_room(Blocks &out, const Found &total) {
    // The first read gives its document node too, which stays the
    // document's.
    out.nodes.make_for_pieces(total[0], Node(Kind::document));
    out.nodes[0].children().resize(total[1]);
    out.link_definitions.resize(total[2]);
    out.link_keys.resize(total[3]);
  }

 private:
  Node &node(size_t i) { return b_.nodes[i]; }
  Kind kind(size_t i) const { return b_.nodes[i].kind; }
  char peek(size_t i) const { return i < line_.size() ? line_[i] : '\n'; }
  size_t source(size_t i) const { return line_start_ + i; }
  size_t last_open_child(size_t n) const {
    const Node &p = b_.nodes[n];
    const std::vector<size_t> &children = p.children();
    return !children.empty() && b_.nodes[children.back()].open ? children.back() : none;
  }

  void process_line();
  void find_first_nonspace();
  void advance_offset(size_t count, bool columns);
  size_t check_open_blocks(bool *all_matched);
  void open_new_blocks(size_t *container, bool all_matched);
  void add_text(size_t container, size_t last_matched);
  void add_html_line(size_t container);

  // Whether the line goes on with an open block, one kind each.
  bool continue_block_quote();
  bool continue_item(const Node &item);
  bool continue_code(size_t code, bool *line_done);
  bool continue_html(const Node &html) const;
  bool continue_footnote();
  bool continue_table() const;

  // Whether the line opens a block, one kind each.
  bool open_block_quote(size_t *container);
  bool open_atx_heading(size_t *container);
  bool open_fence(size_t *container);
  bool open_html(size_t *container, Kind parent);
  bool open_setext_heading(size_t container);
  bool open_thematic_break(size_t *container, Kind parent, bool all_matched);
  bool open_footnote(size_t *container);
  bool open_list_item(size_t *container);
  bool open_indented_code(size_t *container, bool maybe_lazy);
  bool open_table(size_t *container);
  void add_table_row(size_t table);

  size_t add_child(size_t parent, Kind k);
  size_t finalize(size_t n);
  bool resolve_link_definitions(Node &paragraph);
  void add_line(size_t n);
  void extend(size_t n);
  Content rest_of_line() const;
  void add_line_end(Content &c) const;

  void drop_closed_node();
  bool holds_label(const Node &leaf) const {
    return !leaf.content.at.empty() &&
           holds_label_start(label_starts_, leaf.content.at.front(), leaf.content.at.back());
  }

  std::string_view doc_;
  const std::vector<size_t> &label_starts_;
  Blocks b_;
  size_t at_;  // where the next line starts
  size_t current_ = 0;
  std::string_view line_;  // without its line end
  size_t line_start_ = 0;
  size_t offset_ = 0, column_ = 0, first_nonspace_ = 0, first_nonspace_column_ = 0, indent_ = 0;
  bool blank_ = false, partially_consumed_tab_ = false;
  // The leaf or container that the line's text went to, when it had any.
  size_t took_line_ = none;
  size_t piece_ = 0;  // of the store of the whole, that it gives
};

Blocks BlockReader::read() {
  while (!at_end()) step();
  finish();
  return std::move(b_);
}

void BlockReader::step() {
  size_t end = static_cast<size_t>(find_stop<'\n', '\r'>(doc_.data() + at_, doc_.data() + doc_.size()) - doc_.data());
  size_t next = end;
  if (next < doc_.size() && doc_[next] == '\r') ++next;
  if (next < doc_.size() && doc_[next] == '\n') ++next;
  line_start_ = at_;
  line_ = doc_.substr(at_, end - at_);
  process_line();
  at_ = next;
}

void BlockReader::finish() {
  while (current_ != 0) current_ = finalize(current_);
  finalize(0);
  drop_closed_node();
}

void BlockReader::give_state(Blocks &out) {
  piece_ = out.nodes.add_piece();
  Node &document = out.nodes[0];
  document.took_children = document.took_children || b_.nodes[0].took_children;
  document.open = b_.nodes[0].open;
  out.too_deep = out.too_deep || b_.too_deep;
}

/* The nodes made after `from` go to `out` where they lie, their indexes
   shifted to follow those of the reads before; the document is the one
   of `out`. */
void BlockReader::give(Blocks &out, const Found &from, const Found &to, const Found &at) {
  size_t first = std::max<size_t>(from[0], 1), base = at[0] + first - from[0];
  auto moved = [&](size_t i) { return i == 0 ? 0 : i - first + base; };
  for (size_t i = first; i < to[0]; ++i) {
    Node &n = b_.nodes[i];
    n.parent = moved(n.parent);
    if (n.has_parts())
      for (size_t &c : n.children()) c = moved(c);
  }
  const std::vector<size_t> &mine = b_.nodes[0].children();
  std::vector<size_t> &children = out.nodes[0].children();
  for (size_t k = from[1]; k < to[1]; ++k) children[at[1] + k - from[1]] = moved(mine[k]);
  b_.nodes[0] = Node(Kind::document);
  out.nodes.give_piece(piece_, base, std::move(b_.nodes), first);
  move_range(b_.link_definitions, from[2], to[2], out.link_definitions, at[2]);
  move_range(b_.link_keys, from[3], to[3], out.link_keys, at[3]);
  b_ = Blocks();
}

/* A leaf that has closed with no label in it matters no more: the
   readings look only at leaves that hold labels, at the footnote
   definitions and at the link definitions, which are kept apart.  Most
   leaves of a long document are such, so the last one goes as soon as
   the line after it is read, when nothing asks for it any longer; and so
   does a closed quote, list or item that is left with none. */
void BlockReader::drop_closed_node() {
  while (b_.nodes.size() > 1) {
    size_t last = b_.nodes.size() - 1;
    const Node &n = b_.nodes[last];
    // The tip of the open blocks may have closed, and is still asked for.
    if (n.open || n.kind == Kind::footnote || last == current_) return;
    if (n.kind < Kind::footnote ? !n.children().empty() : holds_label(n)) return;
    std::vector<size_t> &siblings = node(n.parent).children();
    if (siblings.empty() || siblings.back() != last) return;
    siblings.pop_back();
    b_.nodes.pop_back();
  }
}

void BlockReader::process_line() {
  drop_closed_node();
  offset_ = column_ = first_nonspace_ = first_nonspace_column_ = indent_ = 0;
  blank_ = partially_consumed_tab_ = false;
  took_line_ = none;
  bool all_matched = true;
  size_t last_matched = check_open_blocks(&all_matched);
  if (last_matched != none) {
    size_t container = last_matched;
    open_new_blocks(&container, all_matched);
    add_text(container, last_matched);
  }
  if (took_line_ != none) extend(took_line_);
}

void BlockReader::find_first_nonspace() {
  size_t chars_to_tab = tab_stop - column_ % tab_stop;
  if (first_nonspace_ <= offset_) {
    first_nonspace_ = offset_;
    first_nonspace_column_ = column_;
    for (char c; (c = peek(first_nonspace_)) == ' ' || c == '\t';) {
      ++first_nonspace_;
      if (c == ' ') {
        ++first_nonspace_column_;
        if (--chars_to_tab == 0) chars_to_tab = tab_stop;
      } else {
        first_nonspace_column_ += chars_to_tab;
        chars_to_tab = tab_stop;
      }
    }
  }
  indent_ = first_nonspace_column_ - column_;
  blank_ = is_line_end(peek(first_nonspace_));
}

void BlockReader::advance_offset(size_t count, bool columns) {
  while (count > 0 && offset_ < line_.size()) {
    if (line_[offset_] == '\t') {
      size_t chars_to_tab = tab_stop - column_ % tab_stop;
      if (columns) {
        partially_consumed_tab_ = chars_to_tab > count;
        size_t advance = std::min(count, chars_to_tab);
        column_ += advance;
        offset_ += partially_consumed_tab_ ? 0 : 1;
        count -= advance;
      } else {
        partially_consumed_tab_ = false;
        column_ += chars_to_tab;
        ++offset_;
        --count;
      }
    } else {
      partially_consumed_tab_ = false;
      ++offset_;
      ++column_;
      --count;
    }
  }
}

size_t BlockReader::check_open_blocks(bool *all_matched) {
  *all_matched = false;
  size_t container = 0;
  for (size_t child; (child = last_open_child(container)) != none;) {
    container = child;
    find_first_nonspace();
    bool matched = true, line_done = false;
    switch (kind(container)) {
      case Kind::block_quote: matched = continue_block_quote(); break;
      case Kind::item: matched = continue_item(node(container)); break;
      case Kind::code: matched = continue_code(container, &line_done); break;
      case Kind::heading: matched = false; break;
      case Kind::html: matched = continue_html(node(container)); break;
      case Kind::paragraph: matched = !blank_; break;
      case Kind::footnote: matched = continue_footnote(); break;
      case Kind::table: matched = continue_table(); break;
      default: break;
    }
    if (line_done) return none;
    if (!matched) return node(container).parent;
  }
  *all_matched = true;
  return container;
}

bool BlockReader::continue_block_quote() {
  if (indent_ > 3 || peek(first_nonspace_) != '>') return false;
  advance_offset(indent_ + 1, true);
  if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
  return true;
}

bool BlockReader::continue_item(const Node &item) {
  const NodeParts &list = item.parts();
  if (indent_ >= list.marker_offset + list.padding) {
    advance_offset(list.marker_offset + list.padding, true);
    return true;
  }
  // An item whose first line held only its marker ends at a blank line.
  if (blank_ && item.took_children) {
    advance_offset(first_nonspace_ - offset_, false);
    return true;
  }
  return false;
}

bool BlockReader::continue_code(size_t code, bool *line_done) {
  Node &c = node(code);
  if (!c.fenced) {
    if (indent_ >= code_indent) {
      advance_offset(code_indent, true);
      return true;
    }
    if (blank_) {
      advance_offset(first_nonspace_ - offset_, false);
      return true;
    }
    return false;
  }
  size_t closing = indent_ <= 3 && peek(first_nonspace_) == c.fence_char ? close_fence(line_, first_nonspace_) : 0;
  if (closing >= c.parts().fence_length) {
    // The closing fence ends the line as well as the block.
    *line_done = true;
    took_line_ = code;
    current_ = finalize(code);
    return true;
  }
  for (size_t i = c.parts().fence_offset; i > 0 && is_space_or_tab(peek(offset_)); --i) advance_offset(1, true);
  return true;
}

bool BlockReader::continue_html(const Node &html) const { return html.html_kind <= 5 || !blank_; }

bool BlockReader::continue_footnote() {
  if (indent_ >= 4) {
    advance_offset(4, true);
    return true;
  }
  // Only a line with nothing on it at all, not even blanks, keeps a
  // definition open without the indent.
  return line_.empty();
}

bool BlockReader::continue_table() const {
  std::string row(line_.substr(std::min(first_nonspace_, line_.size())));
  row.push_back('\n');
  return row_of(row).ok;
}

void BlockReader::open_new_blocks(size_t *container, bool all_matched) {
  bool maybe_lazy = kind(current_) == Kind::paragraph;
  Kind parent = kind(*container);
  size_t depth = 0;
  for (size_t n = *container; n != 0; n = node(n).parent) ++depth;
  while (parent != Kind::code && parent != Kind::html) {
    if (++depth > max_nesting) {
      b_.too_deep = true;
      break;
    }
    find_first_nonspace();
    bool indented = indent_ >= code_indent;
    bool opened = !indented && (open_block_quote(container) || open_atx_heading(container) || open_fence(container) ||
                                open_html(container, parent));
    if (!opened && !indented && parent == Kind::paragraph && setext_underline(line_, first_nonspace_)) {
      open_setext_heading(*container);
      break;
    }
    opened = opened || (!indented && (open_thematic_break(container, parent, all_matched) || open_footnote(container) ||
                                      open_list_item(container)));
    opened = opened || open_indented_code(container, maybe_lazy);
    if (!opened) {
      // A table's row is the whole line: nothing opens after it.
      if (!indented && parent == Kind::paragraph)
        open_table(container);
      else if (!indented && parent == Kind::table && !blank_)
        add_table_row(*container);
      break;
    }
    took_line_ = *container;
    if (accepts_lines(kind(*container))) break;
    parent = kind(*container);
    maybe_lazy = false;
  }
}

bool BlockReader::open_block_quote(size_t *container) {
  if (peek(first_nonspace_) != '>') return false;
  advance_offset(first_nonspace_ + 1 - offset_, false);
  if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
  *container = add_child(*container, Kind::block_quote);
  return true;
}

bool BlockReader::open_atx_heading(size_t *container) {
  size_t matched = atx_heading_start(line_, first_nonspace_);
  if (matched == 0) return false;
  advance_offset(first_nonspace_ + matched - offset_, false);
  *container = add_child(*container, Kind::heading);
  return true;
}

bool BlockReader::open_fence(size_t *container) {
  size_t matched = commonmark::open_fence(line_, first_nonspace_);
  if (matched == 0) return false;
  size_t fence_offset = first_nonspace_ - offset_;
  *container = add_child(*container, Kind::code);
  Node &c = node(*container);
  c.fenced = true;
  c.fence_char = line_[first_nonspace_];
  c.parts().fence_length = matched;
  c.parts().fence_offset = fence_offset;
  advance_offset(first_nonspace_ + matched - offset_, false);
  return true;
}

bool BlockReader::open_html(size_t *container, Kind parent) {
  int k = html_block_start(line_, first_nonspace_);
  if (k == 0 && parent != Kind::paragraph && html_block_start_7(line_, first_nonspace_)) k = 7;
  if (k == 0) return false;
  *container = add_child(*container, Kind::html);
  node(*container).html_kind = static_cast<uint8_t>(k);
  return true;
}

bool BlockReader::open_setext_heading(size_t container) {
  Node &p = node(container);
  if (!resolve_link_definitions(p)) return false;
  p.kind = Kind::heading;
  p.setext = true;
  took_line_ = container;
  advance_offset(line_.size() - offset_, false);
  return true;
}

bool BlockReader::open_thematic_break(size_t *container, Kind parent, bool all_matched) {
  if ((parent == Kind::paragraph && !all_matched) || thematic_break(line_, first_nonspace_) == 0) return false;
  *container = add_child(*container, Kind::thematic_break);
  advance_offset(line_.size() - offset_, false);
  return true;
}

bool BlockReader::open_footnote(size_t *container) {
  size_t matched = footnote_definition(line_, first_nonspace_);
  if (matched == 0) return false;
  std::string_view marker = line_.substr(first_nonspace_, matched);
  size_t close = marker.rfind("]:");
  size_t label_at = source(first_nonspace_);
  advance_offset(first_nonspace_ + matched - offset_, false);
  *container = add_child(*container, Kind::footnote);
  NodeParts &footnote = node(*container).parts();
  footnote.label = marker.substr(2, close - 2);
  footnote.label_at = label_at;
  return true;
}

bool BlockReader::open_list_item(size_t *container) {
  if (indent_ >= 4) return false;
  ListMarker m = list_marker(line_, first_nonspace_, kind(*container) == Kind::paragraph);
  if (m.length == 0) return false;
  size_t marker_offset = indent_;
  advance_offset(first_nonspace_ + m.length - offset_, false);
  bool saved_tab = partially_consumed_tab_;
  size_t saved_offset = offset_, saved_column = column_;
  while (column_ - saved_column <= 5 && is_space_or_tab(peek(offset_))) advance_offset(1, true);
  size_t spaces = column_ - saved_column;
  size_t padding;
  if (spaces >= 5 || spaces < 1 || is_line_end(peek(offset_))) {
    // Code after the marker, or nothing: the content starts one blank on.
    padding = m.length + 1;
    offset_ = saved_offset;
    column_ = saved_column;
    partially_consumed_tab_ = saved_tab;
    if (spaces > 0) advance_offset(1, true);
  } else {
    padding = m.length + spaces;
  }
  if (kind(*container) != Kind::list || node(*container).marker != m.marker) {
    *container = add_child(*container, Kind::list);
    node(*container).marker = m.marker;
  }
  *container = add_child(*container, Kind::item);
  Node &item = node(*container);
  item.marker = m.marker;
  item.parts().marker_offset = marker_offset;
  item.parts().padding = padding;
  return true;
}

bool BlockReader::open_indented_code(size_t *container, bool maybe_lazy) {
  if (indent_ < code_indent || maybe_lazy || blank_) return false;
  advance_offset(code_indent, true);
  *container = add_child(*container, Kind::code);
  return true;
}

// The line under a paragraph that makes its last line a table's header.
bool BlockReader::open_table(size_t *container) {
  if (table_start(line_, first_nonspace_) == 0) return false;
  std::string marker_line(line_.substr(first_nonspace_));
  marker_line.push_back('\n');
  Row marker = row_of(marker_line);
  Node &p = node(*container);
  Row header = row_of(p.content.text);
  if (!marker.ok || !header.ok || header.cells.size() != marker.cells.size()) return false;
  Content above = p.content.slice(0, header.paragraph_offset);
  p.kind = Kind::table;
  p.parts().columns = header.cells.size();
  for (auto &cell : header.cells) p.parts().cells.push_back(cell_text(p.content, cell.first, cell.second));
  if (header.paragraph_offset > 0) {
    // The lines above the header stay a paragraph of their own, before it.
    Node text(Kind::paragraph);
    text.parent = p.parent;
    text.open = false;
    text.keeps_link_definitions = true;
    text.start = p.start;
    text.content = cell_text(above, 0, above.text.size());
    size_t index = b_.nodes.size();
    std::vector<size_t> &siblings = node(text.parent).children();
    siblings.insert(siblings.end() - 1, index);
    b_.nodes.push_back(std::move(text));
  }
  took_line_ = *container;
  advance_offset(line_.size() - offset_, false);
  return true;
}

void BlockReader::add_table_row(size_t table) {
  std::string row(line_.substr(first_nonspace_));
  row.push_back('\n');
  Row r = row_of(row);
  Content line = rest_of_line();
  size_t shift = first_nonspace_ - offset_;
  Node &t = node(table);
  // The whole row, for the cells past the header's count, which cmark-gfm
  // drops.
  t.content.add(line);
  for (size_t i = 0; i < r.cells.size() && i < t.parts().columns; ++i)
    t.parts().cells.push_back(cell_text(line, r.cells[i].first + shift, r.cells[i].second + shift));
  took_line_ = table;
  advance_offset(line_.size() - offset_, false);
}

Content BlockReader::rest_of_line() const {
  Content c;
  c.add(line_.substr(offset_), source(offset_));
  add_line_end(c);
  return c;
}

/* A line's end is a newline to the inlines, whatever the document ends
   the line with: where it is a newline, the text stays a view. */
void BlockReader::add_line_end(Content &c) const {
  size_t at = source(line_.size());
  if (at < doc_.size() && doc_[at] == '\n')
    c.add(doc_.substr(at, 1), at);
  else
    c.add('\n', at);
}

void BlockReader::add_text(size_t container, size_t last_matched) {
  find_first_nonspace();
  if (current_ != last_matched && container == last_matched && !blank_ && kind(current_) == Kind::paragraph) {
    // A lazy line: the paragraph goes on though its containers do not.
    add_line(current_);
    took_line_ = current_;
    return;
  }
  while (current_ != last_matched) current_ = finalize(current_);
  Kind k = kind(container);
  if (k == Kind::code) {
    add_line(container);
    if (!blank_) took_line_ = container;
  } else if (k == Kind::html) {
    add_html_line(container);
  } else if (blank_) {
    // Nothing to add.
  } else if (accepts_lines(k)) {
    if (k == Kind::heading && !node(container).setext) {
      std::string_view t = line_;
      while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
      size_t n = t.size();
      while (n > 0 && t[n - 1] == '#') --n;
      if (n < t.size() && n > 0 && is_space_or_tab(t[n - 1])) {
        t = t.substr(0, n);
        while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
      }
      advance_offset(first_nonspace_ - offset_, false);
      if (offset_ < t.size()) node(container).content.add(t.substr(offset_), source(offset_));
    } else {
      advance_offset(first_nonspace_ - offset_, false);
      add_line(container);
    }
    took_line_ = container;
  } else {
    container = add_child(container, Kind::paragraph);
    advance_offset(first_nonspace_ - offset_, false);
    add_line(container);
    took_line_ = container;
  }
  current_ = container;
}

void BlockReader::add_html_line(size_t container) {
  add_line(container);
  if (!blank_) took_line_ = container;
  int k = node(container).html_kind;
  if (k <= 5 && html_block_end(k, line_, first_nonspace_)) {
    took_line_ = container;
    current_ = finalize(container);
    return;
  }
  current_ = container;
}

size_t BlockReader::add_child(size_t parent, Kind k) {
  while (!can_contain(kind(parent), k)) parent = finalize(parent);
  Node child(k);
  child.parent = parent;
  child.start = line_start_;
  child.end = line_start_ + line_.size();
  size_t index = b_.nodes.size();
  b_.nodes.push_back(std::move(child));
  node(parent).children().push_back(index);
  node(parent).took_children = true;
  return index;
}

size_t BlockReader::finalize(size_t n) {
  Node &b = node(n);
  b.open = false;
  if (b.kind == Kind::paragraph) resolve_link_definitions(b);
  return b.parent;
}

// Takes the link reference definitions off the start of a paragraph;
// whether any text is left.
bool BlockReader::resolve_link_definitions(Node &p) {
  size_t pos = std::as_const(p).parts().link_definitions_end;  // asked of every paragraph
  std::string_view text = p.content.text;
  std::string key;
  for (size_t n; pos < text.size() && text[pos] == '[' && (n = link_definition(text, pos, &key)) > 0; pos += n) {
    if (!key.empty()) b_.link_keys.push_back(std::move(key));
    p.parts().link_definitions_end = pos + n;
    size_t last = pos + n - 1;
    b_.link_definitions.push_back({p.content.at[pos], p.content.at[last] + (text[last] == '\n' ? 0 : 1)});
  }
  for (size_t i = pos; i < text.size(); ++i)
    if (!is_space(text[i])) return true;
  return false;
}

void BlockReader::add_line(size_t n) {
  // Past the depth that is read every label is unknown: text is kept no
  // more, so a nesting that goes on costs nothing more.
  if (b_.too_deep) return;
  Content &c = node(n).content;
  if (partially_consumed_tab_) {
    ++offset_;
    size_t spaces = tab_stop - column_ % tab_stop;
    for (size_t i = 0; i < spaces; ++i) c.add(' ', source(offset_ - 1));
  }
  if (offset_ < line_.size()) c.add(line_.substr(offset_), source(offset_));
  add_line_end(c);
}

void BlockReader::extend(size_t n) {
  for (; n != none && n != 0; n = node(n).parent) node(n).end = line_start_ + line_.size();
}

/* The lines at which stretches start, about `pieces` of them, the first
   at 0: each the first of a paragraph at the margin after a blank line,
   where a read from the start most likely has only the document open. */
std::vector<size_t> stretch_starts(std::string_view bytes, size_t pieces) {
  std::vector<size_t> starts{0};
  // The start of the line after an empty one, which ends with a newline
  // or with a carriage return and a newline; or npos.
  auto after_empty_line = [bytes](size_t nl) {
    if (bytes.compare(nl, 2, "\n\n") == 0) return nl + 2;
    if (bytes.compare(nl, 3, "\n\r\n") == 0) return nl + 3;
    return std::string_view::npos;
  };
  for (size_t p = 1; p < pieces; ++p) {
    size_t start = std::string_view::npos;
    for (size_t k = std::max(bytes.size() / pieces * p, starts.back() + 1);
         (k = bytes.find('\n', k)) != std::string_view::npos; ++k) {
      start = after_empty_line(k);
      if (start < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[start]))) break;
      start = std::string_view::npos;
    }
    if (start == std::string_view::npos) break;
    starts.push_back(start);
  }
  return starts;
}

}  // namespace

Blocks read_blocks(std::string_view bytes, const std::vector<size_t> &label_starts, size_t pieces) {
  Blocks out;
  if (pieces > 1) {
    read_in_stretches<BlockReader>(
        stretch_starts(bytes, pieces),
        [&](size_t from) { return std::make_unique<BlockReader>(bytes, label_starts, from); }, out);
  } else {
    out = BlockReader(bytes, label_starts).read();
  }
  for (std::string &key : out.link_keys) out.link_labels.insert(std::move(key));
  out.link_keys = {};
  return out;
}

Blocks read_blocks(std::string_view bytes, const std::vector<size_t> &label_starts) {
  return read_blocks(bytes, label_starts, pieces_for(bytes.size(), stretch_bytes));
}

}  // namespace commonmark
}  // namespace markdown
