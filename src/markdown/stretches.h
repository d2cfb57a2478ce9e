// A document's blocks read in stretches side by side, each on a thread of
// its own, with the result of one read from the start.
//
// Each stretch is read as if the document began there.  A block reader
// that stands between blocks in a state where nothing it holds tells what
// it reads next, save where it stands, reads on from there exactly as a
// reader that starts there: call that a mark.  The stretches are read side
// by side, each to its first mark at or past the next one's start.  Then,
// in order, the read that has come furthest from the start goes on from
// mark to mark until it stands where the next stretch's read stood too,
// and that one takes over from there.  Where it meets none of the next
// one's first marks, that one is dropped, and the read goes on to the one
// after: at worst it reads the whole document itself.
//
// A Reader reads one stretch:
//   bool reads_on_as_anew();    whether it stands at a mark
//   void step();                reads one line or one block
//   bool at_end() const;
//   size_t position() const;    where it stands, growing as it reads
//   Found found() const;        how much of each list it has found, an
//                               array of counts
//   void finish();              at the end: closes what is open
//   static constexpr bool gives_side_by_side;
//   static void make_room(Out &, const Found &total);
//                               makes each list of `out` its total long
//                               where the reads give side by side, else
//                               room for it
//   void give_state(Out &);
//                               gives what is not in its lists, called
//                               for each read in order before any gives
//   void give(Out &, const Found &from, const Found &to, const Found &at);
//                               moves what it found between two points
//                               to each list of `out` from `at` on: its
//                               room, or the list's end, reads giving one
//                               after another
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "background_call.h"

namespace markdown {

// From this size on, a reader reads a document in stretches.
constexpr size_t stretch_bytes = 1 << 20;

// Moves [begin, end) of `from` to the end of `to`.
template <class T>
void append_range(std::vector<T> &from, size_t begin, size_t end, std::vector<T> &to) {
  to.insert(to.end(), std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(begin)),
            std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(end)));
}

// Moves [begin, end) of `from` into `to` from `at` on.
template <class T>
void move_range(std::vector<T> &from, size_t begin, size_t end, std::vector<T> &to, size_t at) {
  std::move(from.begin() + static_cast<std::ptrdiff_t>(begin), from.begin() + static_cast<std::ptrdiff_t>(end),
            to.begin() + static_cast<std::ptrdiff_t>(at));
}

template <class Reader>
class Stretch {
 public:
  using Found = typename Reader::Found;
  struct Mark {
    size_t at;
    Found found;
  };
  explicit Stretch(std::unique_ptr<Reader> reader) : reader_(std::move(reader)) {}

  // Reads to its first mark at or past `stop`, or to the end.
  void read_to(size_t stop) {
    for (;;) {
      bool end = reader_->at_end();
      if (end || reader_->reads_on_as_anew()) {
        Mark m{reader_->position(), reader_->found()};
        if (marks_.size() < kept_marks) marks_.push_back(m);
        if (end || m.at >= stop) {
          stands_ = m;
          return;
        }
      }
      reader_->step();
    }
  }
  // Reads on to its next mark.
  void read_past() {
    if (!reader_->at_end()) reader_->step();
    read_to(reader_->position());
  }
  bool at_end() const { return reader_->at_end(); }
  // The mark it stands at, or the end.
  const Mark &stands() const { return stands_; }
  // Of its first marks, the one at `at`, if any.
  const Mark *mark_at(size_t at) const {
    auto m = std::lower_bound(marks_.begin(), marks_.end(), at, [](const Mark &x, size_t a) { return x.at < a; });
    return m != marks_.end() && m->at == at ? &*m : nullptr;
  }
  // Whether a read from before that stands at `at` is past its first
  // marks, and can meet it no more.
  bool passed_by(size_t at) const { return marks_.empty() || at > marks_.back().at; }
  Reader &reader() { return *reader_; }

 private:
  // Enough to meet a read from before that runs over the stretch's start
  // by a few blocks, as one usually does.
  static constexpr size_t kept_marks = 4096;
  std::unique_ptr<Reader> reader_;
  std::vector<Mark> marks_;
  Mark stands_{};
};

// Reads the stretches that start at `starts`, `make(start)` making each
// one's reader, and gives `out` what one read from the start finds.
template <class Reader, class Make, class Out>
void read_in_stretches(const std::vector<size_t> &starts, Make make, Out &out) {
  std::vector<std::unique_ptr<Stretch<Reader>>> stretches;
  for (size_t from : starts) stretches.push_back(std::make_unique<Stretch<Reader>>(make(from)));
  auto stop_of = [&](size_t t) { return t + 1 < starts.size() ? starts[t + 1] : SIZE_MAX; };
  in_parallel(stretches.size(), [&](size_t t) { stretches[t]->read_to(stop_of(t)); });
  // Which read gives what: found from one point to another.
  struct Handover {
    Reader *reader;
    typename Reader::Found from, to;
  };
  std::vector<Handover> handovers;
  size_t lead = 0;  // the read that has come furthest
  typename Reader::Found from{};
  for (size_t t = 1; t < stretches.size(); ++t) {
    Stretch<Reader> &a = *stretches[lead];
    const Stretch<Reader> &next = *stretches[t];
    while (!a.at_end()) {
      if (const auto *m = next.mark_at(a.stands().at)) {
        handovers.push_back({&a.reader(), from, a.stands().found});
        from = m->found;
        lead = t;
        break;
      }
      if (next.passed_by(a.stands().at)) {
        a.read_to(stop_of(t));
        break;
      }
      a.read_past();
    }
    if (lead != t) stretches[t].reset();
  }
  Stretch<Reader> &last = *stretches[lead];
  last.read_to(SIZE_MAX);
  last.reader().finish();
  handovers.push_back({&last.reader(), from, last.reader().found()});
  // Room for all, made once, each read's part from where the reads
  // before it end.
  typename Reader::Found total{};
  std::vector<typename Reader::Found> at;
  for (const Handover &h : handovers) {
    at.push_back(total);
    for (size_t i = 0; i < total.size(); ++i) total[i] += h.to[i] - h.from[i];
  }
  Reader::make_room(out, total);
  for (const Handover &h : handovers) h.reader->give_state(out);
  auto give = [&](size_t h) { handovers[h].reader->give(out, handovers[h].from, handovers[h].to, at[h]); };
  if (Reader::gives_side_by_side)
    in_parallel(handovers.size(), give);
  else
    for (size_t h = 0; h < handovers.size(); ++h) give(h);
}

}  // namespace markdown
