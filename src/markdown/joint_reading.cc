#include "markdown/joint_reading.h"

#include "background_call.h"
#include "markdown/in_order.h"
#include "markdown/label_table.h"
#include "markdown/spans.h"
#include "markdown/stretches.h"
#include "report.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace markdown {

namespace {

/* What a reader is not sure of may be shown, in a note or not. */
bool renames_alike(const SeenBy &s) {
  if (s.seen == Seen::unknown) return false;
  return s.hidden || ((s.seen == Seen::reference || s.seen == Seen::definition) && !s.in_identifier && !s.by_columns);
}

/* Code and text show the label as written.  Text whose label is renamed
   stays text: the label is renamed only where both read its definition,
   so no renderer reads the text as a reference it could not resolve.  A
   reference in a note that cmark-gfm does not show still shows the note
   it reaches, so it must be renamed with its label. */
bool stays_alike(const SeenBy &s) { return s.seen == Seen::code || s.seen == Seen::text; }

/* A note as it stands in the text: where its label is, the lines it
   takes, and whether the renderer shows it. */
struct NoteSpan {
  size_t at, start, end;
  bool shown;
};

/* The spans of text that stand in notes never shown.  A note defined on
   another's first line stands inside it, and what is in the inner one
   is shown or not as the inner one is. */
Spans unshown(std::vector<NoteSpan> notes) {
  put_in_order(notes.begin(), notes.end(), [](const NoteSpan &a, const NoteSpan &b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.at < b.at;
  });
  Spans out;
  std::vector<NoteSpan> open;  // the notes around the sweep, innermost last
  size_t swept = 0;
  auto sweep_to = [&](size_t to) {
    if (to <= swept) return;
    if (!open.empty() && !open.back().shown) out.emplace_back(swept, to);
    swept = to;
  };
  auto close_before = [&](size_t at) {
    while (!open.empty() && open.back().end <= at) {
      sweep_to(open.back().end);
      open.pop_back();
    }
  };
  for (const NoteSpan &n : notes) {
    close_before(n.start);
    sweep_to(n.start);
    open.push_back(n);
  }
  close_before(SIZE_MAX);
  return merged(std::move(out));
}

}  // namespace

void JointReading::sort_by_at(std::vector<Range> &ranges) {
  put_in_order(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.at < b.at; });
}

Fate JointOccurrence::fate() const {
  if (!cm.listed || !pd.listed) return Fate::hold;
  if (renames_alike(cm) && renames_alike(pd)) return Fate::rename;
  if (stays_alike(cm) && stays_alike(pd)) return Fate::keep;
  return Fate::hold;
}

JointReading::JointReading(std::string_view bytes, const std::vector<size_t> &label_starts) {
  if (bytes.size() >= side_by_side_from) {
    if (read_side_by_side(bytes, label_starts)) return;
    *this = JointReading();  // what the attempt took before it gave up
  }
  take_commonmark(commonmark::read(bytes, label_starts), bytes);
  take_pandoc(pandoc::read(bytes, label_starts), bytes);
}

/* The two readers share nothing but the document, so pandoc's, the
   longer, reads beside cmark-gfm's.  Both at once hold more memory than
   one after the other: where that is more than can be had, this gives up
   and they read one after the other. */
