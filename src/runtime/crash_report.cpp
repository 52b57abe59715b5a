#include "runtime/crash_report.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace runtime {

namespace {

void writeAll(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

void writeText(const char* s) { writeAll(s, std::strlen(s)); }

// Only async-signal-safe calls from here on: write, backtrace (preloaded below),
// backtrace_symbols_fd and raise.
void onFault(int sig) {
  writeText("\nfatal signal: ");
  const char* name = sigabbrev_np(sig);
  writeText(name ? name : "?");
  writeText("; stack of the thread it struck:\n");
  void* frames[64];
  int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
  // The handler was installed with SA_RESETHAND: raised again, the signal takes its default
  // action once this handler returns.
  ::raise(sig);
}

}  // namespace

void InstallCrashReport() {
  // backtrace loads the unwinder on its first call, which allocates: done here, not in the handler.
  void* warm[4];
  (void)::backtrace(warm, 4);
  // A stack of its own for the handler, so that a stack overflow is reported too (on the thread
  // that installs it; other threads report a fault that leaves their stack usable).
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = onFault;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace runtime
