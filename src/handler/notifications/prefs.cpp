// Notification preferences, the preferences page, the test mail and the unsubscribe page.
#include "handler/notifications/prefs.h"

#include <fmt/format.h>

#include <chrono>

#include "handler/helpers.h"
#include "handler/mail/category_links.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "http/linkparams.h"
#include "i18n/i18n.h"
#include "mailer/wording.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/notifications/notifications.h"

namespace handler {
namespace {

// Reads and writes one row per owner and optional notification category, and answers the pages
// built on those rows. The preferences page goes through loadNotificationPrefs and
// saveNotificationPrefs; the test mail goes through SendEmail, whose status becomes a flash
// message. The unsubscribe page needs no session: it takes owner and category from a link whose
// token is checked before anything is written. Security categories are skipped by the save and
// refused by the test mail and the unsubscribe page.
constexpr std::string_view kPage = "/app/settings/notifications";

// The flash goes into the address as it is, so callers pass message keys, with "ERR:" in front for
// an error.
void redirectFlash(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, std::string(kPage).append("?flash=").append(flash));
}

}  // namespace

// The stored rows are read first and defaults only fill the gaps, so a default never replaces a
// saved choice.
std::map<std::string, NotificationPref> loadNotificationPrefs(Handler& h, std::string_view ownerID) {
  std::map<std::string, NotificationPref> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    store::Rows rows;
    try {
      // A NULL cadence is read as "immediate", which leaves the e-mail flag alone to decide what
      // shownCadence returns.
      rows = q.Query(
          "SELECT category, email_enabled, inapp_enabled, COALESCE(email_cadence, 'immediate') FROM "
          "notification_preferences WHERE owner_id = $1::uuid",
          {q.OwnerID()});
    } catch (const std::exception& e) {
      // Only a failed query gets this prefix; an error while the rows are read passes on as it is.
      throw store::Error(std::string("query prefs: ") + e.what());
    }
    while (rows.Next()) {
      NotificationPref p;
      rows.Scan(p.Category, p.EmailEnabled, p.InAppEnabled, p.Cadence);
      out[p.Category] = p;
    }
  });
  // A category without a row reads as its default (no e-mail, in-app on), as the senders read it;
  // showing the page writes nothing.
  for (const auto& c : notificationCategories())
    if (!c.IsSecurity && !out.contains(std::string(c.Key)))
      out[std::string(c.Key)] = {std::string(c.Key), false, true, ""};
  return out;
}

// A row switched off through an unsubscribe link can still hold "immediate" as its cadence; with
// the flag off it shows as "off".
std::string shownCadence(const NotificationPref& p) {
  return p.EmailEnabled && p.Cadence != "off" && p.Cadence != "digest" ? "immediate" : "off";
}

// A browser posts nothing for an unticked box, so a missing field counts as off. A form has to
// carry each optional category that should stay on.
void saveNotificationPrefs(Handler& h, std::string_view ownerID, const http::Values& form) {
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    for (const auto& c : notificationCategories()) {
      if (c.IsSecurity) continue;
      const std::string key(c.Key);
      std::string cadence;
      // The presence of the cadence field decides which rule applies: with
      // "cadence_rent=off&email_rent=on" the box is ignored and e-mail is off.
      if (form.Has("cadence_" + key)) cadence = form.Get("cadence_" + key) == "off" ? "off" : "immediate";
      else cadence = form.Get("email_" + key) == "on" ? "immediate" : "off";
      const bool inapp = form.Get("inapp_" + key) == "on";
      try {
        // Flag and cadence come from the same value, so after a save they agree: false with "off",
        // true with "immediate".
        q.Exec(
            "INSERT INTO notification_preferences (owner_id, category, email_enabled, inapp_enabled, email_cadence, "
            "updated_at) VALUES ($1::uuid, $2, $3, $4, $5, $6) ON CONFLICT (owner_id, category) DO UPDATE SET "
            "email_enabled = EXCLUDED.email_enabled, inapp_enabled = EXCLUDED.inapp_enabled, "
            "email_cadence = EXCLUDED.email_cadence, updated_at = EXCLUDED.updated_at",
            {q.OwnerID(), key, cadence != "off", inapp, cadence, h.clock().Now()});
      } catch (const std::exception& e) {
        // Rethrown and not swallowed, because leaving the callback by an exception is what undoes
        // the categories already written.
        throw store::Error(fmt::format("upsert pref {}: {}", key, e.what()));
      }
    }
  });
}

