// The settings page (its data and its answer), and the account's own posts: profile, tax, the
// second factor, the reset mail and the Google unlink.
#include "handler/settings/settings.h"

#include <utf8proc.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "auth/stored_secrets.h"
#include "auth/totp.h"
#include "cloudlink/link.h"
#include "handler/auth/forgot_password.h"
#include "handler/bond/bond_connection.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/notifications.h"
#include "handler/notifications/prefs.h"
#include "handler/shares/shares.h"
#include "jurisdiction/context.h"
#include "model/text.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "runtime/updater.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

constexpr std::string_view kPage = "/app/settings";

// The query is appended as it stands, so a caller passes its own leading "?" and puts a fragment
// such as "#security" last, after the query.
void settingsBack(http::Response& res, const http::Request& req, std::string_view query) {
  uiRedirect(res, req, std::string(kPage) + std::string(query));
}

// "7 March 2026": the moment as stored, in UTC, English month names in every language.
std::string longDate(runtime::TimePoint t) {
  // Flooring, unlike a cast that truncates toward zero, also puts a moment before 1970 on its own
  // calendar day.
  const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t)};
  return std::to_string(static_cast<unsigned>(ymd.day())) + " " +
         std::string(html::monthName(static_cast<unsigned>(ymd.month()))) + " " +
         std::to_string(static_cast<int>(ymd.year()));
}

// "7 March 2026 14:05 NZDT": a moment in the request's jurisdiction.
std::string updateCheckedAt(const http::Request& req, runtime::TimePoint t) {
  // The zone comes from the request's context, so the same stored moment can read differently for
  // two jurisdictions. Date and clock time are both taken from the shifted local value, which
  // keeps them in step around midnight.
  const jurisdiction::Zone zone = jurisdiction::FromContext(req.ctx).Location();
  const auto local = zone.ToLocal(t);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  // Seconds are dropped, not rounded: 14:05:59 shows as 14:05.
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  // The local day count is only relabelled as sys_days so that it converts to a calendar date; no
  // second zone shift happens here.
  const std::chrono::year_month_day ymd{std::chrono::sys_days{day.time_since_epoch()}};
  char hm[24];  // room for any two ints, so the compiler sees no truncation
  std::snprintf(hm, sizeof hm, "%02d:%02d", static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()));
  std::string out = std::to_string(static_cast<unsigned>(ymd.day())) + " " +
                    std::string(html::monthName(static_cast<unsigned>(ymd.month()))) + " " +
                    std::to_string(static_cast<int>(ymd.year())) + " " + hm;
  // Added only when there is an abbreviation, so the text never ends in a stray space.
  if (std::string abbrev = zone.Abbrev(t); !abbrev.empty()) out += " " + abbrev;
  return out;
}

// "7 Mar 2026": the listing site's connection date, in UTC.
std::string shortDate(runtime::TimePoint t) {
  const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t)};
  return std::to_string(static_cast<unsigned>(ymd.day())) + " " +
         std::string(html::monthShortName(static_cast<unsigned>(ymd.month()))) + " " +
         std::to_string(static_cast<int>(ymd.year()));
}

// Folds a stored empty string into "no value", so the page has one form of unset to test for
// instead of two.
std::optional<std::string> nonEmpty(std::optional<std::string> v) {
  if (v && v->empty()) return std::nullopt;
  return v;
}

// Never fails on bad content: missing, empty or malformed text and JSON that is not an array all
// give an empty list. Elements that are not strings are skipped, so ["North", 3, "South"] gives
// North and South.
std::vector<std::string> areasFromJSON(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  if (!text || text->empty()) return out;
  // The last argument turns parse exceptions off; bad text yields a discarded value, which then
  // fails the array test below.
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& v : j)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// The settings page with the red error text set, as a failed code check answers.
void renderWithError(Handler& h, http::Request& req, http::Response& res, html::SettingsData d, std::string error) {
  // The flash is cleared so that an old notice does not stand beside the error. The status is not
  // touched here: renderSettingsRefusal sets 422 before calling, while the second-factor handlers
  // leave it as it is.
  d.Error = std::move(error);
  d.Flash.clear();
  render(res, req, [&](html::Html& out) { html::SettingsPage(out, req.ctx, d); });
}

