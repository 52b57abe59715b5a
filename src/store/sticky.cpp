// The sticky-primary flag of the request being served on this thread.
#include "store/sticky.h"

namespace store {

namespace {
// Each thread has its own current flag. A StickyBinding moves the previous one aside and puts it
// back at its end, so bindings must end in reverse order on the thread that made them.
thread_local StickyFlag tlsFlag;
thread_local unsigned long tlsMarks = 0;
}  // namespace

StickyFlag WithStickyPrimary() { return std::make_shared<std::atomic<bool>>(false); }

StickyBinding::StickyBinding(StickyFlag flag) : prev_(std::move(tlsFlag)) { tlsFlag = std::move(flag); }
StickyBinding::~StickyBinding() { tlsFlag = std::move(prev_); }

void MarkStickyPrimary() {
  ++tlsMarks;
  // Other threads bound to the same flag see this too.
  if (tlsFlag) tlsFlag->store(true);
}

unsigned long StickyMarks() { return tlsMarks; }

void PresetStickyPrimary() {
  if (tlsFlag) tlsFlag->store(true);
}

bool IsStickyPrimary() { return tlsFlag && tlsFlag->load(); }

StickyFlag CurrentStickyFlag() { return tlsFlag; }

}  // namespace store
