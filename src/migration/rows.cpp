// The canonical row writer and the raw-span reader.
#include "migration/rows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "runtime/encoding.h"
#include "store/store.h"

namespace migration {
namespace {

// Writes rows as JSON in one fixed byte form and reads received JSON back as spans of its own
// bytes. Both writing paths, WriteRow over name and value pairs and RowWriter over a query result,
// order members by name and end in appendValue, which keeps their output alike. ObjectMembers and
// ArrayElements drive a Scanner that checks the syntax as it moves forward and throws FormatError
// where it breaks. The values they return are views into the caller's text, which must outlive
// them.
constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8Len(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so 3. A continuation byte such as
  // 0x80 matches no case and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin[n] is the smallest code point that needs n bytes, which refuses overlong forms: C0 80
  // decodes to 0, below 0x80. Surrogates and values past U+10FFFF are refused too.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// A strict JSON reader over t, where i is the next unread byte and depth the number of open arrays
// and objects. Each reading method moves i past what it accepts or throws, and blanks are skipped
// only where ws is called.
struct Scanner {
  std::string_view t;
  size_t i = 0;
  int depth = 0;

  [[noreturn]] void fail(const char* what) const {
    throw FormatError(std::string("migration: invalid JSON at byte ") + std::to_string(i) + ": " + what);
  }
  void ws() {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  }
  void expect(char c) {
    if (i >= t.size() || t[i] != c) fail("unexpected character");
    ++i;
  }
  // A string starting at t[i]; its decoded text when wanted.
  std::string string(bool decode) {
    expect('"');
    std::string out;
    while (true) {
      if (i >= t.size()) fail("unterminated string");
      char c = t[i];
      if (c == '"') {
        ++i;
        return out;
      }
      // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
      // as control characters.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
      if (c != '\\') {
        if (decode) out += c;
        ++i;
        continue;
      }
      // Steps over the backslash; the text may end right there.
      if (++i >= t.size()) fail("unterminated escape");
      char e = t[i++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          if (decode) out += e;
          break;
        case 'b':
          if (decode) out += '\b';
          break;
        case 'f':
          if (decode) out += '\f';
          break;
        case 'n':
          if (decode) out += '\n';
          break;
        case 'r':
          if (decode) out += '\r';
          break;
        case 't':
          if (decode) out += '\t';
          break;
        case 'u': {
          // Reads four hex digits at i and leaves i just after them, so 0073 gives 0x73.
          auto hex4 = [&] {
            if (i + 4 > t.size()) fail("short \\u escape");
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
              char h = t[i++];
              v <<= 4;
              if (h >= '0' && h <= '9') v |= unsigned(h - '0');
              else if (h >= 'a' && h <= 'f') v |= unsigned(h - 'a' + 10);
              else if (h >= 'A' && h <= 'F') v |= unsigned(h - 'A' + 10);
              else fail("bad \\u escape");
            }
            return v;
          };
          std::uint32_t cp = hex4();
          // A high surrogate joins a low one that follows at once: D83C and DFE0 give 0x10000 +
          // (0x3C << 10) + 0x3E0 = U+1F3E0.
          if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.size() && t[i] == '\\' && t[i + 1] == 'u') {
            size_t save = i;
            i += 2;
            std::uint32_t lo = hex4();
            if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else i = save;
          }
          // A surrogate left alone has no UTF-8 form.
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          if (decode) {
            // Encodes the code point as one to four UTF-8 bytes; U+0101 becomes C4 81.
            if (cp < 0x80) out += char(cp);
            else if (cp < 0x800) out += {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
            else if (cp < 0x10000)
              out += {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
            else
              out += {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)), char(0x80 | ((cp >> 6) & 0x3F)),
                      char(0x80 | (cp & 0x3F))};
          }
          break;
        }
        default: fail("bad escape");
      }
    }
  }
  void literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" simply compares unequal.
    if (t.substr(i, word.size()) != word) fail("unknown literal");
    i += word.size();
  }
  void number() {
    size_t start = i;
    if (i < t.size() && t[i] == '-') ++i;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) fail("bad number");
    // Nothing may follow a leading zero but a fraction or an exponent. In 01 the 1 stays unread,
    // and the caller fails on it when it expects a comma or a closing bracket.
    if (t[i] == '0') ++i;
    else
      while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i < t.size() && t[i] == '.') {
      ++i;
      if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) fail("bad number");
      while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) fail("bad number");
      while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    (void)start;
  }
  // Skips one value starting at t[i] (no leading blanks).
  void value() {
    if (i >= t.size()) fail("missing value");
    switch (t[i]) {
      case '"': string(false); return;
      case 't': literal("true"); return;
      case 'f': literal("false"); return;
      case 'n': literal("null"); return;
      case '[': {
        // value calls itself for nested values, so this bounds the stack: 256 open levels pass,
        // the next one throws.
        if (++depth > 256) fail("nested too deeply");
        ++i;
        ws();
        if (i < t.size() && t[i] == ']') {
          ++i;
        } else {
          while (true) {
            ws();
            value();
            ws();
            if (i < t.size() && t[i] == ',') {
              ++i;
              // Another value must follow the comma, so [1,] fails when value meets the bracket.
              continue;
            }
            expect(']');
            break;
          }
        }
        --depth;
        return;
      }
      case '{': {
        if (++depth > 256) fail("nested too deeply");
        ++i;
        ws();
        if (i < t.size() && t[i] == '}') {
          ++i;
        } else {
          while (true) {
            ws();
            // Names inside nested objects are only checked, neither decoded nor compared for
            // duplicates.
            string(false);
            ws();
            expect(':');
            ws();
            value();
            ws();
            if (i < t.size() && t[i] == ',') {
              ++i;
              continue;
            }
            expect('}');
            break;
          }
        }
        --depth;
        return;
      }
      // Anything else must be a number; number fails at once unless it finds a digit or a minus
      // sign.
      default: number();
    }
  }
  void end() {
    ws();
    if (i != t.size()) fail("trailing bytes");
  }
};