std::string trimmed(std::string_view s) { return model::TrimSpace(s); }

// One snapshot of the owner's second-factor columns, taken before a code is checked. The later
// UPDATE runs separately, so it has to repeat the conditions that were tested on this snapshot.
struct TOTPState {
  std::string stored;  // the sealed secret as the row holds it; writes compare with it
  std::string secret;  // the secret itself; empty when there is none or it does not open
  std::string email;
  bool enabled = false;
  // The time step of the last code accepted, or nothing when no code has been spent on this
  // secret. A new code must match a later step.
  std::optional<std::int64_t> lastStep;
};

// The secret opens under the server's key or not at all: one that does not (altered, or clear)
// checks no code, so it is logged once here and the caller refuses.
std::string openedTOTPSecret(Handler& h, std::string_view owner, const std::string& stored) {
  // No stored secret is the ordinary state of an account without the factor, so it returns early
  // and is not logged as an error.
  if (stored.empty()) return "";
  if (auto secret = auth::OpenTOTPSecret(stored, h.cfg().SecretKey)) return *secret;
  logging::Error("settings: second-factor secret does not open", {{"owner_id", std::string(owner)}});
  return "";
}

// Database errors pass through to the handlers, which answer 500. A secret that does not open is
// no exception: it shows as a filled stored beside an empty secret.
TOTPState readTOTP(Handler& h, std::string_view owner) {
  TOTPState s;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT COALESCE(totp_secret, ''), totp_enabled, email, totp_last_step FROM owners WHERE id = $1::uuid",
               {q.OwnerID()})
        .Scan(s.stored, s.enabled, s.email, s.lastStep);
  });
  s.secret = openedTOTPSecret(h, owner, s.stored);
  return s;
}

// Security notifications of the second factor; the switch itself is already stored, so a failure
// to raise one is logged and the answer stays the switch's.
void raiseSecurityNotification(Handler& h, const http::Request& req, std::string_view owner, std::string_view category,
                               std::string_view titleKey, std::string_view bodyKey) {
  // Callers have already committed the change by now, so an exception escaping from here would
  // report a failure for a switch that took effect.
  try {
    CreateNotification(h, owner, category, html::T(req.ctx, titleKey), html::T(req.ctx, bodyKey),
                       std::string("/app/settings#security"));
  } catch (const std::exception& e) {
    logging::Warn("settings: security notification not raised",
                  {{"owner_id", std::string(owner)}, {"category", std::string(category)}, {"err", e.what()}});
  }
}

}  // namespace

// ---- the page ----

