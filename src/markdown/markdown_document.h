// One Markdown document, read and renumbered: where its labels stand, what
// both renderers read of it, and what is decided from that.
// Everything of one run lives here, made afresh for each document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fill_in_runs.h"
#include "markdown/label_starts.h"
#include "markdown/labels.h"
#include "markdown/line_predicates.h"
#include "markdown/reasons.h"
#include "markdown/text.h"

class Output;
struct NoteIndex;
namespace markdown {
namespace commonmark {
enum class Seen : unsigned char;
}
struct JointOccurrence;
struct JointForm;
template <class T, class Form>
class PackedOccurrences;
using JointOccurrences = PackedOccurrences<JointOccurrence, JointForm>;
class JointReading;
}  // namespace markdown
class Warnings;

namespace markdown {

class MarkdownDocument {
 public:
  explicit MarkdownDocument(std::string_view bytes);
  MarkdownDocument(const MarkdownDocument &) = delete;
  MarkdownDocument &operator=(const MarkdownDocument &) = delete;

  const Text &text() const { return text_; }

  // What both renderers read decides (reading_plan.cc).
  void plan();
  void write(Output &out) const;
  void gather_warnings(Warnings &warnings);
  // Every reference and definition, for an editor (note_index.cc).
  void index(NoteIndex &out);

 private:
  using Edits = std::vector<const Occurrence *>;

  // The plan from both readings (reading_plan.cc).
  void take_readings();
  // The line last asked about tabs, from an offset in it to its end, and
  // one past its last tab: the occurrences come in the order of the text.
  struct TabLine {
    size_t from = SIZE_MAX, to = 0, last = 0;
  };
  std::vector<std::pair<size_t, Pin>> take_occurrences(const JointOccurrences &joint);
  Occurrence occurrence_of(const JointOccurrence &j, TabLine &tabs, Pin &why) const;
  void count_in_label(Occurrence &o, commonmark::Seen as);
  void find_blocks(const JointReading &both);
  bool only_blank_lines(size_t from, size_t to) const;
  bool definition_list_follows(size_t from) const;
  bool label_runs_out(const Block &b) const;
  bool may_close_a_bracket(const Group &g) const;
  bool holds_reference(size_t from, size_t to, bool uncertain) const;
  void hold_labels_over_line_ends();
  void hold_label_at(size_t at);
  bool tab_after(size_t at, TabLine &tabs) const;
  bool tab_may_show(size_t at, bool definition) const;

  // The plan (plan.cc).
  // Why `g` keeps its order; `block`, if given, is set to the block that
  // gives the reason.
  Reason unsorted_because(const Group &g, size_t *block = nullptr) const;
  Reason block_unsorted_because(const Block &b) const;
  void number_labels();
  bool pin_tables_whose_width_changes(bool all);
  // pandoc's measure of a table, in columns.
  struct TableWidths {
    long before, after, padded;
  };
  // Blanks written at a place in the text, before what stands there.
  struct Pad {
    size_t at, blanks;
  };
  bool plain_table_widths(const PipeTable &r, TableWidths *w, std::vector<Pad> *pads) const;
  void pad_narrowed_rows();
  bool pin_live_labels(RunList<Occurrence>::iterator from, size_t to);

  std::string why_left_alone(const Label &l) const;
  std::string why_pinned(const Label &l) const;
  std::string why_unsorted(const Group &g) const;

  // The output (rewrite.cc) and the warnings (diagnostics.cc).
  void write_range(Output &out, const Edits &edits, size_t from, size_t to) const;
  void write_group(Output &out, const Edits &edits, const Group &g) const;
  long sort_key(const Block &b) const;
  bool in_sorted_order(const Group &g) const;
  void warn_about_references(Warnings &warnings) const;
  void warn_about_label(Warnings &warnings, std::string_view text, const Label &l) const;

  Text text_;
  RunList<Occurrence> occurrences_;
  // The texts of labels that the document does not spell as they are
  // read, which the table's views need to outlive it.
  std::deque<std::string> respelled_labels_;
  Labels labels_;
  std::vector<Block> blocks_;
  std::vector<Group> groups_;
  // Pipe tables, which pandoc lays out by the width of their source lines.
  std::vector<PipeTable> pipe_tables_;
  // Where rows of tables are padded to keep their width, in order.
  std::vector<Pad> pads_;
  // The first bracket that nothing closes, outside every container, or
  // npos.
  size_t first_bracket_closed_nowhere_ = std::string_view::npos;
  // Where each "[^" stands, from the scanner.
  std::vector<size_t> label_starts_;
};

}  // namespace markdown
