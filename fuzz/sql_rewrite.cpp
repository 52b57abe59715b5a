// Fuzzes the PostgreSQL-to-SQLite statement rewriter and its tokenizer with arbitrary statement text,
// with and without a table lookup (the first byte picks what the lookup answers).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "store/rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 4;
  std::string_view sql(reinterpret_cast<const char*>(data + 1), size - 1);
  store::IDColumnLookup lookup;
  if (mode == 1) lookup = [](std::string_view) -> std::optional<bool> { return true; };
  if (mode == 2) lookup = [](std::string_view) -> std::optional<bool> { return false; };
  if (mode == 3)
    lookup = [](std::string_view t) -> std::optional<bool> {
      if (t.empty()) return std::nullopt;
      return t.size() % 2 == 0;
    };
  store::Rewritten out = store::RewriteSQL(sql, lookup);
  (void)out;
  return 0;
}
