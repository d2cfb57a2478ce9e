// The labels of a document, every place where one occurs, and the blocks
// of footnote definitions with the groups they stand in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keyed_hash.h"
#include "markdown/constructs.h"
#include "markdown/reasons.h"
#include "markdown/spans.h"

namespace markdown {

// What an occurrence of a label is, for both renderers at once.
enum class Role : uint8_t {
  live,        // a reference in text: renumbered
  dead,        // text both show as it stands: never changed, no hindrance
  pinned,      // anything else: the label keeps its digits everywhere
  definition,  // the label of a definition
};

// The renderer whose reading leaves a label alone, where one does.
enum class Renderer : uint8_t { either, cmark_gfm, pandoc };
const char *name_of(Renderer r);

// Why a label is left alone, for the warning: the reason, the renderer
// whose reading gives it, and the construct that raised it.
struct Pin {
  Reason why = Reason::none;
  Renderer by = Renderer::either;
  Cause cause;
  explicit operator bool() const { return why != Reason::none; }
};

struct Label {
  std::string_view text;  // between "[^" and "]"
  bool numeric = false;
  Reason pinned = Reason::none;  // why it is left alone, if it is
  size_t pinned_at = 0;
  Renderer pinned_by = Renderer::either;
  Cause cause;
  size_t renumbered_definitions = 0;
  size_t definitions = 0;
  size_t first_definition = SIZE_MAX;
  size_t second_definition = SIZE_MAX;
  size_t first_reference = SIZE_MAX;  // any reference that is not dead
  std::string fresh;                  // the new label, once given
  // An occurrence of it stays as written text, so no other label may take
  // its digits.
  bool kept_as_text = false;
  // pandoc reads a reference to it with a carriage return inside its
  // brackets, which the program's scanner takes for no label.
  bool referenced_across_return = false;

  // Leaves the label alone, for the first reason found.
  void pin(Pin p, size_t where) {
    if (pinned != Reason::none) return;
    pinned = p.why;
    pinned_at = where;
    pinned_by = p.by;
    cause = p.cause;
  }
  void pin(Reason why, size_t where) { pin(Pin{why, Renderer::either, {}}, where); }
  // A definition of it whose "[^" stands at `at`.
  void count_definition(size_t at) {
    definitions++;
    if (first_definition == SIZE_MAX)
      first_definition = at;
    else if (second_definition == SIZE_MAX)
      second_definition = at;
  }
  // Its digits change: a number, left alone nowhere, defined only where
  // definitions are renumbered.
  bool renumbered() const {
    return numeric && pinned == Reason::none && renumbered_definitions > 0 && definitions == renumbered_definitions;
  }
};

struct Occurrence {
  size_t at;     // of the "[" of "[^label]"
  Label *label;  // whose node stays where it is
  uint32_t len;  // of "[^label]"
  Role role;
  bool unresolved = false;  // written as a reference, shown as text for want of a definition
  bool uncertain = false;   // what a renderer makes of it is not known
};

// Every label by its text, each held once, where it stays.
//
// References are looked up every few bytes in a dense document, so the
// labels that are plain numbers, most of them, are found in an array
// indexed by the number: no hash to compute.  The array grows only while
// it stays dense (at most 8 slots for every label held, past a first
// 4096), so a few large numbers cannot make it big.  Other labels are
// found by their text.
class Labels {
 public:
  Labels() : by_text_(0, KeyedStringHash{}) {}
  // The label `text`, made on first sight.  The table keeps the view, so
  // its bytes, the document's, must outlive the table.
  Label &operator[](std::string_view text);
  auto begin() { return all_.begin(); }
  auto end() { return all_.end(); }
  auto begin() const { return all_.begin(); }
  auto end() const { return all_.end(); }

 private:
  Label &add(std::string_view text);
  bool fits_array(uint64_t number);

  std::deque<Label> all_;
  std::vector<Label *> by_number_;
  std::unordered_map<std::string_view, Label *, KeyedStringHash> by_text_;
};

// The lines of one footnote definition, without the blank lines after it.
struct Block {
  size_t start, end;
  Label *entry;
  bool indented = false;  // its definition line is
  // It has a line that the renderers may read apart, such as a lazy line
  // that would start a block of its own.
  bool uncertain = false;
  Cause doubt = {};  // the construct that makes it so, where one is named
  bool has_reference = false;
  bool holds_definition = false;  // another starts inside it
  bool has_fence = false;
  bool has_html_run = false;            // what may open an HTML block that blank lines do not end
  bool label_runs_out = false;          // a label in it goes on past its last line
  bool empty_text = false;              // nothing after its colon
  bool read_apart = false;              // the renderers read it over other lines
  bool before_definition_list = false;  // a definition list's ": " follows it
  bool before_text = false;             // a line of text follows it directly
};

// Definitions one after another, which sort among themselves.
struct Group {
  size_t first, last;  // blocks
};

}  // namespace markdown
