// Template text, the parse through a template and the header search of the mapping page.
#include "csvimport/template.h"

#include "csvimport/rows_out.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace csvimport {
namespace {

// Turns a statement of unknown layout into rows with the help of a small text that says where the
// data starts and which column letter holds which field. DetectUnknownFormat proposes the header
// line and some samples, BuildTemplateSpec writes the chosen mapping as text, and
// ParseWithTemplate reads that text back through ParseTemplateSpec before it goes through the
// records. Columns are zero-based inside and -1 means not mapped, which cell answers with an empty
// string. Faults in the template or in the file as a whole throw ParseError, while a single line
// with an unreadable date or amount is noted in Skipped and the reading goes on.
constexpr std::int64_t kMaxColumns = 1 << 20;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool wholeNumber(std::string_view s, std::int64_t& out) {
  s = Trim(s);
  // from_chars does not accept a leading plus sign. It also stops quietly at the first character
  // that is no digit, so the return checks that it reached the end: "3x" is refused.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Gives at least one line, an empty one for empty content, and a final empty line when the text
// ends in a line feed. The lines are views into content.
std::vector<std::string_view> splitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  for (size_t at = 0;;) {
    size_t nl = content.find('\n', at);
    lines.push_back(content.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return lines;
}

std::string cell(const Record& r, std::int64_t col) {
  if (col < 0 || static_cast<std::uint64_t>(col) >= r.fields.size()) return {};
  return std::string(Trim(r.fields[static_cast<size_t>(col)]));
}

std::string amountText(std::int32_t cents) {
  // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits. The
  // sign is written apart from the digits since -5 / 100 is 0: -5 cents must give "-0.05".
  std::int64_t v = cents, mag = v < 0 ? -v : v;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "", static_cast<long long>(mag / 100),
                static_cast<long long>(mag % 100));
  return buf;
}

}  // namespace

std::int64_t ColLetterToIndex(std::string_view letters) {
  std::string_view t = Trim(letters);
  if (t.empty()) return -1;
  std::int64_t v = 0;
  for (char c : t) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return -1;
    // Letters count in base 26 without a zero: "A" is 1 and "AB" is 1 * 26 + 2 = 28, so index 27.
    v = v * 26 + (c - 'A' + 1);
    // Checked after each letter, so v stays far from overflow however long the text is.
    if (v > kMaxColumns) return -1;
  }
  return v - 1;
}

