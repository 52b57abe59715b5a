// The property manager's directory listing: the save behind the settings page's directory tab.
#include "handler/pm/directory_profile.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "handler/helpers.h"
#include "model/text.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// The text outside tags: "<b>Hi</b> there" reads "Hi there".
std::string withoutMarkup(std::string_view s) {
  std::string out;
  bool inTag = false;
  for (char c : s) {
    if (c == '<') inTag = true;
    else if (c == '>' && inTag) inTag = false;
    else if (!inTag) out += c;
  }
  return out;
}

std::string field(const http::Request& req, std::string_view name, size_t maxBytes) {
  return std::string(auth::cutUTF8(model::TrimSpace(req.PostForm().Get(name)), maxBytes));
}

store::Arg textOrNull(const std::string& s) { return s.empty() ? store::Arg(nullptr) : store::Arg(s); }

}  // namespace

std::vector<std::string> directoryServiceAreas(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size() && out.size() < 5; ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != ',') continue;
    std::string piece = model::TrimSpace(text.substr(start, i - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = i + 1;
  }
  return out;
}

std::optional<double> directoryFee(std::string_view raw) {
  std::string s = model::TrimSpace(raw);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 100) return std::nullopt;
  return v;
}

void UISettingsPMDirectoryProfile(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const auto& f = req.PostForm();
  const std::string region = field(req, "pm_region", 100);
  if (region.empty()) return uiRedirect(res, req, "/app/settings?tab=directory&flash=ERR:flash.directory_region_required");
  const bool listed = f.Get("pm_directory_listed") == "on";
  const std::string description(auth::cutUTF8(withoutMarkup(f.Get("pm_description")), 500));
  const std::string website = field(req, "pm_website", 200), dba = field(req, "pm_dba", 200),
                    phone = field(req, "pm_phone", 30), letting = field(req, "pm_fee_letting", 200),
                    inspection = field(req, "pm_fee_inspection", 200), markup = field(req, "pm_fee_markup", 200);
  const auto areas = directoryServiceAreas(f.Get("pm_service_areas"));
  const std::string gst = f.Get("pm_fee_mgmt_gst");
  std::optional<bool> gstIncluded;
  if (gst == "yes") gstIncluded = true;
  else if (gst == "no") gstIncluded = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("UPDATE owners SET pm_directory_listed = $1, pm_description = $2, pm_region = $3, pm_website = $4, pm_dba = $5, "
             "pm_phone = $6, pm_service_areas = $7, pm_fee_mgmt_from = $8, pm_fee_mgmt_to = $9, pm_fee_mgmt_gst = $10, "
             "pm_fee_letting = $11, pm_fee_inspection = $12, pm_fee_markup = $13, updated_at = $14 WHERE id = $15::uuid",
             {listed, textOrNull(description), region, textOrNull(website), textOrNull(dba), textOrNull(phone),
              areas.empty() ? store::Arg(nullptr) : store::Arg(nlohmann::json(areas).dump()),
              directoryFee(f.Get("pm_fee_mgmt_from")), directoryFee(f.Get("pm_fee_mgmt_to")), gstIncluded,
              textOrNull(letting), textOrNull(inspection), textOrNull(markup), h.clock().Now(), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsPMDirectoryProfile: save", {{"owner", owner}, {"err", e.what()}});
    return uiRedirect(res, req, "/app/settings?flash=ERR:pm.dir.err_save#directory");
  }
  uiRedirect(res, req, "/app/settings?flash=flash.profile_saved#directory");
}

}  // namespace handler
