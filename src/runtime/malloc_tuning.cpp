#include "runtime/malloc_tuning.h"

#include <malloc.h>

namespace runtime {

void TuneMalloc() {
  // At most two malloc arenas: with one per busy thread, the memory a large photo's decoding
  // used stays spread over arenas that cannot give it back, and the process never returns to
  // idle. Two keep contention low and let the photo slots' heap trim reach it all.
  ::mallopt(M_ARENA_MAX, 2);
  // A page of a large portfolio is a few hundred kilobytes to a few megabytes of HTML built in
  // growing strings. With the defaults each such block is mapped and unmapped per request, and
  // the heap's top is handed back and faulted in again: a quarter to three quarters of such a
  // request's time went to page faults and TLB flushes. Blocks under 8 MiB come from the heap and
  // up to 8 MiB of free top stays; the release after large answers (malloc_trim, at most once a
  // second) still returns it when the server goes quiet.
  ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

}  // namespace runtime
