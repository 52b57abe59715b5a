// Rewriting of PostgreSQL-dialect statements into SQLite's dialect, on a token stream that never
// looks inside quoted literals, quoted identifiers or comments; rewritten once per statement text.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/text_map.h"

namespace store {

struct Rewritten {
  // SQLite text. Placeholders $N become ?N (so a number may repeat or come in any order); scope
  // settings read with current_setting become the named parameters below.
  std::string sql;
  // The number of arguments the statement takes: its highest $N, or its count of bare ?.
  int params = 0;
  // False when the text depended on a table that does not exist yet (nothing to remember).
  bool cacheable = true;
};

// current_setting('app.NAME') becomes ":tb_set_NAME"; current_setting('app.NAME', true) becomes
// ":tb_opt_NAME". The store binds the scope's value to them (see the SQLite store).
inline constexpr std::string_view kSettingParam = ":tb_set_";
inline constexpr std::string_view kOptionalSettingParam = ":tb_opt_";

// Whether inserts into a table need a generated text id: true when the table has an `id` column that
// is not an integer row id, false when it has none, nullopt when the table does not exist.
using IDColumnLookup = std::function<std::optional<bool>(std::string_view table)>;

// Rewrites one statement. Without a lookup every table is taken to have a text id column.
Rewritten RewriteSQL(std::string_view sql, const IDColumnLookup& hasID = nullptr);

// RewriteSQL with a cache keyed by the statement text; safe for use from several threads.
class Rewriter {
 public:
  explicit Rewriter(IDColumnLookup hasID = nullptr) : hasID_(std::move(hasID)) {}
  std::shared_ptr<const Rewritten> Rewrite(std::string_view sql);
  // Forgets every rewritten statement (after the schema changed).
  void Clear();

 private:
  IDColumnLookup hasID_;
  std::mutex mu_;
  runtime::TextMap<std::shared_ptr<const Rewritten>> cache_;
};

}  // namespace store
