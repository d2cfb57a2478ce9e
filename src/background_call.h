// A call run on a thread of its own while the caller goes on with other
// work.  Where no thread can be had, it runs in the caller's thread when
// its result is asked for.  What it throws is thrown to the caller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

template <class T>
class BackgroundCall {
 public:
  explicit BackgroundCall(std::function<T()> call) : call_(std::move(call)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
      // Out of threads: get() makes the call.
    }
  }
  BackgroundCall(const BackgroundCall &) = delete;
  BackgroundCall &operator=(const BackgroundCall &) = delete;
  // The call may use what the caller holds, so it is waited for even if
  // its result is never asked for.
  ~BackgroundCall() {
    if (thread_.joinable()) thread_.join();
  }

  // Once only.
  T get() {
    if (thread_.joinable())
      thread_.join();
    else
      run();
    if (failed_) std::rethrow_exception(failed_);
    return std::move(*result_);
  }

 private:
  void run() {
    try {
      result_.emplace(call_());
    } catch (...) {
      failed_ = std::current_exception();
    }
  }

  std::function<T()> call_;
  std::optional<T> result_;
  std::exception_ptr failed_;
  std::thread thread_;  // last: it starts once the rest is made
};

// How many threads can run at once here: at least one.
inline size_t processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// How many pieces `size` bytes are cut into to be read side by side: one
// a processor, each of `least` bytes at least; 0 or 1 for one piece.
inline size_t pieces_for(size_t size, size_t least) { return std::min(processors(), size / least); }

// Piece `p` of `pieces` nearly equal pieces of [0, n): its first and one
// past its last.
inline std::pair<size_t, size_t> piece_of(size_t n, size_t pieces, size_t p) {
  return {n / pieces * p, p + 1 == pieces ? n : n / pieces * (p + 1)};
}

// Calls f(0), ..., f(n - 1) side by side, on as many threads as can run
// at once, the caller's among them, and returns once all have returned.
// What one throws is thrown.
template <class F>
void in_parallel(size_t n, F f) {
  size_t threads = std::min(n, processors());
  auto work = [&f, n, threads](size_t first) {
    for (size_t i = first; i < n; i += threads) f(i);
  };
  std::vector<std::unique_ptr<BackgroundCall<bool>>> others;
  for (size_t w = 1; w < threads; ++w)
    others.push_back(std::make_unique<BackgroundCall<bool>>([&work, w] {
      work(w);
      return true;
    }));
  if (n > 0) work(0);
  for (auto &o : others) o->get();
}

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
  T &back() { return over_.empty() ? next_[-1] : over_.back(); }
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
template <class T, class Room, class Fill>
void fill_in_runs(std::vector<T> &out, size_t runs, Room room, Fill fill) {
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
    std::vector<T> joined(std::make_move_iterator(out.begin()), std::make_move_iterator(slots_of(0).first));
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
