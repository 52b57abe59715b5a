// Bank statement CSV files turned into dated rows in signed cents: the five New Zealand layouts,
// four Australian banks and any other file by column names, the system's own template, bank
// detection from the header line and the import hash that keeps a line from being stored twice.
// Pure: text in, values or errors out.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "csvimport/reader.h"

namespace csvimport {

// The bank whose layout a statement has.
using Bank = std::string;
inline constexpr std::string_view kASB = "ASB", kANZ = "ANZ", kBNZ = "BNZ", kKiwibank = "Kiwibank",
                                  kWestpac = "Westpac", kANZAU = "ANZ (AU)", kWestpacAU = "Westpac (AU)",
                                  kNABAU = "NAB (AU)", kCommBankAU = "Commonwealth Bank (AU)",
                                  kTallowBrook = "TallowBrook", kAutoDetected = "Auto-detected", kUnknown = "Unknown",
                                  kCustom = "Custom";

// The system's own import template (the download of the import page): comment lines, the header
// and three example lines.
extern const std::string_view kImportTemplate;

// One statement line.
struct Row {
  std::string Date;  // "YYYY-MM-DD"
  std::string Description;
  std::int32_t AmountCents = 0;  // money in positive
  std::string TxnType;           // "CREDIT" or "DEBIT"
  std::string Reference, Particulars, Code, OtherAccount;
  std::string ImportHash;  // 32 lower-case hexadecimal digits
  int Line = 0;            // the file line on which the record starts
};

// A line that carries a date or an amount that cannot be read: it is not imported, and the
// preview says so. Field is "date" or "amount".
struct Unread {
  int Line = 0;
  std::string Field;
};

struct Result {
  std::string Bank;       // a Bank value, or a saved template's bank name
  std::vector<Row> Rows;  // file order; empty when the parse had a RowSink
  std::vector<Unread> Skipped;
  std::size_t RowCount = 0;  // the lines read (Rows.size() without a sink)
};

// Takes each line of a statement as it is read, in file order. A parse given one hands its lines
// there instead of Rows, so a caller can keep a large statement's lines in a smaller form.
using RowSink = std::function<void(Row&&)>;

// The bank named by the first line that is not blank and not a "#" comment ("ASB" also when the
// very first line begins "Created date"); "Unknown" when no layout is recognised.
Bank detectBank(std::string_view content);

// Normalises, detects and reads a statement with the detected bank's layout ("Auto-detected" by
// column names when none is recognised). Throws SyntaxError for a file that breaks the CSV rules
// and ParseError for one the layout cannot read. A statement without usable lines is a result
// with no rows.
Result Parse(std::string_view raw);
// The same for content already normalised, whose first line is the file's firstLine; with a sink,
// the lines go there.
Result ParseContent(std::string_view content, int firstLine = 1, const RowSink& sink = {});

// The first 16 bytes of SHA-256 over "date|amount|description|reference", in hexadecimal.
std::string importHash(std::string_view date, std::string_view amount, std::string_view description,
                       std::string_view reference);

// Import hashes of one statement: a line whose hash text repeats an earlier line's (two equal
// payments on one day) hashes that text followed by "|n" for its n-th occurrence, so that every
// line of the file is stored once and a re-import stores none.
class RowHasher {
 public:
  std::string operator()(std::string_view date, std::string_view amount, std::string_view description,
                         std::string_view reference);

 private:
  // How many lines of the statement so far had each text, by the text's hash.
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  struct KeyHash {
    size_t operator()(const Key& k) const { return static_cast<size_t>(k.first ^ (k.second * 0x9e3779b97f4a7c15ULL)); }
  };
  std::unordered_map<Key, int, KeyHash> seen_;
};

// "YYYY-MM-DD" of DD/MM/YYYY, D/MM/YYYY, DD/MM/YY, D/MM/YY, YYYY-MM-DD or YYYY/MM/DD (two-digit
// years 69-99 are 1900s, 00-68 2000s; the day must exist); empty when the text is no such date.
std::string parseFlexDate(std::string_view text);
// Strictly "YYYY-MM-DD" of a real day; empty otherwise.
std::string parseISODate(std::string_view text);

// Cents of a statement amount: commas removed, then the house money reader (no currency sign,
// a third decimal rounded half away from zero); nothing when it does not read or does not fit
// 32 bits.
std::optional<std::int32_t> dollarsToCents(std::string_view text);

// Whether the trimmed text, less one leading "$", "-" and "+" and every comma, reads in full as
// a floating-point number.
bool isNumericish(std::string_view text);

// Header names (trimmed) to their column; the last of repeated names wins.
class Columns {
 public:
  explicit Columns(const std::vector<std::string>& header);
  int operator[](std::string_view name) const;  // -1 when the header lacks the name

 private:
  std::unordered_map<std::string, int> byName_;
};
inline Columns mapColumns(const std::vector<std::string>& header) { return Columns(header); }

// The one column whose non-empty data cells all begin with a number (or a date), else -1.
int singleNumericColumn(const std::vector<Record>& records);
int singleNumericColumn(const RecordList& records);
int singleDateColumn(const std::vector<Record>& records);
int singleDateColumn(const RecordList& records);

}  // namespace csvimport