html::SettingsData loadSettingsData(Handler& h, const http::Request& req, std::string_view ownerID) {
  // Two grades of failure apply. The owner row is essential, so its read is left to throw and the
  // caller decides. Bond, notification preferences, shares and the listing-site connection each
  // catch their own errors, log a warning and leave their part of the page at its defaults, so one
  // broken section does not take the page down.
  html::SettingsData d;
  auto& o = d.Owner;
  const std::string owner(ownerID);
  // Declared outside the block because the set-up URI further down still needs it. It holds the
  // sealed form and is not copied into the page data.
  std::string secret;
  {
    // Read as a double and rounded half away from zero, so a stored 12.5 shows as 13; a NaN or
    // infinite value shows as 0.
    double rate = 0;
    std::optional<runtime::TimePoint> deletion;
    std::optional<std::string> areas;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // Columns and Scan targets are matched by position, so a column added or moved here needs
      // the same change in the Scan list. Columns without COALESCE may be NULL and need a target
      // that can hold that.
      q.QueryRow(
           "SELECT id::text, email, COALESCE(full_name, ''), company_name, subdomain, COALESCE(country, ''), "
           "COALESCE(tax_type, ''), tax_rate_pct, totp_enabled, COALESCE(google_email, ''), COALESCE(email_alias, ''), "
           "deletion_requested_at, password_hash IS NOT NULL, COALESCE(account_type, 'landlord'), nzbn, "
           "pm_company_name, COALESCE(pm_directory_listed, false), pm_description, pm_region, pm_website, pm_dba, "
           "pm_phone, pm_service_areas, pm_fee_mgmt_from, pm_fee_mgmt_to, pm_fee_mgmt_gst, pm_fee_letting, "
           "pm_fee_inspection, pm_fee_markup, COALESCE(totp_secret, '') FROM owners WHERE id = $1::uuid",
           {q.OwnerID()})
          .Scan(o.ID, o.Email, o.FullName, o.CompanyName, o.Subdomain, o.Country, o.TaxType, rate, o.TOTPEnabled,
                o.GoogleEmail, o.EmailAlias, deletion, d.HasPassword, o.AccountType, o.NZBN, o.PMCompanyName,
                o.PMDirectoryListed, o.PMDescription, o.PMRegion, o.PMWebsite, o.PMDBA, o.PMPhone, areas,
                o.PMFeeMgmtFrom, o.PMFeeMgmtTo, o.PMFeeMgmtGST, o.PMFeeLetting, o.PMFeeInspection, o.PMFeeMarkup,
                secret);
    });
    // The single-file schema keeps the rate as a real number; the page shows whole percent.
    o.TaxRatePct = std::isfinite(rate) ? std::lround(rate) : 0;
    if (deletion) o.DeletionRequestedAt = longDate(*deletion);
    o.PMServiceAreas = areasFromJSON(areas);
    o.CompanyName = nonEmpty(o.CompanyName);
    o.Subdomain = nonEmpty(o.Subdomain);
    o.NZBN = nonEmpty(o.NZBN);
  }
  const auto& cfg = h.cfg();
  d.IsSelfHosted = cfg.IsSelfHosted();
  // The link is looked up only on a self-hosted instance; elsewhere the test stops at the first
  // operand.
  d.CloudLinked = d.IsSelfHosted && cloudlink::Linked(*h.DB);
  d.EmailPrefix = cfg.IMAPPrefix.empty() ? "ll" : cfg.IMAPPrefix;
  d.AppDomain = !cfg.AppDomain.empty() ? cfg.AppDomain : html::settings().PublicSiteDomain;
  d.MBIEBondEnabled = bondConfigured(cfg);
  d.GoogleConfigured = !cfg.GoogleClientID.empty();
  d.ShareLinksPossible = !cfg.PublicBase().empty();
  d.OwnerFullName = o.FullName;
  d.OwnerEmail = o.Email;

  // Without a bond configuration the table is not queried and the connection fields keep their
  // defaults.
  if (d.MBIEBondEnabled) {
    try {
      std::optional<std::string> number, submission;
      std::string status;
      bool found = false;
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        // Having no row is a normal answer here: TryScan reports it as false, and the owner counts
        // as not connected.
        found = q.QueryRow(
                     "SELECT landlord_number, COALESCE(token_status, 'ACTIVE'), registration_submission_id FROM "
                     "bond_connections WHERE owner_id = $1::uuid",
                     {q.OwnerID()})
                    .TryScan(number, status, submission);
      });
      if (found) {
        d.BondConnected = true;
        d.BondLandlordNumber = number.value_or("");
        d.BondTokenExpired = status == "EXPIRED";
        // Pending means a submission was recorded but no landlord number has arrived. With a
        // submission id and a NULL number this is true; once the number is stored it turns false,
        // even if the submission id remains.
        d.BondRegistrationPending = submission && !submission->empty() && d.BondLandlordNumber.empty();
      }
    } catch (const std::exception& e) {
      logging::Warn("loadSettingsData: bond connection", {{"owner_id", owner}, {"err", e.what()}});
    }
  }

  // Only a pending set-up exposes its secret, as the URI to enrol with. Once the factor is on, the
  // secret is no longer handed to the page. If it does not open, the URI simply stays unset.
  if (!o.TOTPEnabled && !secret.empty()) {
    if (auto opened = auth::OpenTOTPSecret(secret, h.cfg().SecretKey))
      d.TOTPSetupURI = html::totpSetupURI(o.Email, *opened);
  }

  // The conditional picks one of the two lists by reference, so each category lands in exactly one
  // and keeps its relative order there.
  for (const auto& c : notificationCategories())
    (c.IsSecurity ? d.NotifSecurity : d.NotifOptional)
        .push_back({std::string(c.Key), std::string(c.LabelKey), std::string(c.DescKey)});
  try {
    // Filled as a local map and moved in at the end, so a failure on the way leaves the page's
    // preferences untouched and not half filled.
    std::map<std::string, html::SettingsNotifPref> prefs;
    for (const auto& [k, p] : loadNotificationPrefs(h, owner)) prefs[k] = {p.EmailEnabled, p.InAppEnabled};
    d.NotifPrefs = std::move(prefs);
  } catch (const std::exception& e) {
    logging::Warn("loadSettingsData: notification preferences", {{"owner_id", owner}, {"err", e.what()}});
  }

  {
    try {
      for (auto& r : loadOwnerShares(h, owner))
        d.Shares.push_back({std::move(r.ID), std::move(r.RecipientEmail), std::move(r.RecipientName), std::move(r.Role),
                            std::move(r.ExpiresAt), r.Revoked, std::move(r.LastViewedAt), r.ViewCount});
    } catch (const std::exception& e) {
      logging::Warn("loadSettingsData: shares", {{"owner_id", owner}, {"err", e.what()}});
    }
  }
  // The updater pointer can be null even on a self-hosted instance; the page then gets no update
  // section at all.
  if (d.IsSelfHosted && h.Updater) {
    const runtime::UpdateState st = h.Updater->State();
    html::SettingsUpdate u;
    u.CurrentVersion = std::string(buildinfo::kVersion);
    u.LatestVersion = st.LatestVersion;
    // The flag alone is not enough: an update is offered only when there is also a path to the new
    // binary.
    u.Ready = st.UpdateReady && !st.NewBinaryPath.empty();
    u.ReleaseNotes = st.ReleaseNotes;
    u.Error = st.Error;
    // A default time point stands for "not checked yet". Formatting it would show a date in 1970,
    // so the text is left empty.
    if (st.LastChecked != runtime::TimePoint{}) u.LastChecked = updateCheckedAt(req, st.LastChecked);
    d.Update = std::move(u);
  }
  d.TradeMeConfigured = !cfg.TradeConsumerKey.empty();
  if (d.TradeMeConfigured) {
    try {
      std::optional<std::string> nickname;
      runtime::TimePoint connectedAt{};
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        d.TradeMeConnected =
            q.QueryRow("SELECT member_nickname, connected_at FROM trademe_connections WHERE owner_id = $1::uuid",
                       {q.OwnerID()})
                .TryScan(nickname, connectedAt);
      });
      if (d.TradeMeConnected) {
        d.TradeMeNickname = nickname.value_or("");
        d.TradeMeConnectedAt = shortDate(connectedAt);
      }
    } catch (const std::exception& e) {
      // The flag is assigned inside the read, so an exception after that point could leave it true
      // with no date to show. Resetting it keeps the section consistently "not connected".
      d.TradeMeConnected = false;
      logging::Warn("loadSettingsData: listing-site connection", {{"owner_id", owner}, {"err", e.what()}});
    }
  }
  (void)req;
  return d;
}

