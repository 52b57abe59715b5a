// The triggers that keep the kept figures, made from the registry's entries (never written by
// hand): one template per kind of upkeep, rendered for each database. The build writes them into
// a file carried with each database's migrations (the tool kept_upkeep_sql), and the migration
// runners create them anew after the numbered migrations whenever the set differs from the one the
// database holds (see store/migrations/migrate.h and store/postgres/migrate.h).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kept {

struct Figure;
struct TextIndex;

enum class Dialect { SQLite, Postgres };

// Every trigger and function the generated upkeep makes has a name that starts so: the migration
// runners drop them all by it before creating the set again.
inline constexpr std::string_view kUpkeepPrefix = "upkeep_";

// The statements that make the upkeep of one figure (none when its upkeep is not generated). Throws
// std::logic_error when the figure's definition does not suit its kind of upkeep.
std::vector<std::string> UpkeepStatements(const Figure& f, Dialect d);

// The statements that keep a text index in the dialect's databases (none where it does not exist):
// on SQLite a trigger on each insert, delete, and update of an indexed column of its content table;
// on PostgreSQL the same three and the function TextFill names.
std::vector<std::string> UpkeepStatements(const TextIndex& t, Dialect d);

// PostgreSQL: the text a text index holds of a content row (`row` its alias): its columns' texts
// joined by line breaks, an absent one as "".
std::string TextBody(const TextIndex& t, const std::string& row);

// PostgreSQL: the generated function (no arguments, returning nothing) that makes a text index
// again from its content table, of the rows the caller's scope may write: "upkeep_text_<table>_fill".
std::string TextFill(const TextIndex& t);

// The statements of every figure, in registry order, then of every text index, as one text: each statement ends with a
// line holding only ";;" (store/upkeep_script.h splits it; on PostgreSQL a function body holds semicolons of its own).
std::string UpkeepScript(Dialect d);

}  // namespace kept
