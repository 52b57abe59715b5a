// The account settings page: one tabbed page (account, security, tenancy services, notifications,
// tax, domain, directory, team, integrations) drawn from SettingsData, every panel that applies rendered at
// once and the visible one chosen in the browser (settings.js).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The account row as the page shows it; optional columns stay absent rather than empty.
struct SettingsOwner {
  std::string ID, Email, FullName;
  std::optional<std::string> CompanyName, Subdomain, NZBN;
  std::string Country, TaxType;
  long TaxRatePct = 0;
  bool TOTPEnabled = false;
  std::string GoogleEmail, EmailAlias;
  std::optional<std::string> DeletionRequestedAt;  // "7 March 2026" when a deletion is pending
  std::string AccountType = "landlord";
  // The property-manager profile.
  std::optional<std::string> PMCompanyName;
  bool PMDirectoryListed = false;
  std::optional<std::string> PMDescription, PMRegion, PMWebsite, PMDBA, PMPhone;
  std::vector<std::string> PMServiceAreas;
  std::optional<double> PMFeeMgmtFrom, PMFeeMgmtTo;
  std::optional<bool> PMFeeMgmtGST;
  std::optional<std::string> PMFeeLetting, PMFeeInspection, PMFeeMarkup;

  bool IsPM() const { return AccountType == "pm"; }
};

struct SettingsNotifCategory {
  std::string Key, LabelKey, DescKey;
};
struct SettingsNotifPref {
  bool EmailEnabled = false, InAppEnabled = false;
};

struct SettingsShareRow {
  std::string ID, RecipientEmail, RecipientName, Role, ExpiresAt;
  bool Revoked = false;
  std::string LastViewedAt;
  long ViewCount = 0;
};

// The self-updater's report on an instance (absent without an updater).
struct SettingsUpdate {
  std::string CurrentVersion, LatestVersion, ReleaseNotes, Error;
  std::string LastChecked;  // "7 March 2026 14:05"; empty before the first check
  bool Ready = false;       // a verified newer executable waits to be applied
};

struct SettingsData {
  SettingsOwner Owner;
  std::string TOTPSetupURI;  // otpauth URI of a second factor set up but not yet on
  std::string Flash;         // the banner's value ("ERR:" marks an error)
  std::string Error;         // a translated error text above the tabs
  std::string Tab;           // the tab open when the page is drawn ("" is the account tab)
  // The share form as typed, when a share was refused.
  std::string ShareEmail, ShareName, ShareNote;
  bool HasPassword = false;
  bool MBIEBondEnabled = false;
  bool BondConnected = false;
  std::string BondLandlordNumber;
  bool BondTokenExpired = false;
  bool BondRegistrationPending = false;
  std::string OwnerFullName, OwnerEmail;
  std::string EmailPrefix, AppDomain;
  std::vector<SettingsNotifCategory> NotifSecurity, NotifOptional;
  std::optional<std::map<std::string, SettingsNotifPref>> NotifPrefs;
  bool IsSelfHosted = false;
  bool CloudLinked = false;        // the instance is linked to a cloud account (the migration buttons need it)
  bool GoogleConfigured = false;   // Google sign-in is configured
  bool ShareLinksPossible = true;  // a public address exists for share links
  std::vector<SettingsShareRow> Shares;
  std::optional<SettingsUpdate> Update;
  // The listing site: configured (a consumer key is set), and the owner's stored connection.
  bool TradeMeConfigured = false;
  bool TradeMeConnected = false;
  std::string TradeMeNickname;
  std::string TradeMeConnectedAt;  // "7 Mar 2025"
};

// The whole page in the application shell (title "Settings", sidebar item "settings").
void SettingsPage(Html& h, const http::RequestContext& ctx, const SettingsData& d);

// "otpauth://totp/TallowBrookNZ:<email as a path segment>?secret=<secret>&issuer=TallowBrookNZ".
std::string totpSetupURI(std::string_view email, std::string_view secret);

}  // namespace html
