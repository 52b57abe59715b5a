// Fuzzes the inbound mail parser: any bytes either are refused with its parse error or give a record
// within its limits (text of at most 2000 bytes, no attachment over 10 MiB, an id always present).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "imap/parse.h"
#include "runtime/clock.h"
#include "runtime/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string sink;  // warnings (over-large attachments) stay out of the fuzzer's output
  static bool quiet = (logging::SetCapture(&sink), true);
  (void)quiet;
  sink.clear();
  // A clock that stands still keeps a run reproducible from its seed (a message without a date
  // takes "now", and one without an id is named from it).
  static const runtime::FakeClock clock(runtime::TimePoint(std::chrono::seconds(1'765'000'000)));
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  try {
    imap::InboundEmail e = imap::ParseRawMessage(raw, clock);
    if (e.TextBody.size() > 2000 || e.MessageID.empty() || e.RawMIME != raw) std::abort();
    for (const auto& a : e.Attachments)
      if (a.Data.size() > imap::kMaxAttachment || a.ContentType.empty()) std::abort();
  } catch (const imap::ParseError&) {
  }
  return 0;
}
