// Fire-and-forget background tasks whose failures are logged and contained.
#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace runtime {
// Runs fn as a background task on the shared task pool and returns at once. An exception
// escaping fn is logged once at Error ("safego: panic in background task" with task, panic,
// stack) and contained. The pool keeps a few threads and grows (to a bound) while tasks wait,
// so a request path never pays for starting a thread; a long task holds one pool thread.
void Go(std::string label, std::function<void()> fn);
// Waits until no task started by Go is queued or running (tasks they start included), or until
// the timeout; true when the pool went idle. Shutdown calls it before closing what tasks use.
bool WaitForBackgroundTasks(std::chrono::milliseconds timeout);
// As Go, on a thread of its own: for loops that live as long as the process (schedulers,
// monitors), which would otherwise hold a pool thread for good.
void GoLongLived(std::string label, std::function<void()> fn);
// True on a thread while it runs a task of Go or GoLongLived (a job, a writer's loop) and on a
// thread of its own that called MarkBackgroundThread (a monitor's loop); false on the threads
// that serve requests. Connection pools keep the connections each side last used apart by it
// (see the PostgreSQL store's pool).
bool OnBackgroundTask();
// Marks the calling thread as background work for the rest of its life: for loops on a
// std::thread of their own rather than on GoLongLived.
void MarkBackgroundThread();
// The cores this process may run on (its CPU affinity, as taskset or a container's cpuset sets
// it), at least one: what thread pools, connection pools and malloc arenas are sized by. The
// machine's count (hardware_concurrency) would give a process held to one core the threads,
// database connections and memory of all of them.
unsigned UsableCores();
// The calling thread's stack as text, one frame a line.
std::string StackTrace();
}  // namespace runtime
