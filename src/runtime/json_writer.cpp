/*
 * Appends JSON text straight to the caller's string, keeping a stack of frames for the objects and
 * arrays still open. Each value method calls beforeValue, writes its text, then calls afterValue:
 * the pair adds array commas and, inside objects, records where a member's bytes end. An object's
 * members are first written without commas, then put in key order with commas when the object
 * closes. Begin and End calls must match, and inside an object a Key must come before each value.
 */
#include "runtime/json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace runtime {

namespace {

// Works on finished JSON text: there these three characters can only stand inside strings, so
// replacing them leaves the document's meaning unchanged.
void escapeMarkupInto(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
}

}  // namespace

void JSONWriter::beforeValue() {
  if (depth_ == 0) return;
  Frame& f = frames_[depth_ - 1];
  if (f.object) return;  // the key came first
  if (!f.first) out_ += ',';
  f.first = false;
}

void JSONWriter::afterValue() {
  if (depth_ == 0) return;
  Frame& f = frames_[depth_ - 1];
  if (f.object && !f.members.empty()) f.members.back().end = out_.size();
}

void JSONWriter::BeginObject() {
  beforeValue();
  out_ += '{';
  // Closed frames stay in the vector, so depth_, not its size, tells how many are open. The
  // reference is taken after emplace_back, which may move the frames.
  if (frames_.size() <= depth_) frames_.emplace_back();
  Frame& f = frames_[depth_++];
  f.object = true;
  f.first = true;
  f.start = out_.size();
  f.members.clear();
}

void JSONWriter::EndObject() {
  Frame& f = frames_[--depth_];
  // The members as written, then again in key order with the commas between them.
  std::stable_sort(f.members.begin(), f.members.end(),
                   [](const Member_& a, const Member_& b) { return a.key < b.key; });
  // For b=1 then a=2, out_ holds {"b":1"a":2 with start 1, b at 1 to 6 and a at 6 to 11. Taking
  // start off gives offsets 5 and 0 in scratch_, and the text becomes {"a":2,"b":1. Equal keys
  // keep their written order.
  scratch_.assign(out_, f.start, std::string::npos);
  out_.resize(f.start);
  bool first = true;
  for (const Member_& m : f.members) {
    if (!first) out_ += ',';
    first = false;
    out_.append(scratch_, m.begin - f.start, m.end - m.begin);
  }
  out_ += '}';
  // Only now does the object have its final length, commas included, which the enclosing member's
  // end must cover.
  afterValue();
}

void JSONWriter::BeginArray() {
  beforeValue();
  out_ += '[';
  if (frames_.size() <= depth_) frames_.emplace_back();
  Frame& f = frames_[depth_++];
  f.object = false;
  f.first = true;
  f.start = out_.size();
  f.members.clear();
}

void JSONWriter::EndArray() {
  --depth_;
  out_ += ']';
  afterValue();
}

void JSONWriter::Key(std::string_view key) {
  Frame& f = frames_[depth_ - 1];
  // The end is provisional: afterValue moves it once the value is written.
  f.members.push_back({key, out_.size(), out_.size()});
  out_ += '"';
  out_.append(key);
  out_ += "\":";
}

void JSONWriter::String(std::string_view s) {
  beforeValue();
  // Plain ASCII is escaped here as nlohmann escapes it; any other byte goes through nlohmann itself
  // (UTF-8 checked, invalid sequences replaced).
  if (std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::string dumped = nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (markup_) escapeMarkupInto(out_, dumped);
    else out_ += dumped;
    afterValue();
    return;
  }
  out_ += '"';
  for (char c : s) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '<':
      case '>':
      case '&':
        if (markup_) {
          out_ += c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026";
          break;
        }
        out_ += c;
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char hex[] = "0123456789abcdef";
          out_ += "\\u00";
          out_ += hex[(c >> 4) & 0xF];
          out_ += hex[c & 0xF];
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
  afterValue();
}

void JSONWriter::Int(std::int64_t v) {
  beforeValue();
  // The lowest 64-bit value needs 20 characters, so the buffer always suffices. to_chars adds no
  // terminator, hence the end pointer.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  afterValue();
}

void JSONWriter::Bool(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
  afterValue();
}

void JSONWriter::Null() {
  beforeValue();
  out_ += "null";
  afterValue();
}

void JSONWriter::Double(double v) {
  beforeValue();
  // NaN and the infinities have no JSON form; nlohmann writes them as null.
  out_ += nlohmann::json(v).dump();
  afterValue();
}

}  // namespace runtime
