// Fuzzes the "YYYY-MM-DD" date readers: a text the model reads, the rent schedule reads as the same
// day; the two agree on every year the model takes; a date that reads is written back as the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/dates.h"
#include "rent/periods.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto a = model::ParseDate(text);
  auto b = rent::ParseDate(text);
  if (a && (!b || std::chrono::sys_days(*b) != *a)) std::abort();
  if (b) {
    if (rent::FormatDate(*b) != text) std::abort();
    int y = static_cast<int>(std::chrono::year_month_day(*b).year());
    if (!a && y >= model::kMinYear && y <= model::kMaxYear) std::abort();
  }
  return 0;
}
