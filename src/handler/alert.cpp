// Operator alerts and the mail logo.
#include "handler/alert.h"

#include <mutex>

#include "mailer/mailer.h"
#include "runtime/log.h"
#include "static/static.h"
#include "templates/html.h"

namespace handler {

// Both settings are checked before a sender is chosen, so a call without them is skipped even when
// the caller passes its own sender.
void alertAdmin(const runtime::Config& cfg, std::string_view subject, std::string_view body, mailer::Sender* sender) {
  if (cfg.OverlordSeedEmail.empty() || cfg.SMTPHost.empty()) {
    logging::Warn("alertAdmin: skipped (no SMTP or no seed email)", {{"subject", std::string(subject)}});
    return;
  }
  mailer::Mailer smtp = mailer::MailerFromConfig(cfg);
  smtp.TestMode = false;  // alerts reach the operator also outside production
  // The fallback points at a local object, so it must not be used after this function returns.
  if (!sender) sender = &smtp;
  // Subject and body may quote outside input: both are escaped in the HTML part.
  std::string html = "<!DOCTYPE html><html><body><p><strong>" + html::Escape(subject) + "</strong></p><p>" +
                     html::Escape(body) + "</p><p style=\"color:#6b7280;font-size:12px\">Sent by TallowBrook " +
                     html::Escape(cfg.AppEnv) + " instance</p></body></html>";
  try {
    // The subject line takes the raw text, because entities would show up literally in a mail
    // header; the HTML part has the escaped copy.
    sender->SendWithCC(cfg.OverlordSeedEmail, "", "[TallowBrook Alert] " + std::string(subject), html);
  } catch (const std::exception& e) {
    logging::Error("alertAdmin: send failed", {{"subject", std::string(subject)}, {"err", e.what()}});
  }
}

const std::optional<std::string>& logoPNG() {
  static std::once_flag once;
  static std::optional<std::string> logo;
  // A missing file also completes the call, so the empty result is kept and the warning is not
  // repeated.
  std::call_once(once, [] {
    if (const embed::File* f = staticfiles::Find("logo.png")) logo = std::string(f->data);
    else logging::Warn("logoPNG: could not read embedded logo.png", {{"err", "file does not exist"}});
  });
  return logo;
}

}  // namespace handler
