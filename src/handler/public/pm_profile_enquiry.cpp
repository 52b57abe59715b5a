// The enquiry to a public profile: the form's post becomes a pending action of kind "pm_enquiry"
// that the enquirer confirms from their mailbox; its release stores the enquiry, puts it into a
// claimed manager's lead inbox and mails the manager; the consent post after it.
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>

#include "antispam/antispam.h"
#include "auth/client_address.h"
#include "auth/input_rules.h"
#include "auth/signed_link.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/public/pending_actions.h"
#include "handler/public/pm_profiles.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "model/pm_profile.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/html.h"
#include "templates/mail/enquiry.h"
#include "templates/public/pending_actions.h"
#include "templates/public/pm_directory.h"

namespace handler {
namespace {

// Carries an enquiry from form to manager in two stages joined by a JSON payload. The post handler
// checks the form and stores nothing but a pending action; releasePMEnquiryAction later decodes
// that payload, loads the profile again, writes the rows inside the caller's transaction and
// returns a callback that mails and redirects. The redirect carries a signed token naming the
// stored enquiry, which the consent handler verifies before it updates that row. Database steps of
// the release fail separately, so a lost row does not by itself stop the mail.
constexpr std::int64_t kConsentSeconds = 86400;
// 30 days, 2,592,000 seconds.
constexpr std::int64_t kUnsubLinkSeconds = 30LL * 86400;

// Reset comes first so that nothing already put into the response is left beside the plain error
// text.
void pmProfileEnquiryPlain(http::Response& res, int status, std::string_view text) {
  res.Reset();
  res.Error(text, status);
}

// Filled by UIPMProfileEnquiryPost: pid is the profile id, pm its name, sb the suburb, r the role
// and ref the Referer header. rc is the rent in cents, empty when none was readable.
struct EnquiryPayload {
  std::string pid, pm, n, e, p, m, sb, r, ip, ua, ref;
  std::optional<std::int64_t> rc;
};

// The payload waits in the pending action until it is confirmed, so these keys must stay readable
// by pmProfileEnquiryDecode. An absent rc key, not a zero, means that no rent was given.
std::string encode(const EnquiryPayload& x) {
  nlohmann::json j = {{"pid", x.pid}, {"n", x.n}, {"e", x.e},   {"p", x.p},   {"m", x.m},
                      {"sb", x.sb},   {"r", x.r}, {"ip", x.ip}, {"ua", x.ua}, {"ref", x.ref}};
  if (!x.pm.empty()) j["pm"] = x.pm;
  if (x.rc) j["rc"] = *x.rc;
  return j.dump();
}

EnquiryPayload pmProfileEnquiryDecode(const std::string& text) {
  auto j = nlohmann::json::parse(text);  // throws on malformed text
  if (!j.is_object()) throw std::runtime_error("not an object");
  EnquiryPayload x;
  // A missing key becomes an empty string, but a key holding another type, such as a number, makes
  // value() throw. Only rc is lenient: anything but an integer counts as no rent.
  x.pid = j.value("pid", ""), x.pm = j.value("pm", ""), x.n = j.value("n", ""), x.e = j.value("e", "");
  x.p = j.value("p", ""), x.m = j.value("m", ""), x.sb = j.value("sb", ""), x.r = j.value("r", "");
  x.ip = j.value("ip", ""), x.ua = j.value("ua", ""), x.ref = j.value("ref", "");
  if (j.contains("rc") && j["rc"].is_number_integer()) x.rc = j["rc"].get<std::int64_t>();
  return x;
}

// Whole dollars read from the start of the text (an optional sign, then digits; what follows is
// ignored); nothing unless above zero.
std::optional<std::int64_t> rentCents(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // At most 12 digits are taken, so the amount times 100 always fits in 64 bits. The sign is
  // skipped because from_chars accepts no plus: "+450 pw" reads 450 and returns 45000, while
  // "-450", "0" and "pw" return nothing.
  size_t j = i;
  while (j < text.size() && j - i < 12 && text[j] >= '0' && text[j] <= '9') ++j;
  if (j == i) return std::nullopt;
  std::int64_t dollars = 0;
  std::from_chars(text.data() + i, text.data() + j, dollars);
  if (text[0] == '-' || dollars <= 0) return std::nullopt;
  return dollars * 100;
}

// "5 Mar 2025, 2:07pm" in New Zealand time.
std::string receivedAt(store::TimePoint t) {
  // Looked up once, on the first call, and kept for later ones.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  const auto local = nz.ToLocal(t);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  // The local day count is only relabelled as sys_days to split it into year, month and day; no
  // second zone shift happens.
  const std::chrono::year_month_day d{std::chrono::sys_days(day.time_since_epoch())};
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(local - day).count();
  const int hour24 = int(minutes / 60), minute = int(minutes % 60);
  // Hours 0 and 12 both show as 12: minute 5 of the day gives "12:05am", and minute 847 gives hour
  // 14, minute 7, so "2:07pm".
  const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  char mm[3] = {char('0' + minute / 10), char('0' + minute % 10), 0};
  return std::to_string(unsigned(d.day())) + " " + std::string(html::monthShortName(unsigned(d.month()))) + " " +
         std::to_string(int(d.year())) + ", " + std::to_string(hour12) + ":" + mm + (hour24 < 12 ? "am" : "pm");
}

// The profile an enquiry is for: its own fields, an agent's city from its office when its own is
// missing, and the page address (three segments for an agent).
struct EnquiryTarget {
  std::string name, slug, city, citySlug, email, claimedBy, pagePath;
};

// Returns nothing when the profile is not visible, when its parent office is hidden or opted out,
// or when name, slug or city slug is missing or empty. The LEFT JOIN keeps profiles without a
// parent, and NULLIF makes an empty city count as missing so the office's is used.
std::optional<EnquiryTarget> loadTarget(store::Querier& q, const std::string& id) {
  std::optional<std::string> name, slug, city, citySlug, officeSlug;
  std::string email, claimedBy, kind;
  if (!q.QueryRow(
            "SELECT p.name, p.slug, COALESCE(NULLIF(p.city, ''), o.city), COALESCE(NULLIF(p.city_slug, ''), "
            "o.city_slug), COALESCE(p.email_enquiry, ''), COALESCE(CAST(p.claimed_owner_id AS TEXT), ''), p.kind, "
            "o.slug FROM public_pm_profiles p LEFT JOIN public_pm_profiles o ON o.id = p.parent_id WHERE p.id = $1 AND " +
                model::pmProfileVisible("p") +
                " AND (p.parent_id IS NULL OR (o.hidden = false AND o.opted_out_at IS NULL))",
            {id})
           .TryScan(name, slug, city, citySlug, email, claimedBy, kind, officeSlug))
    return std::nullopt;
  if (!name || !slug || !city || !citySlug || name->empty() || slug->empty() || citySlug->empty()) return std::nullopt;
  EnquiryTarget t{*name, *slug, *city, *citySlug, email, claimedBy, ""};
  // An agent "jo" of office "acme" in "napier" gets /property-managers/napier/acme/jo; any other
  // kind gets only city and slug.
  t.pagePath = "/property-managers/" + t.citySlug + "/" +
               (kind == "agent" && officeSlug && !officeSlug->empty() ? *officeSlug + "/" : "") + t.slug;
  return t;
}

void pmProfileEnquiryExpiredPage(http::Request& req, http::Response& res) {
  res.Reset();
  render(res, req, [&](html::Html& out) { html::VerifiedActionExpiredPage(out, req.ctx); });
  res.status = 200;
}

// Works on the caller's transaction and sends nothing itself; mail and redirect wait in the
// returned callback. A malformed payload throws, while a profile that can no longer be loaded
// yields the expired page and an empty callback.
PendingAfterCommit releasePMEnquiryAction(Handler& h, store::Querier& tx, http::Request& req, http::Response& res,
                                          const std::string& raw) {
  EnquiryPayload x;
  try {
    x = pmProfileEnquiryDecode(raw);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("unmarshal enquiry payload: ") + e.what());
  }
  const std::string pid = store::NormalizeID(x.pid);
  std::optional<EnquiryTarget> t;
  if (runtime::Valid(pid)) {
    try {
      // On PostgreSQL a failed statement blocks the rest of its transaction until a rollback. Each
      // database step here therefore has its own savepoint, so its error can be caught and the
      // later steps still run.
      store::Savepoint(tx, [&](store::Querier& q) { t = loadTarget(q, pid); });
    } catch (const std::exception& e) {
      logging::Warn("releasePMEnquiryAction: load", {{"err", e.what()}, {"id", pid}});
    }
  }
  if (!t) {
    pmProfileEnquiryExpiredPage(req, res);
    return {};
  }
  // One timestamp serves both the enquiry and the lead, so the two rows agree.
  const std::string now = store::FormatTime(h.clock().Now());
  std::string enquiryID;
  try {
    store::Savepoint(tx, [&](store::Querier& q) {
      q.QueryRow(
           "INSERT INTO public_pm_enquiries (profile_id, from_name, from_email, from_phone, message, source_page, ip, "
           "user_agent, contact_role, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id::text",
           {pid, x.n, x.e, nullIfEmpty(x.p), x.m, x.ref, nullIfEmpty(x.ip), x.ua, x.r, now})
          .Scan(enquiryID);
    });
  } catch (const std::exception& e) {
    logging::Error("releasePMEnquiryAction: insert enquiry", {{"err", e.what()}, {"id", pid}});
    // An empty id is the mark for "not stored": it later leaves the consent token empty and skips
    // the delivery update. Clearing covers a failure after Scan has already filled it.
    enquiryID.clear();
  }
  std::string to;
  // Only a claimed profile has an owner whose inbox can take the lead. The same id fills
  // pm_owner_id and owner_id, and source_slug is city and slug, as in "napier/acme".
  if (!t->claimedBy.empty()) {
    try {
      store::Savepoint(tx, [&](store::Querier& q) {
        q.Exec(
            "INSERT INTO pm_directory_leads (pm_owner_id, owner_id, name, email, phone, suburb, rent_sought_cents, message, "
            "source, source_slug, created_ip, user_agent, created_at) VALUES ($1::uuid, $1::uuid, $2, $3, $4, $5, $6, $7, "
            "'public_profile', $8, $9, $10, $11)",
            {t->claimedBy, x.n, x.e, nullIfEmpty(x.p), nullIfEmpty(x.sb), x.rc, x.m, t->citySlug + "/" + t->slug, x.ip,
             x.ua, now});
      });
    } catch (const std::exception& e) {
      logging::Error("releasePMEnquiryAction: bridge to pm inbox", {{"err", e.what()}, {"pmOwner", t->claimedBy}});
    }
    try {
      std::optional<std::string> accountEmail;
      store::Savepoint(tx, [&](store::Querier& q) {
        q.QueryRow("SELECT email FROM owners WHERE id = $1::uuid", {t->claimedBy}).TryScan(accountEmail);
      });
      to = accountEmail.value_or("");
    } catch (const std::exception&) {
    }
    // The owner's account address wins; a missing owner, an empty address or a failed lookup falls
    // back to the profile's enquiry address.
    if (to.empty()) to = t->email;
  } else {
    to = t->email;
  }
  const std::string domain = h.cfg().AppDomain;
  std::string body, subject;
  // Without a recipient the body stays empty, which the callback reads as "send no mail".
  if (!to.empty()) {
    html::PMEnquiryEmailData m;
    m.ProfileName = t->name;
    m.ProfileURL = "https://" + domain + "/property-managers/" + t->citySlug + "/" + t->slug;
    m.CityName = t->city;
    m.EnquirerName = x.n, m.EnquirerEmail = x.e, m.EnquirerPhone = x.p, m.Suburb = x.sb, m.Message = x.m;
    // Cents go back to whole dollars: 45000 becomes "$450/wk".
    if (x.rc) m.RentSoughtStr = "$" + std::to_string(*x.rc / 100) + "/wk";
    m.ReceivedAt = receivedAt(h.clock().Now());
    // Claim and unsubscribe links go only to unclaimed profiles. The unsubscribe token signs both
    // the profile id and the address, which here is the one being mailed.
    if (t->claimedBy.empty()) {
      m.ClaimURL = "https://" + domain + "/property-managers/claim/" + pid;
      m.UnsubscribeURL =
          "https://" + domain + "/property-managers/unsub/" +
          auth::pmSignedToken(h.cfg().SecretKey, "unsub:" + pid + ":" + t->email, kUnsubLinkSeconds, h.clock());
    }
    try {
      html::Html out;
      html::PMEnquiryEmailHTML(out, req.ctx, m, domain);
      body = out.take();
      subject = html::PMEnquiryEmailSubject(req.ctx, t->name, x.n);
    } catch (const std::exception& e) {
      logging::Error("releasePMEnquiryAction: render email", {{"err", e.what()}});
      // The body may already be filled when building the subject throws, so it is cleared to keep
      // a mail without its subject from going out.
      body.clear();
    }
  }
  // The "consent:" prefix is what UIPMEnquiryConsentPost looks for, and it keeps tokens of other
  // purposes signed with the same key apart.
  const std::string ctok =
      enquiryID.empty() ? ""
                        : auth::pmSignedToken(h.cfg().SecretKey, "consent:" + enquiryID, kConsentSeconds, h.clock());
  const std::string target = t->pagePath + "?sent=1&ctok=" + ctok;
  // Strings are captured by value because this function's locals are gone when the callback runs;
  // h is held by reference and must outlive it.
  return [&h, to, subject, body, enquiryID, target](http::Request&, http::Response& res) {
    if (!body.empty()) {
      auto sender = mailSender(h, "pm_enquiry");
      if (!sender) {
        logging::Error("releasePMEnquiryAction: send email", {{"err", "no mail transport"}, {"to", to}});
      } else {
        // The background task gets the store and clock as plain pointers, not the request or
        // response, which may end before the mail is sent. Both must live until the task finishes.
        store::Store* db = h.DB;
        const runtime::Clock* clock = &h.clock();
        runtime::Go("pm enquiry mail", [sender, db, clock, to, subject, body, enquiryID] {
          try {
            sender->SendHTML(to, subject, body, stripHTMLForText(body));
          } catch (const std::exception& e) {
            logging::Error("releasePMEnquiryAction: send email", {{"err", e.what()}, {"to", to}});
            return;
          }
          // Reached only after SendHTML returned without throwing, so delivered_to and
          // delivered_at are not set for a failed send. An error in the update itself is dropped.
          if (enquiryID.empty()) return;
          try {
            db->ExecNoRLS("UPDATE public_pm_enquiries SET delivered_to = $2, delivered_at = $3 WHERE id = $1",
                          {enquiryID, to, store::FormatTime(clock->Now())});
          } catch (const std::exception&) {
          }
        });
      }
    }
    // Does not wait for the mail, whose failure appears only in the log. Status 303 makes the
    // browser fetch the profile page with GET.
    res.Redirect(target, 303);
  };
}

}  // namespace