std::string ColLetter(std::int64_t index) {
  if (index < 0) return {};
  std::string out;
  // The reverse of ColLetterToIndex: index 27 gives n = 28, whose last letter is "B" (27 % 26 =
  // 1), then n = 1 gives "A". Taking one off before each division makes up for the missing zero.
  for (std::int64_t n = index + 1; n > 0; n = (n - 1) / 26)
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

std::string BuildTemplateSpec(std::int64_t skipLines, std::int64_t headerLine,
                              const std::map<std::string, std::string>& mapping) {
  std::string out = "skip:" + std::to_string(skipLines) + "\nheaders:" + std::to_string(headerLine) + "\n";
  // The lines come out in this fixed order, whatever the order of the map. Names outside the list
  // and empty letters are left out, and the letters are not checked until ParseTemplateSpec reads
  // them.
  for (const char* name : {"date", "description", "particulars", "code", "reference", "amount", "debit", "credit"}) {
    auto it = mapping.find(name);
    if (it != mapping.end() && !it->second.empty()) out += std::string(name) + "=" + it->second + "\n";
  }
  return out;
}

TemplateSpec ParseTemplateSpec(std::string_view text) {
  TemplateSpec s;
  for (std::string_view raw : splitLines(text)) {
    std::string line(Trim(raw));
    if (line.empty() || line[0] == '#') continue;
    // The two number settings are matched in lower case only, while the field names below may be
    // in any case. When a setting or field is repeated, the last one counts.
    if (line.starts_with("skip:")) {
      if (!wholeNumber(std::string_view(line).substr(5), s.SkipLines)) throw ParseError("invalid skip value: " + line);
      continue;
    }
    if (line.starts_with("headers:")) {
      if (!wholeNumber(std::string_view(line).substr(8), s.HeaderLine))
        throw ParseError("invalid headers value: " + line);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) throw ParseError("invalid spec line: " + line);
    std::string name(Trim(std::string_view(line).substr(0, eq))), letters(Trim(std::string_view(line).substr(eq + 1)));
    std::int64_t col = ColLetterToIndex(letters);
    if (col < 0) throw ParseError("invalid column letter '" + letters + "' in: " + line);
    const std::string key = lower(name);
    std::int64_t* target = key == "date"          ? &s.DateCol
                           : key == "description" ? &s.DescCol
                           : key == "particulars" ? &s.PartCol
                           : key == "code"        ? &s.CodeCol
                           : key == "reference"   ? &s.RefCol
                           : key == "amount"      ? &s.AmountCol
                           : key == "debit"       ? &s.DebitCol
                           : key == "credit"      ? &s.CreditCol
                                                  : nullptr;
    if (!target) throw ParseError("unknown field '" + name + "' in: " + line);
    *target = col;
  }
  if (s.DateCol < 0) throw ParseError("template spec missing required field: date");
  // A single amount column is enough on its own; without it both debit and credit are needed.
  if (s.AmountCol < 0 && (s.DebitCol < 0 || s.CreditCol < 0))
    throw ParseError("template spec must have either amount or both debit+credit columns");
  return s;
}

Result ParseWithTemplate(std::string_view content, std::string_view templateText, std::string_view bankName,
                         int firstLine, const RowSink& sink) {
  TemplateSpec spec;
  try {
    spec = ParseTemplateSpec(templateText);
  } catch (const ParseError& e) {
    throw ParseError(std::string("parse template spec: ") + e.what());
  }
  auto lines = splitLines(content);
  // Both settings count from the top of the file, so the larger one is taken and not their sum:
  // skip 2 with headers 1 starts after two lines. The 0 guards against negative settings.
  const std::int64_t start = std::max<std::int64_t>({spec.SkipLines, spec.HeaderLine, 0});
  if (start >= static_cast<std::int64_t>(lines.size()))
    throw ParseError("CSV file has fewer lines than skip/header setting");
  size_t offset = 0;
  // Each line passed over ended in a line feed, which the + 1 covers. The check above makes sure a
  // further line follows, so offset stays within content.
  for (std::int64_t i = 0; i < start; ++i) offset += lines[static_cast<size_t>(i)].size() + 1;
  RecordList recs;
  try {
    // The records are read from the middle of the content, so the lines left out are added to
    // firstLine to keep the reported numbers those of the uploaded file.
    recs = RecordList(content.substr(offset), {.firstLine = firstLine + static_cast<int>(start)});
  } catch (const SyntaxError& e) {
    throw SyntaxError("CSV parse: ", e);
  }
  if (recs.empty()) throw ParseError("No data rows found after headers");
  // A file without a header line: its first record is already a statement line.
  size_t first = parseFlexDate(cell(recs[0], spec.DateCol)).empty() ? 1 : 0;
  if (recs.size() <= first) throw ParseError("No data rows found after headers");

  Result res{bankName.empty() ? std::string(kCustom) : std::string(bankName), {}, {}};
  RowHasher hash;
  RowsOut out(res, sink, recs.size());
  for (size_t i = first; i < recs.size(); ++i) {
    const Record r = recs[i];  // read again from the text, its memory gone once the line is read
    bool blank = true;
    for (const auto& f : r.fields) blank = blank && Trim(f).empty();
    if (blank) continue;
    std::string dateText = cell(r, spec.DateCol);
    // A line without a date or without any amount is passed over silently; only a value that is
    // present but does not read is listed in Skipped.
    if (dateText.empty()) continue;
    Row row;
    // If the template maps an amount column as well as debit and credit, the amount column wins.
    if (spec.AmountCol >= 0) {
      std::string a = cell(r, spec.AmountCol);
      if (a.empty()) continue;
      row.Date = parseFlexDate(dateText);
      if (row.Date.empty()) {
        res.Skipped.push_back({r.line, "date"});
        continue;
      }
      auto c = dollarsToCents(a);
      if (!c) {
        res.Skipped.push_back({r.line, "amount"});
        continue;
      }
      row.AmountCents = *c;
    } else {
      std::string d = cell(r, spec.DebitCol), cr = cell(r, spec.CreditCol);
      if (d.empty() && cr.empty()) continue;
      row.Date = parseFlexDate(dateText);
      if (row.Date.empty()) {
        res.Skipped.push_back({r.line, "date"});
        continue;
      }
      // An empty side counts as zero, so a line needs only one of the two filled.
      auto dc = d.empty() ? std::optional<std::int32_t>(0) : dollarsToCents(d);
      auto cc = cr.empty() ? std::optional<std::int32_t>(0) : dollarsToCents(cr);
      // The signs in the file are ignored and the column decides: a debit of 12.50 or of -12.50
      // gives -1250. The difference is taken in 64 bits so that the range check below sees its
      // true value.
      std::int64_t cents = dc && cc ? std::llabs(*cc) - std::llabs(*dc) : 0;
      if (!dc || !cc || cents < INT32_MIN || cents > INT32_MAX) {
        res.Skipped.push_back({r.line, "amount"});
        continue;
      }
      row.AmountCents = static_cast<std::int32_t>(cents);
    }
    row.Description = cell(r, spec.DescCol);
    row.Particulars = cell(r, spec.PartCol);
    row.Code = cell(r, spec.CodeCol);
    row.Reference = cell(r, spec.RefCol);
    row.TxnType = row.AmountCents < 0 ? "DEBIT" : "CREDIT";
    row.Line = r.line;
    // The amount goes in as written from the cents, not as spelt in the file, so two spellings
    // that read as the same cents give the same text. Particulars, code and type have no part in
    // the hash.
    row.ImportHash = hash(row.Date, amountText(row.AmountCents), row.Description, row.Reference);
    out.Add(std::move(row));
  }
  return res;
}

UnknownFormatResult DetectUnknownFormat(std::string_view content) {
  auto lines = splitLines(content);
  std::int64_t header = -1;
  // Looks for the first line with at least two cells that hold text and not numbers; empty lines
  // and "#" lines are passed over.
  for (size_t i = 0; i < lines.size() && header < 0; ++i) {
    std::string_view t = Trim(lines[i]);
    if (t.empty() || t[0] == '#') continue;
    auto cells = splitCSVLine(t);
    if (cells.size() < 2) continue;
    int texts = 0;
    for (const auto& c : cells)
      if (!Trim(c).empty() && !isNumericish(c)) ++texts;
    if (texts >= 2) header = static_cast<std::int64_t>(i);
  }
  // When no line looks like a header, the first one that is not blank is taken, even one that
  // starts with "#".
  for (size_t i = 0; i < lines.size() && header < 0; ++i)
    if (!Trim(lines[i]).empty()) header = static_cast<std::int64_t>(i);
  if (header < 0) throw ParseError("Could not find any data in file");

  UnknownFormatResult out;
  for (const auto& c : splitCSVLine(lines[static_cast<size_t>(header)])) out.Headers.emplace_back(Trim(c));
  // Samples are cut at each line feed, so a quoted field that spans lines arrives in pieces, which
  // splitCSVLine then splits at the commas.
  for (size_t i = static_cast<size_t>(header) + 1; i < lines.size() && out.SampleRows.size() < 5; ++i) {
    std::string_view t = Trim(lines[i]);
    if (!t.empty()) out.SampleRows.push_back(splitCSVLine(t));
  }
  if (out.SampleRows.empty()) throw ParseError("File has headers but no data rows");
  // The zero-based index equals the number of lines above the header. A header on the fourth line
  // gives 3, and ParseWithTemplate then starts at the header itself and drops it because its date
  // cell does not read as a date.
  out.SkipLines = out.HeaderLine = header;
  out.RawContent = std::string(content);
  return out;
}

}  // namespace csvimport
