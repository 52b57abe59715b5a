// The property manager's directory listing: the save behind the settings page's directory tab.
#include "handler/pm/directory_profile.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/settings/settings.h"
#include "model/text.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// The text outside tags: "<b>Hi</b> there" reads "Hi there".
std::string withoutMarkup(std::string_view s) {
  std::string out;
  // One flag is enough state because tags are not nested: a '<' starts dropping, the next '>' ends
  // it. A '>' met outside a tag is ordinary text, so "a > b" comes through whole.
  bool inTag = false;
  for (char c : s) {
    if (c == '<') inTag = true;
    else if (c == '>' && inTag) inTag = false;
    else if (!inTag) out += c;
  }
  return out;
}

// The listing's texts: the name posted, the words that name it, the most characters it holds.
constexpr input::Field kRegion{"pm_region", "Region", 100}, kWebsite{"pm_website", "Website", 200},
    kDBA{"pm_dba", "Trading name", 200}, kPhone{"pm_phone", "Phone", 30},
    kLetting{"pm_fee_letting", "Letting fee", 200}, kInspection{"pm_fee_inspection", "Inspection fee", 200},
    kMarkup{"pm_fee_markup", "Maintenance markup", 200}, kDescription{"pm_description", "Description", 500},
    kAreas{"pm_service_areas", "Service areas", 1000}, kGST{"pm_fee_mgmt_gst", "Management fee GST", 10},
    kFeeFrom{"pm_fee_mgmt_from", "Management fee from", 20}, kFeeTo{"pm_fee_mgmt_to", "Management fee to", 20};
constexpr std::string_view kGSTChoices[] = {"yes", "no"};

// An empty text is stored as NULL, so clearing a field and never filling it in leave the row in
// the same state.
store::Arg textOrNull(const std::string& s) { return s.empty() ? store::Arg(nullptr) : store::Arg(s); }

}  // namespace

std::vector<std::string> directoryServiceAreas(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The loop runs one step past the last character, so the end of the text closes the final piece
  // as a separator would. "Ponsonby,, Grey Lynn" closes pieces at 8, 9 and 20: "Ponsonby", an
  // empty one that is dropped, and "Grey Lynn". Dropped pieces do not count towards the limit of
  // five.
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
  // The fixed format takes no exponent, so "1e1" stops at the 'e'. A parse that ends before the
  // last character is refused as a whole: "7.5" gives 7.5, while "8%" gives nothing rather than 8.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // from_chars also reads "inf" and "nan". The isfinite test is needed for NaN, which compares
  // false with both 0 and 100 and would otherwise pass the range test.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 100) return std::nullopt;
  return v;
}

void UISettingsPMDirectoryProfile(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const auto& f = req.PostForm();
  // The form's fields are read through this one object, and its refusal is looked at after the
  // last read. A new field has to be read before that test, or its refusal goes unnoticed.
  input::Form in(req);
  auto text = [&](const input::Field& fd) { return model::TrimSpace(in.Text(fd)); };
  const std::string region = text(kRegion);
  const bool listed = f.Get("pm_directory_listed") == "on";
  // The description is kept as text: markup is taken out before it is measured.
  const std::string rawDescription = in.Text({kDescription.name, kDescription.label, SIZE_MAX});
  const std::string description = withoutMarkup(rawDescription);
  // The cast reaches the base class's Text, which takes the value as an argument instead of
  // reading the posted one. So the stripped description is what is held to 500 characters: 520
  // posted characters with 30 of them in tags are measured as 490.
  static_cast<input::Check&>(in).Text(kDescription, description);
  const std::string website = text(kWebsite), dba = text(kDBA), phone = text(kPhone), letting = text(kLetting),
                    inspection = text(kInspection), markup = text(kMarkup);
  // The limit of 1000 applies to the posted text as a whole, before it is cut into areas.
  const auto areas = directoryServiceAreas(in.Text(kAreas));
  const std::string gst = in.OneOf(kGST, kGSTChoices);
  // A fee that is no percentage from 0 to 100 is left blank, as directoryFee says.
  const std::string feeFrom = in.Text(kFeeFrom), feeTo = in.Text(kFeeTo);
  if (in.refusal())
    return renderSettingsRefusal(h, req, res, "directory", in.refusal()->message, [&](html::SettingsData& d) {
      auto& o = d.Owner;
      // This returns the text exactly as posted, neither trimmed nor stripped of markup, so the
      // manager can correct what was actually entered.
      auto typed = [&](const input::Field& fd) -> std::optional<std::string> { return f.Get(fd.name); };
      o.PMDirectoryListed = listed;
      o.PMRegion = typed(kRegion);
      o.PMDescription = typed(kDescription);
      o.PMWebsite = typed(kWebsite);
      o.PMDBA = typed(kDBA);
      o.PMPhone = typed(kPhone);
      o.PMFeeLetting = typed(kLetting);
      o.PMFeeInspection = typed(kInspection);
      o.PMFeeMarkup = typed(kMarkup);
      o.PMServiceAreas = directoryServiceAreas(f.Get(kAreas.name));
      o.PMFeeMgmtFrom = directoryFee(feeFrom);
      o.PMFeeMgmtTo = directoryFee(feeTo);
    });
  // Region was trimmed above, so a region of spaces counts as missing. This is a redirect, unlike
  // the refusal above, so the typed values are not shown again.
  if (region.empty())
    return uiRedirect(res, req, "/app/settings?tab=directory&flash=ERR:flash.directory_region_required");
  // The three states are kept apart: "yes" is true, "no" is false, and without either answer the
  // optional stays empty, so an open question is not saved as "no".
  std::optional<bool> gstIncluded;
  if (gst == "yes") gstIncluded = true;
  else if (gst == "no") gstIncluded = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // One statement writes the whole listing, so a field left blank replaces what was stored
      // before. The areas go in as the text of a JSON array, such as ["Ponsonby","Grey Lynn"], and
      // as NULL rather than "[]" when there are none. The arguments must stay in the order of the
      // placeholders, with the owner's id last as $15.
      q.Exec(
          "UPDATE owners SET pm_directory_listed = $1, pm_description = $2, pm_region = $3, pm_website = $4, pm_dba = $5, "
          "pm_phone = $6, pm_service_areas = $7, pm_fee_mgmt_from = $8, pm_fee_mgmt_to = $9, pm_fee_mgmt_gst = $10, "
          "pm_fee_letting = $11, pm_fee_inspection = $12, pm_fee_markup = $13, updated_at = $14 WHERE id = $15::uuid",
          {listed, textOrNull(description), region, textOrNull(website), textOrNull(dba), textOrNull(phone),
           areas.empty() ? store::Arg(nullptr) : store::Arg(nlohmann::json(areas).dump()), directoryFee(feeFrom),
           directoryFee(feeTo), gstIncluded, textOrNull(letting), textOrNull(inspection), textOrNull(markup),
           h.clock().Now(), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsPMDirectoryProfile: save", {{"owner", owner}, {"err", e.what()}});
    // Returning here keeps the success flash below for a save that went through without an
    // exception.
    return uiRedirect(res, req, "/app/settings?flash=ERR:pm.dir.err_save#directory");
  }
  uiRedirect(res, req, "/app/settings?flash=flash.profile_saved#directory");
}

}  // namespace handler