// Ties the kind that UIPMProfileEnquiryPost puts on its pending actions to the release function
// that can decode their payload.
void registerPMEnquiryKind() {
  registerPendingKind(std::string(kPMEnquiryKind),
                      {releasePMEnquiryAction, "pm.enquiry.confirm_blurb", "verify.confirm_title"});
}

// Sends a GET of the enquiry address to the form on the profile page. The route parameter is
// called "city" but holds the profile id; a bad id, an unknown profile and a database error all
// answer 404.
void UIPMProfileEnquiryGetRedirect(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = store::NormalizeID(req.Param("city"));
  if (!runtime::Valid(id)) return pmProfileEnquiryPlain(res, 404, kNotFound);
  std::string citySlug, officeSlug, slug;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(NULLIF(p.city_slug, ''), o.city_slug, ''), COALESCE(o.slug, ''), COALESCE(p.slug, '') FROM "
           "public_pm_profiles p LEFT JOIN public_pm_profiles o ON o.id = p.parent_id WHERE p.id = $1",
           {id})
          .TryScan(citySlug, officeSlug, slug);
    });
  } catch (const std::exception&) {
    return pmProfileEnquiryPlain(res, 404, kNotFound);
  }
  if (citySlug.empty() || slug.empty()) return pmProfileEnquiryPlain(res, 404, kNotFound);
  res.Redirect("/property-managers/" + citySlug + "/" + (officeSlug.empty() ? "" : officeSlug + "/") + slug +
                   "#enquiry",
               303);
}

