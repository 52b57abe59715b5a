// The server's worker threads: hand-over to an idle worker by a futex word of its own.
#include "http/worker_pool.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <exception>

#include "runtime/log.h"

namespace http {

namespace {

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void runGuarded(WorkerPool::Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    logging::Error("http: worker task failed", {{"err", e.what()}});
  } catch (...) {
    logging::Error("http: worker task failed");
  }
  task = nullptr;  // what the task holds (a connection, a request) goes now, not at the next task
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
  workers_.reserve(static_cast<size_t>(threads));
  idle_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>());
  for (auto& w : workers_) w->thread = std::thread([this, p = w.get()] { run(*p); });
}

WorkerPool::~WorkerPool() { Join(); }

void WorkerPool::Post(Task task) {
  Worker* w = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    if (idle_.empty()) {
      queue_.push_back(std::move(task));
      return;
    }
    w = idle_.back();
    idle_.pop_back();
    idleCount_.store(idle_.size(), std::memory_order_relaxed);
  }
  // The worker is out of the idle list: it is this caller's to hand the task to.
  w->task = std::move(task);
  w->signal.store(1, std::memory_order_release);
  futexWake(w->signal);
}

void WorkerPool::run(Worker& w) {
  // A worker woken for a task does not cut into another worker's handler on the same core: the
  // handler runs on to the end of its time slice or its next wait, with its data still in the
  // core's cache (the scheduler's batch policy: the same nice value, no privilege needed; threads a
  // handler starts inherit it). With eight connections on four cores a page of a millisecond or
  // two had been preempted about once per answer. The network threads keep the normal policy, so a
  // request's bytes are still read as they arrive.
  sched_param normal{};
  if (pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal) != 0)
    logging::Warn("http: worker keeps the normal scheduling policy");
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!queue_.empty()) {
        task = std::move(queue_.front());
        queue_.pop_front();
      } else if (stopping_) {
        return;
      } else {
        w.signal.store(0, std::memory_order_relaxed);
        idle_.push_back(&w);
        idleCount_.store(idle_.size(), std::memory_order_relaxed);
      }
    }
    if (!task) {
      std::uint32_t s;
      while ((s = w.signal.load(std::memory_order_acquire)) == 0) futexWait(w.signal, 0);
      if (s == 2) return;
      task = std::move(w.task);
    }
    runGuarded(task);
  }
}

void WorkerPool::Join() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!stopping_) {
      stopping_ = true;
      // Idle workers are told to end; busy ones end once the queue is empty.
      for (Worker* w : idle_) {
        w->signal.store(2, std::memory_order_release);
        futexWake(w->signal);
      }
      idle_.clear();
      idleCount_.store(0, std::memory_order_relaxed);
    }
  }
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
}

}  // namespace http
