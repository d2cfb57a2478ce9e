// A call run on a thread of its own while the caller goes on with other
// work.  Where no thread can be had, it runs in the caller's thread when
// its result is asked for.  What it throws is thrown to the caller.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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
