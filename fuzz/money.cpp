// Fuzzes the money reader: any text either is refused or gives cents that, written back as plain
// dollars and cents, read again as the same amount.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "model/money.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cents = model::ParseMoneyCents(text);
  if (!cents) return 0;
  std::int64_t v = *cents;
  // |INT64_MIN| has no positive counterpart: write it from its unsigned magnitude.
  std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02" PRIu64, v < 0 ? "-" : "", mag / 100, mag % 100);
  auto again = model::ParseMoneyCents(buf);
  if (!again || *again != v) std::abort();
  return 0;
}