bool JointReading::read_side_by_side(std::string_view bytes, const std::vector<size_t> &label_starts) {
  MemoryFailureThrows throws;
  try {
    BackgroundCall<pandoc::Reading> pd([&] { return pandoc::read(bytes, label_starts); });
    take_commonmark(commonmark::read(bytes, label_starts), bytes);
    take_pandoc(pd.get(), bytes);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

/* cmark-gfm shows the first definition of a label, once anything
   references it, even from a note it never shows. */
void JointReading::take_commonmark(const commonmark::Reading &r, std::string_view bytes) {
  /* The occurrences of a large document are gone over in runs side by
     side, each into lists of its own, joined in order. */
  size_t n = r.occurrences.size();
  size_t runs = bytes.size() < stretch_bytes ? 1 : std::min(processors(), std::max<size_t>(n, 1));
  auto run_of = [&](size_t p) { return piece_of(n, runs, p); };
  std::vector<LabelTable<bool>> referenced_in(runs);
  in_parallel(runs, [&](size_t p) {
    for (size_t i = run_of(p).first; i < run_of(p).second; ++i)
      if (r.occurrences[i].seen == Seen::reference) referenced_in[p].insert(r.occurrences[i].key, true);
  });
  LabelTable<bool> &referenced = referenced_in[0];
  for (size_t p = 1; p < runs; ++p)
    referenced_in[p].for_each([&](std::string_view key) { referenced.insert(key, true); });
  std::vector<NoteSpan> notes;
  for (const auto &d : r.definitions) {
    cm_definitions_.push_back({d.at, d.start, d.end, false});
    notes.push_back({d.at, d.start, d.end, d.counts && referenced.contains(commonmark::label_key(d.label))});
  }
  Spans unseen = unshown(std::move(notes));
  sort_by_at(cm_definitions_);
  cm_tables_ = r.tables;
  for (auto [start, end] : r.link_definitions) {
    std::string_view line = bytes.substr(start, end - start);
    size_t open = line.find('['), close = line.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
    std::string_view label = line.substr(open + 1, close - open - 1);
    std::string key = commonmark::label_key(label);
    size_t at = key.size() > 1 && key[0] == '^' ? label.find(key.substr(1)) : std::string_view::npos;
    if (at != std::string_view::npos) link_keyed_.push_back(label.substr(at, key.size() - 1));
  }
  struct Run {
    std::vector<JointOccurrence> occurrences;
    std::vector<std::string_view> unlisted;
    Spans by_columns;
  };
  std::vector<Run> parts(runs);
  in_parallel(runs, [&](size_t p) {
    Run &run = parts[p];
    // Sized once: lists that doubled as they filled would hold twice
    // their occurrences at the last step, on every thread at once.
    run.occurrences.reserve(run_of(p).second - run_of(p).first);
    for (size_t i = run_of(p).first; i < run_of(p).second; ++i) {
      const commonmark::LabelOccurrence &o = r.occurrences[i];
      std::string_view written = bytes.substr(o.at + 2, o.end - o.at - 3);
      if (o.respelled || (o.seen == Seen::reference && written != o.key)) {
        size_t digits = written.find(o.key);
        if (digits != std::string_view::npos) run.unlisted.push_back(written.substr(digits, o.key.size()));
        if (written.find('\n') != std::string_view::npos) run.by_columns.emplace_back(o.at, o.end);
        continue;
      }
      run.occurrences.push_back({o.at, o.end, {o.seen, inside(unseen, o.at), true, false, false, o.cause}, {}});
    }
  });
  occurrences_.reserve(n);
  for (Run &p : parts) {
    occurrences_.insert(occurrences_.end(), p.occurrences.begin(), p.occurrences.end());
    unlisted_.insert(unlisted_.end(), p.unlisted.begin(), p.unlisted.end());
    by_columns_over_line_ends_.insert(by_columns_over_line_ends_.end(), p.by_columns.begin(), p.by_columns.end());
    p = Run();
  }
}

/* pandoc shows the last definition of a label that the text outside
   every note references. */
void JointReading::take_pandoc(const pandoc::Reading &r, std::string_view bytes) {
  std::vector<NoteSpan> notes;
  for (const auto &d : r.definitions) {
    pd_definitions_.push_back({d.at, d.start, d.end, false, d.contained});
    notes.push_back({d.at, d.start, d.end, d.counts});
  }
  Spans unseen = unshown(std::move(notes));
  unseen.insert(unseen.end(), r.unused_keys.begin(), r.unused_keys.end());
  unseen = merged(std::move(unseen));
  /* cmark-gfm's table holds pandoc's when it starts on its first line, or
     before, and goes on into its last. */
  auto line_start = [bytes](size_t at) {
    size_t nl = at == 0 ? std::string_view::npos : bytes.rfind('\n', at - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
  };
  std::sort(cm_tables_.begin(), cm_tables_.end());
  for (auto [start, end] : r.pipe_tables) {
    PipeTable t{{start, end}};
    size_t first_line_end = std::min(bytes.find('\n', start), bytes.size());
    auto cm = std::upper_bound(cm_tables_.begin(), cm_tables_.end(), std::make_pair(first_line_end, SIZE_MAX));
    if (cm != cm_tables_.begin()) {
      --cm;
      t.both = line_start(cm->first) <= start && line_start(end) <= cm->second;
    }
    pipe_tables_.push_back(t);
  }
  first_bracket_closed_nowhere_ = r.first_bracket_closed_nowhere;
  doubts_ = r.unsure;
  put_in_order(doubts_.begin(), doubts_.end(), std::less<>());
  merge_pandoc(bytes, r.occurrences, unseen, merged(r.by_columns));
  sort_by_at(pd_definitions_);
}

/* Both lists are in the order of the text and mostly hold the same
   occurrences.  They are merged in place, from the back, into cmark-gfm's
   list grown to the size of the merge: no second list of every label is
   held beside the two.  Where both start at one offset and the two
   differ, pandoc's comes first. */
void JointReading::merge_pandoc(std::string_view bytes, const std::vector<pandoc::LabelOccurrence> &pd,
                                const Spans &unseen, const Spans &by_columns) {
  auto same = [](const JointOccurrence &c, const pandoc::LabelOccurrence &p) { return c.at == p.at && c.end == p.end; };
  /* What pandoc reads as a label across a carriage return is no label as
     written: it is held apart, as cmark-gfm's respelled references are. */
  std::vector<bool> around_return(pd.size());
  size_t both = 0, apart = 0;
  for (size_t i = 0, j = 0; j < pd.size(); ++j) {
    std::string_view written = bytes.substr(pd[j].at, pd[j].end - pd[j].at);
    if (written.find('\r') != std::string_view::npos) {
      around_return[j] = true;
      ++apart;
      std::string label(written.substr(1, written.size() - 2));  // "^" and the label
      label.erase(std::remove(label.begin(), label.end(), '\r'), label.end());
      if (!label.empty() && label[0] == '^') label.erase(0, 1);
      around_returns_.push_back({std::move(label), pd[j].at});
      continue;
    }
    while (i < occurrences_.size() && occurrences_[i].at < pd[j].at) ++i;
    if (i < occurrences_.size() && same(occurrences_[i], pd[j])) ++i, ++both;
  }
  size_t cm = occurrences_.size();
  occurrences_.resize(cm + pd.size() - both - apart);
  for (size_t w = occurrences_.size(), j = pd.size(); j > 0;) {
    const pandoc::LabelOccurrence &o = pd[j - 1];
    if (around_return[j - 1]) {
      --j;
      continue;
    }
    if (cm > 0 && occurrences_[cm - 1].at >= o.at && !same(occurrences_[cm - 1], o)) {
      occurrences_[--w] = occurrences_[--cm];
      continue;
    }
    SeenBy seen{o.seen, inside(unseen, o.at), true, o.in_identifier, inside(by_columns, o.at), o.cause};
    JointOccurrence joint =
        cm > 0 && same(occurrences_[cm - 1], o) ? occurrences_[--cm] : JointOccurrence{o.at, o.end, {}, {}};
    joint.pd = seen;
    occurrences_[--w] = joint;
    --j;
  }
}

JointOccurrence JointReading::at(size_t at, size_t end) const {
  auto it = std::lower_bound(occurrences_.begin(), occurrences_.end(), at,
                             [](const JointOccurrence &o, size_t pos) { return o.at < pos; });
  if (it != occurrences_.end() && it->at == at && it->end == end) return *it;
  return {at, end, {}, {}};
}

Cause JointReading::doubt_begins(size_t from, size_t to) const {
  auto it =
      std::lower_bound(doubts_.begin(), doubts_.end(), from, [](const Region &r, size_t at) { return r.from < at; });
  if (it == doubts_.end() || it->from >= to) return {};
  return it->cause();
}

std::vector<JointReading::DefinitionLines> JointReading::definitions() const {
  std::vector<DefinitionLines> out = cm_definitions_;
  auto pd = pd_definitions_.begin();
  for (DefinitionLines &cm : out) {
    while (pd != pd_definitions_.end() && pd->at < cm.at) ++pd;
    cm.agreed =
        pd != pd_definitions_.end() && pd->at == cm.at && pd->start == cm.start && pd->end == cm.end && !pd->contained;
  }
  return out;
}

}  // namespace markdown