// The bytes appendString copies as they are: printable ASCII other than the escaped.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  // The range runs through 0x7F, so that byte is copied unescaped as well.
  for (int c = 0x20; c < 0x80; ++c) plain[size_t(c)] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

}  // namespace

// Each turn of the loop takes a plain run, one escaped ASCII byte, one valid UTF-8 sequence or one
// invalid byte, and moves i past it.
void appendString(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // A run of plain bytes is copied at once.
    size_t end = i;
    while (end < s.size() && kPlain[static_cast<unsigned char>(s[end])]) ++end;
    if (end > i) {
      out.append(s.data() + i, end - i);
      i = end;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
      ++i;
      continue;
    }
    size_t n = utf8Len(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

void appendReal(std::string& out, double v) {
  if (!std::isfinite(v)) throw FormatError("migration: a real that has no JSON form");
  char buf[64];
  const double a = std::fabs(v);
  // Plain digits from 1e-6 up to but not including 1e21, an exponent outside: 0.000001 stays as it
  // is, 1e21 becomes 1e+21. Zero is tested by itself since it is below 1e-6; negative zero is
  // written -0.
  if (a == 0 || (a >= 1e-6 && a < 1e21)) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, r.ptr);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string text(buf, r.ptr);
  // "1e-07" is written "1e-7", as JavaScript and Go write it.
  size_t e = text.find('e');
  // to_chars writes at least two exponent digits. The size test picks exactly two and the zero
  // test a padded one, so 1e+21 and 1e-100 stay whole.
  if (e != std::string::npos && text.size() == e + 4 && text[e + 2] == '0') text.erase(e + 2, 1);
  out += text;
}

namespace {

void appendValue(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Int: {
      // The longest 64-bit value, the minimum, takes 20 characters with its sign.
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.i);
      out.append(buf, r.ptr);
      break;
    }
    case Value::Kind::Real: appendReal(out, v.f); break;
    case Value::Kind::Text: appendString(out, v.s); break;
    case Value::Kind::Bool: out += v.b ? "true" : "false"; break;
  }
}

}  // namespace

std::string WriteRow(std::vector<std::pair<std::string_view, Value>> members) {
  // Names compare as bytes, so "B" comes before "a". Equal names are both written, in no promised
  // order.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = "{";
  bool first = true;
  for (const auto& [name, v] : members) {
    if (!first) out += ',';
    first = false;
    appendString(out, name);
    out += ':';
    appendValue(out, v);
  }
  out += '}';
  return out;
}

