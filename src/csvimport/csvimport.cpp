// Bank detection, the layouts of each bank and the readers of dates and amounts.
#include "csvimport/csvimport.h"
#include "csvimport/rows_out.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/money.h"
#include "runtime/sha256.h"

namespace csvimport {

// Turns a bank's CSV export into dated rows in cents, each with a hash that identifies it across
// imports. Parse normalises the raw bytes, ParseContent picks a layout from the header line, and
// the chosen parser walks the records, handing rows to RowsOut and noting unreadable dates and
// amounts in Skipped. Headers without a parser of their own go to parseSmartDetect, which looks
// for familiar column names and then at the cell contents. The template must keep its header row
// as it is, because detectBank and parseManual both depend on it.
const std::string_view kImportTemplate =
    "# TallowBrook NZ - Transaction Import Template\n"
    "#\n"
    "# Instructions:\n"
    "# 1. Fill in your transactions below the header row.\n"
    "# 2. Date: use DD/MM/YYYY format (e.g. 15/03/2026).\n"
    "# 3. Description: who paid or what the payment was (e.g. \"John Smith rent\").\n"
    "# 4. Amount: positive for income received (e.g. 500), negative for expenses (e.g. -150.50).\n"
    "# 5. Reference: optional - any payment reference, memo, or note.\n"
    "# 6. Save as CSV (not Excel .xlsx) and upload to TallowBrook.\n"
    "# 7. Do not modify the header row.\n"
    "#\n"
    "# Example rows (delete these before importing):\n"
    "Date,Description,Amount,Reference\n"
    "15/03/2026,John Smith weekly rent,500,\n"
    "15/03/2026,Jane Doe fortnightly rent,900,Rent March\n"
    "17/03/2026,Plumber - hot water cylinder,-350,Invoice #1234\n";

namespace {

// A column of -1, which is how Columns reports a missing name, and a record too short for the
// column both read as empty text. Optional columns therefore need no checks in the parsers.
std::string field(const Record& r, int col) {
  if (col < 0 || static_cast<size_t>(col) >= r.fields.size()) return {};
  return std::string(Trim(r.fields[col]));
}

bool allBlank(const Record& r) {
  for (const auto& f : r.fields)
    if (!Trim(f).empty()) return false;
  return true;
}

// Zero counts as a credit.
const char* typeOf(std::int32_t cents) { return cents < 0 ? "DEBIT" : "CREDIT"; }

// Removes the first transfer prefix the text begins with (ASB and Kiwibank descriptions).
std::string withoutTransferPrefix(std::string_view s) {
  // Matching is case-sensitive and includes the trailing space, so "PAYROLL" stays whole. No entry
  // begins another, so their order has no effect, and only one is removed: "D/C FROM PAY X"
  // becomes "PAY X".
  static constexpr std::array<std::string_view, 8> kPrefixes = {"D/C FROM ",   "D/C TO ",       "TFR IN FROM ",
                                                                "TFR OUT TO ", "D/D FROM ",     "D/D TO ",
                                                                "PAY ",        "Direct Credit "};
  for (auto p : kPrefixes)
    if (s.starts_with(p)) return std::string(s.substr(p.size()));
  return std::string(s);
}

// The date and cents of a record whose date and amount texts are both present; a text that does
// not read is noted in the result's Skipped and gives false, an absent one gives false silently.
bool readLine(const Record& r, std::string_view dateText, std::string_view amountText, Result& res, std::string& date,
              std::int32_t& cents, bool isoOnly = false) {
  if (dateText.empty() || amountText.empty()) return false;
  date = isoOnly ? parseISODate(dateText) : parseFlexDate(dateText);
  // The date is judged before the amount, so a record with both unreadable is noted once, as
  // "date".
  if (date.empty()) {
    res.Skipped.push_back({r.line, "date"});
    return false;
  }
  auto c = dollarsToCents(amountText);
  if (!c) {
    res.Skipped.push_back({r.line, "amount"});
    return false;
  }
  cents = *c;
  return true;
}

// Reads the records and puts the layout's name in front of a syntax error. With comments left
// false, a line beginning with # is treated as data.
RecordList read(std::string_view content, int firstLine, std::string_view prefix, bool comments = false) {
  try {
    return RecordList(content, {.comments = comments, .firstLine = firstLine});
  } catch (const SyntaxError& e) {
    throw SyntaxError(prefix, e);
  }
}

// Reads a layout with fixed column positions that may have other lines above its header. Fields 0,
// 1, 4, 5 and 6 are used as date, unique id, payee, memo and amount.
Result parseASB(std::string_view content, int firstLine, const RowSink& sink) {
  size_t at = 0;
  int line = firstLine;
  for (;;) {
    if (content.substr(at).starts_with("Date,Unique Id")) break;
    size_t nl = content.find('\n', at);
    if (nl == std::string_view::npos) throw ParseError("ASB: could not find header row");
    at = nl + 1, ++line;
  }
  auto recs = read(content.substr(at), line, "ASB: csv parse: ");
  Result res{std::string(kASB), {}, {}};
  RowHasher hash;
  RowsOut out(res, sink, recs.size());
  for (size_t i = 1; i < recs.size(); ++i) {
    const Record r = recs[i];  // read again from the text, its memory gone once the line is read
    // The amount is field 6, so a record needs at least 7 fields; shorter ones are passed over
    // without a note in Skipped.
    if (allBlank(r) || r.fields.size() < 7) continue;
    Row row;
    std::string amount = field(r, 6);
    if (!readLine(r, field(r, 0), amount, res, row.Date, row.AmountCents)) continue;
    std::string payee = field(r, 4), memo = field(r, 5);
    row.Description = withoutTransferPrefix(payee);
    if (!memo.empty()) row.Description += " " + memo;
    row.Reference = memo;
    row.TxnType = typeOf(row.AmountCents);
    // The hash takes the payee as exported, prefix included, and the unique id in place of the
    // reference. Changing how the description is tidied therefore leaves these hashes alone.
    row.ImportHash = hash(row.Date, amount, payee, field(r, 1));
    row.Line = r.line;
    out.Add(std::move(row));
  }
  return res;
}

// The shared walk of the layouts read by name: the header's columns, then each usable record.
template <class Fill>
Result byName(std::string_view content, int firstLine, std::string_view bank, std::string_view name,
              const RowSink& sink, Fill fill) {
  auto recs = read(content, firstLine, std::string(name) + ": csv parse: ");
  if (recs.empty()) throw ParseError(std::string(name) + ": empty file");
  // Columns copies the names it needs, so it does not depend on the header record staying in
  // memory.
  Columns cols(recs[0].fields);
  const int date = cols["Date"], amount = cols["Amount"];
  // Only these two columns are required; the others may be absent and then read as empty.
  if (date < 0 || amount < 0) throw ParseError(std::string(name) + ": missing Date or Amount column");
  Result res{std::string(bank), {}, {}};
  RowHasher hash;
  RowsOut out(res, sink, recs.size());
  for (size_t i = 1; i < recs.size(); ++i) {
    const Record r = recs[i];  // read again from the text, its memory gone once the line is read
    if (allBlank(r)) continue;
    Row row;
    std::string amountText = field(r, amount);
    if (!readLine(r, field(r, date), amountText, res, row.Date, row.AmountCents)) continue;
    row.TxnType = typeOf(row.AmountCents);
    row.Line = r.line;
    // fill sets the layout's own fields and returns the two texts to be hashed as description and
    // reference. It runs after TxnType and Line are set and before the row is moved away.
    auto [hashDesc, hashRef] = fill(cols, r, row);
    // The date is hashed in its normalised form but the amount as written, so "50" and "50.00"
    // give different hashes.
    row.ImportHash = hash(row.Date, amountText, hashDesc, hashRef);
    out.Add(std::move(row));
  }
  return res;
}

// The description joins type, details and particulars, while the hash uses only the type and the
// reference next to date and amount.
Result parseANZ(std::string_view content, int firstLine, const RowSink& sink) {
  auto res = byName(content, firstLine, kANZ, "ANZ", sink, [](const Columns& c, const Record& r, Row& row) {
    std::string type = field(r, c["Type"]), details = field(r, c["Details"]), part = field(r, c["Particulars"]);
    std::string d = type;
    if (!details.empty()) d += " " + details;
    // Particulars that repeat the details are left out, so "Payment", "Rent", "Rent" gives
    // "Payment Rent".
    if (!part.empty() && part != details) d += " " + part;
    row.Description = std::string(Trim(d));
    row.Reference = field(r, c["Reference"]);
    row.Particulars = part;
    row.Code = field(r, c["Code"]);
    return std::pair(type, row.Reference);
  });
  // This layout treats a file without a usable row as an error; the other callers of byName return
  // the empty result.
  if (res.RowCount == 0) throw ParseError("ANZ: no transactions found");
  return res;
}

Result parseBNZ(std::string_view content, int firstLine, const RowSink& sink) {
  return byName(content, firstLine, kBNZ, "BNZ", sink, [](const Columns& c, const Record& r, Row& row) {
    // The payee alone goes into the hash, so the particulars added to the description do not
    // affect it.
    std::string payee = field(r, c["Payee"]), part = field(r, c["Particulars"]);
    row.Description = part.empty() ? payee : payee + " " + part;
    row.Reference = field(r, c["Reference"]);
    row.Particulars = part;
    row.Code = field(r, c["Code"]);
    row.OtherAccount = field(r, c["Other Party Account"]);
    return std::pair(payee, row.Reference);
  });
}

Result parseWestpac(std::string_view content, int firstLine, const RowSink& sink) {
  return byName(content, firstLine, kWestpac, "Westpac", sink, [](const Columns& c, const Record& r, Row& row) {
    std::string other = field(r, c["Other Party"]), desc = field(r, c["Description"]);
    // The description is added only when it says something more than the other party's name.
    row.Description = !desc.empty() && desc != other ? other + " " + desc : other;
    row.Reference = field(r, c["Reference"]);
    row.Particulars = field(r, c["Particulars"]);
    row.Code = field(r, c["Analysis Code"]);
    return std::pair(other, row.Reference);
  });
}

Result parseKiwibank(std::string_view content, int firstLine, const RowSink& sink) {
  auto recs = read(content, firstLine, "Kiwibank: csv parse: ");
  if (recs.empty()) throw ParseError("Kiwibank: empty file");
  int date = -1, amount = -1, desc = -1, part = -1, code = -1, ref = -1, name = -1, account = -1;
  // Pairs each header name with the variable that receives its position. Names must match exactly
  // after trimming, and when a name occurs twice the later column wins.
  const std::pair<std::string_view, int*> names[] = {{"Transaction Date", &date},
                                                     {"Amount", &amount},
                                                     {"Description", &desc},
                                                     {"Particulars", &part},
                                                     {"Code", &code},
                                                     {"Reference", &ref},
                                                     {"Other Party Name", &name},
                                                     {"Other Party Account Number", &account}};
  const Record header = recs[0];
  for (size_t i = 0; i < header.fields.size(); ++i)
    for (auto [n, col] : names)
      if (Trim(header.fields[i]) == n) *col = static_cast<int>(i);
  if (amount < 0 || date < 0) throw ParseError("Kiwibank: could not find Amount or Date column");
  Result res{std::string(kKiwibank), {}, {}};
  RowHasher hash;
  RowsOut out(res, sink, recs.size());
  for (size_t i = 1; i < recs.size(); ++i) {
    const Record r = recs[i];  // read again from the text, its memory gone once the line is read
    if (allBlank(r)) continue;
    Row row;
    std::string amountText = field(r, amount);
    // The last argument admits only YYYY-MM-DD here; "15/03/2026" would be noted in Skipped as
    // "date".
    if (!readLine(r, field(r, date), amountText, res, row.Date, row.AmountCents, true)) continue;
    std::string d = withoutTransferPrefix(field(r, desc)), other = field(r, name);
    // The other party's name is added only if the description does not already contain it.
    if (!other.empty() && d.find(other) == std::string::npos) d += " " + other;
    row.Description = std::string(Trim(d));
    row.TxnType = typeOf(row.AmountCents);
    row.Reference = field(r, ref);
    row.Particulars = field(r, part);
    row.Code = field(r, code);
    row.OtherAccount = field(r, account);
    row.Line = r.line;
    // The cleaned description is hashed here, unlike in parseASB, so a change to
    // withoutTransferPrefix or to the joining above changes the hashes, and rows imported earlier
    // would no longer match.
    row.ImportHash = hash(row.Date, amountText, row.Description, row.Reference);
    out.Add(std::move(row));
  }
  return res;
}

Result parseManual(std::string_view content, int firstLine, const RowSink& sink) {
  RecordList recs;
  try {
    // Comments are switched on because the template opens with instruction lines that begin with
    // #.
    recs = RecordList(content, {.comments = true, .firstLine = firstLine});
  } catch (const SyntaxError& e) {
    throw SyntaxError("CSV parse error: ", e);
  }
  // Covers a file with no records at all as well as one with only a header.
  if (recs.size() < 2) throw ParseError("No transactions found - the file only has a header row");
  Columns cols(recs[0].fields);
  const int date = cols["Date"], amount = cols["Amount"], desc = cols["Description"], ref = cols["Reference"];
  if (date < 0 || amount < 0) throw ParseError("Missing Date or Amount column");
  Result res{std::string(kTallowBrook), {}, {}};
  RowHasher hash;
  RowsOut out(res, sink, recs.size());
  for (size_t i = 1; i < recs.size(); ++i) {
    const Record r = recs[i];  // read again from the text, its memory gone once the line is read
    if (allBlank(r)) continue;
    Row row;
    std::string amountText = field(r, amount);
    if (!readLine(r, field(r, date), amountText, res, row.Date, row.AmountCents)) continue;
    row.Description = field(r, desc);
    row.Reference = field(r, ref);
    row.TxnType = typeOf(row.AmountCents);
    row.Line = r.line;
    row.ImportHash = hash(row.Date, amountText, row.Description, row.Reference);
    out.Add(std::move(row));
  }
  return res;
}

// The order of the names is the order of preference, not the order of the columns in the file.
// Gives -1 when none is present.
int firstOf(const Columns& c, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (int i = c[n]; i >= 0) return i;
  return -1;
}

// Compares exact text, so only an empty cell, "0" and "0.00" count as no money.
bool blankMoney(std::string_view s) { return s.empty() || s == "0" || s == "0.00"; }

// Finds columns by common names first and by their contents second. One signed amount column is
// preferred; failing that, separate debit and credit columns are used, and either one of them is
// enough.
Result parseSmartDetect(std::string_view content, int firstLine, const RowSink& sink) {
  auto recs = read(content, firstLine, "smart detect: csv parse: ");
  if (recs.size() < 2) throw ParseError("smart detect: need header + at least one row");
  Columns c(recs[0].fields);
  int amount = firstOf(c, {"Amount", "Transaction Amount", "Debit/Credit", "Value"});
  int debit = -1, credit = -1;
  if (amount < 0) {
    debit = firstOf(c, {"Debit", "Debit Amount"});
    credit = firstOf(c, {"Credit", "Credit Amount"});
    // Guessing from cell contents comes last, when neither an amount nor a debit or credit column
    // has a known name.
    if (debit < 0 && credit < 0) amount = singleNumericColumn(recs);
  }
  if (amount < 0 && debit < 0 && credit < 0) throw ParseError("smart detect: cannot identify amount column");
  int date = firstOf(c, {"Date", "Transaction Date", "Processed Date", "Posted Date", "Booking Date"});
  if (date < 0) date = singleDateColumn(recs);
  if (date < 0) throw ParseError("smart detect: cannot identify date column");
  // "Memo" is in both this list and the reference list, so a file whose only text column is Memo
  // fills both fields from it.
  const int desc = firstOf(c, {"Description", "Narration", "Details", "Memo", "Narrative", "Payee", "Type"});
  const int part = c["Particulars"], code = c["Code"], ref = firstOf(c, {"Reference", "Ref", "Memo"});

  Result res{std::string(kAutoDetected), {}, {}};
  RowHasher hash;
  RowsOut out(res, sink, recs.size());
  for (size_t i = 1; i < recs.size(); ++i) {
    const Record r = recs[i];  // read again from the text, its memory gone once the line is read
    if (allBlank(r)) continue;
    const std::string dateText = field(r, date);
    if (dateText.empty()) continue;
    Row row;
    std::string amountText;
    if (amount >= 0) {
      amountText = field(r, amount);
      if (!readLine(r, dateText, amountText, res, row.Date, row.AmountCents)) continue;
      row.TxnType = typeOf(row.AmountCents);
    } else {
      std::string d = field(r, debit), cr = field(r, credit);
      // A line with neither side filled is passed over without a note in Skipped.
      if (blankMoney(d) && blankMoney(cr)) continue;
      // The debit is taken when both sides hold money. The chosen text, as written, is also what
      // gets hashed.
      amountText = blankMoney(d) ? cr : d;
      if (!readLine(r, dateText, amountText, res, row.Date, row.AmountCents)) continue;
      if (blankMoney(d)) {
        row.TxnType = "CREDIT";
      } else {
        // Debits are stored as negative whichever sign the bank writes: "45.00" and "-45.00" both
        // give -4500. INT32_MIN is kept as it is because its absolute value does not fit in 32
        // bits.
        row.AmountCents = row.AmountCents == INT32_MIN ? INT32_MIN : -std::abs(row.AmountCents);
        row.TxnType = "DEBIT";
      }
    }
    std::string description = field(r, desc);
    if (description.empty()) description = field(r, part);
    // A row always gets some description: the particulars stand in first, then the word CREDIT or
    // DEBIT.
    if (description.empty()) description = row.TxnType;
    row.Description = std::string(Trim(description));
    row.Reference = field(r, ref);
    row.Particulars = field(r, part);
    row.Code = field(r, code);
    row.Line = r.line;
    row.ImportHash = hash(row.Date, amountText, row.Description, row.Reference);
    out.Add(std::move(row));
  }
  // ParseContent catches this and replaces it with advice for the user.
  if (res.RowCount == 0) throw ParseError("smart detect: no valid transactions found");
  return res;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The caller must have checked the text with allDigits and kept it short; the date readers pass at
// most 4 digits, far from overflow.
int num(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Gives YYYY-MM-DD, or an empty string for a day that does not exist, which the callers take as
// unreadable.
std::string ymd(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return {};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The leap test adds one day in February only: 2024-02-29 passes and 2026-02-29 does not. By the
  // century rule, 2000 is a leap year and 1900 is not.
  if (d > kDays[m - 1] + (m == 2 && leap)) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// A floating-point number at the start of s (after the caller's clean-up); whether one was read
// and whether it took the whole text.
std::pair<bool, bool> readFloat(const std::string& s) {
  if (s.empty()) return {false, false};
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  // strtod leaves end at the first character it did not use. "12abc" therefore gives true and
  // false, and "12" gives true twice.
  return {end != s.c_str(), end == s.c_str() + s.size()};
}

}  // namespace

// Judges the file by its first line that is neither blank nor a # comment, then stops. The tests
// run in order and the first match wins, so a new layout must be placed with the earlier, broader
// ones in mind.
Bank detectBank(std::string_view content) {
  if (content.starts_with("Created date")) return std::string(kASB);
  for (size_t at = 0; at <= content.size();) {
    size_t nl = content.find('\n', at);
    std::string_view line = Trim(content.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (!line.empty() && line[0] != '#') {
      auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
      if (line.starts_with("Type,Details,Particulars") || has("ForeignCurrencyAmount")) return std::string(kANZ);
      if (has("This Party Account")) return std::string(kBNZ);
      if (line.starts_with("Account number") && has("Other Party Name")) return std::string(kKiwibank);
      // "Other Party" also occurs inside longer names such as "Other Party Name", so the two
      // layouts with more specific marks are tested before this one.
      if (has("Other Party") && has("Analysis Code")) return std::string(kWestpac);
      // The line is compared as raw text, before CSV parsing, so the quoted form of the header
      // needs its own test.
      if (line.starts_with("Date,Amount,Details,Particulars") ||
          line.starts_with("\"Date\",\"Amount\",\"Details\",\"Particulars\""))
        return std::string(kANZAU);
      if (has("Narration") && has("Debit")) return std::string(kWestpacAU);
      // Tested before the plain date, amount and description header below, so
      // "Date,Amount,Description,Category" is matched here.
      if (line.starts_with("Date") && (has("Merchant Name") || has("Category"))) return std::string(kNABAU);
      if (line.starts_with("Date,Amount,Description") || line.starts_with("\"Date\",\"Amount\",\"Description\""))
        return std::string(kCommBankAU);
      if (line.starts_with("Date,Description,Amount")) return std::string(kTallowBrook);
      break;
    }
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return std::string(kUnknown);
}

Result Parse(std::string_view raw) {
  Content c = Normalise(raw);
  // c stays alive through this call, so views into its text remain valid while the records are
  // read. firstLine lets reported lines match the original file.
  return ParseContent(c.text, c.firstLine);
}

// Five bank layouts and the template have their own parsers. The remaining detected banks and
// unknown headers share parseSmartDetect.
Result ParseContent(std::string_view content, int firstLine, const RowSink& sink) {
  if (content.empty()) throw ParseError("Empty file");
  Bank bank = detectBank(content);
  if (bank == kASB) return parseASB(content, firstLine, sink);
  if (bank == kANZ) return parseANZ(content, firstLine, sink);
  if (bank == kBNZ) return parseBNZ(content, firstLine, sink);
  if (bank == kKiwibank) return parseKiwibank(content, firstLine, sink);
  if (bank == kWestpac) return parseWestpac(content, firstLine, sink);
  if (bank == kTallowBrook) return parseManual(content, firstLine, sink);
  try {
    Result r = parseSmartDetect(content, firstLine, sink);
    // parseSmartDetect labels its result as auto-detected, so a bank recognised from the header is
    // put back here.
    if (bank != kUnknown) r.Bank = bank;
    return r;
  } catch (const SyntaxError&) {
    // A syntax error keeps its own message instead of the general advice given below.
    throw;
  } catch (const ParseError&) {
    if (bank != kUnknown)
      throw ParseError("Could not parse " + bank + " CSV. Try uploading and mapping columns manually");
    throw ParseError(
        "Unrecognised CSV format. Supported: ANZ, ASB, BNZ, Kiwibank, Westpac (NZ), Commonwealth Bank, NAB, Westpac, "
        "ANZ (AU), or our template. Different bank? Upload and map the columns manually");
  }
}

namespace {

// The import hash's text: the digest's first 16 bytes in hexadecimal.
std::string hexHash(const std::array<unsigned char, 32>& md) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  // Each byte becomes two digits, high half first: 0x5a gives "5a". Sixteen bytes fill the 32
  // characters.
  for (int i = 0; i < 16; ++i) out[2 * i] = kHex[md[i] >> 4], out[2 * i + 1] = kHex[md[i] & 15];
  return out;
}

std::string hashText(std::string_view text) { return hexHash(runtime::Sha256(text)); }

// The order of the parts and the separator are part of the hash format; changing either changes
// the import hashes of rows already stored. The 3 in the reserved size is for the separators.
std::string joined(std::string_view date, std::string_view amount, std::string_view description,
                   std::string_view reference) {
  std::string s;
  s.reserve(date.size() + amount.size() + description.size() + reference.size() + 3);
  s.append(date).append("|").append(amount).append("|").append(description).append("|").append(reference);
  return s;
}

}  // namespace

// Gives the same hash as RowHasher does for the first occurrence of a line in a file.
std::string importHash(std::string_view date, std::string_view amount, std::string_view description,
                       std::string_view reference) {
  return hashText(joined(date, amount, description, reference));
}

// Keeps identical lines in one file apart. The first gets the plain hash, the second is hashed
// with "|2" added, the third with "|3". Each parser makes its own hasher, so counting restarts
// with the file and importing the same file again gives the same hashes.
std::string RowHasher::operator()(std::string_view date, std::string_view amount, std::string_view description,
                                  std::string_view reference) {
  std::string text = joined(date, amount, description, reference);
  // The texts seen are counted by their digest's first 16 bytes, the very bytes the import hash
  // keeps: the same text, the same key.
  const auto md = runtime::Sha256(text);
  Key key{0, 0};
  std::memcpy(&key.first, md.data(), 8);
  std::memcpy(&key.second, md.data() + 8, 8);
  const int n = ++seen_[key];
  // A first occurrence reuses the digest already computed for the key.
  if (n < 2) return hexHash(md);
  text += "|" + std::to_string(n);
  return hashText(text);
}

// Accepts YYYY-MM-DD, YYYY/MM/DD and day-first dates with slashes; other text gives an empty
// string. Month-first dates are not recognised: "03/15/2026" fails because there is no month 15.
std::string parseFlexDate(std::string_view text) {
  std::string_view t = Trim(text);
  // Both separators must be the same. A day-first date such as "15/03/2026" has a digit at index 4
  // and goes on to the second form.
  if (t.size() == 10 && (t[4] == '-' || t[4] == '/') && t[7] == t[4]) {
    auto y = t.substr(0, 4), m = t.substr(5, 2), d = t.substr(8, 2);
    if (allDigits(y) && allDigits(m) && allDigits(d)) return ymd(num(y), num(m), num(d));
    return {};
  }
  size_t s1 = t.find('/');
  if (s1 == std::string_view::npos) return {};
  size_t s2 = t.find('/', s1 + 1);
  if (s2 == std::string_view::npos || t.find('/', s2 + 1) != std::string_view::npos) return {};
  auto d = t.substr(0, s1), m = t.substr(s1 + 1, s2 - s1 - 1), y = t.substr(s2 + 1);
  // The day may have one digit but the month needs two: "5/03/26" is read and "5/3/26" is not.
  if (!allDigits(d) || !allDigits(m) || !allDigits(y) || d.size() > 2 || m.size() != 2 ||
      (y.size() != 2 && y.size() != 4))
    return {};
  int year = num(y);
  // Two-digit years turn at 69: "69" is 1969 and "68" is 2068.
  if (y.size() == 2) year += year >= 69 ? 1900 : 2000;
  return ymd(year, num(m), num(d));
}

std::string parseISODate(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return {};
  auto y = t.substr(0, 4), m = t.substr(5, 2), d = t.substr(8, 2);
  if (!allDigits(y) || !allDigits(m) || !allDigits(d)) return {};
  return ymd(num(y), num(m), num(d));
}

// Commas are dropped, so "1,234.50" is read as 1234.50, while a dollar sign makes the text
// unreadable.
std::optional<std::int32_t> dollarsToCents(std::string_view text) {
  std::string s;
  for (char c : Trim(text))
    if (c != ',') s += c;
  if (s.find('$') != std::string::npos) return std::nullopt;
  auto v = model::ParseMoneyCents(s);
  // The cents must fit in 32 bits, which caps an amount at 21474836.47.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// Asks whether the whole text is a number, allowing commas, a leading dollar sign and then a sign.
// The marks are removed in that order, so "$-5" passes and "-$5" does not.
bool isNumericish(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.starts_with('$')) t.remove_prefix(1);
  if (t.starts_with('-')) t.remove_prefix(1);
  if (t.starts_with('+')) t.remove_prefix(1);
  std::string s;
  for (char c : t)
    if (c != ',') s += c;
  // strtod skips leading white space by itself, so a space left behind a removed mark is refused
  // here first.
  if (s.empty() || static_cast<unsigned char>(s[0]) <= ' ') return false;
  return readFloat(s).second;
}

// Names are trimmed but keep their case, and a repeated name ends up pointing at its last column.
Columns::Columns(const std::vector<std::string>& header) {
  for (size_t i = 0; i < header.size(); ++i) byName_[std::string(Trim(header[i]))] = static_cast<int>(i);
}

// Uses find and not the map's own index operator, which would insert missing names and could not
// be called on a const object.
int Columns::operator[](std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? -1 : it->second;
}

namespace {

// Finds the one column whose filled cells all pass the test. Every header column starts as a
// candidate and is dropped at its first failing cell. Gives -1 when none or more than one remains,
// so an ambiguous file is not guessed at.
template <class Records, class Keeps>
int singleColumn(const Records& records, Keeps keeps) {
  if (records.size() < 2) return -1;
  std::vector<bool> alive(records[0].fields.size(), true);
  for (size_t r = 1; r < records.size(); ++r) {
    const Record rec = records[r];
    for (size_t c = 0; c < alive.size(); ++c) {
      if (!alive[c]) continue;
      // A record too short to reach the column rules it out, whereas a blank cell that is present
      // does not count against it.
      if (c >= rec.fields.size()) {
        alive[c] = false;
        continue;
      }
      std::string_view f = Trim(rec.fields[c]);
      if (!f.empty() && !keeps(f)) alive[c] = false;
    }
  }
  int found = -1;
  for (size_t c = 0; c < alive.size(); ++c)
    if (alive[c]) {
      if (found >= 0) return -1;
      found = static_cast<int>(c);
    }
  return found;
}

}  // namespace

namespace {

// Looser than isNumericish: dollar signs and commas are dropped wherever they stand, and a number
// at the start is enough, so "12.50 CR" passes.
bool numericCell(std::string_view f) {
  std::string s;
  for (char c : f)
    if (c != ',' && c != '$') s += c;
  if (s.empty() || static_cast<unsigned char>(s[0]) <= ' ') return false;
  return readFloat(s).first;
}

// Uses the same reader as the rows do, so a column chosen by this test holds dates that
// parseSmartDetect can read.
bool dateCell(std::string_view f) { return !parseFlexDate(f).empty(); }

}  // namespace

int singleNumericColumn(const std::vector<Record>& records) { return singleColumn(records, numericCell); }
int singleNumericColumn(const RecordList& records) { return singleColumn(records, numericCell); }
int singleDateColumn(const std::vector<Record>& records) { return singleColumn(records, dateCell); }
int singleDateColumn(const RecordList& records) { return singleColumn(records, dateCell); }

}  // namespace csvimport
