// Lists that runs side by side fill in place: each run is given its
// slots of the one list, and they are closed up after.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "background_call.h"

// An allocator that leaves the items of a list unmade where a list is
// made longer without values: only plain records, objects of which the
// memory holds once it is had (implicit-lifetime types), and which then
// take the values the runs write.  Made on one thread, a long list would first be
// written whole there, and each of its pages faulted in there, one after
// another; left unmade, the pages are first touched by the runs that
// fill them.
template <class T>
struct LeftUnmade : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftUnmade<U>;
  };
  LeftUnmade() = default;
  template <class U>
  LeftUnmade(const LeftUnmade<U> &) noexcept {}
  template <class U>
  void construct(U *) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
  }
  template <class U, class... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

// A list of plain records that fill_in_runs() fills.
template <class T>
using RunList = std::vector<T, LeftUnmade<T>>;

// Room for the items of one run, in a list that all runs fill side by
// side.  What finds no room is held apart, after it.
template <class T>
class Slots {
 public:
  Slots(T *first, size_t room) : first_(first), next_(first), end_(first + room) {}
  void push_back(T item) {
    if (next_ != end_)
      *next_++ = std::move(item);
    else
      over_.push_back(std::move(item));
  }
  size_t filled() const { return static_cast<size_t>(next_ - first_); }
  std::vector<T> &over() { return over_; }

 private:
  T *first_, *next_, *end_;
  std::vector<T> over_;
};

// Appends to `out` what `runs` runs find side by side, in the order of
// the runs.  Run `p` is given room(p) slots at once and fills what it
// needs of them with fill(p, slots); the slots are closed up after.  No
// run holds a list of its own, so nothing is held twice as the runs are
// joined, as long as each finds room: what a run finds past its room is
// held apart and put in its place after.
template <class T, class A, class Room, class Fill>
void fill_in_runs(std::vector<T, A> &out, size_t runs, Room room, Fill fill) {
  std::vector<size_t> first(runs + 1, out.size()), filled(runs);
  for (size_t p = 0; p < runs; ++p) first[p + 1] = first[p] + room(p);
  out.resize(first[runs]);
  std::vector<std::vector<T>> over(runs);
  in_parallel(runs, [&](size_t p) {
    Slots<T> slots(out.data() + first[p], first[p + 1] - first[p]);
    fill(p, slots);
    filled[p] = slots.filled();
    over[p] = std::move(slots.over());
  });
  bool all_in_room = std::all_of(over.begin(), over.end(), [](const std::vector<T> &o) { return o.empty(); });
  auto slots_of = [&](size_t p) {
    auto from = out.begin() + static_cast<long>(first[p]);
    return std::make_pair(from, from + static_cast<long>(filled[p]));
  };
  if (!all_in_room) {
    std::vector<T, A> joined(std::make_move_iterator(out.begin()), std::make_move_iterator(slots_of(0).first));
    for (size_t p = 0; p < runs; ++p) {
      joined.insert(joined.end(), std::make_move_iterator(slots_of(p).first),
                    std::make_move_iterator(slots_of(p).second));
      joined.insert(joined.end(), std::make_move_iterator(over[p].begin()), std::make_move_iterator(over[p].end()));
    }
    out = std::move(joined);
    return;
  }
  auto end = out.begin() + static_cast<long>(first[0]);
  for (size_t p = 0; p < runs; ++p) {
    auto [from, to] = slots_of(p);
    end = from == end ? to : std::move(from, to, end);  // an item moved onto itself may be lost
  }
  out.erase(end, out.end());
}
