// What each "[^label]" of a document is to cmark-gfm: the blocks are
// read first, then the inlines of every leaf, and each byte of the
// document is marked with what it is part of; an occurrence is what its
// bytes are marked, unless it is a footnote reference.
#include "markdown/commonmark_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "background_call.h"
#include "fill_in_runs.h"
#include "markdown/commonmark_blocks.h"
#include "markdown/commonmark_inlines.h"
#include "markdown/in_order.h"
#include "markdown/label_marks.h"
#include "markdown/label_starts.h"
#include "markdown/label_table.h"
#include "markdown/line_predicates.h"
#include "markdown/stretches.h"

namespace markdown {
namespace commonmark {

const char *seen_name(Seen s) {
  switch (s) {
    case Seen::reference: return "reference";
    case Seen::definition: return "definition";
    case Seen::text: return "text";
    case Seen::code: return "code";
    case Seen::unknown: break;
  }
  return "unknown";
}

namespace {

// Kept short as LabelOccurrence is, and for the same reason.
struct FoundReference {
  FoundReference(size_t at_, size_t end_, std::string_view key_)
      : at(at_),
        key_data(key_.data()),
        length(static_cast<uint32_t>(end_ - at_)),
        key_size(static_cast<uint16_t>(key_.size())) {}
  size_t end() const { return at + length; }
  std::string_view key() const { return {key_data, key_size}; }  // as in LabelOccurrence

  size_t at;
  const char *key_data;
  uint32_t length;
  uint16_t key_size;
};

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// "[^" and a label as the program's scanner takes one, or 0.
size_t label_occurrence(std::string_view s, size_t at) {
  if (s.compare(at, 2, "[^") != 0) return 0;
  size_t i = at + 2;
  // A NUL byte ends one too.
  static constexpr ByteSet ends("]\r\n\t `\\<>[");
  while (i < s.size() && i - at - 2 < 256 && !ends(s[i]) && s[i] != '\0') ++i;
  return i > at + 2 && i < s.size() && s[i] == ']' ? i + 1 - at : 0;
}

/* What the leaves of a run of nodes hold, read apart from the other
   runs: it marks the labels from `first` to `end` itself, and keeps the
   marks that reach others for later. */
struct LeafReading {
  size_t first = 0, end = SIZE_MAX;             // of the label starts
  std::vector<Region> code;                     // what it marked as code, in order
  Slots<FoundReference> *references = nullptr;  // while it reads
  std::vector<std::pair<size_t, size_t>> tables;
  std::list<std::string> keys;
  struct Mark {
    size_t from, to;
    Seen seen;
  };
  std::vector<Mark> later;
};

class Classifier {
 public:
  Classifier(std::string_view bytes, const std::vector<size_t> &label_starts, Blocks blocks, size_t runs)
      : bytes_(bytes),
        label_starts_(label_starts),
        blocks_(std::move(blocks)),
        marks_(
            label_starts, [bytes](size_t at) { return label_occurrence(bytes, at); }, Seen::unknown),
        runs_(runs) {}
  Reading read();

 private:
  void collect_definitions(size_t n);
  void note_definition(size_t index);
  void read_leaves();
  std::vector<char> classify_occurrences();
  void mark(LeafReading &r, const Content &c, size_t from, size_t to, Seen s);
  void mark_code(LeafReading &r, const Content &c, size_t from, size_t to, Construct what, size_t starts = SIZE_MAX);
  Cause code_at(size_t at) const;
  bool holds_label_start(const Content &c) const;
  void read_leaf(LeafReading &r, const Node &n);
  void read_text(LeafReading &r, const Content &c, size_t from);
  Seen reference_seen(std::string_view key, std::string_view written) const;
  bool reaches_definition(std::string_view key) const;
  static std::string_view kept(std::list<std::string> &keys, std::string key, std::string_view written);

