// What both editions' start-ups share: the start-up step over stored secrets, and once the server
// listens, the signal thread of the single stop path and the serving thread.
#pragma once
#include <signal.h>

#include <atomic>
#include <thread>

#include "http/server.h"
#include "runtime/stop_signal.h"
#include "store/store.h"

namespace cmd {

// Seals second-factor secrets and hashes share tokens that rows written before still hold in the
// clear; logs what it changed. Safe to run at every start (a second run changes nothing); a
// failure is logged and retried at the next start (a clear secret meanwhile signs no one in).
void secureStoredSecrets(store::Store& db, std::string_view serverSecret);

// Waits on a thread of its own for SIGINT or SIGTERM (already blocked in sigs) and stops; sets
// signalled first when given, so the shutdown can tell a signal from a stop of the process's own.
void stopOnSignals(const sigset_t& sigs, runtime::StopSignal& stop, std::atomic<bool>* signalled = nullptr);

// Serves on a thread of its own; any failure other than the end after shutdown logs
// "server error" and ends the process with status 1.
std::thread serveInBackground(http::Server& srv);

}  // namespace cmd
