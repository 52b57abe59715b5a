#include "runtime/ids.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <set>
#include <string>

#include "runtime/go.h"
#include "runtime/log.h"

#include <chrono>
#include <mutex>
#include <thread>

TEST(Ids, NewIsVersion4UUID) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = runtime::New();
    EXPECT_TRUE(RE2::FullMatch(id, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Ids, ValidAcceptsUUIDTextOfEitherCaseOnly) {
  EXPECT_TRUE(runtime::Valid(runtime::New()));
  EXPECT_TRUE(runtime::Valid("0B7C1E7E-ABCD-4000-8000-00000000000F"));
  for (const char* bad : {"", "not-a-uuid", "0b7c1e7e-abcd-4000-8000-00000000000",    // 35
                          "0b7c1e7e-abcd-4000-8000-00000000000ff",                       // 37
                          "0b7c1e7e0abcd-4000-8000-000000000000",                        // no hyphen at 8
                          "0b7c1e7-eabcd-4000-8000-000000000000",                        // hyphen moved
                          "0b7c1e7g-abcd-4000-8000-000000000000",                        // not hex
                          "0b7c1e7\xc3-abcd-4000-8000-000000000000"}) {
    EXPECT_FALSE(runtime::Valid(bad)) << bad;
  }
}

TEST(Go, ContainsFailureAndLogsOnce) {
  std::string captured;
  logging::SetCapture(&captured);
  std::atomic<int> done{0};
  runtime::Go("test:boom", [&] {
    done = 1;
    throw std::runtime_error("index out of range");
  });
  for (int i = 0; i < 200 && captured.find("safego") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::atomic<bool> second{false};
  runtime::Go("test:ok", [&] { second = true; });
  for (int i = 0; i < 200 && !second; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  logging::SetCapture(nullptr);
  EXPECT_TRUE(second);
  size_t first = captured.find("msg=\"safego: panic in background task\" task=test:boom panic=\"index out of range\" stack=");
  EXPECT_NE(first, std::string::npos) << captured;
  EXPECT_EQ(captured.find("level=ERROR", first), std::string::npos);
}

TEST(Go, ManyTasksShareABoundedSetOfThreads) {
  constexpr int kTasks = 500;
  std::mutex mu;
  std::set<std::thread::id> threads;
  std::atomic<int> ran{0};
  for (int i = 0; i < kTasks; ++i)
    runtime::Go("test:many", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      {
        std::lock_guard<std::mutex> lock(mu);
        threads.insert(std::this_thread::get_id());
      }
      ++ran;
    });
  for (int i = 0; i < 1000 && ran < kTasks; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ran.load(), kTasks);
  unsigned bound = std::max(16u, 4 * std::max(1u, std::thread::hardware_concurrency()));
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_LE(threads.size(), bound);
}

TEST(Go, WaitForBackgroundTasksCoversTasksStartedByTasks) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i)
    runtime::Go("test:outer", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      runtime::Go("test:inner", [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++ran;
      });
      ++ran;
    });
  EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(30)));
  EXPECT_EQ(ran.load(), 40);

  // A task still held: the wait gives up at its timeout and says so.
  std::mutex gate;
  gate.lock();
  runtime::Go("test:held", [&] { std::lock_guard<std::mutex> hold(gate); });
  EXPECT_FALSE(runtime::WaitForBackgroundTasks(std::chrono::milliseconds(50)));
  gate.unlock();
  EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(30)));
}
