#include "runtime/malloc_tuning.h"

#include "runtime/go.h"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace runtime {

void TuneMalloc() {
  // Two malloc arenas per core the process may use (at least two). Each arena has one lock, and
  // a thread keeps the arena it first took: the server's forty-odd threads took the arenas in
  // turn, so with one arena per core two of the threads serving eight connections on four cores
  // often shared one, and most of their waits were for its lock (eight connections on the
  // arrears page served 2.9 times what one did). Each arena also keeps its own free memory, which
  // is why they are counted by the usable cores and not the machine's: with four per core, the
  // load test's server on four cores held 123 MB after its load. A large photo's memory still
  // goes back: its slot calls malloc_trim, which trims every arena, as does the release once the
  // server goes quiet (ReleaseMemory). At most eight: each arena keeps the free memory of its
  // busiest moment and pins pages with the few blocks still in use, and on twelve cores the
  // twenty-four arenas held 180 MB after the load test (130 MB with eight), for no more speed
  // at its eight connections.
  // MALLOC_ARENA_MAX (or glibc.malloc.arena_max in GLIBC_TUNABLES) set for the process wins: the
  // trade of memory for eight connections' rate is then the operator's.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (!std::getenv("MALLOC_ARENA_MAX") && !(tunables && std::strstr(tunables, "glibc.malloc.arena_max")))
    ::mallopt(M_ARENA_MAX, int(std::clamp(2 * UsableCores(), 2u, 8u)));
  // A page of a large portfolio is a few hundred kilobytes to a few megabytes of HTML built in
  // growing strings. With the defaults each such block is mapped and unmapped per request, and
  // the heap's top is handed back and faulted in again: a quarter to three quarters of such a
  // request's time went to page faults and TLB flushes. Blocks under 8 MiB come from the heap and
  // up to 8 MiB of free top stays; the release once the server goes quiet (ReleaseMemory) still
  // returns it.
  ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

namespace {

// The registered hooks; the lock is held while they run, so a hook's owner that unregisters
// waits for a release in progress to finish with it.
// (Both live as long as the process: the release thread may run while statics are destroyed.)
std::mutex& hooksMu() {
  static auto* mu = new std::mutex;
  return *mu;
}
std::vector<const std::function<void()>*>& hooks() {
  static auto* h = new std::vector<const std::function<void()>*>;
  return *h;
}

}  // namespace

MemoryReleaseHook::MemoryReleaseHook(std::function<void()> fn) : fn_(std::move(fn)) {
  std::lock_guard<std::mutex> lock(hooksMu());
  hooks().push_back(&fn_);
}

MemoryReleaseHook::~MemoryReleaseHook() {
  std::lock_guard<std::mutex> lock(hooksMu());
  std::erase(hooks(), &fn_);
}

void ReleaseMemory() {
  {
    std::lock_guard<std::mutex> lock(hooksMu());
    for (const auto* fn : hooks()) (*fn)();
  }
  ::malloc_trim(0);
}

void TrimMalloc() { ::malloc_trim(0); }

namespace {

// Whether the object's loader wrote relocations into its read-only segments (DT_TEXTREL): those
// pages are the process's own, and dropping them would lose the relocations.
bool hasTextRelocations(const dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_DYNAMIC) continue;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr); d->d_tag != DT_NULL; ++d)
      if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return true;
  }
  return false;
}

}  // namespace

std::size_t DropProgramPages() {
  struct Walk {
    std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::size_t bytes = 0;
  } walk;
  // The loader's list of the program and its libraries, walked under its lock, so no object is
  // unloaded (and its addresses given to a new mapping) while its pages are dropped.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.starts_with("linux-vdso") || name.starts_with("linux-gate") || hasTextRelocations(info)) return 0;
        auto& w = *static_cast<Walk*>(out);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          // Code and read-only data only: a writable segment (its data, and the relocated part
          // that is made read-only after loading) holds pages the file cannot give back.
          if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_memsz == 0) continue;
          const std::uintptr_t from = (info->dlpi_addr + ph.p_vaddr) & ~(w.page - 1);
          const std::uintptr_t to = (info->dlpi_addr + ph.p_vaddr + ph.p_filesz) & ~(w.page - 1);
          if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
            w.bytes += to - from;
        }
        return 0;
      },
      &walk);
  return walk.bytes;
}

}  // namespace runtime