void UISettingsNotifications(Handler& h, http::Request& req, http::Response& res) {
  std::map<std::string, NotificationPref> prefs;
  try {
    prefs = loadNotificationPrefs(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UISettingsNotifications: load prefs", {{"owner_id", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  html::NotificationPrefsPageData d;
  for (const auto& c : notificationCategories()) {
    if (c.IsSecurity) {
      // Security categories are listed with their texts only, since they have no setting to
      // choose.
      d.Security.emplace_back(std::string(c.LabelKey), std::string(c.DescKey));
      continue;
    }
    html::NotificationPrefRow r{std::string(c.Key), std::string(c.LabelKey), std::string(c.DescKey)};
    if (auto it = prefs.find(r.Key); it != prefs.end()) {
      r.EmailOn = it->second.EmailEnabled;
      r.Cadence = shownCadence(it->second);
      r.InApp = it->second.InAppEnabled;
    } else {
      r.Cadence = "off";
    }
    d.Optional.push_back(std::move(r));
  }
  d.Flash = req.Query("flash");
  // A message in flashErr replaces the one in flash and takes the "ERR:" form.
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;
  render(res, req, [&](html::Html& out) { html::NotificationPrefsPage(out, req.ctx, d); });
}

void UISettingsNotificationsSave(Handler& h, http::Request& req, http::Response& res) {
  // Either form (this page's or the settings page's tab) returns to the settings page's tab.
  try {
    saveNotificationPrefs(h, req.ctx.ownerID, req.PostForm());
  } catch (const std::exception& e) {
    logging::Error("UISettingsNotificationsSave: save prefs", {{"owner_id", req.ctx.ownerID}, {"err", e.what()}});
    return uiRedirect(res, req, "/app/settings?flash=ERR:flash.err_could_not_save#notifications");
  }
  uiRedirect(res, req, "/app/settings?flash=flash.notification_prefs_saved#notifications");
}

void UINotificationSendTest(Handler& h, http::Request& req, http::Response& res) {
  std::string category = req.Query("category");
  // The form field is read only when the query names no category.
  if (category.empty()) category = req.PostForm().Get("category");
  if (!isOptionalCategory(category)) return redirectFlash(res, req, "ERR:flash.notif_test_unknown_category");
  const std::string& owner = req.ctx.ownerID;
  std::string email, name;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(email, ''), COALESCE(full_name, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()})
          .Scan(email, name);
    });
  } catch (const std::exception&) {
    // A failed read gets the same answer as an account without an address, and a half-read value
    // is dropped.
    email.clear();
  }
  if (email.empty()) return redirectFlash(res, req, "ERR:flash.notif_test_email_missing");
  const auto now = h.clock().Now();
  EmailSpec spec;
  spec.OwnerID = owner;
  spec.Category = category;
  // The clock's nanoseconds make a test at a new moment a new message; two at the same instant
  // would share the key.
  spec.MessageKey = fmt::format("notif-test:{}:{}:{}", owner, category,
                                std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
  spec.To = email;
  spec.Subject = "Test: " + category + " notification";
  // Name and category are escaped because the body is HTML.
  spec.Body = "<!doctype html><html><body>\n<p>" + html::Escape(mailer::greeting("Hi", name)) +
              "</p>\n<p>This is a test email sent from your TallowBrook notification "
              "settings.</p>\n<p>Category: <strong>" +
              html::Escape(category) +
              "</strong></p>\n<p>If you received this, your email delivery pipeline for this category is working "
              "end-to-end.</p>\n</body></html>";
  spec.UnsubKind = "category";
  spec.UnsubVal = category;
  const SendResult sent = SendEmail(h, spec);
  // Stays in force for a status not named below.
  std::string flash = "ERR:flash.notif_test_failed";
  if (sent.Status == "sent") flash = "flash.notif_test_sent";
  else if (sent.Status == "category_off") flash = "ERR:flash.notif_test_category_off";
  else if (sent.Status == "smtp_disabled") flash = "ERR:flash.notif_test_smtp_unconfigured";
  else if (sent.Status == "smtp_failed") flash = "ERR:flash.notif_test_smtp_failed";
  else if (sent.Status == "already_sent") flash = "ERR:flash.notif_test_already_sent";
  redirectFlash(res, req, flash);
}

