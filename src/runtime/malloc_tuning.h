// How the server process sets up malloc, shared by the executable and the benchmarks (so they
// measure what the server does).
#pragma once

namespace runtime {

// One arena per two cores, and no return of memory to the kernel between requests: see the .cpp.
void TuneMalloc();

}  // namespace runtime
