// The document as both renderers read it, side by side: for each
// "[^label]", what cmark-gfm and pandoc make of it and whether either
// shows it at all, and where each reads a definition.  It is what the
// plan asks when it decides whether renaming a label keeps both pages
// alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/commonmark_reader.h"
#include "markdown/label_starts.h"
#include "markdown/label_table.h"
#include "markdown/packed_occurrences.h"
#include "markdown/pandoc_reader.h"
#include "markdown/spans.h"

namespace markdown {

using commonmark::Seen;

// What one renderer makes of one occurrence.  Kept to 12 bytes, of
// 4-byte parts, so that a joint occurrence holds two in 24: a dense
// document holds one a reading for each of its labels.
struct SeenBy {
  SeenBy() : hidden(false), listed(false), in_identifier(false), by_columns(false) {}
  // One the reader found.
  SeenBy(Seen s, bool in_unshown_note, bool in_heading_identifier, bool laid_out_by_columns, Cause c)
      : cause_low(static_cast<uint32_t>(c.at)),
        cause_high(static_cast<uint32_t>(c.at >> 32)),
        seen(s),
        cause_what(c.what),
        hidden(in_unshown_note),
        listed(true),
        in_identifier(in_heading_identifier),
        by_columns(laid_out_by_columns) {}
  // The construct that makes it code, text or unknown, if named.
  Cause cause() const { return {cause_what, static_cast<size_t>(cause_high) << 32 | cause_low}; }

  // Where that construct starts, in two halves.
  uint32_t cause_low = UINT32_MAX, cause_high = UINT32_MAX;
  Seen seen = Seen::unknown;
  Construct cause_what = Construct::none;
  // It stands in a note that the renderer never shows, so renaming it
  // cannot change the page.
  bool hidden : 1;
  bool listed : 1;  // the reader found it at all
  // The renderer spells it in an identifier, which renaming changes.
  bool in_identifier : 1;
  // It stands where the renderer lays out text by its columns.
  bool by_columns : 1;
};

// What renaming a label does to one of its occurrences.
enum class Fate : uint8_t {
  rename,  // both show it as a note's reference or label, or not at all
  keep,    // both show it as code, or not at all: it stays as written
  hold,    // renaming would change what one of them shows
};

struct JointOccurrence {
  size_t at, end;
  SeenBy cm, pd;
  Fate fate() const;
};

// Packs what both make of an occurrence whose label is less than 256 KiB
// long, and which either is not held or is held with no construct named:
// most of them.  The constructs of one not held are not kept.
struct JointForm {
  uint32_t pack(const JointOccurrence &o) const;
  JointOccurrence unpack(uint32_t code, size_t at) const;
};
using JointOccurrences = PackedOccurrences<JointOccurrence, JointForm>;

class JointReading {
 public:
  // `label_starts`: where each "[^" of `bytes` stands, which must
  // outlive the reading.
  JointReading(std::string_view bytes, const std::vector<size_t> &label_starts) { read(bytes, label_starts); }
  explicit JointReading(std::string_view bytes) : own_starts_(find_label_starts(bytes)) { read(bytes, own_starts_); }
  // Its occurrences are held by the label starts, as a reading's are.
  JointReading(const JointReading &) = delete;
  JointReading &operator=(const JointReading &) = delete;
  JointReading(JointReading &&) = default;
  JointReading &operator=(JointReading &&) = default;
  // From this size on, the two readings are taken side by side, on two
  // threads.  A smaller document reads in less time than a thread takes
  // to start, as when --check goes over thousands of them.
  static constexpr size_t side_by_side_from = 64 << 10;

