#include "markdown/joint_reading.h"

#include "background_call.h"
#include "fill_in_runs.h"
#include "markdown/in_order.h"
#include "markdown/label_table.h"
#include "markdown/spans.h"
#include "markdown/stretches.h"
#include "report.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <optional>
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

namespace {

// Seven bits: the class, then the flags.
uint32_t packed(const SeenBy &s) {
  return static_cast<uint32_t>(s.seen) | uint32_t{s.hidden} << 3 | uint32_t{s.listed} << 4 |
         uint32_t{s.in_identifier} << 5 | uint32_t{s.by_columns} << 6;
}

SeenBy unpacked(uint32_t bits) {
  SeenBy s;
  s.seen = static_cast<Seen>(bits & 7);
  s.hidden = bits >> 3 & 1;
  s.listed = bits >> 4 & 1;
  s.in_identifier = bits >> 5 & 1;
  s.by_columns = bits >> 6 & 1;
  return s;
}

bool names_no_construct(const SeenBy &s) {
  return s.cause_what == Construct::none && s.cause_low == UINT32_MAX && s.cause_high == UINT32_MAX;
}

constexpr size_t longest_packed = (size_t{1} << 18) - 1;

}  // namespace

/* The constructs are asked for only where an occurrence is held, to say
   why: elsewhere they are left out. */
uint32_t JointForm::pack(const JointOccurrence &o) const {
  size_t length = o.end - o.at;
  if (length == 0 || length > longest_packed) return 0;
  if (o.fate() == Fate::hold && (!names_no_construct(o.cm) || !names_no_construct(o.pd))) return 0;
  return static_cast<uint32_t>(length) << 14 | packed(o.cm) << 7 | packed(o.pd);
}

JointOccurrence JointForm::unpack(uint32_t code, size_t at) const {
  return {at, at + (code >> 14), unpacked(code >> 7 & 127), unpacked(code & 127)};
}

Fate JointOccurrence::fate() const {
  if (!cm.listed || !pd.listed) return Fate::hold;
  if (renames_alike(cm) && renames_alike(pd)) return Fate::rename;
  if (stays_alike(cm) && stays_alike(pd)) return Fate::keep;
  return Fate::hold;
}

void JointReading::read(std::string_view bytes, const std::vector<size_t> &label_starts) {
  if (bytes.size() >= side_by_side_from) {
    if (read_side_by_side(bytes, label_starts)) return;
    // What the attempt took before it gave up goes; the starts stay.
    std::vector<size_t> starts = std::move(own_starts_);
    *this = JointReading();
    own_starts_ = std::move(starts);
  }
  commonmark::Reading cm = commonmark::read(bytes, label_starts);
  take_commonmark(cm, bytes);
  pandoc::Reading pd = pandoc::read(bytes, label_starts);
  take_pandoc(pd, bytes);
  join_occurrences(cm, pd, bytes, label_starts);
}

/* The two readers share nothing but the document, so pandoc's, the
   longer, reads beside cmark-gfm's.  Both at once hold more memory than
   one after the other: where that is more than can be had, this gives up
   and they read one after the other. */
