// A map from text keys to values for the per-client memories of the request chain (rate limits,
// page-view dedupe), where floods of new keys are the normal case: the entries lie side by side
// in one array, found through an open-addressing index of 32-bit positions, so a new key costs
// no allocation of its own (an address fits the string's inline buffer) and about a hundred bytes
// in all. Not locked: its owner holds a lock around every call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace middleware {

template <class V>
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
        entries_.push_back(Entry{h, std::string(key), V{}});
        return entries_.back().value;
      }
      if (entries_[p].hash == h && entries_[p].key == key) return entries_[p].value;
    }
  }

  // Keeps the entries whose value keep(value) accepts and gives back the memory of the others.
  template <class Keep>
  void retain(Keep keep) {
    std::vector<Entry> kept;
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
    std::vector<Entry>().swap(entries_);
    std::vector<std::uint32_t>().swap(index_);
  }

  size_t size() const { return entries_.size(); }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  static constexpr size_t kMinIndex = 16;
  struct Entry {
    size_t hash;
    std::string key;
    V value;
  };

  // The hash's low bits chose the caller's shard; the index position comes from higher ones.
  size_t start(size_t h) const { return (h >> 8) & (index_.size() - 1); }

  void reindex(size_t size) {
    index_.assign(size, kFree);
    for (size_t p = 0; p < entries_.size(); ++p) {
      size_t i = start(entries_[p].hash);
      while (index_[i] != kFree) i = (i + 1) & (size - 1);
      index_[i] = static_cast<std::uint32_t>(p);
    }
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> index_;  // positions in entries_; a power of two long, or empty
};

}  // namespace middleware
