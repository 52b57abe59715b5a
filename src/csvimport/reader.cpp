// The statement CSV reader, trimming and normalisation.
#include "csvimport/reader.h"

#include <cstdint>

namespace csvimport {
namespace {

// Length of a valid UTF-8 sequence at s[i] and its code point; 0 when the bytes are not UTF-8.
size_t decodeUTF8(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F, min = 0x80;
  else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F, min = 0x800;
  else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text is refused here, before the loop reads its missing
  // bytes.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, surrogate halves and values past the last code point. C0 80, for
  // example, decodes to 0, which is below the 0x80 that two bytes must at least reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool validUTF8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = decodeUTF8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// There is no four-byte form: the callers pass entries of the table below or single byte values,
// and the highest of these is 0x2122.
void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to the C1 control of that value.
constexpr char16_t kCP1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string fromCP1252(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  // From 0xA0 up a Windows-1252 byte equals its Unicode code point, so only the 32 values below
  // that need the table.
  for (unsigned char b : s) {
    if (b < 0x80) out += static_cast<char>(b);
    else if (b < 0xA0) appendUTF8(out, kCP1252[b - 0x80]);
    else appendUTF8(out, b);
  }
  return out;
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the white-space character ending just before s[end]; 0 when it is none.
size_t spaceBefore(std::string_view s, size_t end) {
  // The white space known to isSpace takes at most three bytes. The character must also end
  // exactly at end, hence the comparison with len: for E3 80 80 the tries at one and two bytes
  // land on continuation bytes and fail, and the third finds it.
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    size_t n = SpaceAt(s, end - len);
    if (n == len) return n;
  }
  return 0;
}

}  // namespace

size_t SpaceAt(std::string_view s, size_t i) {
  char32_t cp;
  size_t n = decodeUTF8(s, i, cp);
  return n && isSpace(cp) ? n : 0;
}

SyntaxError::SyntaxError(std::string_view prefix, int line, std::string reason)
    : ParseError(std::string(prefix) + "line " + std::to_string(line) + ": " + reason),
      line(line),
      reason(std::move(reason)) {}

namespace {

// Moves i past the line feeds (and, with comments, the comment lines) before the next record,
// counting lines; false when the text ends first.
bool toNextRecord(std::string_view text, size_t& i, int& line, const ReadOptions& opt) {
  const size_t n = text.size();
  while (i < n) {
    if (text[i] == '\n') {
      ++i, ++line;
      continue;
    }
    // i stands at the start of a record here, so a "#" on a later line of a quoted field is not
    // taken for a comment.
    if (opt.comments && text[i] == '#') {
      size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? n : end + 1;
      ++line;
      continue;
    }
    return true;
  }
  return false;
}

// Reads the record that starts at i, appending its fields to `fields`; i and line end past it.
void readRecord(std::string_view text, size_t& i, int& line, std::vector<std::string>& fields) {
  const size_t n = text.size();
  for (;;) {
    std::string field;
    if (i < n && text[i] == '"') {
      // line moves on with each line feed inside the quotes, so the opening line is kept for the
      // error about a missing closing quote.
      const int opened = line;
      ++i;
      for (;;) {
        if (i >= n) throw SyntaxError("", opened, "a quoted field is not closed");
        size_t q = text.find('"', i);
        size_t stop = q == std::string_view::npos ? n : q;
        for (size_t k = i; k < stop; ++k)
          if (text[k] == '\n') ++line;
        field.append(text.substr(i, stop - i));
        i = stop;
        // No quote was left, so the check at the top of the loop throws.
        if (i >= n) continue;
        // A doubled quote stands for one quote and the field goes on; a quote followed by anything
        // else closes it.
        if (i + 1 < n && text[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      if (i < n && text[i] != ',' && text[i] != '\n') throw SyntaxError("", line, "text after a closing quote");
    } else {
      size_t start = i;
      while (i < n && text[i] != ',' && text[i] != '\n') {
        if (text[i] == '"') throw SyntaxError("", line, "a quote inside an unquoted field");
        ++i;
      }
      field.assign(text.substr(start, i - start));
    }
    fields.push_back(std::move(field));
    // After a comma another field is always read, even at the end of the text: "a,b," gives three
    // fields, the last one empty.
    if (i < n && text[i] == ',') {
      ++i;
      continue;
    }
    if (i < n) ++i, ++line;  // the record's line feed
    break;
  }
}

}  // namespace

std::vector<Record> ReadRecords(std::string_view text, ReadOptions opt) {
  std::vector<Record> out;
  size_t i = 0;
  int line = opt.firstLine;
  while (toNextRecord(text, i, line, opt)) {
    Record& rec = out.emplace_back();
    rec.line = line;
    readRecord(text, i, line, rec.fields);
  }
  return out;
}

RecordList::RecordList(std::string_view text, ReadOptions opt) : text_(text) {
  size_t i = 0;
  int line = opt.firstLine;
  std::vector<std::string> scratch;
  while (toNextRecord(text, i, line, opt)) {
    starts_.push_back(i);
    lines_.push_back(line);
    // The fields are read only to check them and to move i and line on; one vector is reused so
    // that they do not pile up.
    scratch.clear();
    readRecord(text, i, line, scratch);
  }
}

Record RecordList::operator[](std::size_t k) const {
  Record rec;
  rec.line = lines_[k];
  size_t i = starts_[k];
  int line = rec.line;
  // The constructor has read this same stretch without an error, so it does not throw here as long
  // as the text is unchanged. k must be below size().
  readRecord(text_, i, line, rec.fields);
  return rec;
}

std::vector<std::string> splitCSVLine(std::string_view line) {
  try {
    auto recs = ReadRecords(line);
    // An empty line gives no record and falls through to the plain split, which returns one empty
    // field.
    if (!recs.empty()) return std::move(recs.front().fields);
  } catch (const SyntaxError&) {
  }
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    out.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    size_t n = SpaceAt(s, b);
    if (!n) break;
    b += n;
  }
  while (e > b) {
    size_t n = spaceBefore(s, e);
    if (!n) break;
    e -= n;
  }
  return s.substr(b, e - b);
}

Content Normalise(std::string_view raw) {
  // The mark has to go before the trim, which would keep it, and before the Windows-1252 reading,
  // which would turn it into three visible characters.
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  // One copy of the statement, its line ends and its trim done in place: a copy for each step
  // made three of a 10 MiB file at once.
  std::string text = validUTF8(raw) ? std::string(raw) : fromCP1252(raw);
  // w never passes i, since each step reads at least as many bytes as it writes, so the text can
  // be rewritten in place. "\r\r\n" becomes two line feeds: the first CR stands alone, the second
  // takes its LF along.
  size_t w = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      text[w++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[w++] = text[i];
    }
  }
  text.resize(w);
  const std::string_view t = Trim(text);
  Content c;
  // t points into text, so its offset and length are taken before text changes. For a text of
  // white space only, lead is the whole length and kept is 0.
  const size_t lead = static_cast<size_t>(t.data() - text.data()), kept = t.size();
  for (size_t i = 0; i < lead; ++i) c.firstLine += text[i] == '\n';
  // The tail is cut first, while lead + kept still measures from the old beginning.
  text.resize(lead + kept);
  text.erase(0, lead);
  c.text = std::move(text);
  return c;
}

}  // namespace csvimport
