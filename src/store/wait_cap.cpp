// The calling thread's cap on database waits.
#include "store/wait_cap.h"

namespace store {

namespace {
thread_local std::chrono::milliseconds tlsCap{0};
}

WaitAtMost::WaitAtMost(std::chrono::milliseconds cap) : prev_(tlsCap) {
  if (cap.count() > 0 && (tlsCap.count() == 0 || cap < tlsCap)) tlsCap = cap;
}
WaitAtMost::~WaitAtMost() { tlsCap = prev_; }

std::chrono::milliseconds CurrentWaitCap() { return tlsCap; }

}  // namespace store
