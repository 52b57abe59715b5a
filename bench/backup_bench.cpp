// The instance's encrypted backup of 1 GB of documents (256 incompressible files of 4 MiB) and a
// small database: the archive built and sealed from temporary files, never whole in memory.
// Reports the time of a backup and how far the process's peak resident set rose during it
// (counter "rss_growth_mb"; the documents are written before the measure starts).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "handler/selfhosted/backup.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 256;
constexpr size_t kFileBytes = 4u << 20;

double peakMB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

void BM_Backup1GB(benchmark::State& state) {
  storetest::TestDB t;
  t.AddOwner("bench@example.com");
  const fs::path root = fs::temp_directory_path() / ("tb-backup-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "data" / "documents" / "owner");
  std::mt19937_64 rng(42);
  std::string chunk(kFileBytes, '\0');
  for (int i = 0; i < kFiles; ++i) {
    for (size_t k = 0; k + 8 <= chunk.size(); k += 8) {
      const std::uint64_t v = rng();
      std::memcpy(chunk.data() + k, &v, 8);
    }
    std::ofstream(root / "data" / "documents" / "owner" / ("doc" + std::to_string(i) + ".bin"), std::ios::binary)
        .write(chunk.data(), std::streamsize(chunk.size()));
  }
  chunk.clear();
  chunk.shrink_to_fit();
  const double before = peakMB();
  int run = 0;
  for (auto _ : state) {
    const fs::path work = root / ("work" + std::to_string(run)), out = root / ("out" + std::to_string(run) + ".tbbak");
    fs::create_directories(work);
    handler::writeBackupFile(t.db(), (root / "data").string(), work.string(), "correct horse battery", out.string(),
                             runtime::SystemClock().Now());
    state.PauseTiming();
    fs::remove_all(work);
    fs::remove(out);
    ++run;
    state.ResumeTiming();
  }
  state.counters["rss_growth_mb"] = peakMB() - before;
  state.counters["documents_mb"] = double(kFiles) * double(kFileBytes) / double(1 << 20);
  fs::remove_all(root);
}
BENCHMARK(BM_Backup1GB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
