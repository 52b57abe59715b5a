// The settings page's small account posts: the bond service's landlord number and disconnection,
// the property-manager company name and the switch to a property-manager account, the business
// number (NZBN).
#include "auth/input_rules.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/settings/settings.h"
#include "model/text.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Handles the small settings forms that each change one account's own row and then answer with a
// redirect back to the settings page. A handler trims or normalises the posted text, refuses bad
// input before touching the database, and writes inside WithOwner, so the statement is bound to
// the signed-in account. The outcome travels in the query as flash or flashErr, and the closing
// fragment picks the section of the page. Database exceptions are logged and turned into a
// flashErr redirect. The company name form differs on refusal: it renders the page again with the
// typed text.
void back(http::Response& res, const http::Request& req, std::string_view query) {
  uiRedirect(res, req, "/app/settings" + std::string(query));
}

}  // namespace

// ---- the bond service ----

std::string normalizeLandlordNumber(std::string_view input) {
  // Only the digits decide the result, so spaces and punctuation inside the number do no harm:
  // "287 094" and "lnl-287094" both become "LNL-00287094".
  std::string v = model::TrimSpace(input);
  for (auto& c : v)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view rest = v;
  if (rest.starts_with("LNL-")) rest.remove_prefix(4);
  std::string digits;
  for (char c : rest)
    if (c >= '0' && c <= '9') digits += c;
  // The upper limit also protects the padding below: 8 minus a larger size would wrap around, as
  // both are unsigned. Six digits get two zeros, eight get none.
  if (digits.empty() || digits.size() > 8) return "";
  return "LNL-" + std::string(8 - digits.size(), '0') + digits;
}

void UISettingsBondLandlordNumber(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string raw = model::TrimSpace(req.PostForm().Get("landlord_number"));
  // A blank field gets its own message; the normaliser returns "" for blank and malformed input
  // alike and could not tell them apart.
  if (raw.empty()) return back(res, req, "?flashErr=Landlord+number+is+required#bond");
  const std::string number = normalizeLandlordNumber(raw);
  if (number.empty())
    return back(res, req, "?flashErr=Invalid+landlord+number.+Enter+your+number+(e.g.+287094+or+LNL-00287094)#bond");
  std::int64_t changed = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // An update, not an insert: the number lives on the connection's row, so the count of
      // changed rows is kept to tell whether there was one.
      changed = q.Exec("UPDATE bond_connections SET landlord_number = $1, updated_at = $2 WHERE owner_id = $3::uuid",
                       {number, h.clock().Now(), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("save landlord number", {{"owner", owner}, {"err", e.what()}});
    return back(res, req, "?flashErr=Could+not+save+landlord+number#bond");
  }
  // Without a connection there is no row to hold the number: nothing was saved.
  if (changed == 0) return back(res, req, "?flashErr=Could+not+save+landlord+number#bond");
  logging::Info("landlord number saved", {{"owner", owner}, {"number", number}});
  back(res, req, "?flash=flash.landlord_number_saved#bond");
}

void UISettingsBondDisconnect(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The landlord number is a column of this row and goes with it. The count is not looked at,
      // so disconnecting twice reports success both times.
      q.Exec("DELETE FROM bond_connections WHERE owner_id = $1::uuid", {q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("bond disconnect", {{"owner", owner}, {"err", e.what()}});
    return back(res, req, "?flashErr=Could+not+disconnect#bond");
  }
  logging::Info("bond disconnected", {{"owner", owner}});
  back(res, req, "?flash=flash.bond_ts_disconnected#bond");
}

// ---- the property-manager profile ----

void UISettingsPMProfile(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string name = model::TrimSpace(req.PostForm().Get("pm_company_name"));
  if (auto r = input::Check{}.Text({"pm_company_name", "Company name", input::kNameChars}, name).refusal())
    return renderSettingsRefusal(h, req, res, "account", r->message, [&](html::SettingsData& d) {
      // The refused text goes back into the form as it was typed, before trimming, so that the
      // user can correct it.
      d.Owner.PMCompanyName = req.PostForm().Get("pm_company_name");
    });
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // A name that is empty after trimming is stored as NULL, so clearing the field removes the
      // name instead of keeping an empty string.
      q.Exec("UPDATE owners SET pm_company_name = $1, updated_at = $2 WHERE id = $3::uuid",
             {name.empty() ? store::Arg(nullptr) : store::Arg(name), h.clock().Now(), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("pm profile update", {{"owner", owner}, {"err", e.what()}});
    return back(res, req, "?flashErr=Could+not+save+PM+profile#pm-profile");
  }
  back(res, req, "?flash=flash.profile_saved#pm-profile");
}

void UISettingsConvertToPM(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  // Called before the update and again when the update changed nothing. A NULL type reads as
  // "landlord". Both calls sit inside the try block below, so a failed read ends in the same error
  // redirect as a failed write.
  auto accountType = [&] {
    std::string t;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(account_type, 'landlord') FROM owners WHERE id = $1::uuid", {q.OwnerID()}).TryScan(t);
    });
    return t;
  };
  constexpr std::string_view kAgent = "?flashErr=Agent+accounts+cannot+be+switched.#pm-upgrade";
  std::int64_t changed = 0;
  try {
    const std::string type = accountType();
    if (type == "pm") return back(res, req, "?flash=flash.already_pm_account#pm-profile");
    if (type == "agent") return back(res, req, kAgent);
    // Only a landlord account (or one without a type) becomes a property manager's.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The condition repeats the check on the type because the read above ran separately: an
      // account that became an agent's in between is left alone.
      changed = q.Exec(
          "UPDATE owners SET account_type = 'pm', updated_at = $1 WHERE id = $2::uuid AND "
          "(account_type IS NULL OR account_type = 'landlord')",
          {h.clock().Now(), q.OwnerID()});
    });
    // No row matched, so the type is read again to choose the answer: a second submission that
    // lost the race to the first is told the account is already a property manager's, not that the
    // conversion failed.
    if (changed == 0) {
      const std::string now = accountType();
      if (now == "pm") return back(res, req, "?flash=flash.already_pm_account#pm-profile");
      if (now == "agent") return back(res, req, kAgent);
      return back(res, req, "?flashErr=Could+not+convert+account#pm-upgrade");
    }
  } catch (const std::exception& e) {
    logging::Error("convert to pm", {{"owner", owner}, {"err", e.what()}});
    return back(res, req, "?flashErr=Could+not+convert+account#pm-upgrade");
  }
  back(res, req, "?flash=flash.pm_converted#pm-profile");
}

