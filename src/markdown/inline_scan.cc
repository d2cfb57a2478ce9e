// What the inline rules find on a line: label occurrences, and the bytes
// that the paragraph's inline reading turns on, gathered until the
// paragraph ends.
#include "markdown/markdown_document.h"

namespace markdown {

void MarkdownDocument::begin_paragraph_line(bool container) {
  if (!para_.open) {
    para_.start = line_.start;
    para_.pipe_table = false;
    para_.first_occurrence = occurrences_.size();
    para_.pinned_tick = false;
  }
  para_.open = true;
  para_.containers = para_.containers || container;
  para_.end = line_.end;
}

void MarkdownDocument::close_paragraph() {
  if (para_.open && para_.pipe_table) pipe_tables_.push_back({para_.start, para_.end});
  if (para_.open) resolve_paragraph();
  para_.open = false;
  para_.containers = false;
  para_.marks.clear();
  para_.heading_from = 0;
}

/* The paragraph so far is a heading's text, or a table's. */
void MarkdownDocument::pin_paragraph(Reason why) {
  for (size_t i = para_.heading_from; i < para_.marks.size(); ++i) {
    if (para_.marks[i].kind != Mark::label) continue;
    Occurrence &o = occurrences_[para_.marks[i].occurrence];
    if (o.role == Role::pending) {
      o.role = Role::pinned;
      o.label->pin(why, o.at);
    }
  }
  para_.heading_from = para_.marks.size();
}

void MarkdownDocument::add_mark(char kind, size_t start, size_t len) {
  if (kind == '`' && line_.pin) para_.pinned_tick = true;
  if (line_.pin) return;
  para_.marks.push_back({start, len, kind, 0});
}

void MarkdownDocument::backslashes(size_t start, size_t len) {
  para_.escape_end = len % 2 == 1 ? start + len : SIZE_MAX;
  add_mark('\\', start, len);
}

void MarkdownDocument::bracket(char kind, size_t start) {
  if (para_.escape_end != start) {
    if (kind == '[')
      ++para_.open_brackets;
    else if (para_.open_brackets > 0)
      --para_.open_brackets;
  }
  add_mark(kind, start, 1);
}

/* The role of an occurrence that the line or the fence decides, or
   pending for the paragraph to decide. */
Role MarkdownDocument::line_role(Label &l, size_t start) {
  if (line_.pin && !(fence_.is_open() && !regions_.until_end.is_open())) {
    l.pin(line_.pin, start);
    return Role::pinned;
  }
  if (fence_.is_open() && start < fence_.info_string_end) {
    l.pin(Reason::in_info_string, start);
    return Role::pinned;
  }
  if (fence_.is_open()) return Role::in_fence;
  if (tab_end() > start) {
    l.pin(Reason::tab_on_line, start);
    return Role::pinned;
  }
  return Role::pending;
}

void MarkdownDocument::add_occurrence(size_t start, size_t len) {
  Label &l = labels_[text_.substr(start + 2, len - 3)];
  Occurrence o{start, &l, static_cast<uint32_t>(len), Role::pending};
  if (start == containers_.definition_at) {
    /* The label of a definition in a container, which refers to nothing. */
    o.role = Role::definition;
    occurrences_.push_back(o);
    return;
  }
  if (line_.in_block && !blocks_.empty()) blocks_.back().has_reference = true;
  o.role = line_role(l, start);
  if (o.role == Role::pending) para_.marks.push_back({start, len, Mark::label, occurrences_.size()});
  occurrences_.push_back(o);
}

/* "[^ 12 ]": cmark-gfm trims the blanks and reads a reference, pandoc
   reads text. */
void MarkdownDocument::pin_spaced_label(size_t start, size_t len) {
  size_t first = start + 2;
  while (first < start + len && !(text_[first] >= '0' && text_[first] <= '9')) ++first;
  size_t last = first;
  while (last < start + len && text_[last] >= '0' && text_[last] <= '9') ++last;
  if (last == first) return;
  labels_[text_.substr(first, last - first)].pin(Reason::spaced_label, start);
}

void MarkdownDocument::unclosed_label(size_t start, size_t len) {
  size_t next = start + len;
  bool has_digit = false;
  for (size_t i = start + 2; i < next; ++i) has_digit = has_digit || (text_[i] >= '0' && text_[i] <= '9');
  /* cmark-gfm reads a label that goes on over a line end in ways of its
     own, such as "[^11" and "(@ ]" as a reference to 1. */
  if (has_digit && (next >= text_.size() || text_[next] == '\n' || text_[next] == '\r') &&
      all_labels_pinned_ == Reason::none)
    all_labels_pinned_ = Reason::label_over_line_end;
}

}  // namespace markdown
