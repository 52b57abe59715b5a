// A JSON text writer for answers of many rows: the same bytes as nlohmann::json's compact dump of the
// same document, without building the document (a map node and a string per member).
#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// Writes JSON text byte for byte as nlohmann::json (objects ordered by key) dumps the same document
// with dump(-1, ' ', false, error_handler_t::replace): an object's members come out in the byte order
// of their keys whatever order they are written in, invalid UTF-8 becomes U+FFFD, numbers and
// escapes are nlohmann's. With escapeMarkup, <, > and & in strings are written \u003c, \u003e and
// \u0026, as the JSON answers write them. Keys are written as given (plain ASCII, no escapes).
class JSONWriter {
 public:
  explicit JSONWriter(std::string& out, bool escapeMarkup = true) : out_(out), markup_(escapeMarkup) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value, inside an object.
  void Key(std::string_view key);

  void String(std::string_view s);
  void Int(std::int64_t v);
  void Bool(bool v);
  void Null();
  void Double(double v);

  // A member of the current object.
  void Member(std::string_view key, std::string_view v) { Key(key), String(v); }
  void Member(std::string_view key, const std::string& v) { Key(key), String(v); }
  void Member(std::string_view key, const char* v) { Key(key), String(v); }
  void Member(std::string_view key, bool v) { Key(key), Bool(v); }
  void Member(std::string_view key, double v) { Key(key), Double(v); }
  void Member(std::string_view key, std::nullptr_t) { Key(key), Null(); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) void Member(std::string_view key, T v) { Key(key), Int(std::int64_t(v)); }
  // The member when the value is there; nothing otherwise.
  template <class T>
  void Optional(std::string_view key, const std::optional<T>& v) {
    if (v) Member(key, *v);
  }

 private:
  struct Member_ {
    std::string_view key;  // a view of the caller's key (a literal, or alive until EndObject)
    size_t begin, end;     // the member's "key":value in out_
  };
  struct Frame {
    bool object = false;
    bool first = true;
    size_t start = 0;  // out_ offset just after the opening brace
    std::vector<Member_> members;
  };
  void beforeValue();
  void afterValue();

  std::string& out_;
  bool markup_;
  std::vector<Frame> frames_;  // kept between objects, so their member lists keep their capacity
  size_t depth_ = 0;
  std::string scratch_;
};

}  // namespace runtime
