// One Markdown document, read and renumbered: what the scanner finds, line
// by line, and what is decided from it once the whole document is read.
// Everything of one run lives here, made afresh for each document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "markdown/inline_resolution.h"
#include "markdown/labels.h"
#include "markdown/line_predicates.h"
#include "markdown/reasons.h"
#include "markdown/text.h"

class Output;
struct NoteIndex;
namespace markdown {
struct JointOccurrence;
class JointReading;
}  // namespace markdown
class Warnings;

namespace markdown {

// What a line begins as, for the scanner; what it means depends on the
// lines before it.
enum class LineKind { blank, text, heading, definition, html, indented, underline, container };

// What the line before was, as far as the next line cares.
enum class Prev { start, blank, text, definition, lazy, link_definition, other };

// Lines that pin every reference until they end.
struct Region {
  Reason why = Reason::none;
  size_t from = 0;  // the start of the line that opened it
  bool is_open() const { return why != Reason::none; }
  void open(Reason reason, size_t at) {
    why = reason;
    from = at;
  }
  void close() { why = Reason::none; }
  Pin pin() const { return {why, from}; }
};

// Raw HTML that runs until a closing text, blank lines and all.
struct RawRegion {
  const RawRun *run = nullptr;
  size_t from = 0;
  bool is_open() const { return run != nullptr; }
  Pin pin() const { return {Reason::raw_html, from}; }
};

struct Regions {
  Region until_blank;  // ... until the next blank line
  Region until_end;    // ... until the end of the document
  RawRegion raw;
  bool yaml = false;  // a possible YAML block
};

// The paragraph being read, and its inline marks, resolved when it ends.
struct Paragraph {
  bool open = false;
  bool containers = false;  // it has block quote or list lines
  size_t start = 0, end = 0;
  bool pipe_table = false;
  size_t first_occurrence = 0;
  bool pinned_tick = false;  // a backtick on a pinned line of it, which has no marks
  size_t heading_from = 0;   // marks before this are taken for a heading's text
  std::vector<Mark> marks;
  // Brackets "[" still open: pandoc looks for their "]" beyond the
  // paragraph, over blank lines, where cmark-gfm reads text.
  long open_brackets = 0;
  size_t escape_end = SIZE_MAX;  // where the last run of backslashes ended, if it escapes
};

// The occurrences of the last paragraph that a blank line ended: pandoc
// takes it for a definition list's term when a line ": ..." follows.
struct Term {
  size_t first = 0, end = 0;
  bool possible = false;
};

struct Fence {
  char mark = 0;  // 0 when no fence is open
  size_t length = 0;
  size_t first = 0;  // its first occurrence
  // The end of its opening line when the info string holds a label:
  // cmark-gfm puts the info string in a class attribute, and pandoc may
  // not take it for one and read the line as text.
  size_t info_string_end = 0;
  bool is_open() const { return mark != 0; }
};

// The definition block being read.
struct DefinitionBlock {
  bool open = false;   // a block may still go on
  bool blank = false;  // blank lines since its last line
  // Its definition has nothing after its colon: pandoc reads the next
  // paragraph into it, over blank lines, where cmark-gfm leaves it out.
  bool empty = false;
};

// The line being read.
struct Line {
  size_t start = 0;
  size_t end = 0;         // after its newline
  std::string_view text;  // without its line end
  // The label of its definition, while the definition is still to be
  // counted.
  std::string_view label;
  bool definition = false;
  Pin pin;  // every reference on it is pinned, why
  // One past its last tab, or 0, or SIZE_MAX until asked: pandoc expands
  // tabs by their column, so a label renumbered before a tab moves it and
  // may change the spaces it stands for in code.
  size_t tab_end = 0;
  bool in_block = false;  // it belongs to the definition block
};

// The containers that lines stand in.
struct Containers {
  // A list item may still be open: a line began with a list marker, and
  // no line at the first column has ended it since.
  bool list_item_open = false;
  // The "[^" of the last definition in a container: the inline scan finds
  // its label, which is no reference.
  size_t definition_at = SIZE_MAX;
};

class MarkdownDocument {
 public:
  explicit MarkdownDocument(std::string_view bytes);
  MarkdownDocument(const MarkdownDocument &) = delete;
  MarkdownDocument &operator=(const MarkdownDocument &) = delete;

  const Text &text() const { return text_; }

  // ---- What the scanner calls, in the order of the text.
  void begin_line(LineKind kind, size_t start);
  // A line that no rule of the line's start classed.
  void begin_unmarked_line(size_t start);
  bool opens_fence(size_t start, size_t len);
  bool closes_fence(size_t start, size_t len);
  bool starts_heading(size_t start) const { return is_atx_heading(text_.substr(start)); }
  void add_occurrence(size_t start, size_t len);
  void add_mark(char kind, size_t start, size_t len);
  void backslashes(size_t start, size_t len);
  void bracket(char kind, size_t start);
  void pin_spaced_label(size_t start, size_t len);
  void unclosed_label(size_t start, size_t len);