// Validates in order and stops at the first refusal, with the spam check ahead of the form fields.
// No enquiry row is written here; that waits for the release.
void UIPMProfileEnquiryPost(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = store::NormalizeID(req.Param("city"));
  if (id.empty()) return pmProfileEnquiryPlain(res, 404, kNotFound);
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Info("UIPMProfileEnquiryPost: antispam rejected", {{"err", why}});
    return pmProfileEnquiryPlain(res, 400, "spam check failed");
  }
  // Trimming first means that a field of spaces counts as empty in the required check below.
  auto field = [&](const char* k) { return std::string(auth::trimSpace(req.FormValue(k))); };
  const std::string name = field("name"), email = field("email"), message = field("message"), phone = field("phone"),
                    suburb = field("suburb"), rent = field("rent_sought"), role = field("role");
  if (name.empty() || email.empty() || message.empty())
    return pmProfileEnquiryPlain(res, 400, "name, email, and message are required");
  input::Check typed;
  typed.Text({"name", "Name", input::kNotesChars}, name)
      .Text({"email", "Email", input::kNotesChars}, email)
      .Text({"phone", "Phone", input::kNotesChars}, phone)
      .Text({"message", "Message", input::kNotesChars}, message)
      .Text({"suburb", "Suburb", input::kNotesChars}, suburb)
      .Text({"rent_sought", "Rent sought", input::kNotesChars}, rent);
  if (typed.refusal()) return pmProfileEnquiryPlain(res, 422, typed.refusal()->message);
  if (role != "tenant" && role != "landlord")
    return pmProfileEnquiryPlain(res, 400, i18n::T(req.ctx.locale, "pm.profile.enquiry.role_required"));
  if (email.find('@') == std::string::npos) return pmProfileEnquiryPlain(res, 400, "invalid email");
  std::optional<std::string> profileName;
  std::optional<std::string> optedOut;
  try {
    // The order matters: an invalid id short-circuits before it reaches the query. Unknown, hidden
    // and opted-out profiles give the same 404, so the answer does not tell them apart.
    if (!runtime::Valid(id) ||
        !h.DB->QueryRowNoRLS(
                 "SELECT name, CAST(opted_out_at AS TEXT) FROM public_pm_profiles WHERE id = $1 AND hidden = false",
                 {id})
             .TryScan(profileName, optedOut) ||
        optedOut)
      return pmProfileEnquiryPlain(res, 404, kNotFound);
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileEnquiryPost: load", {{"err", e.what()}, {"id", id}});
    return pmProfileEnquiryPlain(res, 500, "server error");
  }
  EnquiryPayload x;
  x.pid = id, x.pm = profileName.value_or(""), x.n = name, x.e = email, x.p = phone, x.m = message, x.sb = suburb;
  x.rc = rentCents(rent), x.r = role;
  // The configured proxy list goes into finding the client address, which is used both in the
  // payload and as the pending action's clientIP.
  x.ip = auth::clientIPString(req, auth::TrustedProxies(h.cfg().TrustedProxies));
  x.ua = req.Header("User-Agent"), x.ref = req.Header("Referer");
  PendingActionRequest p;
  p.kind = std::string(kPMEnquiryKind);
  p.email = email;
  p.clientIP = x.ip;
  p.payload = encode(x);
  p.subject = i18n::T(req.ctx.locale, "verify.confirm_title");
  p.intro = i18n::Tf(req.ctx.locale, "verify.email_intro_enquiry", x.pm);
  p.name = name;
  PendingCreated created;
  try {
    created = createPendingAction(h, p);
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileEnquiryPost: createPendingAction", {{"err", e.what()}});
    return pmProfileEnquiryPlain(res, 500, i18n::T(req.ctx.locale, "verify.error_generic"));
  }
  // Only NotConfigured is told to the user as an error; every other result shows the same
  // check-your-email page.
  if (created == PendingCreated::NotConfigured)
    return pmProfileEnquiryPlain(res, 500, i18n::T(req.ctx.locale, "verify.error_generic"));
  render(res, req, [&](html::Html& out) { html::VerifiedActionCheckEmailPage(out, req.ctx, email); });
}

