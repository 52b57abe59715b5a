// Background tasks: a bounded, self-sizing thread pool for short tasks and dedicated threads
// for process-long loops.
#include "runtime/go.h"

#include <execinfo.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "runtime/log.h"

namespace runtime {

unsigned UsableCores() {
  static const unsigned n = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
  }();
  return n;
}

namespace {

thread_local bool onBackgroundTask = false;

void runContained(const std::string& label, const std::function<void()>& fn) {
  // Set back afterwards: a task the queue runs on its caller (drainInline) runs on that thread.
  struct Marked {
    bool was = onBackgroundTask;
    Marked() { onBackgroundTask = true; }
    ~Marked() { onBackgroundTask = was; }
  } marked;
  try {
    fn();
  } catch (const std::exception& e) {
    logging::Error("safego: panic in background task", {{"task", label}, {"panic", e.what()}, {"stack", StackTrace()}});
  } catch (...) {
    logging::Error("safego: panic in background task",
                   {{"task", label}, {"panic", "unknown exception"}, {"stack", StackTrace()}});
  }
}

// Threads start when a task finds none idle (up to kMaxThreads; beyond that tasks queue) and
// end after kIdleExit without work, so an idle process holds no pool threads.
class TaskPool {
 public:
  static TaskPool& Get() {
    static auto* pool = new TaskPool();  // never destroyed: detached threads may outlive main
    return *pool;
  }

  void Submit(std::string label, std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(mu_);
    tasks_.push_back({std::move(label), std::move(fn)});
    if (idle_ > 0) {
      cv_.notify_one();
      return;
    }
    if (threads_ >= maxThreads_) return;  // a busy thread takes it when it is free
    ++threads_;
    lock.unlock();
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::exception& e) {
      lock.lock();
      --threads_;
      bool stranded = threads_ == 0;
      lock.unlock();
      logging::Error("safego: cannot start a pool thread", {{"err", e.what()}});
      if (stranded) drainInline();
    }
  }

  bool WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mu_);
    return idleCv_.wait_for(lock, timeout, [this] { return tasks_.empty() && running_ == 0; });
  }

 private:
  struct Task {
    std::string label;
    std::function<void()> fn;
  };
  static constexpr auto kIdleExit = std::chrono::seconds(30);

  TaskPool() : maxThreads_(std::max(16u, 4 * UsableCores())) {}

  void work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (tasks_.empty()) {
        ++idle_;
        bool got = cv_.wait_for(lock, kIdleExit, [this] { return !tasks_.empty(); });
        --idle_;
        if (!got) {
          --threads_;
          return;
        }
      }
      Task t = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
      lock.unlock();
      runContained(t.label, t.fn);
      t = Task{};  // release what the task captured before waiting again
      lock.lock();
      if (--running_ == 0 && tasks_.empty()) idleCv_.notify_all();
    }
  }

  // No thread could be started and none runs: the queue's tasks run on the caller.
  void drainInline() {
    for (;;) {
      Task t;
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (tasks_.empty() || threads_ > 0) return;
        t = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
      }
      runContained(t.label, t.fn);
      t = Task{};
      std::lock_guard<std::mutex> lock(mu_);
      if (--running_ == 0 && tasks_.empty()) idleCv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable idleCv_;  // signalled when the queue is empty and nothing runs
  std::deque<Task> tasks_;
  unsigned running_ = 0;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
  const unsigned maxThreads_;
};

}  // namespace

std::string StackTrace() {
  void* frames[48];
  int n = backtrace(frames, 48);
  char** syms = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n && syms; ++i) {
    out += syms[i];
    out += '\n';
  }
  free(syms);
  return out;
}

bool OnBackgroundTask() { return onBackgroundTask; }

void MarkBackgroundThread() { onBackgroundTask = true; }

void Go(std::string label, std::function<void()> fn) { TaskPool::Get().Submit(std::move(label), std::move(fn)); }

bool WaitForBackgroundTasks(std::chrono::milliseconds timeout) { return TaskPool::Get().WaitIdle(timeout); }

void GoLongLived(std::string label, std::function<void()> fn) {
  std::thread([label = std::move(label), fn = std::move(fn)] { runContained(label, fn); }).detach();
}

}  // namespace runtime
