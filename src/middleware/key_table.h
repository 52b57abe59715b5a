// A map from text keys to values for the per-client memories of the request chain (rate limits,
// page-view dedupe), where floods of new keys are the normal case: the entries lie side by side
// in one array, found through an open-addressing index of 32-bit positions, so a new key costs
// no allocation of its own (an address fits the string's inline buffer) and under a hundred
// bytes in all. Not locked: its owner holds a lock around every call.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace middleware {

// Memory for the tables' arrays, from malloc, with the pages of blocks from 8 KB up populated in
// one system call (MADV_POPULATE_WRITE; where the kernel lacks it, the pages fault in as usual).
// A fresh page touched by a request costs that request a fault (12-18 µs each on a virtual
// machine), and a table growing under a flood of new keys touches one every few dozen keys;
// populating costs about a microsecond a page, in the one request that grows the table.
template <class T>
struct PopulatedAllocator {
  using value_type = T;
  static constexpr size_t kPopulate = 8 * 1024;
  PopulatedAllocator() = default;
  template <class U>
  PopulatedAllocator(const PopulatedAllocator<U>&) {}
  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    void* p = ::operator new(bytes);
    if (bytes >= kPopulate) {
      // Only the whole pages inside the block: the partial ones at its ends may be another
      // block's. Populating never changes what a page holds.
      static const uintptr_t kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
      const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
      if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { ::operator delete(p); }
  template <class U>
  bool operator==(const PopulatedAllocator<U>&) const {
    return true;
  }
};

// ExactKeys: each entry keeps its key and answers only for that text. Without, an entry is known
// by the key's 64-bit hash alone (two keys with the same hash share it): for memories where such
// a rare mix-up costs nothing that matters, 16 bytes an entry instead of 48 and no key copy.
template <class V, bool ExactKeys = true>
class KeyTable {
 public:
  // The value of key, whose std::hash<std::string_view> is h; a default value when the key is new.
  V& at(std::string_view key, size_t h) {
    if (index_.empty()) reindex(kMinIndex);
    for (size_t i = start(h);; i = (i + 1) & (index_.size() - 1)) {
      const std::uint32_t p = index_[i];
      if (p == kFree) {
        // At most half the index is in use, so probes stay short.
        if ((entries_.size() + 1) * 2 > index_.size()) {
          reindex(index_.size() * 2);
          for (i = start(h); index_[i] != kFree; i = (i + 1) & (index_.size() - 1)) {
          }
        }
        index_[i] = static_cast<std::uint32_t>(entries_.size());
        Entry& e = entries_.emplace_back();
        e.hash = h;
        if constexpr (ExactKeys) e.key.assign(key);
        return e.value;
      }
      if (entries_[p].hash == h) {
        if constexpr (!ExactKeys) return entries_[p].value;
        else if (entries_[p].key == key) return entries_[p].value;
      }
    }
  }

  // Keeps the entries whose value keep(value) accepts and gives back the memory of the others.
  template <class Keep>
  void retain(Keep keep) {
    Entries kept;
    size_t n = 0;
    for (const Entry& e : entries_) n += keep(e.value) ? 1 : 0;
    kept.reserve(n);
    for (Entry& e : entries_)
      if (keep(e.value)) kept.push_back(std::move(e));
    entries_ = std::move(kept);
    if (entries_.empty()) return clear();
    size_t size = kMinIndex;
    while (size < entries_.size() * 2) size *= 2;
    reindex(size);
  }

  void clear() {
    Entries().swap(entries_);
    Index().swap(index_);
  }

  size_t size() const { return entries_.size(); }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  static constexpr size_t kMinIndex = 16;
  struct NoKey {};
  struct Entry {
    size_t hash = 0;
    [[no_unique_address]] std::conditional_t<ExactKeys, std::string, NoKey> key{};
    V value{};
  };
  using Entries = std::vector<Entry, PopulatedAllocator<Entry>>;
  using Index = std::vector<std::uint32_t, PopulatedAllocator<std::uint32_t>>;

  // The hash's low bits chose the caller's shard; the index position comes from higher ones.
  static size_t start(size_t h, size_t indexSize) { return (h >> 8) & (indexSize - 1); }
  size_t start(size_t h) const { return start(h, index_.size()); }

  void reindex(size_t size) {
    // A new array rather than the old one refilled: the old one's pages go back at once.
    Index fresh(size, kFree);
    for (size_t p = 0; p < entries_.size(); ++p) {
      size_t i = start(entries_[p].hash, size);
      while (fresh[i] != kFree) i = (i + 1) & (size - 1);
      fresh[i] = static_cast<std::uint32_t>(p);
    }
    index_.swap(fresh);
  }

  Entries entries_;
  Index index_;  // positions in entries_; a power of two long, or empty
};

}  // namespace middleware
