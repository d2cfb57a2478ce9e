// What each "[^label]" of a document is to pandoc: the blocks first, with
// every note definition, then the inlines of each run of text.  pandoc
// collects the definitions before it reads any inline, so a reference may
// come before its note; the last definition of a label wins, and inside
// a note a reference is shown as written.
#include "markdown/pandoc_reader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "background_call.h"
#include "fill_in_runs.h"
#include "markdown/in_order.h"
#include "markdown/label_starts.h"
#include "markdown/label_table.h"
#include "markdown/line_predicates.h"
#include "markdown/pandoc_internal.h"
#include "markdown/spans.h"
#include "markdown/stretches.h"

namespace markdown {
namespace pandoc {
namespace {

class Classifier {
 public:
  Classifier(std::string_view bytes, const std::vector<size_t> &label_starts, size_t pieces, Notes notes)
      : bytes_(bytes),
        label_starts_(label_starts),
        blocks_(read_blocks(bytes, pieces)),
        link_closer_(bytes),
        runs_(pieces),
        list_notes_(notes == Notes::listed) {}
  Reading read();

 private:
  /* What a leaf may leave open past its end: a bracket, raw HTML or a
     TeX command, each from `from` to what closes it, if anything does.
     Whether each makes a doubt hangs on the doubts before it, so they are
     noted one leaf after another; what they are is found side by side
     with the rest of the leaves' reading. */
  struct Opening {
    size_t from = std::string_view::npos, close = std::string_view::npos;
    Construct what = Construct::none;
  };
  struct LeafDoubts {
    const Leaf *leaf;
    OffsetRuns brackets;
    std::vector<Opening> raw;  // tried in order
    Opening tex;
  };
  // What the leaves of a run hold.
  struct LeafRun {
    Occurrences::Adder *occurrences = nullptr;  // while it reads
    std::vector<NoteMark> notes;                // where they are listed
    std::vector<LeafDoubts> doubts;
    // Where the closes of raw HTML and of tags next stand in the
    // document, for the leaves of the run, which ask in order.
    std::vector<Finder> closes;
    Finder tag_ends;
    explicit LeafRun(std::string_view bytes) : tag_ends(bytes, ">") {
      for (const auto &span : raw_spans) closes.emplace_back(bytes, span.second);
    }
  };
  void label_definitions();
  void add_labels_of_no_text();
  // From this far on, a label packs the construct that holds it by its
  // place among the far ones.
  static constexpr size_t far_from = size_t{1} << (OccurrenceForm::cause_bits - 1);
  void may_hold_far(size_t at, size_t to);
  template <class May>
  void make_unknown_within(const std::vector<Region> &sorted, May may);
  bool matters(const Text &t) const;
  void read_leaves();
  void read_leaf(const Leaf &leaf, LeafRun &run) const;
  void note_open_bracket(const Leaf &leaf, const OffsetRuns &brackets);
  std::vector<Opening> raw_openings(const Leaf &leaf, const std::vector<Inline> &found, LeafRun &run) const;
  void note_open_raw(const std::vector<Opening> &raw);
  Opening tex_opening(const Leaf &leaf, const std::vector<Inline> &found) const;
  void note_tex_taking_next_block(const Opening &tex);
  size_t balanced_close(size_t from);
  size_t paragraph_end(size_t from) const;
  size_t unsure_end(size_t from, size_t close) const;
  size_t next_outer_block(size_t from) const;
  Cause code_at(size_t at) const;
  void name_notes_of_text();
  // Whether `at` lies in the last span found unsure: what opens there
  // closes within it, as far as this reader can tell.
  bool in_last_unsure(size_t at) const {
    return !unsure_.empty() && unsure_.back().from <= at && at < unsure_.back().to;
  }
  void doubt_notes_of_unsure_labels();
  void note_unused_keys();
  bool key_may_be_used(const Region &key) const;