  // ---- After the scan.
  void end_scan();
  // What both renderers read decides (reading_plan.cc); the line rules'
  // findings are set aside.
  void plan();
  void write(Output &out) const;
  void gather_warnings(Warnings &warnings);
  // Every reference and definition, for an editor (note_index.cc).
  void index(NoteIndex &out);

 private:
  using Edits = std::vector<const Occurrence *>;
  struct Surroundings;

  // The kinds of line (line_reader.cc).
  void read_line(LineKind kind, std::string_view line);
  void after_blank_line();
  void note_list_definition(LineKind &kind);
  void note_line_regions(LineKind kind, std::string_view line, bool was_block_line);
  void note_tex(std::string_view line);
  void other_definition(Pin why);
  void yaml_line();
  void region_line(bool lazy);
  void indented_block_line();
  void definition_line(bool lazy, bool was_block_line, bool after_link_definition);
  void clean_definition_line();
  void lazy_line(LineKind kind);
  void heading_line();
  void html_line();
  void indented_line();
  void underline_line();
  void container_line();
  void container_definition(std::string_view label);
  void text_line();
  void begin_html(std::string_view line);
  void watch_raw_runs(std::string_view line);
  void extend_block(size_t end) { blocks_.back().end = end; }
  void end_block_group();

  // Paragraphs and what the inline rules find (inline_scan.cc).
  void begin_paragraph_line(bool container);
  void close_paragraph();
  void pin_paragraph(Reason why);
  Role line_role(Label &l, size_t start);

  // Fences (fences.cc).
  bool closes_at_its_indent(size_t start, size_t len) const;
  bool pairs_past(size_t from, size_t longest) const;
  size_t open_code_run();
  void note_fence_regions(size_t start, size_t len);

  // Inline resolution (inline_resolution.cc).
  void resolve_paragraph();
  void read_paragraph(ParagraphReading &r) const;
  Reason why_pinned(const ParagraphReading &r, const Surroundings &s, size_t i, bool url, bool *dead) const;
  bool next_is_reference(size_t i) const;
  void track_mark(const ParagraphReading &r, Surroundings &s, size_t i) const;
  void pin_destinations(const std::vector<char> &in_code);

  // The plan from both readings (reading_plan.cc).
  void take_readings();
  Reason take_occurrence(const JointOccurrence &j);
  void find_blocks(const JointReading &both);
  bool only_blank_lines(size_t from, size_t to) const;
  bool definition_list_follows(size_t from) const;
  bool holds_reference(size_t from, size_t to, bool uncertain) const;
  void hold_labels_over_line_ends();

  // The plan (plan.cc).
  Reason unsorted_because(const Group &g) const;
  Reason block_unsorted_because(const Block &b) const;
  void number_labels();
  bool pin_tables_whose_width_changes(bool all);

  std::string why_left_alone(const Label &l) const;

  // The output (rewrite.cc) and the warnings (diagnostics.cc).
  void write_range(Output &out, const Edits &edits, size_t from, size_t to) const;
  void write_group(Output &out, const Edits &edits, const Group &g) const;
  long sort_key(const Block &b) const;
  bool in_sorted_order(const Group &g) const;
  void warn_about_references(Warnings &warnings) const;
  void warn_about_label(Warnings &warnings, std::string_view text, const Label &l) const;

  void open_region(Region &region, Reason why) { region.open(why, line_.start); }
  // The end of the line at `start`, kept for the next ask: the scanner
  // may ask for a line twice, as a kind of line and then as another.
  size_t line_end_at(size_t start) {
    if (cached_line_.start != start) cached_line_ = {start, text_.line_end(start)};
    return cached_line_.end;
  }
  // The current line's tab end, found when first asked: most lines hold
  // no label that it matters to.
  size_t tab_end() {
    if (line_.tab_end == SIZE_MAX) line_.tab_end = text_.tab_end(line_.text);
    return line_.tab_end;
  }

  Text text_;
  std::vector<Occurrence> occurrences_;
  Labels labels_;
  std::vector<Block> blocks_;
  std::vector<Group> groups_;
  // Pipe tables, which pandoc lays out by the width of their source lines.
  std::vector<Span> pipe_tables_;

  Prev prev_ = Prev::start;
  Line line_;
  Span cached_line_{SIZE_MAX, 0};
  Regions regions_;
  Paragraph para_;
  Term term_;
  Fence fence_;
  DefinitionBlock block_;
  Containers containers_;
  // Set when nothing in the document is certain: every label keeps its
  // digits.
  Reason all_labels_pinned_ = Reason::none;
  // Whether the plan comes from both readings.
  // Room for reading paragraphs, kept from one to the next.
  ParagraphReading reading_;
};

}  // namespace markdown
