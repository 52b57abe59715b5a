// Signal and serving threads of the start-ups.
#include "cmd/self_hosted/serving.h"

#include <cstdio>
#include <cstdlib>

#include "auth/stored_secrets.h"
#include "runtime/log.h"

namespace cmd {

// Each step has its own try block, so a failure while sealing still lets the share tokens be
// hashed, and neither failure keeps the server from starting.
void secureStoredSecrets(store::Store& db, std::string_view serverSecret) {
  try {
    if (int n = auth::SealClearTOTPSecrets(db, serverSecret); n > 0)
      logging::Info("second-factor secrets sealed", {{"count", n}});
  } catch (const std::exception& e) {
    logging::Error("start-up: sealing second-factor secrets failed", {{"err", e.what()}});
  }
  try {
    if (int n = auth::HashClearShareTokens(db); n > 0) logging::Info("share tokens hashed", {{"count", n}});
  } catch (const std::exception& e) {
    logging::Error("start-up: hashing share tokens failed", {{"err", e.what()}});
  }
}

void stopOnSignals(const sigset_t& sigs, runtime::StopSignal& stop, std::atomic<bool>* signalled) {
  // The set is copied into the thread, but stop and signalled are not: the thread is detached, so
  // both must outlive it.
  std::thread([sigs, &stop, signalled]() mutable {
    int sig = 0;
    // sigwait returns non-zero on an error and leaves no signal to act on, so the wait starts
    // again.
    while (sigwait(&sigs, &sig) != 0) {
    }
    logging::Info("shutdown signal received", {{"signal", sig == SIGINT ? "SIGINT" : "SIGTERM"}});
    // Stored before Stop, so code woken by the stop already sees the flag.
    if (signalled) signalled->store(true);
    stop.Stop();
  }).detach();
}

std::thread serveInBackground(http::Server& srv) {
  return std::thread([&srv] {
    try {
      srv.Serve();
    } catch (const std::exception& e) {
      logging::Error("server error", {{"err", e.what()}});
      // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output
      // is written out first.
      std::fflush(nullptr);
      std::_Exit(1);
    }
  });
}

}  // namespace cmd