  std::string_view bytes_;
  const std::vector<size_t> &label_starts_;
  Blocks blocks_;
  LabelMarks<Seen> marks_;
  std::vector<Region> code_;  // what marks_ holds as code, in order once read
  // Key to the definition that counts: its node, and once every
  // definition is listed, its place in the list.
  LabelTable<size_t> defined_;
  // For each definition, whether a reference reaches it, set by the
  // runs side by side.
  std::unique_ptr<std::atomic<bool>[]> referenced_;
  RunList<FoundReference> references_;
  size_t runs_;
  Reading out_;
};

Reading Classifier::read() {
  /* Every footnote reference starts with "[^", so neither list outgrows
     the labels' starts, and neither is copied over as it grows. */
  references_.reserve(label_starts_.size());
  collect_definitions(0);
  for (size_t i = 0; i < blocks_.nodes.size(); ++i)
    if (blocks_.nodes[i].kind == Kind::footnote) note_definition(i);
  for (size_t d = 0; d < out_.definitions.size(); ++d)
    if (out_.definitions[d].counts) defined_[label_key(out_.definitions[d].label)] = d;
  referenced_.reset(new std::atomic<bool>[out_.definitions.size()]());
  read_leaves();
  /* What is left to find asks nothing of the blocks, so the occurrences
     take their room: the nodes go before the list is made. */
  bool too_deep = blocks_.too_deep;
  out_.link_definitions = std::move(blocks_.link_definitions);
  blocks_ = Blocks();
  put_in_order(code_.begin(), code_.end(), std::less<>());
  put_in_order(references_.begin(), references_.end(),
               [](const FoundReference &a, const FoundReference &b) { return a.at < b.at; });
  std::vector<char> taken = classify_occurrences();
  // References that the program's scanner does not take for labels, such
  // as those with blanks inside their brackets.
  std::vector<Occurrences::Adder> respelled(1, Occurrences::Adder(out_.occurrences));
  for (size_t i = 0; i < references_.size(); ++i) {
    const FoundReference &f = references_[i];
    if (!taken[i] && f.key_size != 0)
      respelled[0].push_back(
          {f.at, f.end(), f.key(), reaches_definition(f.key()) ? Seen::reference : Seen::text, true, {}});
  }
  out_.occurrences.take(respelled);
  if (too_deep)
    out_.occurrences.update([](LabelOccurrence &o) {
      o.seen = Seen::unknown;
      o.set_cause({Construct::too_deep, SIZE_MAX});
    });
  // With every label unknown, none is read as a reference.
  for (size_t d = 0; d < out_.definitions.size(); ++d)
    out_.definitions[d].referenced = !too_deep && referenced_[d].load(std::memory_order_relaxed);
  return std::move(out_);
}

/* A leaf's lines come after those of every leaf made before it, so runs
   of nodes in order hold runs of labels in order, and each run is read
   on a thread of its own.  Only the footnotes' marks stand outside every
   leaf, and those are made before. */
void Classifier::read_leaves() {
  size_t n = blocks_.nodes.size(), runs = runs_for(runs_, n);
  std::vector<size_t> first_node(runs + 1);
  std::vector<LeafReading> parts(runs);
  for (size_t r = 0; r < runs; ++r) first_node[r] = piece_of(n, runs, r).first;
  first_node[runs] = n;
  for (size_t r = 1; r < runs; ++r) {
    size_t start = blocks_.nodes[first_node[r]].start;
    parts[r].first = parts[r - 1].end = static_cast<size_t>(
        std::lower_bound(label_starts_.begin(), label_starts_.end(), start) - label_starts_.begin());
  }
  // Every reference starts at one of the run's label starts.
  auto room = [&](size_t r) { return std::min(parts[r].end, label_starts_.size()) - parts[r].first; };
  fill_in_runs(references_, runs, room, [&](size_t r, Slots<FoundReference> &references) {
    parts[r].references = &references;
    for (size_t i = first_node[r]; i < first_node[r + 1]; ++i) read_leaf(parts[r], blocks_.nodes[i]);
    parts[r].references = nullptr;
  });
  size_t code = 0;
  for (const LeafReading &p : parts) code += p.code.size();
  code_.reserve(code);  // grown by doubling, it would hold twice the room
  for (LeafReading &p : parts) {
    for (const LeafReading::Mark &m : p.later) marks_.mark(m.from, m.to, m.seen);
    code_.insert(code_.end(), p.code.begin(), p.code.end());
    out_.tables.insert(out_.tables.end(), p.tables.begin(), p.tables.end());
    out_.keys.splice(out_.keys.end(), p.keys);
    p = LeafReading();
  }
}

void Classifier::note_definition(size_t index) {
  const Node &n = blocks_.nodes[index];
  const NodeParts &f = n.parts();
  const size_t *counts = defined_.find(label_key(f.label));
  out_.definitions.push_back({f.label, f.label_at, n.start, n.end, counts && *counts == index});
  // "[^", the label, "]:".
  marks_.mark(f.label_at, f.label_at + f.label.size() + 4, Seen::definition);
}

// Every label the program's scanner finds, in the order of the text;
// which of the references found it takes.  Runs of the labels are
// classified side by side, each into its slots of the one list.
std::vector<char> Classifier::classify_occurrences() {
  std::vector<char> taken(references_.size());
  size_t labels = label_starts_.size(), runs = runs_for(runs_, labels);
  std::vector<std::list<std::string>> keys(runs);
  OccurrenceForm form{bytes_.data(), {}};
  // A label in a long code block or HTML may stand far from its start.
  for (const Region &r : code_)
    if (r.to - r.cause().at > size_t{1} << (OccurrenceForm::cause_bits - 1)) form.far.add(r.cause().at);
  out_.occurrences = Occurrences(label_starts_, std::move(form));
  std::vector<Occurrences::Adder> added(runs, Occurrences::Adder(out_.occurrences));
  in_parallel(runs, [&](size_t p) {
    Occurrences::Adder &out = added[p];
    auto [first, end] = piece_of(labels, runs, p);
    auto r = static_cast<size_t>(std::lower_bound(references_.begin(), references_.end(),
                                                  first < labels ? label_starts_[first] : SIZE_MAX,
                                                  [](const FoundReference &f, size_t at) { return f.at < at; }) -
                                 references_.begin());
    for (size_t k = first; k < end; ++k) {
      size_t at = label_starts_[k];
      size_t len = label_occurrence(bytes_, at);
      while (r < references_.size() && references_[r].at < at) ++r;
      if (len == 0) continue;
      std::string_view written = bytes_.substr(at + 2, len - 3);
      if (r < references_.size() && references_[r].at == at && references_[r].end() == at + len) {
        taken[r] = 1;
        std::string_view key = references_[r].key();
        out.push_back({at, at + len, key, reference_seen(key, written), false, {}});
      } else if (Seen seen = marks_.uniform(k, Seen::unknown); seen == Seen::reference) {
        out.push_back({at, at + len, written, reference_seen(written, written), false, {}});
      } else {
        out.push_back({at, at + len, kept(keys[p], label_key(written), written), seen, false,
                       seen == Seen::code ? code_at(at) : Cause{}});
      }
    }
  });
  out_.occurrences.take(added);
  for (std::list<std::string> &k : keys) out_.keys.splice(out_.keys.end(), k);
  return taken;
}

// cmark-gfm keeps the definition of a label that it meets first as it
// leaves the nodes, which puts a definition inside another before it.
void Classifier::collect_definitions(size_t n) {
  const Node &node = blocks_.nodes[n];
  for (size_t child : node.children()) collect_definitions(child);
  if (node.kind == Kind::footnote) defined_.insert(label_key(node.parts().label), n);
}

void Classifier::mark(LeafReading &r, const Content &c, size_t from, size_t to, Seen s) {
  c.at.for_each_run(from, to, [&](size_t a, size_t b) {
    if (!marks_.mark_within(a, b, s, r.first, r.end)) r.later.push_back({a, b, s});
  });
}

/* `starts`, where given, is where the construct starts, before its text. */
void Classifier::mark_code(LeafReading &r, const Content &c, size_t from, size_t to, Construct what, size_t starts) {
  if (from >= to) return;
  mark(r, c, from, to, Seen::code);
  r.code.push_back({c.at[from], c.at[to - 1] + 1, what, starts});
}

/* Code leaves and the code inside leaves never overlap: the region that
   starts last before `at` is the only one that may hold it. */
Cause Classifier::code_at(size_t at) const {
  auto it = std::upper_bound(code_.begin(), code_.end(), at, [](size_t pos, const Region &r) { return pos < r.from; });
  if (it == code_.begin() || std::prev(it)->to <= at) return {};
  return std::prev(it)->cause();
}

/* Marks matter only where a label stands, and references start with
   "[^": a leaf whose bytes hold none needs no reading. */
bool Classifier::holds_label_start(const Content &c) const {
  return !c.at.empty() && markdown::holds_label_start(label_starts_, c.at.front(), c.at.back());
}

void Classifier::read_leaf(LeafReading &r, const Node &n) {
  if (!holds_label_start(n.content)) return;
  switch (n.kind) {
    case Kind::code:
      mark_code(r, n.content, 0, n.content.text.size(), n.fenced ? Construct::fenced_code : Construct::indented_code,
                n.start);
      break;
    case Kind::html: mark_code(r, n.content, 0, n.content.text.size(), Construct::html_block, n.start); break;
    case Kind::paragraph:
    case Kind::heading: {
      size_t from = n.keeps_link_definitions ? 0 : n.parts().link_definitions_end;
      mark(r, n.content, 0, from, Seen::text);
      read_text(r, n.content, from);
      break;
    }
    case Kind::table:
      r.tables.emplace_back(n.content.at.front(), n.content.at.back());
      mark(r, n.content, 0, n.content.text.size(), Seen::text);
      for (const Content &cell : n.parts().cells) read_text(r, cell, 0);
      break;
    default: break;
  }
}

void Classifier::read_text(LeafReading &r, const Content &c, size_t from) {
  mark(r, c, from, c.text.size(), Seen::text);
  std::string_view text = std::string_view(c.text).substr(from);
  for (const Inline &i : read_inlines(text, blocks_.link_labels)) {
    size_t a = from + i.from, b = from + i.to;
    if (i.what == Inline::code) {
      mark_code(r, c, a, b, Construct::code_span);
    } else if (i.what == Inline::html) {
      mark_code(r, c, a, b, text.compare(i.from, 4, "<!--") == 0 ? Construct::html_comment : Construct::html_tag);
    } else if (i.what == Inline::footnote_reference && b > a) {
      size_t at = c.at[a], end = c.at[b - 1] + 1;
      std::string_view written = bytes_.substr(at + 2, end - at - 3);
      /* Most references are labels as the program's scanner takes them,
         looked up as they are written: those are marked on the labels'
         bytes, and only the others are listed. */
      if (i.key == written && label_occurrence(bytes_, at) == end - at)
        mark(r, c, a, b, Seen::reference);
      else
        r.references->push_back({at, end, kept(r.keys, i.key, written)});
    }
  }
}

/* `key` as a view: of `written`, the document's bytes, where they spell
   it, else of a copy the reading keeps. */
std::string_view Classifier::kept(std::list<std::string> &keys, std::string key, std::string_view written) {
  if (key == written) return written;
  return keys.emplace_back(std::move(key));
}

/* Notes which definition it reaches. */
bool Classifier::reaches_definition(std::string_view key) const {
  const size_t *d = defined_.find(key);
  if (d) referenced_[*d].store(true, std::memory_order_relaxed);
  return d != nullptr;
}

Seen Classifier::reference_seen(std::string_view key, std::string_view written) const {
  if (reaches_definition(key)) return Seen::reference;
  // Letters beyond ASCII fold in cmark-gfm as they do not here.
  return is_ascii(written) ? Seen::text : Seen::unknown;
}

}  // namespace

Reading read(std::string_view bytes, const std::vector<size_t> &label_starts, size_t pieces) {
  return Classifier(bytes, label_starts, read_blocks(bytes, label_starts, pieces), pieces).read();
}

Reading read(std::string_view bytes, const std::vector<size_t> &label_starts) {
  return read(bytes, label_starts, pieces_for(bytes.size(), stretch_bytes));
}

Reading read(std::string_view bytes) {
  std::vector<size_t> starts = find_label_starts(bytes);
  Reading r = read(bytes, starts);
  r.label_starts = std::move(starts);
  return r;
}

/* Bit 0 marks an occurrence; then its class in 3 bits, the construct in
   6, its length in 8, and in 14 where the construct starts. */
uint32_t OccurrenceForm::pack(const LabelOccurrence &o) const {
  uint32_t before = 0;
  if (!packed_cause(o.cause(), o.at, cause_bits, far, &before) || o.respelled || o.key_data != bytes + o.at + 2 ||
      o.key_size + size_t{3} != o.length || o.length > 255)
    return 0;
  return before << 18 | o.length << 10 | static_cast<uint32_t>(o.cause_what) << 4 | static_cast<uint32_t>(o.seen) << 1 |
         1;
}

LabelOccurrence OccurrenceForm::unpack(uint32_t code, size_t at) const {
  size_t length = code >> 10 & 255;
  return {at,
          at + length,
          {bytes + at + 2, length - 3},
          static_cast<Seen>(code >> 1 & 7),
          false,
          unpacked_cause(static_cast<Construct>(code >> 4 & 63), at, code >> 18, cause_bits, far)};
}

}  // namespace commonmark
}  // namespace markdown
