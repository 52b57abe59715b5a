// The one CSV reader of bank statements (RFC 4180 on line-feed text) and the text helpers every
// statement layout shares: Unicode trimming, statement normalisation.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace csvimport {

// Any failure to read a statement; the message names the layout ("ANZ: empty file") and is
// only logged.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A statement that breaks the CSV rules: the 1-based line of the uploaded file and what is wrong
// there (a short English text without "|").
class SyntaxError : public ParseError {
 public:
  SyntaxError(std::string_view prefix, int line, std::string reason);
  // The same error under another layout's prefix.
  SyntaxError(std::string_view prefix, const SyntaxError& inner) : SyntaxError(prefix, inner.line, inner.reason) {}
  int line;
  std::string reason;
};

// One record and the file line on which it starts.
struct Record {
  std::vector<std::string> fields;
  int line = 0;
};

struct ReadOptions {
  bool comments = false;  // a line whose first byte is "#" is skipped (the own template's layout)
  int firstLine = 1;      // the file line of the text's first byte
};

// Reads every record of line-feed text: comma-separated fields, a double quote opens a quoted
// field only as its first byte, "" inside one is a quote, and commas and line feeds belong to it;
// empty lines are skipped, records may differ in length, fields are not trimmed. A stray quote,
// text after a closing quote or a quoted field open at the end throws SyntaxError.
std::vector<Record> ReadRecords(std::string_view text, ReadOptions opt = {});

// The records of a text by the same rules, read through once to check them (a SyntaxError as
// ReadRecords throws it, before any record is used) and to note where each one starts; a record
// is read again each time it is asked for. A statement of 100,000 lines held as records took four
// times the file's size; this holds twelve bytes a record. The text must outlive the list.
class RecordList {
 public:
  RecordList() = default;
  explicit RecordList(std::string_view text, ReadOptions opt = {});
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  Record operator[](std::size_t i) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
  std::vector<int> lines_;
};

// The fields of one line by the same rules; a line that does not read (or an empty one) is split
// at every comma instead.
std::vector<std::string> splitCSVLine(std::string_view line);

// Removes Unicode white space (the White_Space property) from both ends; a byte-order mark stays.
std::string_view Trim(std::string_view s);
// The byte length of the white-space character at s[i]; 0 when there is none.
size_t SpaceAt(std::string_view s, size_t i);

// A statement's text as every layout reads it.
struct Content {
  std::string text;
  int firstLine = 1;  // the uploaded file's line on which text begins
};
// A leading UTF-8 byte-order mark dropped, bytes that are not UTF-8 read as Windows-1252, CRLF
// and lone CR turned into LF, and the whole text trimmed.
Content Normalise(std::string_view raw);
inline std::string NormaliseContent(std::string_view raw) { return Normalise(raw).text; }

}  // namespace csvimport
