// The process's single stop path: any task may ask the process to stop, any number of times,
// and every long-lived loop waits on it. Also usable as a one-shot "ready" event.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace runtime {

class StopSignal {
 public:
  // Fires the signal; later calls do nothing. Not async-signal-safe: a POSIX signal handler
  // must hand over to a thread (for example through a signal set on the server's I/O loop).
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopped_) return;
      stopped_ = true;
    }
    cv_.notify_all();
  }
  bool Stopped() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  }
  // Blocks until Stop has been called.
  void Wait() const {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return stopped_; });
  }
  // Blocks until Stop has been called or d has passed; true when stopped.
  template <class Rep, class Period>
  bool WaitFor(std::chrono::duration<Rep, Period> d) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, d, [this] { return stopped_; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace runtime
