// What both editions' start-ups share once the server listens: the signal thread of the single
// stop path and the serving thread.
#pragma once
#include <signal.h>

#include <atomic>
#include <thread>

#include "http/server.h"
#include "runtime/stop_signal.h"

namespace cmd {

// Waits on a thread of its own for SIGINT or SIGTERM (already blocked in sigs) and stops; sets
// signalled first when given, so the shutdown can tell a signal from a stop of the process's own.
void stopOnSignals(const sigset_t& sigs, runtime::StopSignal& stop, std::atomic<bool>* signalled = nullptr);

// Serves on a thread of its own; any failure other than the end after shutdown logs
// "server error" and ends the process with status 1.
std::thread serveInBackground(http::Server& srv);

}  // namespace cmd
