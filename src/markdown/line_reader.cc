// The start of every line: what kind of block it begins or goes on with,
// which depends on the lines before it.  Each kind of line has its
// handler; begin_line() does what every line needs first.
#include <algorithm>

#include "markdown/markdown_document.h"

namespace markdown {

namespace {

bool has_fence_marks(std::string_view line) {
  return line.find("```") != std::string_view::npos || line.find("~~~") != std::string_view::npos;
}

bool has_angle(std::string_view line) { return line.find('<') != std::string_view::npos; }

std::string_view trim_blanks_after(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void MarkdownDocument::begin_line(LineKind kind, size_t start) {
  /* A definition whose lines leave something open, a bracket or a region
     that pins what follows, would take it along if it moved. */
  bool block_may_end = kind == LineKind::blank || kind == LineKind::definition;
  if (block_.open && !block_.blank &&
      ((block_may_end && para_.open_brackets > 0) || regions_.until_end.is_open() || regions_.raw.is_open() ||
       regions_.yaml))
    blocks_.back().uncertain = true;
  line_.start = start;
  if (kind == LineKind::container) {
    size_t first = start;
    while (first < text_.size() && is_blank(text_[first])) ++first;
    if (first < text_.size() && text_[first] != '>') containers_.list_item_open = true;
  } else if (kind != LineKind::blank && start < text_.size() && !is_blank(text_[start]) &&
             (kind != LineKind::text || prev_ == Prev::blank)) {
    containers_.list_item_open = false;
  }
  if (kind == LineKind::blank) {
    if (para_.open_brackets > 0 && !regions_.until_end.is_open())
      open_region(regions_.until_end, Reason::unclosed_bracket);
    para_.open_brackets = 0;
  }
  line_.end = line_end_at(start);
  std::string_view line = line_.text = trim_eol(text_.substr(start, line_.end - start));
  line_.tab_end = SIZE_MAX;
  if (!regions_.until_end.is_open() && kind != LineKind::blank && opens_long_inline_note(line))
    open_region(regions_.until_end, Reason::long_inline_note);
  line_.pin = regions_.until_end.is_open() ? regions_.until_end.pin() : Pin{};
  line_.in_block = false;
  if (kind == LineKind::blank) return after_blank_line();
  read_line(kind, line);
}

void MarkdownDocument::read_line(LineKind kind, std::string_view line) {
  if (starts_list_definition(line)) note_list_definition(kind);
  term_.possible = false;
  /* An underline that the input ends in, without its newline. */
  if (kind == LineKind::text && is_setext_underline(line)) kind = LineKind::underline;
  line_.label = {};
  line_.definition = kind == LineKind::definition && starts_definition(line, &line_.label);
  bool was_block_line = block_.open && !block_.blank && prev_ == Prev::definition;
  bool lazy = block_.open && !block_.blank && (prev_ == Prev::definition || prev_ == Prev::lazy);
  note_line_regions(kind, line, was_block_line);
  if (regions_.until_end.is_open()) other_definition(regions_.until_end.pin());
  if (regions_.yaml) return yaml_line();
  /* A footnote definition right after a link reference definition is one
     for both renderers: pandoc reads the two as blocks of their own, and
     cmark-gfm lets a footnote definition interrupt the paragraph that
     the link reference definition stands at the start of. */
  bool after_link_definition = line_.definition && regions_.until_blank.why == Reason::link_definition &&
                               prev_ == Prev::link_definition && !regions_.until_end.is_open() &&
                               !regions_.raw.is_open();
  if (after_link_definition) regions_.until_blank.close();
  if (regions_.raw.is_open() || regions_.until_blank.is_open()) return region_line(lazy);
  /* A definition block goes on with indented lines, at any distance of
     blank lines. */
  if (block_.open && kind == LineKind::indented) return indented_block_line();
  if (line_.definition) return definition_line(lazy, was_block_line, after_link_definition);
  /* Any other line ends a definition block after blank lines, and is a
     lazy line of it right after one of its lines. */
  if (lazy) return lazy_line(kind);
  if (block_.open) end_block_group();
  switch (kind) {
    case LineKind::heading: return heading_line();
    case LineKind::html: return html_line();
    case LineKind::indented: return indented_line();
    case LineKind::underline: return underline_line();
    case LineKind::container: return container_line();
    default: return text_line();
  }
}

void MarkdownDocument::after_blank_line() {
  if (para_.open) {
    term_.first = para_.first_occurrence;
    term_.possible = true;
  }
  close_paragraph();
  term_.end = occurrences_.size();
  if (block_.open) block_.blank = true;
  if (!regions_.raw.is_open()) regions_.until_blank.close();
  prev_ = Prev::blank;
}

/* A definition of a definition list, for pandoc: the text above it is a
   term, which it shows as it stands. */
void MarkdownDocument::note_list_definition(LineKind &kind) {
  if (para_.open) pin_paragraph(Reason::list_term);
  if (!para_.open && term_.possible && prev_ == Prev::blank)
    for (size_t i = term_.first; i < term_.end; ++i) {
      Occurrence &o = occurrences_[i];
      if (o.role == Role::live || o.role == Role::pending) {
        o.role = Role::pinned;
        o.label->pin(Reason::list_term, o.at);
      }
    }
  if (block_.open && blocks_.back().entry->numeric) blocks_.back().entry->pin(Reason::list_term, blocks_.back().start);
  /* Its text is a block of its own for pandoc and goes on with the
     paragraph for cmark-gfm: like a list item's, the grouping of its
     lines is not certain. */
  if (kind == LineKind::text) kind = LineKind::container;
}

/* What a line opens or pins, whatever block it goes on with. */
void MarkdownDocument::note_line_regions(LineKind kind, std::string_view line, bool was_block_line) {
  /* An underline, or a table's delimiter row, right after a definition's
     line may make that line a heading or a table row. */
  if (was_block_line && line.find_first_not_of("=-|: \t") == std::string_view::npos && blocks_.back().entry->numeric)
    blocks_.back().entry->pin(Reason::definition_line_underlined, blocks_.back().start);
  if (block_.empty) {
    block_.empty = false;
    if (!line_.definition && kind != LineKind::indented && !regions_.until_blank.is_open())
      open_region(regions_.until_blank, Reason::after_empty_definition);
  }
  note_tex(line);
  /* An HTML comment in a paragraph that its line does not close: pandoc
     reads it on over blank lines. */
  if (!regions_.raw.is_open() && kind != LineKind::html) {
    size_t open = line.find("<!--");
    if (open != std::string_view::npos && line.find("-->", open + 4) == std::string_view::npos)
      regions_.raw = {&comment_run(), line_.start};
  }
  /* Tables: a positional one takes the paragraph with it. */
  if ((kind == LineKind::text || kind == LineKind::container) && !regions_.yaml && !regions_.raw.is_open() &&
      !regions_.until_blank.is_open()) {
    if (is_positional_rule(line)) {
      pin_paragraph(Reason::positional_table);
      open_region(regions_.until_blank, Reason::positional_table);
    } else if (para_.open && is_pipe_delimiter(line)) {
      para_.pipe_table = true;
    }
  }
}

/* A TeX command: pandoc reads it and its arguments as raw TeX, which HTML
   leaves out, and an environment as raw TeX to its end. */
void MarkdownDocument::note_tex(std::string_view line) {
  if (!has_tex_command(line)) return;
  if (!line_.pin) line_.pin = {Reason::tex_command_line};
  if (line.find("\\begin{") != std::string_view::npos && !regions_.until_end.is_open())
    open_region(regions_.until_end, Reason::tex_environment);
  else if (std::count(line.begin(), line.end(), '{') > std::count(line.begin(), line.end(), '}') &&
           !regions_.until_blank.is_open())
    open_region(regions_.until_blank, Reason::tex_argument_open);
}

/* A definition where nothing is certain keeps its label. */
void MarkdownDocument::other_definition(Pin why) {
  if (!line_.definition) return;
  size_t at = text_.offset(line_.label.data()) - 2;
  Label &l = labels_[line_.label];
  if (l.numeric) l.pin(why, at);
  l.count_definition(at);
  line_.definition = false;
}

void MarkdownDocument::yaml_line() {
  std::string_view line = line_.text;
  other_definition({Reason::yaml});
  std::string_view t = trim_blanks_after(line);
  if (t == "---" || t == "...") regions_.yaml = false;
  line_.pin = {Reason::yaml};
  prev_ = Prev::other;
}

void MarkdownDocument::region_line(bool lazy) {
  std::string_view line = line_.text;
  if (!line_.pin) line_.pin = regions_.raw.is_open() ? regions_.raw.pin() : regions_.until_blank.pin();
  if (!regions_.raw.is_open() && regions_.until_blank.why == Reason::html_block) watch_raw_runs(line);
  other_definition(line_.pin);
  if (regions_.raw.is_open() && contains_folded(line, regions_.raw.run->end())) {
    regions_.raw = {};
    open_region(regions_.until_blank, Reason::html_block);
  }
  if (lazy) {
    blocks_.back().lazy = blocks_.back().uncertain = true;
    extend_block(line_.end);
  }
  close_paragraph();
  if (lazy)
    prev_ = Prev::lazy;
  else if (regions_.until_blank.why == Reason::link_definition && is_whole_link_definition(line))
    prev_ = Prev::link_definition;
  else
    prev_ = Prev::other;
}

void MarkdownDocument::indented_block_line() {
  std::string_view line = line_.text;
  Block &b = blocks_.back();
  b.continued = true;
  if (b.lazy) b.indented_after_lazy = true;
  if (has_fence_marks(line)) b.has_fence = true;
  if (has_angle(line)) b.has_html = true;
  extend_block(line_.end);
  block_.blank = false;
  line_.in_block = true;
  if (!line_.pin) line_.pin = {Reason::definition_text};
  prev_ = Prev::definition;
}

void MarkdownDocument::definition_line(bool lazy, bool was_block_line, bool after_link_definition) {
  /* After a lazy line, both renderers read a new definition; but after an
     indented line that follows a lazy one, pandoc has ended the block
     above and reads on as a paragraph, which a definition cannot
     interrupt for it. */
  bool going_on = block_.open && !block_.blank;
  bool after_lazy = going_on && blocks_.back().indented_after_lazy;
  bool after_plain_lazy = going_on && prev_ == Prev::lazy && !blocks_.back().uncertain;
  bool clean =
      (prev_ == Prev::start || prev_ == Prev::blank || was_block_line || after_plain_lazy || after_link_definition) &&
      !after_lazy;
  close_paragraph();
  if (clean) return clean_definition_line();
  /* Right after a paragraph line: a definition for cmark-gfm, text for
     pandoc. */
  other_definition({Reason::interrupting_definition});
  open_region(regions_.until_blank, Reason::after_interrupting_definition);
  line_.pin = {Reason::definition_text};
  if (lazy) blocks_.back().lazy = blocks_.back().uncertain = true;
  prev_ = Prev::other;
  end_block_group();
}

/* Text that starts a block of its own, such as a fence or a list, may
   reach past the definition's line differently for the renderers, and to
   the end of the document where the block is moved last. */
static bool starts_own_block(std::string_view text) {
  std::string_view first = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
  return !first.empty() &&
         (starts_fence_marks(first) || std::string_view("#>-*+<|").find(first[0]) != std::string_view::npos ||
          (first[0] >= '0' && first[0] <= '9') || text.substr(0, 5) == "     ");
}

void MarkdownDocument::clean_definition_line() {
  std::string_view line = line_.text;
  std::string_view label = line_.label;
  size_t label_at = text_.offset(label.data()) - 2;
  Label &l = labels_[label];
  Block b{line_.start, line_.end, &l};
  b.indented = line[0] == ' ';
  std::string_view after = line.substr(static_cast<size_t>(label.data() - line.data()) + label.size() + 2);
  b.empty_text = after.find_first_not_of(" \t") == std::string_view::npos;
  b.uncertain = starts_own_block(after);
  block_.empty = b.empty_text;
  if (has_angle(line)) b.has_html = true;
  if (!block_.open) groups_.push_back({blocks_.size(), blocks_.size()});
  groups_.back().last = blocks_.size();
  blocks_.push_back(b);
  l.renumbered_definitions++;
  l.count_definition(label_at);
  if (l.numeric) occurrences_.push_back({label_at, &l, static_cast<uint32_t>(label.size() + 3), Role::definition});
  if (l.numeric && tab_end() > label_at) l.pin(Reason::tab_on_line, label_at);
  block_.open = true;
  block_.blank = false;
  line_.in_block = true;
  if (!line_.pin) line_.pin = {Reason::definition_text};
  prev_ = Prev::definition;
}

void MarkdownDocument::lazy_line(LineKind kind) {
  std::string_view line = line_.text;
  Block &b = blocks_.back();
  b.lazy = true;
  /* Only a line of plain text goes on with the paragraph for both; any
     other may start a block of its own for one of them.  pandoc also ends
     a note at a line that starts with a label, as "[^1]" with no colon,
     or with a fenced div's ":::". */
  std::string_view lead = line.substr(std::min(line.find_first_not_of(' '), line.size()));
  if (kind != LineKind::text || starts_link_definition(line) || lead.substr(0, 2) == "[^" || lead.substr(0, 3) == ":::")
    b.uncertain = true;
  extend_block(line_.end);
  if (!line_.pin) line_.pin = {Reason::lazy_line};
  if (has_fence_marks(line)) b.has_fence = true;
  if (has_angle(line)) b.has_html = true;
  line_.in_block = true;
  prev_ = Prev::lazy;
  if (kind == LineKind::html) begin_html(line);
}

void MarkdownDocument::heading_line() {
  std::string_view line = line_.text;
  close_paragraph();
  if (!line_.pin) line_.pin = {Reason::heading};
  /* A "<" that the heading does not close: pandoc may read raw HTML on
     from it, past the heading and blank lines. */
  if (opens_angle(line) && !regions_.until_end.is_open()) open_region(regions_.until_end, Reason::heading_angle);
  prev_ = Prev::other;
}

void MarkdownDocument::html_line() {
  std::string_view line = line_.text;
  close_paragraph();
  begin_html(line);
  if (!line_.pin) line_.pin = {Reason::html_block};
  prev_ = Prev::other;
}

void MarkdownDocument::indented_line() {
  /* After a table's rows an indented line is code for cmark-gfm, which
     ends the table there; after a paragraph's, it goes on. */
  if (prev_ == Prev::text) {
    if (para_.pipe_table && !line_.pin) line_.pin = {Reason::indented_after_table};
    begin_paragraph_line(false);
    return;
  }
  close_paragraph();
  if (!line_.pin) line_.pin = {Reason::indented_code};
  prev_ = Prev::other;
}

void MarkdownDocument::underline_line() {
  std::string_view line = line_.text;
  if (prev_ == Prev::text) {
    /* A setext heading: its text is the paragraph above. */
    pin_paragraph(Reason::heading);
    para_.marks.clear();
    para_.heading_from = 0;
    para_.open = false;
    prev_ = Prev::other;
    return;
  }
  close_paragraph();
  size_t next = line_.end;
  bool text_follows = next < text_.size() && text_[next] != '\n' && text_[next] != '\r';
  bool dashes = line.find('-') != std::string_view::npos;
  if (dashes && (prev_ == Prev::start || prev_ == Prev::blank) && text_follows) {
    if (trim_blanks_after(line) == "---")
      regions_.yaml = true;
    else
      open_region(regions_.until_blank, Reason::maybe_positional_table);
  }
  prev_ = Prev::other;
}

void MarkdownDocument::container_line() {
  std::string_view line = line_.text;
  std::string_view inner = inside_containers(line);
  std::string_view inner_label;
  if (starts_fence_marks(inner)) {
    open_region(regions_.until_end, Reason::fence_in_container);
    line_.pin = regions_.until_end.pin();
  } else if (starts_definition(inner, &inner_label)) {
    container_definition(inner_label);
  } else if (!inner.empty() && inner[0] == '#') {
    line_.pin = {Reason::heading};
  } else if (!inner.empty() && inner[0] == '<') {
    open_region(regions_.until_blank, Reason::html_block);
    line_.pin = regions_.until_blank.pin();
  } else if (inner.substr(0, 4) == "    " || (!inner.empty() && inner[0] == '\t')) {
    line_.pin = {Reason::container_indented_code};
  } else if (!inner.empty() && inner.find_first_not_of("=- \t") == std::string_view::npos) {
    line_.pin = {Reason::heading};
    pin_paragraph(Reason::heading);
  }
  begin_paragraph_line(true);
  prev_ = Prev::text;
}

/* Both renderers read a definition in a block quote or a list item, so
   its references are notes; it stays where it stands, so its label keeps
   its digits. */
void MarkdownDocument::container_definition(std::string_view label) {
  Label &l = labels_[label];
  if (all_digits(label)) l.pin(Reason::container_definition, line_.start);
  containers_.definition_at = text_.offset(label.data()) - 2;
  l.count_definition(containers_.definition_at);
  open_region(regions_.until_blank, Reason::container_definition_text);
  line_.pin = regions_.until_blank.pin();
}

void MarkdownDocument::text_line() {
  std::string_view line = line_.text;
  if (starts_link_definition(line)) {
    /* Its destination and title are no text. */
    close_paragraph();
    open_region(regions_.until_blank, Reason::link_definition);
    line_.pin = regions_.until_blank.pin();
    prev_ = is_whole_link_definition(line) ? Prev::link_definition : Prev::other;
    return;
  }
  begin_paragraph_line(false);
  prev_ = Prev::text;
}

/* A line that no rule of the scanner classed: indented code (4 columns of
   blanks), a list item or quote, or text. */
void MarkdownDocument::begin_unmarked_line(size_t start) {
  Indent indent = indent_of(text_.substr(start));
  /* A rule may have taken a list marker with the blanks after it, as in
     "-     code": that is a list item all the same. */
  size_t from = start + indent.bytes;
  std::string_view rest = trim_eol(text_.substr(from, line_end_at(start) - from));
  if (indent.columns >= 4)
    begin_line(LineKind::indented, start);
  else if (starts_container(rest) && !is_setext_underline(rest))
    begin_line(LineKind::container, start);
  else
    begin_line(LineKind::text, start);
}

void MarkdownDocument::end_block_group() {
  block_.open = false;
  block_.blank = false;
}

}  // namespace markdown

namespace markdown {

/* Raw HTML begins on `line`: the kinds that run until a closing text, as
   cmark-gfm ends them, or else until a blank line. */
void MarkdownDocument::begin_html(std::string_view line) {
  size_t lt = line.find('<');
  std::string_view from = line.substr(lt == std::string_view::npos ? line.size() : lt);
  for (const RawRun &run : raw_runs) {
    if (!starts_folded(from, run.start())) continue;
    if (!contains_folded(from.substr(run.start().size()), run.end())) {
      regions_.raw = {&run, line_.start};
      return;
    }
    break;
  }
  open_region(regions_.until_blank, Reason::html_block);
  if (!from.empty()) watch_raw_runs(from.substr(1));
}

/* A line inside an HTML block that opens such a run anywhere without
   closing it: pandoc reads on to its end tag, past the blank line that
   ends the block for cmark-gfm. */
void MarkdownDocument::watch_raw_runs(std::string_view line) {
  for (size_t lt = line.find('<'); lt != std::string_view::npos; lt = line.find('<', lt + 1)) {
    std::string_view from = line.substr(lt);
    for (const RawRun &run : raw_runs) {
      if (run.start() == "<!" || !starts_folded(from, run.start())) continue;
      if (!contains_folded(from.substr(run.start().size()), run.end())) {
        regions_.raw = {&run, line_.start};
        return;
      }
    }
  }
}

}  // namespace markdown
