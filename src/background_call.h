// A call run on a thread of its own while the caller goes on with other
// work.  Where no thread can be had, it runs in the caller's thread when
// its result is asked for.  What it throws is thrown to the caller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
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

// How many runs `n` items are gone over in, side by side, where a
// document is read in `pieces`: one at least, and no more than there are
// items.
inline size_t runs_for(size_t pieces, size_t n) { return std::max<size_t>(1, std::min(pieces, n)); }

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
