// The benchmarks' main: malloc set up as the server sets it up, then Google Benchmark.
#include <benchmark/benchmark.h>

#include "runtime/malloc_tuning.h"

int main(int argc, char** argv) {
  runtime::TuneMalloc();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
