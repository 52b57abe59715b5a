// The landlord waitlist and the Australian landlord leads.
#include "handler/public/waitlist.h"

#include <re2/re2.h>

#include "antispam/antispam.h"
#include "auth/input_rules.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/public/home.h"
#include "jurisdiction/context.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/home.h"

namespace handler {

// Takes sign-ups from the public site and stores each in waitlist_signups and, for country AU,
// also as a lead in au_landlord_waitlist. UIWaitlistSignup checks for spam, normalises the
// address, tests it against the pattern and then writes; each way out renders the same home page.
// The two writes catch their own errors, so the lead is still attempted when the first insert
// failed. Both are upserts on the address, so a repeated sign-up changes its row and adds none.
bool waitlistEmailOK(std::string_view email) {
  static const RE2 re(R"(^[a-zA-Z0-9._%+\-]+@[a-zA-Z0-9.\-]+\.[a-zA-Z]{2,}$)");
  return !email.empty() && email.size() <= 254 && RE2::FullMatch(email, re);
}

void UIWaitlistSignup(Handler& h, http::Request& req, http::Response& res) {
  logging::Info("UIWaitlistSignup: enter");
  const std::string country(jurisdiction::CountryFromContext(req.ctx));
  auto home = [&] { render(res, req, [&](html::Html& b) { html::HomePage(b, req.ctx, country, h.cfg().AppDomain); }); };
  const std::string ip = clientIP(req);
  // An empty reason means the check passed. A rejected visitor gets the same page as an accepted
  // one; the reason goes to the log only.
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIWaitlistSignup: antispam rejected", {{"reason", why}, {"ip", ip}});
    return home();
  }
  const std::string email = auth::normalizeEmail(req.FormValue("email"));
  // A box left unticked is not sent with a form, so a later sign-up without it sets the stored
  // wish back to false.
  const bool notifyDemo = req.FormValue("notify_demo") == "on";
  if (!waitlistEmailOK(email)) return home();
  try {
    // The throw sends a missing database down the same path as a failed insert: logged, then the
    // home page.
    if (!h.DB) throw std::runtime_error("no database");
    // The first sign-up's address stays; a later one only changes the demo wish.
    h.DB->ExecNoRLS(
        "INSERT INTO waitlist_signups (email, notify_demo, ip_addr) VALUES ($1, $2, $3) "
        "ON CONFLICT (email) DO UPDATE SET notify_demo = EXCLUDED.notify_demo",
        {email, notifyDemo, ip});
    logging::Info("UIWaitlistSignup: stored",
                  {{"email", maskEmail(email)}, {"notify_demo", notifyDemo ? "true" : "false"}});
  } catch (const std::exception& e) {
    logging::Error("UIWaitlistSignup: store", {{"err", e.what()}});
  }
  // A sign-up on the Australian site is also a lead of the Australian landlord list.
  if (country == "AU")
    captureAULandlordWaitlist(h,
                              {.email = email, .source = "waitlist", .ip = ip, .userAgent = req.Header("User-Agent")});
  home();
}

void captureAULandlordWaitlist(Handler& h, const AULandlordLead& lead) {
  if (h.cfg().IsSelfHosted() || !h.DB) return;
  // Normalised here as well because callers may pass an address as typed.
  const std::string email = auth::normalizeEmail(lead.email);
  if (email.empty() || !auth::isValidEmail(email)) return;
  try {
    // nullIfEmpty is what makes the COALESCE rules work: an empty city becomes NULL, so a stored
    // "Perth" stays, while an empty string would replace it. The IP address and browser have no
    // COALESCE, so an empty one clears what was stored.
    h.DB->ExecNoRLS(
        "INSERT INTO au_landlord_waitlist (email, full_name, source, city, state_code, country_code, "
        "profile_share_id, ip_addr, user_agent, updated_at) VALUES ($1, $2, $3, $4, $5, 'AU', $6::uuid, $7, $8, $9) "
        "ON CONFLICT (LOWER(email)) DO UPDATE SET "
        "full_name = COALESCE(au_landlord_waitlist.full_name, EXCLUDED.full_name), source = EXCLUDED.source, "
        "ip_addr = EXCLUDED.ip_addr, user_agent = EXCLUDED.user_agent, "
        "state_code = COALESCE(EXCLUDED.state_code, au_landlord_waitlist.state_code), "
        "city = COALESCE(EXCLUDED.city, au_landlord_waitlist.city), "
        "profile_share_id = COALESCE(EXCLUDED.profile_share_id, au_landlord_waitlist.profile_share_id), "
        "updated_at = EXCLUDED.updated_at",
        {email, nullIfEmpty(lead.fullName), lead.source, nullIfEmpty(lead.city), nullIfEmpty(lead.stateCode),
         nullIfEmpty(lead.profileShareID), nullIfEmpty(lead.ip), nullIfEmpty(lead.userAgent), h.clock().Now()});
    logging::Info("captureAULandlordWaitlist: captured AU landlord lead",
                  {{"email", maskEmail(email)}, {"source", lead.source}});
  } catch (const std::exception& e) {
    logging::Error("captureAULandlordWaitlist: insert failed",
                   {{"email", maskEmail(email)}, {"source", lead.source}, {"err", e.what()}});
  }
}

}  // namespace handler