void renderSettingsRefusal(Handler& h, http::Request& req, http::Response& res, std::string_view tab,
                           const std::string& message, const std::function<void(html::SettingsData&)>& typed) {
  // The page is rebuilt from the stored row, because the refused form carries only its own fields
  // and the other tabs need their values too. If that read fails, a plain 500 is sent instead of
  // the form.
  html::SettingsData d;
  try {
    d = loadSettingsData(h, req, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("renderSettingsRefusal: owner read", {{"owner_id", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Runs after the load so that what the user typed replaces the stored values on screen; nothing
  // is saved. The tab is set afterwards, so the callback cannot change it.
  typed(d);
  d.Tab = std::string(tab);
  res.status = 422;
  renderWithError(h, req, res, std::move(d), message);
}

void UISettingsPage(Handler& h, http::Request& req, http::Response& res) {
  html::SettingsData d;
  try {
    d = loadSettingsData(h, req, req.ctx.ownerID);
  } catch (const std::exception& e) {
    // Empty forms would save over the stored values: no page at all is better.
    logging::Error("UISettingsPage: owner read", {{"owner_id", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Flash = req.Query("flash");
  // An error parameter wins over a plain flash and gets the "ERR:" prefix, the same mark the
  // failure redirects here put into flash themselves. With both flash=a and flashErr=b the page
  // receives "ERR:b".
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;
  render(res, req, [&](html::Html& out) { html::SettingsPage(out, req.ctx, d); });
}

// ---- profile ----

void UISettingsProfile(Handler& h, http::Request& req, http::Response& res) {
  // The trimmed values are the ones checked and stored; on a refusal the form shows the raw input
  // again, spaces included.
  const std::string name = trimmed(req.PostForm().Get("full_name"));
  const std::string company = trimmed(req.PostForm().Get("company_name"));
  input::Check c;
  c.Text({"full_name", "Full name", input::kNameChars}, name)
      .Text({"company_name", "Company name", input::kNameChars}, company);
  if (c.refusal())
    return renderSettingsRefusal(h, req, res, "account", c.refusal()->message, [&](html::SettingsData& d) {
      d.Owner.FullName = req.PostForm().Get("full_name");
      d.Owner.CompanyName = req.PostForm().Get("company_name");
    });
  // A name of only spaces is empty after trimming and ends here without a write. The company name
  // is optional.
  if (name.empty()) return settingsBack(res, req, "?flash=flash.name_required");
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // An empty company name is stored as NULL, not as an empty string. Both branches are wrapped
      // in store::Arg because the conditional needs one common type.
      q.Exec("UPDATE owners SET full_name = $1, company_name = $2, updated_at = $3 WHERE id = $4::uuid",
             {name, company.empty() ? store::Arg(nullptr) : store::Arg(company), h.clock().Now(), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsProfile", {{"owner_id", req.ctx.ownerID}, {"err", e.what()}});
    return settingsBack(res, req, "?flash=ERR:flash.could_not_save_profile");
  }
  settingsBack(res, req, "?flash=flash.profile_saved");
}

// ---- tax ----

std::string taxTypeOf(std::string_view field) {
  // The match is exact, including case: "Sales Tax" is kept, while "vat" is not recognised and
  // becomes "GST".
  for (std::string_view t : {"GST", "VAT", "Sales Tax", "None"})
    if (field == t) return std::string(t);
  return "GST";
}

// Reads a leading whole number and ignores what follows it. " 12.5" gives 12, "+7" gives 7, and
// "abc" or an empty field gives 0. Results outside 0 to 99 become 15, so both "-5" and "150" are
// stored as 15, while an unreadable field stays 0.
long taxRateOf(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\v' || field[i] == '\f')) ++i;
  long long rate = 0;  // what cannot be read counts as 0
  if (i < field.size() && field[i] != '\n' && field[i] != '\r') {
    bool neg = false;
    // The sign is consumed whether it is plus or minus; only a minus sets neg. A second sign is
    // not skipped, so "--5" has no digits to read and counts as 0.
    if (field[i] == '+' || field[i] == '-') neg = field[i++] == '-';
    size_t start = i;
    while (i < field.size() && ((field[i] >= '0' && field[i] <= '9') || field[i] == '_')) ++i;
    std::string_view run = field.substr(start, i - start);
    long long v = 0;
    // Underscores are collected with the digits and then rejected as a whole, so "1_5" counts as 0
    // and not as 1. A number too large for long long fails in from_chars and also counts as 0. The
    // run holds no sign, so v is not negative and negating it cannot overflow.
    if (!run.empty() && run.find('_') == std::string_view::npos &&
        std::from_chars(run.data(), run.data() + run.size(), v).ec == std::errc())
      rate = neg ? -v : v;
  }
  return rate < 0 || rate > 99 ? 15 : static_cast<long>(rate);
}

// Upper-cases first, then trims, then keeps a result of length two: " au " gives "AU", while "aus"
// or an empty field gives "NZ". No country list is consulted.
std::string taxCountryOf(std::string_view field) {
  std::string upper;
  for (size_t i = 0; i < field.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(field.data() + i),
                              static_cast<utf8proc_ssize_t>(field.size() - i), &cp);
    // A byte that does not decode is copied unchanged and skipped by one. Without that step the
    // loop would stay on the same position for ever.
    if (n <= 0) {
      upper += field[i++];
      continue;
    }
    // Four bytes is the longest UTF-8 encoding of one code point.
    utf8proc_uint8_t buf[4];
    auto w = utf8proc_encode_char(utf8proc_toupper(cp), buf);
    upper.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(w));
    // Advances by the bytes read, not the bytes written, since an upper-case letter can take a
    // different number of bytes than its lower-case form.
    i += static_cast<size_t>(n);
  }
  std::string c = model::TrimSpace(upper);
  return c.size() == 2 ? c : "NZ";
}

void UISettingsTax(Handler& h, http::Request& req, http::Response& res) {
  const auto& f = req.PostForm();
  // Unknown labels and countries fall back as taxTypeOf and taxCountryOf say; bytes that are not
  // text are refused, never stored.
  input::Check c;
  // The raw fields are checked before any conversion, because the converters replace odd input
  // with defaults and would hide what was wrong with it.
  c.Text({"tax_type", "Tax type", 20}, f.Get("tax_type"))
      .Text({"tax_rate_pct", "Tax rate", 20}, f.Get("tax_rate_pct"))
      .Text({"country", "Country", 20}, f.Get("country"));
  // Only the tax type is carried back into the refused form; rate and country show their stored
  // values again.
  if (c.refusal())
    return renderSettingsRefusal(h, req, res, "tax", c.refusal()->message,
                                 [&](html::SettingsData& d) { d.Owner.TaxType = taxTypeOf(f.Get("tax_type")); });
  const std::string type = taxTypeOf(f.Get("tax_type"));
  const long rate = taxRateOf(f.Get("tax_rate_pct"));
  const std::string country = taxCountryOf(f.Get("country"));
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      q.Exec("UPDATE owners SET tax_type = $1, tax_rate_pct = $2, country = $3, updated_at = $4 WHERE id = $5::uuid",
             {type, rate, country, h.clock().Now(), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsTax", {{"owner_id", req.ctx.ownerID}, {"err", e.what()}});
    return settingsBack(res, req, "?flash=ERR:flash.could_not_save_tax");
  }
  settingsBack(res, req, "?flash=flash.tax_settings_saved");
}

// ---- the second factor ----

void UISettingsTOTPSetup(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  // Sign-in on an instance never asks for the factor: nothing to set up there.
  if (h.cfg().IsSelfHosted()) return res.Redirect("/app/settings#security", 303);
  TOTPState s;
  try {
    s = readTOTP(h, owner);
  } catch (const std::exception& e) {
    logging::Error("UISettingsTOTPSetup: read", {{"owner_id", owner}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // While the factor is on a new set-up would silently switch it off: switching off asks for a code.
  if (s.enabled) return res.Redirect("/app/settings#security", 303);
  auth::TOTPKey key;
  try {
    // The account's email goes into the key generation, which is why the row is read first and not
    // only tested for the enabled flag.
    key = auth::totpGenerateSecret(s.email);
  } catch (const std::exception& e) {
    logging::Error("UISettingsTOTPSetup: secret", {{"owner_id", owner}, {"err", e.what()}});
    return res.Error("could not generate TOTP secret", 500);
  }
  try {
    // The write stores a pending secret only; UISettingsTOTPEnable turns it on after a matching
    // code. Calling this again replaces the pending secret, so an authenticator enrolled with the
    // earlier one stops matching. The last step is cleared because it belonged to the previous
    // secret. "NOT totp_enabled" repeats the check above in case the factor was switched on since
    // the read: then no row changes and the active secret survives.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE owners SET totp_secret = $1, totp_enabled = false, totp_last_step = NULL WHERE id = $2::uuid AND "
          "NOT totp_enabled",
          {auth::SealTOTPSecret(key.secret, h.cfg().SecretKey), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsTOTPSetup: store", {{"owner_id", owner}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  res.Redirect("/app/settings#security", 303);
}

void UISettingsTOTPEnable(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  if (h.cfg().IsSelfHosted()) return res.Redirect("/app/settings#security", 303);
  const std::string code = trimmed(req.PostForm().Get("totp_code"));
  TOTPState s;
  try {
    s = readTOTP(h, owner);
  } catch (const std::exception& e) {
    logging::Error("UISettingsTOTPEnable: read", {{"owner_id", owner}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Covers both no set-up at all and a stored secret that does not open; in either case there is
  // nothing to check a code against.
  if (s.secret.empty()) return res.Redirect("/app/settings", 303);
  auto step = auth::MatchTOTPStep(s.secret, code, h.clock().Now());
  // A code is good for one use. With a last step of 100, a code matching step 100 or 99 is dropped
  // here and handled like a wrong one, while step 101 passes.
  if (step && s.lastStep && *step <= *s.lastStep) step.reset();
  if (!step) {
    html::SettingsData d;
    try {
      d = loadSettingsData(h, req, owner);
    } catch (const std::exception& e) {
      logging::Error("UISettingsTOTPEnable: page", {{"owner_id", owner}, {"err", e.what()}});
      return res.Error("database error", 500);
    }
    // Keeps the enrolment data on the page so the user can try again with the same secret. When
    // the factor is already on, it is left out so that the secret is not shown again.
    if (!d.Owner.TOTPEnabled) d.TOTPSetupURI = html::totpSetupURI(s.email, s.secret);
    return renderWithError(h, req, res, std::move(d), html::T(req.ctx, "flash.totp_incorrect"));
  }
  // The row count, not the check above, decides whether the switch took effect.
  std::int64_t changed = 0;
  try {
    // The matched step is spent here, so the same code cannot sign in afterwards; the secret must
    // still be the one the code was checked against.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Of two requests carrying the same code, only the first finds a smaller or missing last
      // step; the second changes no row. The comparison uses the sealed text from the snapshot, so
      // a set-up started in between also makes this write miss.
      changed = q.Exec(
          "UPDATE owners SET totp_enabled = true, totp_last_step = $1, updated_at = $2 WHERE id = $3::uuid AND "
          "totp_secret = $4 AND (totp_last_step IS NULL OR totp_last_step < $1)",
          {*step, h.clock().Now(), q.OwnerID(), s.stored});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsTOTPEnable: store", {{"owner_id", owner}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The code matched but the row had moved on, so no success message and no notification are
  // given; the user returns to the page's current state.
  if (changed != 1) return res.Redirect("/app/settings#security", 303);
  // s.enabled is the state before the write. A valid code sent while the factor was already on
  // still spends its step but raises no notification, since nothing was switched.
  if (!s.enabled)
    raiseSecurityNotification(h, req, owner, "totp_enabled", "flash.totp_enabled", "settings.notif.totp_enabled_body");
  settingsBack(res, req, "?flash=flash.totp_enabled");
}

void UISettingsTOTPDisable(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string code = trimmed(req.PostForm().Get("totp_code"));
  TOTPState s;
  try {
    s = readTOTP(h, owner);
  } catch (const std::exception& e) {
    logging::Error("UISettingsTOTPDisable: read", {{"owner_id", owner}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!s.enabled) {
    // Nothing is protected yet: a pending set-up is simply dropped.
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The guard in the WHERE matters if the factor was enabled after the read: this branch
        // asked for no code, so it must not remove an active secret.
        q.Exec("UPDATE owners SET totp_secret = NULL, totp_last_step = NULL WHERE id = $1::uuid AND NOT totp_enabled",
               {q.OwnerID()});
      });
    } catch (const std::exception& e) {
      logging::Error("UISettingsTOTPDisable: store", {{"owner_id", owner}, {"err", e.what()}});
      return res.Error("database error", 500);
    }
    return res.Redirect("/app/settings#security", 303);
  }
  // A session alone does not switch the factor off: a current code must come with it.
  auto step = auth::MatchTOTPStep(s.secret, code, h.clock().Now());
  // The same one-use rule as for enabling: a code already spent, for instance to switch the factor
  // on, cannot switch it off as well.
  if (step && s.lastStep && *step <= *s.lastStep) step.reset();
  // Stays 0 when no step matched, so a wrong code, a spent code and a row changed in the meantime
  // all meet in the single check below.
  std::int64_t changed = 0;
  if (step) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The step is compared again inside the UPDATE, since another request may have spent it
        // after the read. Secret and last step are cleared together with the flag, so a later
        // set-up starts from nothing.
        changed = q.Exec(
            "UPDATE owners SET totp_enabled = false, totp_secret = NULL, totp_last_step = NULL, updated_at = $1 "
            "WHERE id = $2::uuid AND totp_enabled AND totp_secret = $3 AND (totp_last_step IS NULL OR "
            "totp_last_step < $4)",
            {h.clock().Now(), q.OwnerID(), s.stored, *step});
      });
    } catch (const std::exception& e) {
      logging::Error("UISettingsTOTPDisable: store", {{"owner_id", owner}, {"err", e.what()}});
      return res.Error("database error", 500);
    }
  }
  // The page data is loaded afresh and not taken from the snapshot, so after a lost race the user
  // sees the factor's current state next to the error.
  if (changed != 1) {
    html::SettingsData d;
    try {
      d = loadSettingsData(h, req, owner);
    } catch (const std::exception& e) {
      logging::Error("UISettingsTOTPDisable: page", {{"owner_id", owner}, {"err", e.what()}});
      return res.Error("database error", 500);
    }
    return renderWithError(h, req, res, std::move(d), html::T(req.ctx, "flash.totp_incorrect"));
  }
  // Reached only when exactly one row changed, so the notification reports a real switch from on
  // to off.
  raiseSecurityNotification(h, req, owner, "totp_disabled", "flash.totp_disabled", "settings.notif.totp_disabled_body");
  settingsBack(res, req, "?flash=flash.totp_disabled");
}

// ---- the reset mail and the Google unlink ----

void UISettingsSendPasswordReset(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  std::string email;
  try {
    // The recipient is the address stored for the signed-in owner; nothing from the request body
    // is used, so the mail cannot be directed elsewhere.
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT email FROM owners WHERE id = $1::uuid", {q.OwnerID()}).Scan(email);
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsSendPasswordReset: lookup email", {{"owner_id", owner}, {"err", e.what()}});
    return settingsBack(res, req, "?flash=ERR:flash.could_not_send_reset#security");
  }
  ResetMailOutcome outcome;
  try {
    outcome = sendPasswordResetEmail(h, html::locale(req.ctx), owner, email);
  } catch (const std::exception& e) {
    logging::Error("UISettingsSendPasswordReset: send email", {{"owner_id", owner}, {"err", e.what()}});
    return settingsBack(res, req, "?flash=ERR:flash.could_not_send_reset#security");
  }
  // Each outcome returns its own redirect. Skipping because of a recent mail is reported as a
  // notice, whereas a missing mail transport carries the "ERR:" mark. A new outcome needs its own
  // case here, or the function would end without setting an answer.
  switch (outcome) {
    case ResetMailOutcome::Sent:
      logging::Info("UISettingsSendPasswordReset: reset email sent", {{"owner_id", owner}});
      return settingsBack(res, req, "?flash=flash.password_reset_sent#security");
    case ResetMailOutcome::SkippedFresh: return settingsBack(res, req, "?flash=flash.password_reset_recent#security");
    case ResetMailOutcome::NoTransport: return settingsBack(res, req, "?flash=ERR:flash.mail_not_configured#security");
  }
}

void UISettingsGoogleDisconnect(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Id and address are cleared in one statement, so the page cannot show a linked address
      // without a link behind it. Repeating the request on an account with no link changes nothing
      // and still answers with the success message.
      q.Exec("UPDATE owners SET google_id = NULL, google_email = NULL WHERE id = $1::uuid", {q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsGoogleDisconnect: db error", {{"owner_id", owner}, {"err", e.what()}});
    return settingsBack(res, req, "?flash=ERR:flash.could_not_disconnect_google");
  }
  logging::Info("UISettingsGoogleDisconnect: google disconnected", {{"owner_id", owner}});
  settingsBack(res, req, "?flash=flash.google_disconnected");
}

}  // namespace handler
