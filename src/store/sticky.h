// The per-request sticky-primary flag: once a request has written, its later reads go to the
// primary database so it reads its own writes. Edition-neutral; only the cloud store reads it.
#pragma once
#include <atomic>
#include <memory>

namespace store {

// One request's flag; shared with background work that the request starts.
using StickyFlag = std::shared_ptr<std::atomic<bool>>;

// A fresh flag set to false, for one request.
StickyFlag WithStickyPrimary();

// Makes flag the current thread's flag while it lives (the request middleware holds one around
// the rest of the chain; a background task started by the request may hold one with the same
// flag). Restores the previous flag on destruction.
class StickyBinding {
 public:
  explicit StickyBinding(StickyFlag flag);
  ~StickyBinding();
  StickyBinding(const StickyBinding&) = delete;
  StickyBinding& operator=(const StickyBinding&) = delete;

 private:
  StickyFlag prev_;
};

// Sets the current thread's flag when there is one; otherwise does nothing. Every call is counted
// (StickyMarks), flag or not.
void MarkStickyPrimary();
// How many times MarkStickyPrimary ran on this thread: a request that wrote leaves it higher.
unsigned long StickyMarks();
// Sets the current thread's flag from the start of a request (whose session wrote moments ago)
// without counting a mark.
void PresetStickyPrimary();
// The current thread's flag; false when there is none.
bool IsStickyPrimary();
// The current thread's flag itself (null when there is none), to hand to background work.
StickyFlag CurrentStickyFlag();

}  // namespace store
