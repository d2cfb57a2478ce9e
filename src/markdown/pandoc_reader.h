// The document as pandoc's Markdown reader reads it, as far as footnotes
// go: where each note definition stands, and what each "[^label]" is.
// It changes nothing; the renumbering may ask it what pandoc sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fill_in_runs.h"
#include "markdown/commonmark_reader.h"
#include "markdown/constructs.h"
#include "markdown/packed_occurrences.h"

namespace markdown {
namespace pandoc {

// The same classes as cmark-gfm's reader, so the two can be compared.
using commonmark::Seen;
using commonmark::seen_name;

// A note definition: from the start of its first line inside its
// containers (after a quote's mark) to the end of the last of its raw
// lines, the blank lines after it left out.
struct Definition {
  std::string_view label;  // as written; pandoc matches it exactly
  size_t at;               // of its "[^"
  size_t start, end;
  // The last definition of its label, referenced from outside any note:
  // the one pandoc shows.
  bool counts;
  // It stands inside a container, such as a list item whose lines take
  // it in: moved, it would leave it.
  bool contained = false;
};

// Held for every label of a document, so kept to 32 bytes.
struct LabelOccurrence {
  LabelOccurrence(size_t at_, size_t end_, Seen s, bool in_heading_identifier, Cause c)
      : at(at_), end(end_), cause_at(c.at), seen(s), in_identifier(in_heading_identifier), cause_what(c.what) {}
  // What makes it code, text or unknown, where the reader can name it.
  Cause cause() const { return {cause_what, cause_at}; }
  void set_cause(Cause c) { cause_what = c.what, cause_at = c.at; }

  size_t at, end;  // from "[" to after "]", the label as written inside
  size_t cause_at;
  Seen seen;
  // In a heading: pandoc's identifier for it spells the label's digits.
  bool in_identifier;
  Construct cause_what;
};
static_assert(sizeof(LabelOccurrence) <= 32, "a dense document holds one for each label");

// Packs an occurrence that names no construct and is less than 128 MiB
// long: most of them.
struct OccurrenceForm {
  static constexpr unsigned cause_bits = 13;  // where the construct starts
  FarCauses far;
  uint32_t pack(const LabelOccurrence &o) const;
  LabelOccurrence unpack(uint32_t code, size_t at) const;
};
using Occurrences = PackedOccurrences<LabelOccurrence, OccurrenceForm>;

// Where pandoc makes a note, in the order of the text: a reference to a
// definition, or an inline note "^[...]" (definition is then npos).
struct NoteMark {
  size_t at;
  size_t definition;
  bool metadata;  // pandoc keeps metadata apart from the body
};

struct Reading {
  // Its occurrences are held by the label starts it was given, or by its
  // own: a copy would be held by those of the reading it was copied from.
  Reading() = default;
  Reading(const Reading &) = delete;
  Reading &operator=(const Reading &) = delete;
  Reading(Reading &&) = default;
  Reading &operator=(Reading &&) = default;

  std::vector<Definition> definitions;  // in the order of the text
  Occurrences occurrences;
  // Only where asked for: a long document makes one for each reference.
  std::vector<NoteMark> notes;
  // What pandoc may lay out by the columns of its text, such as a simple
  // or a grid table: a label renamed there moves what follows it.
  std::vector<std::pair<size_t, size_t>> by_columns;
  // Spans whose labels are read as unknown, such as what a bracket left
  // open may take: each from where the doubt begins.
  std::vector<Region> unsure;
  // Link keys that nothing may refer to, whose lines pandoc shows nowhere.
  std::vector<std::pair<size_t, size_t>> unused_keys;
  // Pipe tables, whose widths pandoc lays out by their longest line.
  std::vector<std::pair<size_t, size_t>> pipe_tables;
  // The first bracket outside every container that nothing closes, which
  // pandoc pairs over the rest of the document, or npos.
  size_t first_bracket_closed_nowhere = std::string_view::npos;
  // The label starts, where the caller gave none: the occurrences are
  // held by them.
  std::vector<size_t> label_starts;
};

// The pipes at which pandoc splits a pipe table's row into cells, in
// order: those that no escape, code span, math, raw HTML or TeX holds.
// False where this reader cannot tell, as for a pipe inside a verbatim
// element or TeX, which pandoc's cells read otherwise than its inlines.
bool cell_pipes(std::string_view row, std::vector<size_t> *pipes);

// Whether a reading lists the notes it makes, in Reading::notes, as a
// look at the reading itself asks; which definition pandoc shows is
// found either way.
enum class Notes : bool { unlisted, listed };

// `label_starts` holds the offset of every "[^" in `bytes`, in order, as
// find_label_starts() lists them, and must outlive the reading.
Reading read(std::string_view bytes, const std::vector<size_t> &label_starts);
Reading read(std::string_view bytes, Notes notes = Notes::unlisted);
// With the blocks read in about `pieces` stretches, and the leaves in as
// many runs, side by side: alike for any number.
Reading read(std::string_view bytes, const std::vector<size_t> &label_starts, size_t pieces,
             Notes notes = Notes::unlisted);

}  // namespace pandoc
}  // namespace markdown
