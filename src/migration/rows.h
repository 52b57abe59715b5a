// Rows as JSON objects whose bytes are fixed: the canonical writer (members by byte order of their
// names, compact, <, >, & and U+2028/U+2029 escaped, reals in their shortest form, whole reals as
// integers) and the raw-span reader that hands back each element of a received document as the
// exact bytes it was sent as, so rows are hashed and imported from those bytes, never re-written.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {
class Rows;
struct Cell;
}  // namespace store

namespace migration {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One column value of a row.
struct Value {
  enum class Kind { Null, Int, Real, Text, Bool };
  Kind kind = Kind::Null;
  std::int64_t i = 0;
  double f = 0;
  std::string_view s;
  bool b = false;
  static Value Null() { return {}; }
  static Value Int(std::int64_t v) { return {Kind::Int, v, 0, {}, false}; }
  static Value Real(double v) { return {Kind::Real, 0, v, {}, false}; }
  static Value Text(std::string_view v) { return {Kind::Text, 0, 0, v, false}; }
  static Value Bool(bool v) { return {Kind::Bool, 0, 0, {}, v}; }
};

// Appends a JSON string of UTF-8 text (invalid bytes become U+FFFD).
void appendString(std::string& out, std::string_view s);
// Appends a real in its shortest form; a whole value has no fraction. NaN and infinities throw.
void appendReal(std::string& out, double v);
// The canonical object of a row; members are sorted here, whatever order they come in.
std::string WriteRow(std::vector<std::pair<std::string_view, Value>> members);
// The canonical object of the current row of a result (every column under its own name). A blob
// is written as standard base64 text.
std::string WriteRow(const store::Rows& rows, const std::vector<std::string>& columns);
// As above, without the columns whose `leave` entry is true.
std::string WriteRow(const store::Rows& rows, const std::vector<std::string>& columns, const std::vector<bool>& leave);

// The canonical objects of a result's rows, as WriteRow writes them: the members' order and their
// names' JSON are worked out once for the result, and each row is appended to the caller's buffer.
class RowWriter {
 public:
  // The columns of the result, without those whose `leave` entry is true.
  explicit RowWriter(const std::vector<std::string>& columns, const std::vector<bool>& leave = {});
  // Appends the canonical object of the current row of `rows`.
  void Append(std::string& out, const store::Rows& rows) const;

 private:
  struct Member {
    int column;
    std::string head;  // the separator before it (none for the first), its name and the colon
  };
  std::vector<Member> members_;
};

// The members of a JSON object, each name decoded and each value as its exact bytes; whitespace
// around values is not part of them. Throws FormatError on malformed JSON or trailing bytes.
std::vector<std::pair<std::string, std::string_view>> ObjectMembers(std::string_view objectText);
// The elements of a JSON array (or none for null), each as its exact bytes.
std::vector<std::string_view> ArrayElements(std::string_view arrayText);

}  // namespace migration