  std::string_view bytes_;
  const std::vector<size_t> &label_starts_;
  Blocks blocks_;
  LinkCloser link_closer_;
  LabelTable<size_t> last_;                                        // label to its last definition
  std::vector<Region> unsure_;                                     // spans an open bracket may take
  size_t pairing_budget_ = 4 * bytes_.size() + (size_t{1} << 20);  // of balanced_close()
  size_t runs_;
  bool list_notes_;
  // For each definition, whether the text outside every note references
  // it, set by the runs side by side.
  std::unique_ptr<std::atomic<bool>[]> referenced_;
  Reading out_;
};

Reading Classifier::read() {
  out_.occurrences = Occurrences(label_starts_, OccurrenceForm());
  label_definitions();
  put_in_order(blocks_.code.begin(), blocks_.code.end(), std::less<>());
  referenced_.reset(new std::atomic<bool>[out_.definitions.size()]());
  read_leaves();
  for (size_t i = 0; i < out_.definitions.size(); ++i)
    if (referenced_[i].load(std::memory_order_relaxed)) out_.definitions[i].counts = true;
  referenced_.reset();
  // Nothing after asks for the text of a leaf.
  blocks_.leaves = {};
  std::vector<Occurrences::Adder> labels(1, Occurrences::Adder(out_.occurrences));
  for (const Definition &d : out_.definitions)
    labels[0].push_back({d.at, d.at + d.label.size() + 3, Seen::definition, false, {}});
  out_.occurrences.take(labels);
  put_in_order(out_.notes.begin(), out_.notes.end(), [](const NoteMark &a, const NoteMark &b) { return a.at < b.at; });
  add_labels_of_no_text();
  note_unused_keys();
  unsure_.insert(unsure_.end(), blocks_.unsure.begin(), blocks_.unsure.end());
  put_in_order(unsure_.begin(), unsure_.end(), std::less<>());
  make_unknown_within(unsure_, [](const LabelOccurrence &) { return true; });
  doubt_notes_of_unsure_labels();
  name_notes_of_text();
  out_.unsure = unsure_;
  out_.by_columns = std::move(blocks_.by_columns);
  out_.pipe_tables = std::move(blocks_.pipe_tables);
  return std::move(out_);
}

/* A construct that starts at `at` and goes on to `to` may hold a label
   too far from its start for the packed form to say how far. */
void Classifier::may_hold_far(size_t at, size_t to) {
  if (to - at > far_from) out_.occurrences.form().far.add(at);
}

/* Labels that no run of text holds: in code, or in what pandoc drops.
   The label starts are gone over in runs side by side, each from its
   place in the occurrences, which are in order. */
void Classifier::add_labels_of_no_text() {
  for (const Region &r : blocks_.code) may_hold_far(r.cause().at, r.to);
  size_t n = label_starts_.size(), runs = runs_for(runs_, n);
  std::vector<Occurrences::Adder> added(runs, Occurrences::Adder(out_.occurrences));
  in_parallel(runs, [&](size_t p) {
    auto [first, end] = piece_of(n, runs, p);
    if (first == end) return;
    size_t apart = out_.occurrences.first_apart_from(label_starts_[first]);
    // Where the last run of label bytes went over ends: labels that
    // start inside one, as in "[^[^[^", end where it does.
    size_t run_end = 0;
    for (size_t i = first; i < end; ++i) {
      size_t at = label_starts_[i], k = at + 2;
      if (k < run_end)
        k = run_end;
      else
        while (k < bytes_.size() && is_label_char(bytes_[k])) ++k;
      run_end = k;
      if (k == at + 2 || k >= bytes_.size() || bytes_[k] != ']') continue;
      if (out_.occurrences.holds_at_start(i, apart)) continue;
      Cause code = code_at(at);
      added[p].push_back({at, k + 1, code ? Seen::code : Seen::text, false, code});
    }
  });
  out_.occurrences.take(added);
}

/* A link key that nothing refers to shows nowhere: pandoc drops its
   line, and with it what its address and title spell.  Past a few dozen
   keys that hold labels, each a search of the document, the rest count
   as used. */
void Classifier::note_unused_keys() {
  size_t asked = 0;
  for (const Region &r : blocks_.code) {
    if (r.what != Construct::link_definition || !holds_label_start(label_starts_, r.from, r.to - 1)) continue;
    if (++asked > 64) return;
    if (!key_may_be_used(r)) out_.unused_keys.emplace_back(r.from, r.to);
  }
}

/* Whether anything outside the key may be a link to it: the first word
   of its label, in any case, after a "[" and what markup may stand
   between. */
bool Classifier::key_may_be_used(const Region &key) const {
  std::string_view line = bytes_.substr(key.from, key.to - key.from);
  size_t open = line.find('['), close = line.find("]:");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return true;
  std::string_view label = line.substr(open + 1, close - open - 1);
  size_t a = label.find_first_not_of(" \t\r\n*_`~"), b = label.find_first_of(" \t\r\n*_`~", a);
  if (a == std::string_view::npos) return true;
  std::string_view word = label.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a);
  auto folded = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  auto same = [&](char x, char y) { return folded(x) == folded(y); };
  for (auto it = bytes_.begin();; ++it) {
    it = std::search(it, bytes_.end(), word.begin(), word.end(), same);
    if (it == bytes_.end()) return false;
    size_t at = static_cast<size_t>(it - bytes_.begin());
    if (at >= key.from && at < key.to) continue;
    while (at > 0 && one_of(" \t\r\n*_`~", bytes_[at - 1])) --at;
    if (at > 0 && bytes_[at - 1] == '[') return true;
  }
}

/* Whether a note is shown turns on its references: where one of them is
   uncertain, so is what stands in the note. */
void Classifier::doubt_notes_of_unsure_labels() {
  // Each label to what makes its first unknown occurrence so.
  std::unordered_map<std::string_view, Cause> unsure_labels;
  for (const LabelOccurrence &o : out_.occurrences)
    if (o.seen == Seen::unknown) unsure_labels.emplace(bytes_.substr(o.at + 2, o.end - o.at - 3), o.cause());
  if (unsure_labels.empty()) return;
  std::vector<Region> notes;
  for (const Definition &d : out_.definitions) {
    auto u = unsure_labels.find(d.label);
    if (u == unsure_labels.end()) continue;
    Cause c = u->second ? u->second : Cause{Construct::note_of_unsure_label, d.at};
    notes.push_back({d.at + d.label.size() + 3, d.end, c.what, c.at});
  }
  std::sort(notes.begin(), notes.end());
  make_unknown_within(notes, [](const LabelOccurrence &o) { return o.seen != Seen::definition; });
  unsure_.insert(unsure_.end(), notes.begin(), notes.end());
}

/* An occurrence is reached by the one of the spans, in order, that start
   at or before it which reaches furthest, if any reaches it: it is
   unknown for what that span is, where `may` lets it be. */
template <class May>
void Classifier::make_unknown_within(const std::vector<Region> &sorted, May may) {
  std::vector<Occurrences::Span> reached;
  std::vector<Cause> causes;
  Region reach{0, 0, Construct::none};
  for (auto u = sorted.begin(); u != sorted.end();) {
    size_t from = u->from;
    for (; u != sorted.end() && u->from == from; ++u)
      if (u->to > reach.to) reach = *u;
    size_t to = std::min(u == sorted.end() ? SIZE_MAX : u->from, reach.to);
    if (from >= to) continue;
    reached.push_back({from, to});
    causes.push_back(reach.cause());
    may_hold_far(reach.cause().at, to);
  }
  out_.occurrences.update(reached, [&](LabelOccurrence &o, size_t k) {
    if (!may(o)) return;
    o.seen = Seen::unknown;
    o.set_cause(causes[k]);
  });
}

/* pandoc reads a note's text, and the notes defined in it, before it
   takes the note's own label, and a label taken again replaces the one
   before: the last to be taken, in that order, is the one shown. */
void Classifier::label_definitions() {
  for (Definition d : blocks_.definitions) {
    size_t k = d.at + 2;
    while (bytes_[k] != ']') ++k;
    d.label = bytes_.substr(d.at + 2, k - d.at - 2);
    out_.definitions.push_back(d);
  }
  std::vector<size_t> taken(out_.definitions.size());
  for (size_t i = 0; i < taken.size(); ++i) taken[i] = i;
  std::stable_sort(taken.begin(), taken.end(), [&](size_t a, size_t b) {
    const Definition &x = out_.definitions[a], &y = out_.definitions[b];
    return x.end != y.end ? x.end < y.end : x.start > y.start;
  });
  for (size_t i : taken) last_[out_.definitions[i].label] = i;
}

/* A "[" that its run of text leaves open may pair with a "]" beyond it,
   past blank lines, which pandoc then reads as one link or key with all
   between: what lies up to that "]" is not certain.  Outside every
   container, where pandoc reads the document itself, one that no "]"
   closes is text, and certain. */
void Classifier::note_open_bracket(const Leaf &leaf, const OffsetRuns &brackets) {
  size_t index = 0;
  brackets.for_each([&](size_t bracket) {
    size_t from = leaf.text.at[bracket];
    /* In a container the blocks found the brackets that nothing in it
       closes. */
    bool text = index++ < leaf.closed_nowhere;
    size_t close = leaf.top                                     ? link_closer_.close(from)
                   : text                                       ? std::string_view::npos
                   : leaf.first_close != std::string_view::npos ? leaf.first_close
                                                                : LinkCloser::unsure;
    /* A doubt already holds it, but one that something closes carries
       the doubt on to its close, as far as that may take the paragraph:
       no further than the end. */
    if (in_last_unsure(from) && unsure_.back().to >= bytes_.size()) return false;
    if (in_last_unsure(from)) {
      if (close == LinkCloser::unsure) close = balanced_close(from);
      if (close != std::string_view::npos) unsure_.back().to = std::max(unsure_.back().to, unsure_end(from, close));
      return false;
    }
    if (close == std::string_view::npos) {
      if (leaf.top) out_.first_bracket_closed_nowhere = std::min(out_.first_bracket_closed_nowhere, from);
      return true;
    }
    /* A pair within its run that nothing on its line after it makes a
       link's address, reference or attributes of is text or a link by its
       key alone: what follows it is read as it would be without it.  One
       that closes past its run, as past a heading's line, makes the run
       go on. */
    size_t after = close == LinkCloser::unsure ? close : bytes_.find_first_not_of(" \t", close + 1);
    if (close != LinkCloser::unsure && after < bytes_.size() && !one_of("([{\r\n", bytes_[after]) &&
        close <= leaf.text.at.back()) {
      unsure_.push_back({from, close + 1, Construct::open_bracket});
      return false;
    }
    if (close == LinkCloser::unsure) close = balanced_close(from);
    unsure_.push_back({from, unsure_end(from, close), Construct::open_bracket});
    return false;
  });
}

/* A TeX command that ends its run takes the first token of the next
   block, and what lies between goes with it: a note defined there may be
   no note, and its references then text. */
Classifier::Opening Classifier::tex_opening(const Leaf &leaf, const std::vector<Inline> &found) const {
  if (found.empty()) return {};
  const Inline &last = found.back();
  if (last.construct == Construct::tex_option_open && leaf.top && last.to == leaf.text.text.size()) {
    // What it takes goes on to the first "]" after the run.
    size_t from = leaf.text.at[last.from], end = leaf.text.at[last.to - 1] + 1;
    return {from, bytes_.find(']', end), Construct::tex_option_open};
  }
  if (last.construct != Construct::tex_taking_next_block) return {};
  size_t from = leaf.text.at[last.to - 1];
  return {from, bytes_.find_first_not_of(" \t\r\n", paragraph_end(from)), Construct::tex_taking_next_block};
}

void Classifier::note_tex_taking_next_block(const Opening &tex) {
  if (tex.from == std::string_view::npos || in_last_unsure(tex.from) || tex.close == std::string_view::npos) return;
  unsure_.push_back({tex.from, unsure_end(tex.from, tex.close), tex.what});
}

/* In the order they are tried: the first opener of each kind that no
   close after it may close, and the last tag the run leaves open. */
std::vector<Classifier::Opening> Classifier::raw_openings(const Leaf &leaf, const std::vector<Inline> &found,
                                                          LeafRun &run) const {
  std::vector<Opening> out;
  std::string_view t = leaf.text.text;
  if (t.find('<') == std::string_view::npos) return out;
  Spans taken;
  for (const Inline &x : found) taken.emplace_back(x.from, x.to);
  taken = merged(std::move(taken));
  for (size_t span = 0; span < std::size(raw_spans); ++span) {
    auto [open, close] = raw_spans[span];
    size_t first = t.find(open);
    if (first == std::string::npos) continue;
    // A close after an opener is one at or before the last close.
    size_t last_close = t.rfind(close);
    for (size_t at = first; at != std::string::npos; at = t.find(open, at + 1)) {
      if (inside(taken, at) || (last_close != std::string::npos && last_close >= at)) continue;
      size_t from = leaf.text.at[at];
      /* With no close anywhere after it, pandoc reads the opener as
         text, and what follows as it would without it. */
      size_t end = run.closes[span].find(from);
      out.push_back({from, end, open[1] == '!' ? Construct::open_comment : Construct::open_element});
      if (end != std::string_view::npos) return out;
      break;
    }
  }
  /* So does any tag that its run leaves open, up to its ">". */
  const void *last = memrchr(t.data(), '<', t.size());
  size_t lt = last ? static_cast<size_t>(static_cast<const char *>(last) - t.data()) : std::string::npos;
  if (lt == std::string::npos || lt + 1 >= t.size() || !std::isalpha(static_cast<unsigned char>(t[lt + 1])) ||
      t.find('>', lt) != std::string::npos || inside(taken, lt))
    return out;
  size_t from = leaf.text.at[lt];
  /* One whose names are no HTML names is text, whatever its run. */
  size_t gt = run.tag_ends.find(from);
  bool ran_out = false;
  if (gt == std::string_view::npos || (tag_end(bytes_, from, gt + 1, &ran_out) == std::string_view::npos && !ran_out))
    gt = std::string_view::npos;
  out.push_back({from, gt, Construct::open_tag});
  return out;
}

/* A comment or a verbatim tag that its run of text leaves open goes on
   in pandoc over whatever follows, to its end: what lies up to there is
   not certain.  So does a tag, up to its ">".  An opening that a doubt
   already holds, or the first that closes, ends the search. */
void Classifier::note_open_raw(const std::vector<Opening> &raw) {
  for (const Opening &o : raw) {
    if (in_last_unsure(o.from)) return;
    if (o.close == std::string_view::npos) continue;
    unsure_.push_back({o.from, unsure_end(o.from, o.close), o.what});
    return;
  }
}

// The end of the line before the first blank line from `from`: what
// follows a bracket's close belongs to the paragraph that opened it.
size_t Classifier::paragraph_end(size_t from) const {
  for (size_t nl = bytes_.find('\n', from); nl != std::string_view::npos; nl = bytes_.find('\n', nl + 1)) {
    size_t next = bytes_.find_first_not_of(" \t\r", nl + 1);
    if (next == std::string_view::npos || bytes_[next] == '\n') return nl;
  }
  return bytes_.size();
}

// The end of what a span from `from` to `close` may change.  A span that
// runs past a blank line makes one paragraph of all it crosses, whatever
// list or quote it seemed to leave, and the blocks after it are read from
// the outside in: they too are uncertain up to the next block that
// starts at the margin.
size_t Classifier::unsure_end(size_t from, size_t close) const {
  size_t end = paragraph_end(close);
  if (close <= paragraph_end(from)) return end;
  return next_outer_block(end);
}

// The end of the line before the first line that starts at the margin
// after a blank line, from `from` on.
size_t Classifier::next_outer_block(size_t from) const {
  bool blank = false;
  for (size_t nl = bytes_.find('\n', from); nl != std::string_view::npos; nl = bytes_.find('\n', nl + 1)) {
    size_t next = nl + 1;
    if (next >= bytes_.size()) break;
    char c = bytes_[next];
    if (blank && c != ' ' && c != '\t' && c != '\n' && c != '\r') return nl;
    size_t text = bytes_.find_first_not_of(" \t\r", next);
    blank = text == std::string_view::npos || bytes_[text] == '\n';
  }
  return bytes_.size();
}

// Where the bracket at `from` closes, brackets paired over the rest of
// the document as pandoc pairs them, escapes left out.  Past the budget
// of all such searches, a few times the document, it may close as far as
// the end, and what it takes is uncertain that far.
size_t Classifier::balanced_close(size_t from) {
  size_t depth = 0;
  for (size_t k = from; k < bytes_.size(); ++k) {
    if (pairing_budget_ == 0) return bytes_.size();
    --pairing_budget_;
    char c = bytes_[k];
    if (c == '\\') {
      ++k;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return k + 1;
    }
  }
  return bytes_.size();
}

/* The code blocks do not overlap: the one that starts last before `at`
   is the only one that may hold it. */
Cause Classifier::code_at(size_t at) const {
  auto it = std::upper_bound(blocks_.code.begin(), blocks_.code.end(), at,
                             [](size_t pos, const Region &r) { return pos < r.from; });
  if (it == blocks_.code.begin() || std::prev(it)->to <= at) return {};
  return std::prev(it)->cause();
}

/* A reference shown as text for standing in a note: the note that holds
   it, the innermost where notes nest, is what the warning names. */
void Classifier::name_notes_of_text() {
  const std::vector<Definition> &d = out_.definitions;  // in the order of the text
  // Only what stands in a note may be named for it.
  Spans lines;
  for (const Definition &note : d) {
    lines.emplace_back(note.start, note.end);
    may_hold_far(note.at, note.end);
  }
  std::vector<Occurrences::Span> in_notes;
  for (auto [start, end] : merged(std::move(lines))) in_notes.push_back({start, end});
  out_.occurrences.update(in_notes, [&](LabelOccurrence &o, size_t) {
    if (o.seen != Seen::text || o.cause()) return;
    auto after =
        std::upper_bound(d.begin(), d.end(), o.at, [](size_t at, const Definition &x) { return at < x.start; });
    /* Only a note defined on another's first line stands inside it: a
       few steps back find the one that holds it, if any does. */
    for (auto it = after; it != d.begin() && after - it < 8;) {
      --it;
      if (it->start <= o.at && o.at < it->end && it->at != o.at) {
        o.set_cause({Construct::note, it->at});
        break;
      }
    }
  });
}

/* A run of text matters for what its labels are, and for a bracket or a
   "<" that it may leave open: one with none of these needs no reading. */
bool Classifier::matters(const Text &t) const {
  if (t.at.empty()) return false;
  return holds_label_start(label_starts_, t.at.front(), t.at.back()) || may_hold_inlines_that_matter(t.text);
}

/* The leaves are read in runs side by side, each into its slots of the
   occurrences; then the doubts they may raise are noted in order, and
   the runs' notes joined in order. */
void Classifier::read_leaves() {
  size_t n = blocks_.leaves.size(), runs = runs_for(runs_, n);
  std::vector<LeafRun> parts(runs, LeafRun(bytes_));
  std::vector<Occurrences::Adder> added(runs, Occurrences::Adder(out_.occurrences));
  in_parallel(runs, [&](size_t r) {
    parts[r].occurrences = &added[r];
    for (auto [i, end] = piece_of(n, runs, r); i < end; ++i) read_leaf(blocks_.leaves[i], parts[r]);
    parts[r].occurrences = nullptr;
  });
  out_.occurrences.take(added);
  for (LeafRun &p : parts) {
    for (const LeafDoubts &d : p.doubts) {
      note_open_bracket(*d.leaf, d.brackets);
      note_open_raw(d.raw);
      note_tex_taking_next_block(d.tex);
    }
    out_.notes.insert(out_.notes.end(), p.notes.begin(), p.notes.end());
    p = LeafRun(bytes_);
  }
}

void Classifier::read_leaf(const Leaf &leaf, LeafRun &run) const {
  const Text &t = leaf.text;
  if (!matters(t)) return;
  std::vector<Inline> found = read_inlines(t.text);
  // The inline notes of the run outside any other, in order: notes nest
  // or stand apart.
  std::vector<std::pair<size_t, size_t>> notes;
  for (const Inline &i : found)
    if (i.what == Inline::inline_note) notes.emplace_back(i.from, i.to);
  put_in_order(notes.begin(), notes.end(), std::less<>());
  size_t outermost = 0;
  for (auto n : notes)
    if (outermost == 0 || n.first >= notes[outermost - 1].second) notes[outermost++] = n;
  notes.resize(outermost);
  auto in_inline_note = [&](size_t at) {
    auto after = std::lower_bound(notes.begin(), notes.end(), std::make_pair(at, size_t{0}));
    return after != notes.begin() && at < std::prev(after)->second;
  };
  LeafDoubts doubts{&leaf, open_brackets(t.text, found), {}, {}};
  if (!leaf.alone) {
    doubts.raw = raw_openings(leaf, found, run);
    doubts.tex = tex_opening(leaf, found);
  }
  if (!doubts.brackets.empty() || !doubts.raw.empty() || doubts.tex.from != std::string_view::npos)
    run.doubts.push_back(std::move(doubts));
  auto add = [&](size_t at, size_t end, Seen seen, Cause cause = {}) {
    run.occurrences->push_back({at, end, seen, false, cause});
  };
  for (const Inline &i : found) {
    size_t at = t.at[i.from], end = t.at[i.to - 1] + 1;
    if (i.what == Inline::code) {
      // Searched within the span alone: a run may hold many spans.
      std::string_view span = t.text.substr(0, i.to);
      for (size_t k = span.find("[^", i.from); k != std::string::npos; k = span.find("[^", k + 1)) {
        size_t e = span.find(']', k);
        /* What a TeX command may take decides whether what follows is
           code: a reference there may be one pandoc shows. */
        Seen seen = uncertain_code(i.construct) ? Seen::unknown : Seen::code;
        if (e != std::string::npos) add(t.at[k], t.at[e] + 1, seen, {i.construct, at});
      }
      continue;
    }
    bool inside = leaf.in_note || in_inline_note(i.from);
    if (i.what == Inline::inline_note) {
      if (!inside && list_notes_) run.notes.push_back({at, std::string_view::npos, leaf.metadata});
      continue;
    }
    const size_t *def = last_.find(t.text.substr(i.from + 2, i.to - i.from - 3));
    bool live = def && !inside;
    /* In an inline note a reference to a defined label is a note's mark,
       which the HTML shows by the inline note's number, though its own
       note is not shown for it. */
    bool marked = def && !leaf.in_note;
    run.occurrences->push_back({at, end, marked ? Seen::reference : Seen::text, leaf.heading, {}});
    if (live) {
      referenced_[*def].store(true, std::memory_order_relaxed);
      if (list_notes_) run.notes.push_back({at, *def, leaf.metadata});
    }
  }
}

}  // namespace

bool cell_pipes(std::string_view row, std::vector<size_t> *pipes) {
  pipes->clear();
  std::vector<Inline> found;
  if (row.find_first_of("`$<\\") != std::string_view::npos) found = read_inlines(row);
  auto next = found.begin();
  for (size_t k = 0; k < row.size(); ++k) {
    while (next != found.end() && (next->what != Inline::code || next->to <= k)) ++next;
    if (next != found.end() && next->from <= k) {
      std::string_view held = row.substr(next->from, next->to - next->from);
      switch (next->construct) {
        case Construct::code_span:
        case Construct::math:
        case Construct::display_math:
        case Construct::html_tag:
        case Construct::html_comment: k = next->to - 1; continue;
        /* A link's address is no cell's chunk: its pipes split, where
           nothing in it opens what might hold one. */
        case Construct::link_address:
          if (held.find_first_of("`$<\\") != std::string_view::npos) return false;
          ++next;
          break;
        /* pandoc's TeX reader may take more of the row than this reader
           follows, a declaration the rest of it: a pipe after TeX is not
           surely a cell's end. */
        default:
          if (row.find('|', next->from) != std::string_view::npos) return false;
          k = next->to - 1;
          continue;
      }
    }
    if (row[k] == '\\' && k + 1 < row.size() && std::ispunct(static_cast<unsigned char>(row[k + 1]))) {
      ++k;
    } else if (row[k] == '|') {
      pipes->push_back(k);
    }
  }
  return true;
}

Reading read(std::string_view bytes, const std::vector<size_t> &label_starts, size_t pieces, Notes notes) {
  return Classifier(bytes, label_starts, pieces, notes).read();
}

Reading read(std::string_view bytes, const std::vector<size_t> &label_starts) {
  return read(bytes, label_starts, pieces_for(bytes.size(), stretch_bytes));
}

Reading read(std::string_view bytes, Notes notes) {
  std::vector<size_t> starts = find_label_starts(bytes);
  Reading r = read(bytes, starts, pieces_for(bytes.size(), stretch_bytes), notes);
  r.label_starts = std::move(starts);
  return r;
}

/* Bit 0 marks an occurrence; then its class in 3 bits, whether it is in
   an identifier in 1, the construct in 6, its length in 8, and in 13
   where the construct starts. */
uint32_t OccurrenceForm::pack(const LabelOccurrence &o) const {
  size_t length = o.end - o.at;
  uint32_t before = 0;
  if (!packed_cause(o.cause(), o.at, cause_bits, far, &before) || length > 255) return 0;
  return before << 19 | static_cast<uint32_t>(length) << 11 | static_cast<uint32_t>(o.cause_what) << 5 |
         uint32_t{o.in_identifier} << 4 | static_cast<uint32_t>(o.seen) << 1 | 1;
}

LabelOccurrence OccurrenceForm::unpack(uint32_t code, size_t at) const {
  return {at, at + (code >> 11 & 255), static_cast<Seen>(code >> 1 & 7), (code >> 4 & 1) != 0,
          unpacked_cause(static_cast<Construct>(code >> 5 & 63), at, code >> 19, cause_bits, far)};
}

}  // namespace pandoc
}  // namespace markdown
