#include "runtime/ids.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <re2/re2.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <set>
#include <string>
#include <vector>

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

// A time-ordered id is a version-7 UUID whose first 48 bits are its milliseconds: ids of a later
// millisecond sort after earlier ones, as text (the order a text key's index keeps), and the same
// millisecond's ids still differ.
TEST(Ids, NewTimeOrderedSortsByItsMillisecond) {
  using std::chrono::milliseconds;
  const std::chrono::system_clock::time_point at{milliseconds(1798000000123)};  // 2026-12-23
  const std::string id = runtime::NewTimeOrdered(at);
  EXPECT_TRUE(RE2::FullMatch(id, "[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")) << id;
  EXPECT_TRUE(runtime::Valid(id));
  EXPECT_EQ(id.substr(0, 13), "01a2a126-bc7b") << id;  // 1798000000123 = 0x01a2a126bc7b
  std::set<std::string> same;
  std::string last;
  for (int i = 0; i < 200; ++i) {
    const std::string later = runtime::NewTimeOrdered(at + milliseconds(1 + i));
    EXPECT_LT(last, later);
    last = later;
    same.insert(runtime::NewTimeOrdered(at));
  }
  EXPECT_EQ(same.size(), 200u);
}

// Ids made one after another, most of them within one millisecond, sort in the order they were
// made, in one thread and in each of several at once, and never repeat; each is a version-7 UUID of
// the millisecond it was made in or just before.
TEST(Ids, NewTimeOrderedSortsInTheOrderMade) {
  using std::chrono::milliseconds;
  const auto msNow = [] {
    return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  const auto msOf = [](const std::string& id) { return std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16); };
  const long long before = msNow();
  std::vector<std::string> made;
  for (int i = 0; i < 20000; ++i) made.push_back(runtime::NewTimeOrdered());
  const long long after = msNow();
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_TRUE(RE2::FullMatch(made[i], "[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))
        << made[i];
    if (i > 0) {
      ASSERT_LT(made[i - 1], made[i]) << i;
    }
  }
  EXPECT_GE(msOf(made.front()), before);
  EXPECT_LE(msOf(made.back()), after);

  std::vector<std::vector<std::string>> each(4);
  std::vector<std::thread> threads;
  for (auto& ids : each)
    threads.emplace_back([&ids] {
      for (int i = 0; i < 5000; ++i) ids.push_back(runtime::NewTimeOrdered());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all(made.begin(), made.end());
  for (const auto& ids : each) {
    for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << i;
    all.insert(ids.begin(), ids.end());
    EXPECT_LT(made.back(), ids.front());
  }
  EXPECT_EQ(all.size(), made.size() + 4 * 5000u);
}

// Draws never repeat: not from call to call whatever their size, not across threads, and not
// between a parent and its child after fork (each thread keeps a block of the generator's output).
TEST(Ids, RandomBytesNeverRepeatAcrossCallsThreadsOrFork) {
  auto draw = [](size_t n) {
    std::string b(n, '\0');
    runtime::RandomBytes(b.data(), n);
    return b;
  };
  std::set<std::string> seen;
  std::mutex mu;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        for (size_t n : {16u, 63u, 64u, 65u, 600u}) {
          std::string d = draw(n);
          std::lock_guard<std::mutex> lock(mu);
          seen.insert(d);
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 4u * 500 * 5);

  draw(16);  // this thread's block now holds bytes not yet handed out
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string d = draw(16);
    _exit(write(fds[1], d.data(), d.size()) == 16 ? 0 : 1);
  }
  close(fds[1]);
  std::string child(16, '\0');
  pollfd p{fds[0], POLLIN, 0};
  bool answered = poll(&p, 1, 10000) == 1 && read(fds[0], child.data(), child.size()) == 16;
  if (!answered) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  ASSERT_TRUE(answered) << "the child drew no random bytes";
  EXPECT_NE(child, draw(16));
}

TEST(Ids, ValidAcceptsUUIDTextOfEitherCaseOnly) {
  EXPECT_TRUE(runtime::Valid(runtime::New()));
  EXPECT_TRUE(runtime::Valid("0B7C1E7E-ABCD-4000-8000-00000000000F"));
  for (const char* bad : {"", "not-a-uuid", "0b7c1e7e-abcd-4000-8000-00000000000",  // 35
                          "0b7c1e7e-abcd-4000-8000-00000000000ff",                  // 37
                          "0b7c1e7e0abcd-4000-8000-000000000000",                   // no hyphen at 8
                          "0b7c1e7-eabcd-4000-8000-000000000000",                   // hyphen moved
                          "0b7c1e7g-abcd-4000-8000-000000000000",                   // not hex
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
  size_t first =
      captured.find("msg=\"safego: panic in background task\" task=test:boom panic=\"index out of range\" stack=");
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
