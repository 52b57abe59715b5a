// Background tasks.
#include "runtime/go.h"

#include <execinfo.h>

#include <exception>
#include <thread>

#include "runtime/log.h"

namespace runtime {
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

void Go(std::string label, std::function<void()> fn) {
  std::thread([label = std::move(label), fn = std::move(fn)]() {
    try {
      fn();
    } catch (const std::exception& e) {
      logging::Error("safego: panic in background task", {{"task", label}, {"panic", e.what()}, {"stack", StackTrace()}});
    } catch (...) {
      logging::Error("safego: panic in background task", {{"task", label}, {"panic", "unknown exception"}, {"stack", StackTrace()}});
    }
  }).detach();
}

}  // namespace runtime