bool JointReading::read_side_by_side(std::string_view bytes, const std::vector<size_t> &label_starts) {
  MemoryFailureThrows throws;
  try {
    BackgroundCall<pandoc::Reading> background([&] { return pandoc::read(bytes, label_starts); });
    commonmark::Reading cm = commonmark::read(bytes, label_starts);
    take_commonmark(cm, bytes);
    pandoc::Reading pd = background.get();
    take_pandoc(pd, bytes);
    join_occurrences(cm, pd, bytes, label_starts);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

/* cmark-gfm shows the first definition of a label, once anything
   references it, even from a note it never shows. */
void JointReading::take_commonmark(const commonmark::Reading &r, std::string_view bytes) {
  std::vector<NoteSpan> notes;
  for (const auto &d : r.definitions) {
    cm_definitions_.push_back({d.at, d.start, d.end, false});
    notes.push_back({d.at, d.start, d.end, d.counts && d.referenced});
  }
  cm_unseen_ = unshown(std::move(notes));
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
}

/* pandoc shows the last definition of a label that the text outside
   every note references. */
void JointReading::take_pandoc(const pandoc::Reading &r, std::string_view bytes) {
  std::vector<NoteSpan> notes;
  for (const auto &d : r.definitions) {
    pd_definitions_.push_back({d.at, d.start, d.end, false, d.contained});
    notes.push_back({d.at, d.start, d.end, d.counts});
  }
  pd_unseen_ = unshown(std::move(notes));
  pd_unseen_.insert(pd_unseen_.end(), r.unused_keys.begin(), r.unused_keys.end());
  pd_unseen_ = merged(std::move(pd_unseen_));
  pd_by_columns_ = merged(r.by_columns);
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
  sort_by_at(pd_definitions_);
}

namespace {

bool same_place(const commonmark::LabelOccurrence &c, const pandoc::LabelOccurrence &p) {
  return c.at == p.at && c.end() == p.end;
}

/* The label of a reference that pandoc reads with a carriage return
   inside its brackets, such as "[\r^12]": the return dropped, as pandoc
   drops it. */
std::string label_around_return(std::string_view written) {
  std::string label(written.substr(1, written.size() - 2));  // "^" and the label
  label.erase(std::remove(label.begin(), label.end(), '\r'), label.end());
  if (!label.empty() && label[0] == '^') label.erase(0, 1);
  return label;
}

}  // namespace

/* Both lists are in the order of the text and mostly hold the same
   occurrences: they are merged in runs of the text side by side. */
void JointReading::join_occurrences(const commonmark::Reading &cm, const pandoc::Reading &pd, std::string_view bytes,
                                    const std::vector<size_t> &label_starts) {
  size_t n = label_starts.size(), runs = runs_for(pieces_for(bytes.size(), stretch_bytes), n);
  /* Run p takes what starts from `from[p]` on, up to the next run's. */
  std::vector<size_t> from(runs + 1, 0);
  from[runs] = SIZE_MAX;
  for (size_t p = 1; p < runs; ++p) from[p] = label_starts[piece_of(n, runs, p).first];
  occurrences_ = JointOccurrences(label_starts, JointForm());
  std::vector<JointOccurrences::Adder> added(runs, JointOccurrences::Adder(occurrences_));
  std::vector<Run> apart(runs);
  in_parallel(runs, [&](size_t p) {
    merge_run(cm.occurrences, pd.occurrences, bytes, from[p], from[p + 1], apart[p], added[p]);
  });
  occurrences_.take(added);
  for (Run &r : apart) {
    unlisted_.insert(unlisted_.end(), r.unlisted.begin(), r.unlisted.end());
    by_columns_over_line_ends_.insert(by_columns_over_line_ends_.end(), r.by_columns.begin(), r.by_columns.end());
    std::move(r.around_returns.begin(), r.around_returns.end(), std::back_inserter(around_returns_));
  }
}

/* Merges the occurrences of both that start from `from` to before `to`
   into `out`, and what it holds apart into `apart`.  Where both start
   at one offset and the two differ, pandoc's comes first. */
void JointReading::merge_run(const commonmark::Occurrences &cm_list, const pandoc::Occurrences &pd_list,
                             std::string_view bytes, size_t from, size_t to, Run &apart,
                             JointOccurrences::Adder &out) const {
  auto ci = cm_list.from(from);
  auto pi = pd_list.from(from);
  std::optional<commonmark::LabelOccurrence> cm;
  std::optional<pandoc::LabelOccurrence> pd;
  auto next_cm = [&] { cm = ci != cm_list.end() && ci.at() < to ? std::optional(*ci++) : std::nullopt; };
  auto next_pd = [&] { pd = pi != pd_list.end() && pi.at() < to ? std::optional(*pi++) : std::nullopt; };
  next_cm(), next_pd();
  SpansInOrder cm_unseen(cm_unseen_), pd_unseen(pd_unseen_), pd_by_columns(pd_by_columns_);
  auto seen_by_commonmark = [&](const commonmark::LabelOccurrence &o) {
    return SeenBy(o.seen, cm_unseen.inside(o.at), false, false, o.cause());
  };
  auto seen_by_pandoc = [&](const pandoc::LabelOccurrence &o) {
    return SeenBy(o.seen, pd_unseen.inside(o.at), o.in_identifier, pd_by_columns.inside(o.at), o.cause());
  };
  while (cm || pd) {
    std::string_view pd_written = pd ? bytes.substr(pd->at, pd->end - pd->at) : std::string_view();
    if (cm && set_apart(*cm, bytes, apart)) {
      next_cm();
    } else if (pd_written.find('\r') != std::string_view::npos) {
      /* What pandoc reads as a label across a carriage return is no label
         as written: it is held apart, as cmark-gfm's respelled references
         are. */
      apart.around_returns.push_back({label_around_return(pd_written), pd->at});
      next_pd();
    } else if (!pd || (cm && cm->at < pd->at)) {
      out.push_back({cm->at, cm->end(), seen_by_commonmark(*cm), {}});
      next_cm();
    } else if (cm && same_place(*cm, *pd)) {
      out.push_back({cm->at, cm->end(), seen_by_commonmark(*cm), seen_by_pandoc(*pd)});
      next_cm(), next_pd();
    } else {
      out.push_back({pd->at, pd->end, {}, seen_by_pandoc(*pd)});
      next_pd();
    }
  }
}

/* A reference that cmark-gfm reads written otherwise than as its label is
   no label as written: its digits are listed apart. */
bool JointReading::set_apart(const commonmark::LabelOccurrence &o, std::string_view bytes, Run &apart) {
  std::string_view written = bytes.substr(o.at + 2, o.end() - o.at - 3);
  if (!o.respelled && (o.seen != Seen::reference || written == o.key())) return false;
  size_t digits = written.find(o.key());
  if (digits != std::string_view::npos) apart.unlisted.push_back(written.substr(digits, o.key_size));
  if (written.find('\n') != std::string_view::npos) apart.by_columns.emplace_back(o.at, o.end());
  return true;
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
