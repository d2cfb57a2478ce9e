// The plan as both renderers read the document: each occurrence of a
// label takes the fate that the two readings give it, and a group of
// definitions sorts only where both read each definition over the same
// lines.  What moves with a label's width (tabs, pipe tables, labels over
// line ends) is held beside the readings.
#include <algorithm>

#include "background_call.h"
#include "markdown/joint_reading.h"
#include "markdown/markdown_document.h"
#include "markdown/stretches.h"

namespace markdown {

namespace {

/* Why an occurrence is held, and by whose reading: the first test that
   either reading fails, cmark-gfm's asked first. */
Pin why_held(const JointOccurrence &j) {
  if (!j.cm.listed) return {Reason::not_a_label_to_one, Renderer::cmark_gfm, {}};
  if (!j.pd.listed) return {Reason::not_a_label_to_one, Renderer::pandoc, {}};
  const std::pair<const SeenBy *, Renderer> readings[] = {{&j.cm, Renderer::cmark_gfm}, {&j.pd, Renderer::pandoc}};
  auto first = [&](Reason why, auto fails) -> Pin {
    for (auto [s, by] : readings)
      if (fails(*s)) return {why, by, s->cause()};
    return {};
  };
  if (Pin p = first(Reason::reading_unsure, [](const SeenBy &s) { return s.seen == Seen::unknown; })) return p;
  if (Pin p = first(Reason::shown_as_code, [](const SeenBy &s) { return s.seen == Seen::code && !s.hidden; })) return p;
  if (Pin p = first(Reason::in_heading_identifier, [](const SeenBy &s) { return s.in_identifier && !s.hidden; }))
    return p;
  if (Pin p = first(Reason::positional_table, [](const SeenBy &s) { return s.by_columns && !s.hidden; })) return p;
  if (Pin p = first(Reason::shown_as_text, [](const SeenBy &s) { return s.seen == Seen::text && !s.hidden; })) return p;
  return {Reason::shown_as_text, Renderer::either, {}};
}

}  // namespace

void MarkdownDocument::take_readings() {
  JointReading both(text_.bytes(), label_starts_);
  std::vector<std::pair<size_t, Pin>> held = take_occurrences(both.occurrences());
  /* A label with no definition keeps its digits anyway. */
  for (auto [i, why] : held)
    if (occurrences_[i].label->definitions > 0) occurrences_[i].label->pin(why, occurrences_[i].at);
  for (std::string_view digits : both.unlisted_references())
    if (all_digits(digits)) labels_[digits].pin(Reason::spaced_label, text_.offset(digits.data()));
  for (const JointReading::LabelAt &l : both.labels_around_returns()) {
    Label &label = labels_[respelled_labels_.emplace_back(l.label)];
    label.referenced_across_return = true;
    if (all_digits(l.label)) label.pin(Reason::label_around_return, l.at);
  }
  for (std::string_view digits : both.link_keyed_labels())
    if (all_digits(digits)) labels_[digits].pin(Reason::link_keyed_label, text_.offset(digits.data()));
  hold_labels_over_line_ends();
  for (auto [from, to] : both.references_over_line_ends())
    for (auto s = std::upper_bound(label_starts_.begin(), label_starts_.end(), from);
         s != label_starts_.end() && *s < to; ++s)
      hold_label_at(*s);
  pipe_tables_ = both.pipe_tables();
  first_bracket_closed_nowhere_ = both.first_bracket_closed_nowhere();
  find_blocks(both);
}

/* A group is the definitions whose lines only blank lines part, each at
   the start of its own line and outside every container; one that pandoc
   reads over other lines keeps its group in order. */
void MarkdownDocument::find_blocks(const JointReading &both) {
  size_t last_end = SIZE_MAX;
  for (const JointReading::DefinitionLines &d : both.definitions()) {
    if (d.start < last_end && last_end != SIZE_MAX) {  // inside the one before
      blocks_.back().holds_definition = true;
      continue;
    }
    std::string_view line = text_.line_at(d.start);
    if ((d.start > 0 && text_[d.start - 1] != '\n') || leading_spaces(line) > 3 ||
        line.substr(leading_spaces(line), 2) != "[^")
      continue;
    Label &l = labels_[text_.substr(d.at + 2, text_.substr(d.at).find(']') - 2)];
    Block b{d.start, text_.line_end(d.end), &l};
    b.read_apart = !d.agreed;
    b.indented = leading_spaces(line) > 0;
    b.doubt = both.doubt_begins(d.start, b.end);
    b.uncertain = b.doubt || holds_reference(d.start, d.end, true);
    b.has_reference = holds_reference(d.start, d.end, false);
    /* A fence that a definition leaves open takes what follows it, which
       moving it changes. */
    std::string_view lines = text_.substr(d.start, d.end - d.start);
    b.has_fence = lines.find("```") != std::string_view::npos || lines.find("~~~") != std::string_view::npos;
    /* So does an HTML block that only its own close ends, which takes the
       blank lines after it up to the next definition: moved last, it
       would hold none. */
    b.has_html_run = may_open_html_run(lines);
    b.label_runs_out = label_runs_out(b);
    std::string_view after = line.substr(std::min(d.at - d.start + l.text.size() + 4, line.size()));
    b.empty_text = after.find_first_not_of(" \t") == std::string_view::npos;
    b.before_definition_list = definition_list_follows(b.end);
    b.before_text = b.end < text_.size() && !only_blank_lines(b.end, text_.line_end(b.end));
    if (last_end == SIZE_MAX || !only_blank_lines(last_end, d.start))
      groups_.push_back({blocks_.size(), blocks_.size()});
    groups_.back().last = blocks_.size();
    blocks_.push_back(b);
    last_end = b.end;
  }
}

/* Why a group read from both readings keeps its order.  cmark-gfm numbers
   notes, and the back links of a note referenced more than once, in the
   order it meets their references, inside notes too; and an empty
   definition, or one with a fence, may take what follows it, which
   moving it changes. */
Reason MarkdownDocument::block_unsorted_because(const Block &b) const {
  const Label &l = *b.entry;
  if (b.read_apart) return Reason::definitions_read_apart;
  if (b.uncertain) return Reason::line_read_apart;
  if (b.empty_text) return Reason::empty_definition;
  /* Moved up to the first place, after a blank line, an indented one may
     go on with a list item before it. */
  if (b.indented) return Reason::indented_definition;
  if (b.has_reference) return Reason::holds_reference;
  /* Numbers go to labels in the order of the text, so one defined inside
     a definition moved would come out of order. */
  if (b.holds_definition) return Reason::holds_definition;
  if (b.has_fence) return Reason::holds_fence;
  if (b.has_html_run) return Reason::holds_html_run;
  if (b.label_runs_out) return Reason::label_runs_out;
  if (l.definitions > 1) return Reason::defined_twice_in_group;
  if (b.before_definition_list) return Reason::before_definition_list;
  if (l.numeric && l.pinned != Reason::none && l.pinned_at >= b.start && l.pinned_at < b.end)
    return Reason::label_left_alone_inside;
  return Reason::none;
}

/* Whether the blanks of the first tab after `at` on its line, which a
   label of another width before it changes, may show.  Tabs after that
   one start at the same column, or four further on, and keep theirs.  In
   text pandoc makes one space of any blanks; they show where the tab
   stands in code, math, raw HTML, TeX, a link's address or title,
   attributes, a citation or a table's row, which something between the
   label and the tab opens; at the end of a line that a line of text
   follows, where two make a hard break; and anywhere on a definition's
   line, where they may stand among the marks of a list or a quote that
   its text starts with, and set its indent in both renderers. */
bool MarkdownDocument::tab_may_show(size_t at, bool definition) const {
  std::string_view rest = text_.line_at(at);
  size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) return false;
  size_t line_start = at == 0 ? 0 : text_.bytes().rfind('\n', at - 1) + 1;
  if (definition || text_.line_at(line_start).find('|') != std::string_view::npos) return true;
  if (rest.substr(0, tab).find_first_of("`$<\\\"'{}()@") != std::string_view::npos) return true;
  if (rest.find_first_not_of(" \t", tab) != std::string_view::npos) return false;
  size_t next = text_.line_end(at);
  return next < text_.size() && text_.line_at(next).find_first_not_of(" \t") != std::string_view::npos;
}

