// The document as cmark-gfm reads it: where each footnote definition
// stands and what each "[^label]" is, found by reading the blocks and
// inlines the way cmark-gfm does rather than by line rules.  It changes
// nothing; the renumbering may ask it what cmark-gfm sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "fill_in_runs.h"
#include "markdown/constructs.h"
#include "markdown/packed_occurrences.h"

namespace markdown {
namespace commonmark {

// What an occurrence of "[^label]" is to cmark-gfm.
enum class Seen : unsigned char {
  reference,   // a footnote reference to a defined label
  definition,  // the label of a footnote definition
  text,        // shown as text: undefined, escaped, part of a link or a URL
  code,        // in code, or in HTML that is passed through
  unknown,     // the reader cannot tell
};
const char *seen_name(Seen s);

// How many containers deep a reader follows the blocks.  No document
// written by hand nests so deep; past it every label is unknown, and the
// readers' work and memory stay bounded.
constexpr size_t max_nesting = 32;

// A footnote definition: from the start of its first line to the end of
// its last, line end and the blank lines after it left out.
struct Definition {
  std::string_view label;  // as written
  size_t at;               // of its "[^"
  size_t start, end;
  bool counts;  // the one of its label that cmark-gfm shows, if referenced
  // Of the one that counts: a reference that cmark-gfm reads reaches it,
  // even from a note it never shows.
  bool referenced = false;
};

// Held for every label of a document, so kept to 32 bytes.  Labels are
// short: cmark-gfm reads none longer than 1000 bytes, the program's
// scanner none longer than 256, and their keys fold to a few times that
// at most.  Their bytes in the document may be many more, where a label
// goes on over lines inside containers.
struct LabelOccurrence {
  LabelOccurrence(size_t at_, size_t end_, std::string_view key_, Seen s, bool respelled_, Cause c)
      : at(at_),
        cause_at(c.at),
        key_data(key_.data()),
        length(static_cast<uint32_t>(end_ - at_)),
        key_size(static_cast<uint16_t>(key_.size())),
        respelled(respelled_),
        seen(s),
        cause_what(c.what) {}
  size_t end() const { return at + length; }  // after "]"
  // The label that cmark-gfm looks up: trimmed, blanks collapsed, case
  // folded.  A view of the document where it is written so, as most
  // are, else of the reading's `keys`.
  std::string_view key() const { return {key_data, key_size}; }
  // What makes it code or unknown, where the reader can name it.
  Cause cause() const { return {cause_what, cause_at}; }
  void set_cause(Cause c) { cause_what = c.what, cause_at = c.at; }

  size_t at;  // of "["
  size_t cause_at;
  const char *key_data;
  uint32_t length;
  uint16_t key_size : 15;
  // A reference written otherwise than as a label, such as "[^ 12 ]",
  // defined or not: renaming a label may make one of these reach it.
  bool respelled : 1;
  Seen seen;
  Construct cause_what;
};
static_assert(sizeof(LabelOccurrence) <= 32, "a dense document holds one for each label");

// Packs an occurrence that names no construct, whose key is its label as
// written and which is less than 256 MiB long: most of them.
struct OccurrenceForm {
  static constexpr unsigned cause_bits = 14;  // where the construct starts
  const char *bytes = nullptr;                // the document's
  FarCauses far;
  uint32_t pack(const LabelOccurrence &o) const;
  LabelOccurrence unpack(uint32_t code, size_t at) const;
};
using Occurrences = PackedOccurrences<LabelOccurrence, OccurrenceForm>;

struct Reading {
  // Its occurrences are held by the label starts it was given, or by its
  // own: a copy would be held by those of the reading it was copied from.
  Reading() = default;
  Reading(const Reading &) = delete;
  Reading &operator=(const Reading &) = delete;
  Reading(Reading &&) = default;
  Reading &operator=(Reading &&) = default;

  std::vector<Definition> definitions;  // in the order of the text
  // Every "[^label]" that either the program's scanner or cmark-gfm takes
  // for one, in the order of the text.
  Occurrences occurrences;
  // The link reference definitions, whole lines, which a definition read
  // on its own needs to resolve its links.
  std::vector<std::pair<size_t, size_t>> link_definitions;
  // The tables holding a label, from the first byte of the header's text
  // to the last of the last row's, in the order of the text.
  std::vector<std::pair<size_t, size_t>> tables;
  // The keys not written as they are looked up; their places stay as the
  // reading moves, and as lists of them are spliced together.
  std::list<std::string> keys;
  // The label starts, where the caller gave none: the occurrences are
  // held by them.
  std::vector<size_t> label_starts;
};

// `label_starts` holds the offset of every "[^" in `bytes`, in order, as
// find_label_starts() lists them, and must outlive the reading.
Reading read(std::string_view bytes, const std::vector<size_t> &label_starts);
Reading read(std::string_view bytes);
// With the blocks read in about `pieces` stretches, and the leaves in as
// many runs, side by side: alike for any number.
Reading read(std::string_view bytes, const std::vector<size_t> &label_starts, size_t pieces);

// The key cmark-gfm matches labels by.
std::string label_key(std::string_view label);

}  // namespace commonmark
}  // namespace markdown
