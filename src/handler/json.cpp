// JSON answers.
#include "handler/json.h"

#include <nlohmann/json.hpp>

namespace handler {

std::string encodeJSON(const nlohmann::json& v) {
  std::string raw = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

void writeJSON(http::Response& res, int status, const nlohmann::json& v) {
  res.headers.Set("Content-Type", "application/json");
  res.status = status;
  res.body = encodeJSON(v);
}

void writeJSONError(http::Response& res, int status, std::string_view message) {
  writeJSON(res, status, nlohmann::json{{"error", message}});
}

}  // namespace handler
