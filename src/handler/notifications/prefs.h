// Notification preferences: the loader (which makes the default rows) and the save, kept as
// functions the account settings page can call too; the preferences page with its save and its
// test mail; and the public page behind a category unsubscribe link (GET asks, POST writes).
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"

namespace handler {

struct NotificationPref {
  std::string Category;
  bool EmailEnabled = false;
  bool InAppEnabled = true;
  std::string Cadence;  // "immediate", "off", "digest" as stored; "" for a category without a row
};

// The owner's preferences by category key. Optional categories without a row read as the default
// the senders apply to them (e-mail off, in-app on); nothing is written. Security categories never
// have rows. Throws the store's errors ("query prefs: ...").
std::map<std::string, NotificationPref> loadNotificationPrefs(Handler& h, std::string_view ownerID);

// What the page shows for e-mail: "immediate" only when the flag is on and the cadence is neither
// "off" nor "digest" (nothing sends digests), else "off".
std::string shownCadence(const NotificationPref& p);

// Saves every optional category from a posted form in one transaction: the e-mail cadence from
// "cadence_<key>" ("off", anything else "immediate"), or, without that field, from the box
// "email_<key>" ("on": immediate); in-app from the box "inapp_<key>" ("on"). Throws the store's
// errors ("upsert pref <key>: ..."); nothing is half-saved.
void saveNotificationPrefs(Handler& h, std::string_view ownerID, const http::Values& form);

// GET /app/settings/notifications.
void UISettingsNotifications(Handler& h, http::Request& req, http::Response& res);
// POST /app/settings/notifications: saves and returns to the settings page's notifications tab with
// "flash.notification_prefs_saved".
void UISettingsNotificationsSave(Handler& h, http::Request& req, http::Response& res);
// POST /app/settings/notifications/test?category=<key>: a sample mail of an optional category to
// the owner through the send pipeline; the outcome as a flash on the page.
void UINotificationSendTest(Handler& h, http::Request& req, http::Response& res);

// GET and POST /notifications/unsubscribe[/{p}]: the link's owner, category, expiry and token
// (packed in {p}, else as fields); GET shows the question, POST turns the category's e-mail off.
void UINotificationUnsubscribe(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
