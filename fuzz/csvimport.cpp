// Fuzzes the bank statement reader and every parse entry point: nothing crashes, every row a
// parser returns is well formed, and a file the reader accepts, written back as RFC 4180, reads
// back as the same records. Input: the statement; after a NUL byte, the rest is also tried as
// template text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "csvimport/csvimport.h"
#include "csvimport/template.h"

using namespace csvimport;

namespace {

void checkRows(const Result& r) {
  for (const auto& row : r.Rows) {
    if (parseISODate(row.Date) != row.Date) std::abort();
    if (row.TxnType != "CREDIT" && row.TxnType != "DEBIT") std::abort();
    if (row.ImportHash.size() != 32 || row.ImportHash.find_first_not_of("0123456789abcdef") != std::string::npos)
      std::abort();
    if (row.Line < 1) std::abort();
  }
  for (const auto& s : r.Skipped)
    if (s.Line < 1 || (s.Field != "date" && s.Field != "amount")) std::abort();
}

std::string quoted(const std::vector<Record>& recs) {
  std::string out;
  for (const auto& r : recs) {
    for (size_t i = 0; i < r.fields.size(); ++i) {
      if (i) out += ',';
      out += '"';
      for (char c : r.fields[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view spec = "date=A\ndescription=B\namount=C\n";
  if (size_t nul = input.find('\0'); nul != std::string_view::npos) {
    spec = input.substr(nul + 1);
    input = input.substr(0, nul);
  }
  Content c = Normalise(input);
  if (c.firstLine < 1) std::abort();

  try {
    auto recs = ReadRecords(c.text);
    auto again = ReadRecords(quoted(recs));
    if (again.size() != recs.size()) std::abort();
    for (size_t i = 0; i < recs.size(); ++i)
      if (again[i].fields != recs[i].fields) std::abort();
  } catch (const SyntaxError& e) {
    if (e.line < 1 || e.reason.empty()) std::abort();
  }

  (void)detectBank(c.text);
  try {
    checkRows(ParseContent(c.text, c.firstLine));
  } catch (const ParseError&) {
  }
  try {
    (void)ParseTemplateSpec(spec);
  } catch (const ParseError&) {
  }
  try {
    checkRows(ParseWithTemplate(c.text, spec, "Fuzz", c.firstLine));
  } catch (const ParseError&) {
  }
  try {
    auto u = DetectUnknownFormat(c.text);
    if (u.SampleRows.empty() || u.SampleRows.size() > 5 || u.HeaderLine != u.SkipLines) std::abort();
  } catch (const ParseError&) {
  }

  std::string_view first = std::string_view(c.text).substr(0, c.text.find('\n'));
  (void)parseFlexDate(first);
  (void)dollarsToCents(first);
  (void)isNumericish(first);
  (void)splitCSVLine(first);
  if (auto i = ColLetterToIndex(first); i >= 0 && ColLetterToIndex(ColLetter(i)) != i) std::abort();
  return 0;
}
