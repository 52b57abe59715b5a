// The account settings page and its small posts: profile, tax, the second factor, the reset mail,
// the Google unlink, the bond service's landlord number and disconnection, the property-manager
// profile and conversion, the business number. Each post changes the signed-in owner's own rows
// and returns to /app/settings with a message (and the tab to open).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/settings/settings.h"

namespace handler {

// Everything the page shows. The owner row must be read (throws store errors, store::NotFound
// for a missing owner); every other source falls back quietly to empty with a warning.
html::SettingsData loadSettingsData(Handler& h, const http::Request& req, std::string_view ownerID);
// The page drawn again (422) after a refused post: the message above the tabs, `tab` open and what
// was typed put back by `typed` over the stored values.
void renderSettingsRefusal(Handler& h, http::Request& req, http::Response& res, std::string_view tab,
                           const std::string& message, const std::function<void(html::SettingsData&)>& typed);

void UISettingsPage(Handler& h, http::Request& req, http::Response& res);               // GET /app/settings
void UISettingsProfile(Handler& h, http::Request& req, http::Response& res);            // POST .../profile
void UISettingsTax(Handler& h, http::Request& req, http::Response& res);                // POST .../tax
void UISettingsTOTPSetup(Handler& h, http::Request& req, http::Response& res);          // POST .../totp/setup
void UISettingsTOTPEnable(Handler& h, http::Request& req, http::Response& res);         // POST .../totp/enable
void UISettingsTOTPDisable(Handler& h, http::Request& req, http::Response& res);        // POST .../totp/disable
void UISettingsSendPasswordReset(Handler& h, http::Request& req, http::Response& res);  // POST .../send-password-reset
void UISettingsGoogleDisconnect(Handler& h, http::Request& req, http::Response& res);   // POST .../google/disconnect
void UISettingsBondLandlordNumber(Handler& h, http::Request& req,
                                  http::Response& res);                              // POST .../bond-landlord-number
void UISettingsBondDisconnect(Handler& h, http::Request& req, http::Response& res);  // POST .../bond-disconnect
void UISettingsPMProfile(Handler& h, http::Request& req, http::Response& res);       // POST .../pm-profile
void UISettingsConvertToPM(Handler& h, http::Request& req, http::Response& res);     // POST .../convert-to-pm
void UISettingsNZBN(Handler& h, http::Request& req, http::Response& res);            // POST .../nzbn
// POST .../subdomain (cloud edition): claims, changes or clears the account's own host name.
void UISettingsSubdomain(Handler& h, http::Request& req, http::Response& res);

// POST .../delete-account (cloud edition): after the typed "DELETE", marks the account for deletion,
// ends its sessions and removes its bank connections; the purge removes the rest 30 days later.
void UISettingsDeleteAccount(Handler& h, http::Request& req, http::Response& res);
// 64 lower-case hex digits of HMAC-SHA256 of the lower-cased address under the secret key with the
// suffix ":email-hmac"; "" for an empty address.
std::string emailHMAC(std::string_view secretKey, std::string_view email);

// Before an account's rows are removed: its properties' facts (those with a LINZ address id) into
// the shared property register, their rent-schedule amounts and expenses into the anonymised
// histories. Three statements, each its own transaction in the operator scope; a failure is
// logged and the next runs.
void extractAnonymizedData(Handler& h, const std::string& ownerID);

// The daily purge (03:00 New Zealand time, cloud edition): every account whose deletion was asked
// for 720 hours or more ago is removed, one after the other; one that fails is logged and the next
// goes on. Returns the number of accounts removed.
int PurgeDeletedAccounts(Handler& h);

// What the purge of one account removed.
struct PurgeResult {
  std::vector<std::pair<std::string, std::int64_t>> rows;  // table and rows removed, tables with none left out
  std::int64_t unlinked = 0;  // other accounts' rows that named the account as the one who acted
  int objectsRemoved = 0, objectsFailed = 0;
};
// One account, when it is still marked at or before markedBy (nullopt otherwise, nothing done):
// one transaction that makes the anonymised extract (each statement under a savepoint: a failed
// one is logged and the rest goes on), reads the objects the account's rows name and deletes every
// row of the account (the owner row last); then the objects. Throws when the transaction fails
// (nothing of it stays, the extract neither); an object that cannot be removed is logged with its key.
// With requireMark false the account goes whether or not it is marked (the console's clean-up of
// test accounts); with extract false no anonymised extract is made of it.
struct PurgeOptions {
  bool requireMark = true;
  bool extract = true;
};
std::optional<PurgeResult> purgeAccount(Handler& h, const std::string& ownerID, runtime::TimePoint markedBy,
                                        PurgeOptions opts = {});

// The purge's tables, for the check against the schema: those emptied by their owner column; those
// without one that it reaches through a parent or a column naming the account; those that hold no
// account's rows.
struct PurgeTables {
  std::span<const std::string_view> byOwner;
  std::span<const std::string_view> reached;
  std::span<const std::string_view> noAccountRows;
};
PurgeTables purgeTables();

// The subdomain rules. A name no account may take (exact match; the caller normalises first).
bool isReservedSubdomain(std::string_view name);
// The posted field trimmed of Unicode white space and lower-cased.
std::string normalizeSubdomain(std::string_view field);
// The error flash of a normalised, non-empty name ("ERR:flash.subdomain_..."), or "" when valid:
// 3-30 bytes, only a-z 0-9 and "-", no hyphen at either end, not reserved.
std::string subdomainProblem(std::string_view name);

// The tax form's readings: one of the four labels else "GST"; the leading whole number of the
// field (0 when none can be read) with anything outside 0-99 taken as 15; the country upper-cased
// and trimmed when that leaves exactly two bytes, else "NZ".
std::string taxTypeOf(std::string_view field);
long taxRateOf(std::string_view field);
std::string taxCountryOf(std::string_view field);

// A landlord number as stored ("LNL-" and eight digits), or "" when the input holds no digit or
// more than eight.
std::string normalizeLandlordNumber(std::string_view input);

}  // namespace handler
