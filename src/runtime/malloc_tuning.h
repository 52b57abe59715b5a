// How the server process sets up malloc, shared by the executable and the benchmarks (so they
// measure what the server does), and the hand-back of freed memory when the server goes quiet.
#pragma once

#include <cstddef>
#include <functional>

namespace runtime {

// Two arenas per usable core (at most eight), and no return of memory to the kernel between
// requests: see the .cpp.
void TuneMalloc();

// Registers, for its lifetime, work that frees memory kept only for speed (a store's page caches
// of idle connections); ReleaseMemory runs it. The work must not block on a busy resource.
class MemoryReleaseHook {
 public:
  explicit MemoryReleaseHook(std::function<void()> fn);
  ~MemoryReleaseHook();
  MemoryReleaseHook(const MemoryReleaseHook&) = delete;
  MemoryReleaseHook& operator=(const MemoryReleaseHook&) = delete;

 private:
  std::function<void()> fn_;
};

// Runs every registered hook, then hands the arenas' free memory back to the system
// (malloc_trim). For quiet moments: it holds each arena's lock while it walks it.
void ReleaseMemory();

// Hands the arenas' free memory back (malloc_trim) and nothing more: the caches stay. Each
// arena's lock is held for a millisecond or two while it is walked.
void TrimMalloc();

// Unmaps the pages of the program's and its libraries' code and read-only data from the
// process (not from the system's file cache, which keeps them): what runs or is read afterwards
// is mapped again from the cache, some 64 kB a fault. For quiet moments. Returns the bytes of the
// ranges given up (their resident part is less).
std::size_t DropProgramPages();

}  // namespace runtime
