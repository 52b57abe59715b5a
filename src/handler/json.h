// JSON answers.
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "http/response.h"

namespace handler {

// Encodes v as JSON plus a line feed, with <, > and & written as \u003c, \u003e, \u0026.
std::string encodeJSON(const nlohmann::json& v);
// Answers v with the status and Content-Type application/json.
void writeJSON(http::Response& res, int status, const nlohmann::json& v);
// As writeJSON, keeping the object's keys in the order they were set.
void writeOrderedJSON(http::Response& res, int status, const nlohmann::ordered_json& v);
// Answers JSON text already written (runtime::JSONWriter with its markup escapes), adding the line
// feed encodeJSON ends with, with the status and Content-Type application/json.
void writeJSONText(http::Response& res, int status, std::string text);
// {"error": message}
void writeJSONError(http::Response& res, int status, std::string_view message);

}  // namespace handler
