// The pickers' search helpers.
#include "handler/search.h"

#include <nlohmann/json.hpp>

#include "handler/json.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace handler {

std::string searchText(const http::Request& req, std::size_t maxBytes) {
  std::string text = model::TrimSpace(req.Query("q"));
  if (text.size() > maxBytes) text.clear();
  return text;
}

std::string likeContains(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') pattern += '!';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

void writeSearchHits(http::Response& res, const std::vector<SearchHit>& hits) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& h : hits) out.push_back({{"id", h.id}, {"name", h.name}, {"detail", h.detail}});
  writeJSON(res, 200, out);
}

std::optional<std::string> ownedPropertyPickerName(store::Querier& q, std::string_view id) {
  if (!runtime::Valid(id)) return std::nullopt;
  std::string name;
  if (!q.QueryRow("SELECT " + std::string(kPropertyPickerName) +
                      " FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
                  {store::NormalizeID(id), q.OwnerID()})
           .TryScan(name))
    return std::nullopt;
  return name;
}

}  // namespace handler