  // Every occurrence either reader found, in the order of the text; the
  // constructs that make one code, text or unknown are named only in
  // those held.
  const JointOccurrences &occurrences() const { return occurrences_; }
  // The digits of references that are written otherwise than as a label,
  // such as "[^ 12 ]", which cmark-gfm trims, defined or not: renaming
  // the label they reach would leave them behind, and renaming another to
  // their digits would make them reach it.  Views into the document.
  const std::vector<std::string_view> &unlisted_references() const { return unlisted_; }
  // Those of them that go on over a line end, whose label cmark-gfm takes
  // by the columns of their brackets: a label of another width inside
  // one changes what it spells.
  const Spans &references_over_line_ends() const { return by_columns_over_line_ends_; }
  // The labels that a link reference definition's label spells after
  // its "^": cmark-gfm reads "[^label]" as a link to it, and would not
  // once the label were renamed.  Views into the document.
  const std::vector<std::string_view> &link_keyed_labels() const { return link_keyed_; }
  // The labels of references that pandoc reads with a carriage return
  // inside their brackets, which it drops, such as "[\r^12]", and where
  // each stands: the program's scanner does not take them for labels, and
  // renaming the label one reaches would leave it behind.
  struct LabelAt {
    std::string label;
    size_t at;
  };
  const std::vector<LabelAt> &labels_around_returns() const { return around_returns_; }
  // A definition: its "[^", and its lines from the start of the first to
  // the end of the last, its line end left out.
  struct DefinitionLines {
    size_t at, start, end;
    bool agreed = false;     // pandoc reads it over the same lines, outside every container
    bool contained = false;  // of pandoc's: it stands inside a container
  };
  // cmark-gfm's definitions, in order.
  std::vector<DefinitionLines> definitions() const;
  // The first doubt of pandoc's reader that begins from `from` to `to`,
  // if one does: what follows it is uncertain, and moves with what is
  // moved after it.
  Cause doubt_begins(size_t from, size_t to) const;
  // The pipe tables, whose layout pandoc takes from the width of their
  // lines.
  const std::vector<PipeTable> &pipe_tables() const { return pipe_tables_; }
  // pandoc's first bracket outside every container that nothing closes,
  // or npos: moving what follows it may give it a close.
  size_t first_bracket_closed_nowhere() const { return first_bracket_closed_nowhere_; }

 private:
  JointReading() = default;
  void read(std::string_view bytes, const std::vector<size_t> &label_starts);
  bool read_side_by_side(std::string_view bytes, const std::vector<size_t> &label_starts);
  void take_commonmark(const commonmark::Reading &r, std::string_view bytes);
  void take_pandoc(const pandoc::Reading &r, std::string_view bytes);
  void join_occurrences(const commonmark::Reading &cm, const pandoc::Reading &pd, std::string_view bytes,
                        const std::vector<size_t> &label_starts);
  // What a run of the merge holds apart from the joint list.
  struct Run {
    std::vector<std::string_view> unlisted;
    Spans by_columns;
    std::vector<LabelAt> around_returns;
  };
  void merge_run(const commonmark::Occurrences &cm, const pandoc::Occurrences &pd, std::string_view bytes, size_t from,
                 size_t to, Run &apart, JointOccurrences::Adder &out) const;
  static bool set_apart(const commonmark::LabelOccurrence &o, std::string_view bytes, Run &apart);
  std::vector<size_t> own_starts_;  // where the caller gives none
  JointOccurrences occurrences_;
  std::vector<std::string_view> unlisted_;
  Spans by_columns_over_line_ends_;
  std::vector<std::string_view> link_keyed_;
  std::vector<LabelAt> around_returns_;
  std::vector<PipeTable> pipe_tables_;
  std::vector<std::pair<size_t, size_t>> cm_tables_;  // as commonmark::Reading has them
  size_t first_bracket_closed_nowhere_ = std::string_view::npos;
  std::vector<Region> doubts_;  // in order
  using Range = DefinitionLines;
  static void sort_by_at(std::vector<Range> &ranges);
  std::vector<Range> cm_definitions_, pd_definitions_;  // by `at`
  // What each renderer never shows, and what pandoc lays out by columns.
  Spans cm_unseen_, pd_unseen_, pd_by_columns_;
};

}  // namespace markdown