void UINotificationUnsubscribe(Handler& h, http::Request& req, http::Response& res) {
  std::string oid, cat, exp, token;
  bool packed = false;
  if (std::string p = req.Param("token"); !p.empty())
    if (auto v = http::unpackLinkParams(p)) {
      // A key that is missing or has no value gives an empty string, which the check for missing
      // values then refuses.
      auto first = [&](const char* k) {
        auto it = v->find(k);
        return it == v->end() || it->second.empty() ? std::string() : it->second.front();
      };
      oid = first("oid"), cat = first("cat"), exp = first("exp"), token = first("token");
      // Once a packed segment has been read the separate fields are ignored, so values from two
      // sources never mix.
      packed = true;
    }
  if (!packed) {
    oid = req.FormValue("oid"), cat = req.FormValue("cat"), exp = req.FormValue("exp"), token = req.FormValue("token");
  }
  auto result = [&](const std::string& error, const std::string& label) {
    render(res, req, [&](html::Html& out) { html::UnsubscribePage(out, req.ctx, error, label); });
  };
  if (oid.empty() || cat.empty() || exp.empty() || token.empty()) return result("Invalid unsubscribe link.", "");
  // The loop finds the label and tests the category at once: a label still empty means an unknown
  // or a security category.
  std::string label;
  for (const auto& c : notificationCategories())
    if (!c.IsSecurity && c.Key == cat) label = i18n::T("en", c.LabelKey);
  if (label.empty()) return result("Invalid notification category.", "");
  // The shape of the id is checked first, so neither NormalizeID nor the token check runs on
  // something that is no UUID.
  if (!runtime::Valid(oid) || !ValidateUnsubscribeToken(h, store::NormalizeID(oid), cat, exp, token))
    return result("Invalid or expired unsubscribe link.", "");
  const std::string owner = store::NormalizeID(oid);
  // Only POST goes on to write, so opening the link, or a mail program fetching it ahead, leaves
  // the settings alone.
  if (req.method != "POST") {
    render(res, req, [&](html::Html& out) { html::UnsubscribeConfirmPage(out, req.ctx, label, oid, cat, exp, token); });
    return;
  }
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // On an existing row only the e-mail flag and the update time change; in-app and cadence
      // stay as chosen. A new row gets in-app on, the default that applied without a row.
      q.Exec(
          "INSERT INTO notification_preferences (owner_id, category, email_enabled, inapp_enabled, updated_at) "
          "VALUES ($1::uuid, $2, false, true, $3) ON CONFLICT (owner_id, category) DO UPDATE SET "
          "email_enabled = false, updated_at = EXCLUDED.updated_at",
          {q.OwnerID(), cat, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UINotificationUnsubscribe: disable email",
                   {{"owner_id", owner}, {"category", cat}, {"err", e.what()}});
    return result("Something went wrong. Please try again.", "");
  }
  logging::Info("UINotificationUnsubscribe: email disabled", {{"owner_id", owner}, {"category", cat}});
  // An empty error together with a label is how the page is told of success.
  result("", label);
}

}  // namespace handler
