// JSON answers.
#include "handler/json.h"

#include <nlohmann/json.hpp>

namespace handler {

namespace {
std::string escapeMarkup(const std::string& raw) {
  std::string out;
  out.reserve(raw.size() + 1);
  for (char c : raw) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  out += '\n';
  return out;
}
}  // namespace

std::string encodeJSON(const nlohmann::json& v) {
  // The replace handler writes bytes that are not valid UTF-8 as U+FFFD; the default handler would
  // throw, and one bad stored string would lose the whole answer.
  return escapeMarkup(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void writeOrderedJSON(http::Response& res, int status, const nlohmann::ordered_json& v) {
  res.headers.Set("Content-Type", "application/json");
  res.status = status;
  res.body = escapeMarkup(v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void writeJSON(http::Response& res, int status, const nlohmann::json& v) {
  res.headers.Set("Content-Type", "application/json");
  res.status = status;
  res.body = encodeJSON(v);
}

void writeJSONText(http::Response& res, int status, std::string text) {
  res.headers.Set("Content-Type", "application/json");
  res.status = status;
  // Nothing is escaped here, so the caller's text must already carry its markup escapes.
  text += '\n';
  res.body = std::move(text);
}

void writeJSONError(http::Response& res, int status, std::string_view message) {
  writeJSON(res, status, nlohmann::json{{"error", message}});
}

}  // namespace handler
