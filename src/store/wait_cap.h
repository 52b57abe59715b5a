// A shorter wait on the database for the calls of one thread, for work that can go on without
// the database (a guard's count that lets the request through when it fails).
#pragma once
#include <chrono>

namespace store {

// While one lives on a thread, the cloud store waits at most `cap` for each thing a call on the
// thread waits on (a pooled connection, a new one, each answer) instead of its own wait. A call
// given up so fails with store::Unavailable, drops its connection, and is not taken for a database
// that stopped answering. Nested caps: the shortest holds.
class WaitAtMost {
 public:
  explicit WaitAtMost(std::chrono::milliseconds cap);
  ~WaitAtMost();
  WaitAtMost(const WaitAtMost&) = delete;
  WaitAtMost& operator=(const WaitAtMost&) = delete;

 private:
  std::chrono::milliseconds prev_;
};

// The calling thread's cap; zero when there is none.
std::chrono::milliseconds CurrentWaitCap();

}  // namespace store
