// The account settings page's routes.
#include "server/settings_routes.h"

#include "handler/pm/directory_profile.h"
#include "handler/settings/settings.h"
#include "server/routes.h"

namespace server {

void addSettingsRoutes(http::Router& app, handler::Handler& h) {
  using namespace handler;
  app.Get("/app/settings", bind(h, UISettingsPage));
  app.Post("/app/settings/profile", bind(h, UISettingsProfile));
  app.Post("/app/settings/tax", bind(h, UISettingsTax));
  app.Post("/app/settings/nzbn", bind(h, UISettingsNZBN));

  app.Post("/app/settings/totp/setup", bind(h, UISettingsTOTPSetup));
  app.Post("/app/settings/totp/enable", bind(h, UISettingsTOTPEnable));
  app.Post("/app/settings/totp/disable", bind(h, UISettingsTOTPDisable));
  app.Post("/app/settings/send-password-reset", bind(h, UISettingsSendPasswordReset));
  app.Post("/app/settings/google/disconnect", bind(h, UISettingsGoogleDisconnect));

  // The tenancy-services panel lives on the page's bond tab.
  app.Get("/app/settings/bond", redirectTo("/app/settings#bond", 302));
  app.Post("/app/settings/bond-landlord-number", bind(h, UISettingsBondLandlordNumber));
  app.Post("/app/settings/bond-disconnect", bind(h, UISettingsBondDisconnect));

  app.Post("/app/settings/pm-profile", bind(h, UISettingsPMProfile));
  app.Post("/app/settings/convert-to-pm", bind(h, UISettingsConvertToPM));
  app.Post("/app/settings/pm-directory", bind(h, UISettingsPMDirectoryProfile));

  // Cloud edition only: an instance's host has no subdomains, and an instance has no operator to
  // reactivate its one account once it asked to be deleted.
  if (h.Cfg && !h.cfg().IsSelfHosted()) {
    app.Post("/app/settings/subdomain", bind(h, UISettingsSubdomain));
    app.Post("/app/settings/delete-account", bind(h, UISettingsDeleteAccount));
  }
}

}  // namespace server
