// The worker pool: every task posted runs once, those posted while every worker is busy included,
// and Join lets what is queued finish.
#include "http/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using http::WorkerPool;

TEST(WorkerPool, TasksQueuedBehindBusyWorkersEachRunOnceAndJoinWaitsForThem) {
  struct Case {
    int workers, tasks;
  };
  for (const Case& k : {Case{1, 50}, Case{2, 200}, Case{8, 2000}}) {
    WorkerPool pool(k.workers);
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> held{0};
    std::vector<std::atomic<int>> ran(static_cast<size_t>(k.tasks));
    // The first tasks hold every worker until the gate opens, so the rest queue.
    for (int i = 0; i < k.workers; ++i)
      pool.Post([&, gate] {
        ++held;
        gate.wait();
      });
    while (held < k.workers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < k.tasks; ++i) pool.Post([&ran, i] { ++ran[static_cast<size_t>(i)]; });
    open.set_value();
    pool.Join();
    int once = 0;
    for (auto& r : ran) once += r == 1;
    EXPECT_EQ(once, k.tasks) << k.workers << " workers";
  }
}

TEST(WorkerPool, ATaskThatThrowsLeavesItsWorkerServing) {
  WorkerPool pool(1);
  std::promise<int> done;
  pool.Post([] { throw std::runtime_error("task failed"); });
  pool.Post([&done] { done.set_value(7); });
  auto f = done.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f.get(), 7);
}