// The signed token is the only proof asked for, so it alone decides which enquiry may change. The
// role in the form replaces the one stored with the enquiry.
void UIPMEnquiryConsentPost(Handler& h, http::Request& req, http::Response& res) {
  std::string payload;
  try {
    payload = auth::pmVerifySignedToken(h.cfg().SecretKey, req.Param("token"), h.clock());
  } catch (const auth::SignedLinkError&) {
    return pmProfileEnquiryPlain(res, 400, "invalid or expired link");
  }
  const size_t colon = payload.find(':');
  // Splits at the first colon: "consent:" plus an id passes, while an "unsub:" payload is refused
  // even though its signature is valid.
  if (colon == std::string::npos || payload.substr(0, colon) != "consent")
    return pmProfileEnquiryPlain(res, 400, "invalid token");
  const std::string id = store::NormalizeID(payload.substr(colon + 1));
  const std::string role = req.FormValue("role");
  if (role != "tenant" && role != "landlord") return pmProfileEnquiryPlain(res, 400, "invalid role");
  try {
    if (runtime::Valid(id))
      h.DB->ExecNoRLS("UPDATE public_pm_enquiries SET contact_role = $2, consent_marketing = true WHERE id = $1",
                      {id, role});
  } catch (const std::exception& e) {
    // A failed update is only logged, and an id that is not valid skips it; the thanks page
    // follows in both cases.
    logging::Warn("UIPMEnquiryConsentPost: update", {{"err", e.what()}});
  }
  html::Html out;
  try {
    html::PMEnquiryConsentThanks(out, req.ctx, role);
  } catch (const std::exception&) {
    // If the thanks fragment cannot be rendered, the answer is an empty 204 rather than an error,
    // since the update has already been tried.
    res.status = 204;
    return;
  }
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.status = 200;
  res.body = out.take();
}

}  // namespace handler
