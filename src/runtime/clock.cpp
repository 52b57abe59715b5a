// The wall clock.
#include "runtime/clock.h"

namespace runtime {
namespace {
class RealClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
};
}  // namespace
const Clock& SystemClock() {
  static RealClock clock;
  return clock;
}
}  // namespace runtime