/* A label that starts in a block and closes past it, over a line end
   and a blank line: moved, the block takes half of it along. */
bool MarkdownDocument::label_runs_out(const Block &b) const {
  std::string_view bytes = text_.bytes();
  auto it = std::lower_bound(label_starts_.begin(), label_starts_.end(), b.start);
  for (; it != label_starts_.end() && *it < b.end; ++it) {
    size_t close = bytes.find_first_of("][", *it + 2);
    if (close != std::string_view::npos && bytes[close] == ']' && close >= b.end) return true;
  }
  return false;
}

/* pandoc reads a line, or one line and a blank one, before ": " or
   "~ " as a definition list's term, before it reads a note. */
bool MarkdownDocument::definition_list_follows(size_t from) const {
  for (int lines = 0; lines < 2 && from < text_.size(); ++lines) {
    std::string_view line = text_.line_at(from);
    size_t at = leading_spaces(line);
    if (at < 4 && line.size() > at + 1 && (line[at] == ':' || line[at] == '~') && is_blank(line[at + 1])) return true;
    if (line.find_first_not_of(" \t") != std::string_view::npos) return false;
    from = text_.line_end(from);
  }
  return false;
}

bool MarkdownDocument::only_blank_lines(size_t from, size_t to) const {
  return text_.substr(from, to - from).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

/* Whether a label that is no definition stands from `from` to `to`: one
   a renderer is unsure of, or, with `uncertain` false, any other. */
bool MarkdownDocument::holds_reference(size_t from, size_t to, bool uncertain) const {
  auto it = std::lower_bound(occurrences_.begin(), occurrences_.end(), from,
                             [](const Occurrence &o, size_t pos) { return o.at < pos; });
  for (; it != occurrences_.end() && it->at < to; ++it)
    if (it->role != Role::definition && it->role != Role::dead && it->uncertain == uncertain) return true;
  return false;
}

/* Each occurrence with the role its fate gives it, and why each that is
   held is held.  What the occurrences are is found in runs side by side;
   their labels are then counted in, one occurrence after another. */
/* Runs of the label starts are taken side by side: each is counted
   first, to know where its occurrences go. */
std::vector<std::pair<size_t, Pin>> MarkdownDocument::take_occurrences(const JointOccurrences &joint) {
  size_t starts = label_starts_.size(), runs = runs_for(pieces_for(text_.size(), stretch_bytes), starts);
  std::vector<size_t> from(runs + 1, 0), first(runs + 1, 0);
  from[runs] = SIZE_MAX;
  for (size_t p = 1; p < runs; ++p) from[p] = label_starts_[piece_of(starts, runs, p).first];
  in_parallel(runs, [&](size_t p) { first[p + 1] = joint.count(from[p], from[p + 1]); });
  for (size_t p = 0; p < runs; ++p) first[p + 1] += first[p];
  occurrences_.resize(first[runs]);
  std::vector<Seen> as(first[runs]);  // what either reads each as, of what counts
  std::vector<std::vector<std::pair<size_t, Pin>>> held_in(runs);
  in_parallel(runs, [&](size_t p) {
    TabLine tabs;
    size_t i = first[p];
    for (auto it = joint.from(from[p]); i < first[p + 1]; ++it, ++i) {
      JointOccurrence j = *it;
      Pin why;
      occurrences_[i] = occurrence_of(j, tabs, why);
      if (why) held_in[p].emplace_back(i, why);
      bool definition = j.cm.seen == Seen::definition || j.pd.seen == Seen::definition;
      as[i] = definition                                           ? Seen::definition
              : j.cm.seen == Seen::text || j.pd.seen == Seen::text ? Seen::text
                                                                   : Seen::unknown;
    }
  });
  for (size_t i = 0; i < occurrences_.size(); ++i) count_in_label(occurrences_[i], as[i]);
  std::vector<std::pair<size_t, Pin>> held;
  for (const auto &h : held_in) held.insert(held.end(), h.begin(), h.end());
  return held;
}

/* The occurrence with the role its fate gives it, its label not yet
   found; `why` it is held, if it is. */
Occurrence MarkdownDocument::occurrence_of(const JointOccurrence &j, TabLine &tabs, Pin &why) const {
  bool definition = j.cm.seen == Seen::definition || j.pd.seen == Seen::definition;
  Occurrence o{j.at, nullptr, static_cast<uint32_t>(j.end - j.at), Role::pinned};
  switch (j.fate()) {
    case Fate::rename:
      /* pandoc expands tabs by their column, and a label of other width
         moves every tab after it on its line. */
      if (tab_after(j.end, tabs) && tab_may_show(j.end, definition)) {
        why.why = Reason::tab_on_line;
        break;
      }
      /* Renamed only where every definition is: one that either reads as
         something else keeps the label's digits. */
      o.role = definition ? Role::definition : Role::live;
      break;
    case Fate::keep:
      o.role = Role::dead;
      o.unresolved =
          j.cm.seen == Seen::text && j.pd.seen == Seen::text && (j.at == 0 || text_.bytes()[j.at - 1] != '\\');
      break;
    case Fate::hold:
      why = why_held(j);
      o.uncertain = why.why == Reason::reading_unsure;
      break;
  }
  return o;
}

/* `as`: a definition if either reads it as one, else text if either
   reads it as text. */
void MarkdownDocument::count_in_label(Occurrence &o, Seen as) {
  Label &l = labels_[text_.substr(o.at + 2, o.len - 3)];
  o.label = &l;
  if (as == Seen::definition) l.count_definition(o.at);
  if (o.role == Role::definition) l.renumbered_definitions++;
  if (o.role == Role::dead && as == Seen::text) l.kept_as_text = true;
}

/* Whether a tab follows `at` on its line.  The occurrences come in the
   order of the text, and a line is searched once for all of them. */
bool MarkdownDocument::tab_after(size_t at, TabLine &tabs) const {
  if (at < tabs.from || at >= tabs.to) {
    tabs.from = at;
    tabs.to = text_.line_end(at);
    tabs.last = text_.tab_end(text_.line_at(at));
  }
  return tabs.last > at;
}

/* The label at `at`, if it is one, keeps its digits: it stands inside a
   reference that cmark-gfm spells by its columns. */
void MarkdownDocument::hold_label_at(size_t at) {
  std::string_view bytes = text_.bytes();
  size_t k = bytes.find_first_of("[]\n", at + 2);
  if (k != std::string_view::npos && k > at + 2 && bytes[k] == ']')
    labels_[bytes.substr(at + 2, k - at - 2)].pin(Reason::label_over_line_end, at);
}

/* A label that goes on over a line end: where its digits name a defined
   label, cmark-gfm shows "[^]" or links it in ways of its own, so every
   number in it keeps its digits and stays taken. */
void MarkdownDocument::hold_labels_over_line_ends() {
  std::string_view bytes = text_.bytes();
  size_t n = label_starts_.size(), runs = runs_for(pieces_for(bytes.size(), stretch_bytes), n);
  // Each run lists the numbers it finds, which are held in order after.
  std::vector<std::vector<std::pair<std::string_view, size_t>>> found(runs);
  in_parallel(runs, [&](size_t p) {
    for (auto [k, end] = piece_of(n, runs, p); k < end; ++k) {
      size_t at = label_starts_[k];
      size_t close = bytes.find_first_of("][", at + 2);
      if (close == std::string_view::npos || bytes[close] != ']') continue;
      std::string_view inside = bytes.substr(at + 2, close - at - 2);
      if (inside.find_first_of("\r\n") == std::string_view::npos) continue;
      /* cmark-gfm may look such a label up by a part of its first line, so
         every beginning of each number is taken too. */
      for (size_t d = inside.find_first_of("0123456789"); d != std::string_view::npos;) {
        size_t e = std::min(inside.find_first_not_of("0123456789", d), inside.size());
        for (size_t m = d + 1; m <= e && m - d <= 20; ++m) found[p].emplace_back(inside.substr(d, m - d), at);
        d = inside.find_first_of("0123456789", e);
      }
    }
  });
  for (const auto &run : found)
    for (auto [digits, at] : run) labels_[digits].pin(Reason::label_over_line_end, at);
}

}  // namespace markdown