// ---- the business number ----

void UISettingsNZBN(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string raw = req.PostForm().Get("nzbn");
  // Blank means "remove the number" and is decided on the raw text. Input such as "abc" also
  // leaves no digits, but falls through to the length check and is refused, so a typing mistake
  // cannot erase a stored number.
  if (model::TrimSpace(raw).empty()) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec("UPDATE owners SET nzbn = NULL, updated_at = $1 WHERE id = $2::uuid", {h.clock().Now(), q.OwnerID()});
      });
    } catch (const std::exception& e) {
      logging::Error("UISettingsNZBN: clear", {{"err", e.what()}, {"owner_id", owner}});
      return back(res, req, "?flashErr=flash.err_could_not_save#nzbn");
    }
    return back(res, req, "?flash=flash.nzbn_cleared#nzbn");
  }
  // Separators and stray letters go; what is left must be 13 ASCII digits. Only a blank field clears.
  std::string digits;
  // "9429-0000-00000" is reduced to "9429000000000", which has 13 digits and passes; one digit
  // more or fewer is refused.
  for (char c : raw)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() != 13) return back(res, req, "?flashErr=flash.nzbn_invalid#nzbn");
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("UPDATE owners SET nzbn = $1, updated_at = $2 WHERE id = $3::uuid",
             {digits, h.clock().Now(), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsNZBN: update", {{"err", e.what()}, {"owner_id", owner}});
    return back(res, req, "?flashErr=flash.err_could_not_save#nzbn");
  }
  logging::Info("owner NZBN updated", {{"owner_id", owner}});
  // Reached only once the update has gone through, so a refused or failed save leaves no activity
  // entry. The clearing branch returns earlier and records none.
  logActivity(h, &req.ctx, owner, "", "", "owner.nzbn.update", "Updated NZBN");
  back(res, req, "?flash=flash.nzbn_saved#nzbn");
}

}  // namespace handler
