// The server's worker threads, which run the handlers that may block. A task goes straight to the
// worker that went idle last (its stack and malloc cache still warm), woken by one system call; with
// every worker busy it waits in a queue that workers take from before they sleep. Workers run under
// the scheduler's batch policy: one woken for a task does not preempt a handler already running.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace http {

class WorkerPool {
 public:
  using Task = std::function<void()>;
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(Task task);
  // True when at least n workers wait for a task (read without the lock: a hint).
  bool Idle(size_t n) const { return idleCount_.load(std::memory_order_relaxed) >= n; }
  size_t Size() const { return workers_.size(); }
  // Runs what is queued, then ends the threads; tasks posted after it are dropped. Idempotent.
  void Join();

 private:
  struct Worker {
    // 0: idle, waiting; 1: a task handed over in `task`; 2: stop.
    std::atomic<std::uint32_t> signal{0};
    Task task;
    std::thread thread;
  };
  void run(Worker& w);

  std::mutex mu_;  // held only to take or leave a worker or a queued task
  std::vector<Worker*> idle_;
  std::atomic<size_t> idleCount_{0};  // idle_.size(), for Idle
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace http
