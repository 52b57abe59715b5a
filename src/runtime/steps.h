// The steps of a background run taken a few milliseconds at a time: each step but the first asks
// `between` (which may wait, pacing the run), and none is taken once it has answered that the run
// should stop.
#pragma once
#include <functional>

namespace runtime {

struct Steps {
  const std::function<bool()>& between;
  bool first = true, stop = false;
  bool next() {
    if (stop) return false;
    if (!first && between && between()) return !(stop = true);
    first = false;
    return true;
  }
};

}  // namespace runtime