std::string WriteRow(const store::Rows& rows, const std::vector<std::string>& columns) {
  return WriteRow(rows, columns, {});
}

std::string WriteRow(const store::Rows& rows, const std::vector<std::string>& columns, const std::vector<bool>& leave) {
  std::string out;
  // Sorts and encodes the names on every call; for many rows, build one RowWriter and reuse it.
  RowWriter(columns, leave).Append(out, rows);
  return out;
}

// Entry i of columns names column i of the result, so the list must follow the result's own order.
// Columns past the end of leave are kept.
RowWriter::RowWriter(const std::vector<std::string>& columns, const std::vector<bool>& leave) {
  std::vector<int> order;
  order.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    if (i >= leave.size() || !leave[i]) order.push_back(int(i));
  // By byte order of the names; a name given twice keeps its columns in their order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return columns[size_t(a)] < columns[size_t(b)]; });
  members_.reserve(order.size());
  for (int i : order) {
    Member& m = members_.emplace_back();
    m.column = i;
    // The comma depends on the place after sorting and leaving out: columns z and a give the heads
    // "a": and ,"z":.
    if (members_.size() > 1) m.head = ",";
    appendString(m.head, columns[size_t(i)]);
    m.head += ':';
  }
}

// Adds to out without clearing it, so many rows can share one buffer. If a real is not finite this
// throws, and out keeps the part already written.
void RowWriter::Append(std::string& out, const store::Rows& rows) const {
  out += '{';
  // Value::Text holds only a view, so the base64 text needs an owner that lives until appendValue
  // has copied it.
  std::string blob;
  for (const auto& m : members_) {
    out += m.head;
    const store::Cell c = rows.Get(m.column);
    switch (c.kind) {
      case store::Cell::Kind::Null: appendValue(out, Value::Null()); break;
      case store::Cell::Kind::Int: appendValue(out, Value::Int(c.i)); break;
      case store::Cell::Kind::Float: appendValue(out, Value::Real(c.f)); break;
      case store::Cell::Kind::Text: appendValue(out, Value::Text(c.s)); break;
      case store::Cell::Kind::Bool: appendValue(out, Value::Bool(c.i != 0)); break;
      case store::Cell::Kind::Blob:
        blob = runtime::base64Encode(c.s);
        appendValue(out, Value::Text(blob));
        break;
    }
  }
  out += '}';
}

// Members come back in document order, and a name given twice yields two entries. Only the outer
// names are decoded; nested values are checked and returned as raw spans.
std::vector<std::pair<std::string, std::string_view>> ObjectMembers(std::string_view text) {
  Scanner s{text};
  std::vector<std::pair<std::string, std::string_view>> out;
  s.ws();
  s.expect('{');
  // The outer brace was read here rather than by value, so it is counted by hand towards the
  // nesting limit.
  s.depth = 1;
  s.ws();
  if (s.i < text.size() && text[s.i] == '}') {
    ++s.i;
  } else {
    while (true) {
      s.ws();
      std::string name = s.string(true);
      s.ws();
      s.expect(':');
      s.ws();
      // Taken after the blanks, and the span ends where value stops, so the blanks on both sides
      // stay out.
      size_t start = s.i;
      s.value();
      out.emplace_back(std::move(name), text.substr(start, s.i - start));
      s.ws();
      if (s.i < text.size() && text[s.i] == ',') {
        ++s.i;
        continue;
      }
      s.expect('}');
      break;
    }
  }
  s.end();
  return out;
}

std::vector<std::string_view> ArrayElements(std::string_view text) {
  Scanner s{text};
  std::vector<std::string_view> out;
  s.ws();
  // Tests only the first four characters; end then refuses anything but blanks after them, so
  // "nullx" throws.
  if (text.substr(s.i, 4) == "null") {
    s.i += 4;
    s.end();
    return out;
  }
  s.expect('[');
  s.depth = 1;
  s.ws();
  if (s.i < text.size() && text[s.i] == ']') {
    ++s.i;
  } else {
    while (true) {
      s.ws();
      size_t start = s.i;
      s.value();
      out.push_back(text.substr(start, s.i - start));
      s.ws();
      if (s.i < text.size() && text[s.i] == ',') {
        ++s.i;
        continue;
      }
      s.expect(']');
      break;
    }
  }
  s.end();
  return out;
}

}  // namespace migration
