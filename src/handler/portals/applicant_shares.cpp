// Profile shares: the applicant's side (page, landlord check, create, revoke, renew, accept) and
// the recipient's (public view, full-access links, counted identity documents). Every statement of
// the applicant's side names the applicant's profile; the recipient's side is reached by the
// share's token alone and reads only that share's profile.
#include "handler/portals/applicant_shares.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "auth/input_rules.h"
#include "auth/stored_secrets.h"
#include "handler/alert.h"
#include "handler/applicants/pipeline.h"
#include "handler/documents/documents.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "handler/portals/applicant_profile.h"
#include "handler/portals/apply_invite.h"
#include "handler/public/home.h"
#include "handler/public/waitlist.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "middleware/ratelimit.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/html.h"
#include "templates/portals/applicant_shares.h"

namespace handler {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// The zone is looked up on the first call and kept for the life of the program, so the returned
// reference stays valid. Initialisation of a local static is thread-safe, which matters because
// requests may arrive together.
const jurisdiction::Zone& nzZone() {
  static const jurisdiction::Zone z = jurisdiction::Zone::Named("Pacific/Auckland");
  return z;
}

// "05 Mar 2025" or "05 Mar 2025 14:07" in New Zealand time.
std::string nzText(TimePoint t, bool withTime) {
  const auto local = nzZone().ToLocal(t);
  // The time is made local before the date is cut off, or the day would be wrong for about half of
  // each day. 4 March 2025 13:07 UTC is 02:07 on the 5th in Auckland (UTC+13): the floor gives 5
  // March and the remainder of 2 h 7 min gives " 02:07".
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u %s %d", unsigned(ymd.day()),
                std::string(html::monthShortName(unsigned(ymd.month()))).c_str(), int(ymd.year()));
  std::string out = buf;
  if (withTime) {
    const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(local - day)};
    std::snprintf(buf, sizeof buf, " %02d:%02d", int(hms.hours().count()), int(hms.minutes().count()));
    out += buf;
  }
  return out;
}

// Two hex digits stand for one byte, so the 32 bytes asked for by the full-access link become 64
// characters that need no escaping in a URL path.
std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  runtime::RandomBytes(raw.data(), raw.size());
  return runtime::Hex(raw);
}

// The handlers give this same plain answer for a malformed id, an unknown share and a share of
// another applicant, so the response does not tell these cases apart.
void applicantSharesNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// The param is "flash" or "flashErr", the two names UIApplicantSharesPage reads back. An empty key
// leaves the query off altogether, which the renewal uses when there is nothing to report.
void toShares(http::Response& res, const http::Request& req, std::string_view param, std::string_view key) {
  uiRedirect(res, req,
             key.empty() ? std::string("/apply/shares")
                         : "/apply/shares?" + std::string(param) + "=" + http::QueryEscape(key));
}

struct Recipient {
  std::string ownerID, name;
};
// A landlord or property manager of this service (not of a self-hosted instance) with the address.
std::optional<Recipient> recipientAccount(Handler& h, const std::string& email) {
  Recipient r;
  // Only the column is lower-cased, so the caller must pass an address already in lower case. The
  // COALESCE on plan keeps accounts without a plan, since NULL <> 'self_hosted' is not true in
  // SQL. Where several accounts share the address, the ordering makes the oldest one win on every
  // call.
  if (h.DB->QueryRowNoRLS(
              "SELECT id::text, COALESCE(full_name, '') FROM owners WHERE lower(email) = $1 AND account_type "
              "IN ('landlord', 'pm') AND COALESCE(plan, '') <> 'self_hosted' ORDER BY created_at, id LIMIT 1",
              {email})
          .TryScan(r.ownerID, r.name))
    return r;
  return std::nullopt;
}

// The name is used in messages to the recipient, so it must not be empty: a missing row, a blank
// name and a failed read all fall back to the general wording, and the share goes ahead.
std::string applicantSharesApplicantName(Handler& h, const std::string& profile) {
  std::string name;
  try {
    h.DB->QueryRowNoRLS("SELECT COALESCE(full_name, '') FROM tenant_profiles WHERE id = $1::uuid", {profile})
        .TryScan(name);
  } catch (const std::exception& e) {
    logging::Warn("applicant share: name not read", {{"err", e.what()}});
  }
  return name.empty() ? "A prospective tenant" : name;
}

std::string applyBase(const Handler& h) { return "https://apply." + h.cfg().AppDomain; }

// A view of a share by its link: logged under the share's recipient, whoever opens it, each load
// a view. The first-view mark is written only while the share read has none
// (`viewedBefore`): a share already viewed is not updated, so its later views read and do not wait
// for the database's writer; of two first views at once the conditional update keeps the first.
void recordView(Handler& h, const http::Request& req, const std::string& shareID, bool viewedBefore,
                const std::string& name, const std::string& email) {
  const TimePoint now = h.clock().Now();
  // A view that cannot be recorded must not keep the page from its reader, so errors end here with
  // a warning. The first-view update and the log entry share one try: if the update throws, this
  // load is not logged as a view either.
  try {
    if (!viewedBefore)
      h.DB->ExecNoRLS("UPDATE profile_shares SET first_viewed_at = $2 WHERE id = $1 AND first_viewed_at IS NULL",
                      {shareID, now});
    applicants::RecordShareView(*h.DB, shareID,
                                {name, email, req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP,
                                 req.Header("User-Agent")},
                                now);
  } catch (const std::exception& e) {
    logging::Warn("share view: not recorded", {{"err", e.what()}});
  }
}

// What a recipient's handler needs from one lookup: v goes to the templates, while the ids, the
// recipient and the viewed mark serve the later reads, mails and view records.
struct LiveShare {
  std::string id, profileID, recipientEmail, recipientName, propertyAddress;
  bool viewedBefore = false;  // first_viewed_at is set
  html::SharedProfileView v;
};

// The live share with the token and the profile's fields and counts.
std::optional<LiveShare> liveShare(Handler& h, const std::string& token) {
  LiveShare s;
  auto& v = s.v;
  std::optional<std::string> bio, status, employer, job, pets, move, realme;
  std::optional<long long> income, vehicles, people;
  std::optional<bool> smoker;
  std::optional<TimePoint> realmeAt;
  bool emailVerified = false;
  try {
    // Columns and TryScan targets pair by position, so a change to one list needs the same change
    // in the other. The token is looked up by its hash, as the table does not hold it in clear. A
    // share whose expires_at equals now is already dead here, which agrees with the applicant's
    // list, where expires_at <= now means expired.
    if (!h.DB->QueryRowNoRLS(
                 "SELECT s.id, p.id::text, p.full_name, p.bio, p.employment_status, p.employer_name, p.job_title, "
                 "p.annual_income_cents, p.pets, p.smoker, p.vehicle_count, p.people_count, "
                 "to_char(p.preferred_move_date, 'DD Mon YYYY'), "
                 "(SELECT COUNT(*) FROM tenant_rental_history r WHERE r.tenant_profile_id = p.id), "
                 "(SELECT COUNT(*) FROM tenant_profile_documents d WHERE d.tenant_profile_id = p.id), "
                 "(SELECT COUNT(*) FROM tenant_references f WHERE f.tenant_profile_id = p.id), "
                 "s.recipient_email, COALESCE(s.recipient_name, ''), p.realme_verified_at, p.email_verified_at IS NOT NULL, "
                 "COALESCE((SELECT pr.address_line1 || ', ' || pr.city FROM properties pr WHERE pr.id = s.property_id), ''), "
                 "s.first_viewed_at IS NOT NULL FROM profile_shares s JOIN tenant_profiles p ON p.id = s.tenant_profile_id "
                 "WHERE s.share_token = $1 AND s.revoked_at IS NULL AND s.expires_at > $2",
                 {auth::ShareTokenHash(token), h.clock().Now()})
             .TryScan(s.id, s.profileID, v.FullName, bio, status, employer, job, income, pets, smoker, vehicles, people,
                      move, v.HistoryCount, v.DocCount, v.RefCount, s.recipientEmail, s.recipientName, realmeAt,
                      emailVerified, s.propertyAddress, s.viewedBefore))
      return std::nullopt;
  } catch (const std::exception& e) {
    // A database error is answered like an unknown token: callers get no share and show the
    // expired or not-found page.
    logging::Info("public share view: token not found or expired", {{"err", e.what()}});
    return std::nullopt;
  }
  v.Bio = bio.value_or("");
  v.EmploymentStatus = status.value_or("");
  v.EmployerName = employer.value_or("");
  v.JobTitle = job.value_or("");
  v.AnnualIncomeCents = income.value_or(0);
  v.Pets = pets.value_or("");
  v.Smoker = smoker.value_or(false);
  v.VehicleCount = vehicles.value_or(0);
  // Missing numbers become 0 in this view, except the household size, which falls back to 1.
  v.PeopleCount = people.value_or(1);
  v.PreferredMoveDate = move.value_or("");
  if (realmeAt) v.RealMeVerifiedAt = nzText(*realmeAt, false);
  v.Verified = realmeAt.has_value() || emailVerified;  // the bank check is added by the income read
  v.AppDomain = h.cfg().AppDomain;
  v.ShareToken = token;
  v.PropertyAddress = s.propertyAddress;
  return s;
}

void loadLists(Handler& h, const std::string& profile, html::SharedProfileView& v, bool full) {
  // History and references are read in separate try blocks, so a failure in one still leaves the
  // other on the page. Rows pushed before a failure stay in the view.
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT address, COALESCE(landlord_name, ''), COALESCE(to_char(start_date, 'Mon YYYY'), ''), "
        "COALESCE(to_char(end_date, 'Mon YYYY'), ''), COALESCE(weekly_rent_cents, 0), COALESCE(reason_for_leaving, '') "
        "FROM tenant_rental_history WHERE tenant_profile_id = $1::uuid ORDER BY start_date DESC NULLS LAST, created_at DESC",
        {profile});
    while (rows.Next()) {
      html::ShareRentalHistory e;
      rows.Scan(e.Address, e.LandlordName, e.StartDate, e.EndDate, e.WeeklyRentCents, e.ReasonForLeaving);
      v.RentalHistory.push_back(std::move(e));
    }
  } catch (const std::exception& e) {
    logging::Warn("shared profile: history not read", {{"err", e.what()}});
  }
  try {
    // The public view reads no contact column.
    auto rows =
        h.DB->QueryNoRLS(full
                             ? "SELECT name, ref_type, COALESCE(relationship, ''), COALESCE(notes, ''), "
                               "COALESCE(email, ''), COALESCE(phone, '') FROM tenant_references "
                               "WHERE tenant_profile_id = $1::uuid ORDER BY created_at DESC, id"
                             : "SELECT name, ref_type, COALESCE(relationship, ''), COALESCE(notes, ''), '', '' "
                               "FROM tenant_references WHERE tenant_profile_id = $1::uuid ORDER BY created_at DESC, id",
                         {profile});
    while (rows.Next()) {
      html::ShareReference r;
      // Both statements return six columns, the public one with empty strings in the places of
      // e-mail and phone, so one Scan serves both. A column added to one must be added to the
      // other.
      rows.Scan(r.Name, r.RefType, r.Relationship, r.Notes, r.Email, r.Phone);
      v.References.push_back(std::move(r));
    }
  } catch (const std::exception& e) {
    logging::Warn("shared profile: references not read", {{"err", e.what()}});
  }
}

// Visible bank income of the last 90 days: the count, the sum, and the averages of a 90-day sum.
void loadIncome(Handler& h, const std::string& profile, html::SharedProfileView& v) {
  applicants::IncomeFigures f;
  try {
    f = applicants::LoadIncomeFigures(*h.DB, profile, h.clock().Now(), false);
  } catch (const std::exception& e) {
    logging::Warn("shared profile: income not read", {{"err", e.what()}});
  }
  v.HasVerifiedIncome = f.HasVerifiedIncome;
  // This read can raise the verified mark but does not clear it, so a mark set by liveShare from
  // RealMe or the e-mail check survives a profile without bank income. It therefore has to run
  // after liveShare and before the page is rendered.
  if (v.HasVerifiedIncome) v.Verified = true;
  v.AvgWeeklyIncome = f.AvgWeekly;
  v.AvgMonthlyIncome = f.AvgMonthly;
}

struct AccessLink {
  TimePoint expires;
  std::string shareID;
};
// The link of a full-access mail: its token's digest under the share token, share not revoked.
std::optional<AccessLink> accessLink(Handler& h, const std::string& token, const std::string& access) {
  AccessLink l;
  try {
    // Both tokens must belong together: an access token joined to the token of another share finds
    // no row. The link still opens at the exact moment of its expiry. The share's own expiry is
    // not tested here, which is why the callers go on to liveShare.
    if (h.DB->QueryRowNoRLS(
                "SELECT f.expires_at, s.id FROM full_access_tokens f JOIN profile_shares s ON s.id = "
                "f.profile_share_id WHERE f.token_hash = $1 AND s.share_token = $2 AND s.revoked_at IS NULL",
                {sha256Hex(access), auth::ShareTokenHash(token)})
            .TryScan(l.expires, l.shareID) &&
        h.clock().Now() <= l.expires)
      return l;
  } catch (const std::exception& e) {
    logging::Warn("full access: lookup failed", {{"err", e.what()}});
  }
  return std::nullopt;
}

void applicantSharesRenderPage(http::Response& res, const http::Request& req, const html::Component& page) {
  render(res, req, page);
}

}  // namespace

// ---- the applicant's side ----

namespace {

// The applicant's shares as the page lists them, read in the profile's scope q.
std::vector<html::ApplicantShare> loadApplicantShares(Handler& h, store::Querier& q, const std::string& profile,
                                                      TimePoint now) {
  std::vector<html::ApplicantShare> shares;
  try {
    // Revoked shares stay listed whatever their age. An expired, unrevoked one is dropped once it
    // is more than 30 days past its expiry, or sooner if the same address has a live share. With
    // now at 31 March the limit is 1 March: a share that ended on 20 March is listed and can be
    // renewed, one that ended on 25 February is gone.
    auto rows = q.Query(
        "SELECT s.id, s.recipient_email, COALESCE(s.recipient_name, ''), s.share_type, COALESCE(s.initiated_by, 'tenant'), "
        "s.revoked_at, s.expires_at, s.created_at, s.first_viewed_at, s.share_token, "
        "COALESCE(p.address_line1 || ', ' || p.city, '') FROM profile_shares s LEFT JOIN properties p ON p.id = s.property_id "
        "WHERE s.tenant_profile_id = $1::uuid AND NOT (s.revoked_at IS NULL AND s.expires_at <= $2 AND (s.expires_at < $3 "
        "OR EXISTS (SELECT 1 FROM profile_shares o WHERE o.tenant_profile_id = s.tenant_profile_id AND "
        "lower(o.recipient_email) = lower(s.recipient_email) AND o.revoked_at IS NULL AND o.expires_at > $2))) "
        "ORDER BY s.created_at DESC, s.id",
        {profile, now, now - std::chrono::hours(24 * 30)});
    while (rows.Next()) {
      html::ApplicantShare s;
      std::optional<TimePoint> revoked, expires, created, viewed;
      // A row that cannot be read is skipped and the list goes on. Other errors reach the outer
      // catch, which returns the shares gathered so far.
      try {
        rows.Scan(s.ID, s.RecipientEmail, s.RecipientName, s.ShareType, s.InitiatedBy, revoked, expires, created,
                  viewed, s.Token, s.PropertyAddress);
      } catch (const store::ScanError&) {
        continue;
      }
      // The link is shown again where its token is the one kept for this share; a share made before
      // tokens were kept as hashes shows none (its link still opens).
      if (s.Token != auth::ProfileShareTokenHash(h.cfg().SecretKey, s.ID)) s.Token.clear();
      else s.Token = auth::ProfileShareToken(h.cfg().SecretKey, s.ID);
      s.Revoked = revoked.has_value();
      // Revocation takes precedence: a share that is both revoked and past its date counts as
      // revoked only. CanRenew follows from this and so agrees with UIApplicantShareRenew, which
      // refuses revoked shares.
      s.Expired = expires && *expires <= now && !s.Revoked;
      s.CanRenew = s.Expired;  // the query leaves out expired shares that have a live successor
      if (expires) s.ExpiresAt = nzText(*expires, true);
      if (created) s.CreatedAt = nzText(*created, false);
      if (viewed) s.FirstViewedAt = nzText(*viewed, true);
      shares.push_back(std::move(s));
    }
  } catch (const std::exception& e) {
    logging::Error("applicant shares: list failed", {{"err", e.what()}});
  }
  return shares;
}

// What the shares page shows beside its form: the shares and the profile's completeness, read in
// one read-only transaction. A read that fails leaves its part empty.
struct SharesPageData {
  std::vector<html::ApplicantShare> shares;
  int percent = 0;
};

SharesPageData loadSharesPage(Handler& h, const std::string& profile) {
  SharesPageData d;
  // Set before the reads, so that a failed one shows the figure of an empty profile.
  d.percent = model::calcProfileCompletenessDetails({}).percent;
  const TimePoint now = h.clock().Now();
  try {
    h.DB->WithProfileRead(profile, [&](store::Querier& q) {
      d.shares = loadApplicantShares(h, q, profile, now);
      // Caught apart from the transaction's own errors, so a failure to work out the completeness
      // keeps the shares already stored in d.
      try {
        d.percent = loadProfileCompleteness(q, profile, now).percent;
      } catch (const std::exception& e) {
        logging::Warn("loadProfileCompleteness: read failed", {{"err", e.what()}});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("applicant shares: read failed", {{"err", e.what()}});
  }
  return d;
}

}  // namespace

void UIApplicantSharesPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  const SharesPageData data = loadSharesPage(h, profile);
  const auto& shares = data.shares;
  const int pct = data.percent;
  std::string flash = req.Query("flash");
  // An error takes the place of an ordinary message when both are in the query. The prefix is how
  // the page gets to know the kind: flash.generic_error arrives as "ERR:flash.generic_error".
  if (std::string err = req.Query("flashErr"); !err.empty()) flash = "ERR:" + err;
  applicantSharesRenderPage(res, req, [&](html::Html& out) {
    html::ApplicantSharesPage(out, req.ctx, flash, pct, shares, h.cfg().AppDomain);
  });
}

void UIApplicantLandlordCheck(Handler& h, http::Request& req, http::Response& res) {
  // The limit is counted per profile, so changing network does not give an applicant a fresh
  // allowance for trying addresses.
  if (!rateLimits(h).Allow(middleware::Limit::ApplicantChecks, "profile:" + req.ctx.profileID))
    return middleware::RateLimitDeny(req, res);
  const std::string email = model::TrimSpace(unicodeLower(req.Query("email")));
  // The answer starts as "not found" and is replaced only when an account turns up. A blank
  // address skips the lookup and keeps this answer.
  nlohmann::json out = {{"found", false}};
  try {
    if (auto r = email.empty() ? std::nullopt : recipientAccount(h, email)) {
      // Properties stay null until at least one listed address has been read. If that read throws,
      // the answer keeps found and the name with null properties, because the array is put in only
      // after the whole read.
      out = {{"found", true}, {"name", r->name}, {"properties", nullptr}};
      nlohmann::json props = nlohmann::json::array();
      // Only what the landlord advertises: the listed properties.
      h.DB->WithOwnerRead(r->ownerID, [&](store::Querier& q) {
        auto rows = q.Query(
            "SELECT id::text, COALESCE(address_line1, '') || ', ' || COALESCE(city, '') FROM properties "
            "WHERE owner_id = $1::uuid AND listing_status = 'listed' ORDER BY address_line1",
            {r->ownerID});
        while (rows.Next()) {
          std::string id, address;
          rows.Scan(id, address);
          props.push_back({{"id", id}, {"address", address}});
        }
      });
      if (!props.empty()) out["properties"] = props;
    }
  } catch (const std::exception& e) {
    logging::Warn("applicant landlord check failed", {{"err", e.what()}});
  }
  // The status is 200 for a match, for no match and for a failed lookup; the caller has to look at
  // found. The answer can name a person, so it must not stay in a cache.
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  res.headers.Set("Cache-Control", "no-store");
  res.body = out.dump();
}

// A recipient with an account gets an internal share and a notification; anyone else gets an
// external share and a mail with the link. The row is written before either message goes out, so a
// message does not point to a share that was not stored.
void UIApplicantShareCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  input::Form in(req);
  // Lower-casing is needed by recipientAccount, which compares the value with lower(email).
  const std::string email = model::TrimSpace(
      unicodeLower(in.Email({"recipient_email", "Landlord's e-mail", input::kEmailChars}).value_or("")));
  std::string name = model::TrimSpace(in.Text({"recipient_name", "Recipient name", input::kNameChars}));
  const std::string propertyID = model::TrimSpace(in.Text({"property_id", "Property", 50}));
  if (in.refusal()) {
    // The page again (422) with the message and the address and name as typed; nothing is shared.
    const html::ApplicantShareRefusal r{in.refusal()->message,
                                        input::AsTyped(model::TrimSpace(req.FormValue("recipient_email"))),
                                        input::AsTyped(name)};
    const SharesPageData data = loadSharesPage(h, profile);
    const auto& shares = data.shares;
    const int pct = data.percent;
    res.status = 422;
    return applicantSharesRenderPage(res, req, [&](html::Html& out) {
      html::ApplicantSharesPage(out, req.ctx, "", pct, shares, h.cfg().AppDomain, &r);
    });
  }
  if (email.empty()) return toShares(res, req, "flashErr", "flash.recipient_email_required");
  // The id is checked before it reaches a ::uuid cast, where malformed text would fail the
  // statement instead of giving a plain 404.
  if (!propertyID.empty() && !runtime::Valid(propertyID)) return applicantSharesNotFound(res);
  // Asked after the form checks, so a refused form does not reach the limiter.
  if (!rateLimits(h).Allow(middleware::Limit::ApplicantShares, "profile:" + profile))
    return toShares(res, req, "flashErr", "flash.too_many_requests");
  const std::string tenant = applicantSharesApplicantName(h, profile);
  std::optional<Recipient> account;
  try {
    account = recipientAccount(h, email);
  } catch (const std::exception& e) {
    logging::Error("applicant share: recipient not read", {{"err", e.what()}});
    return toShares(res, req, "flashErr", "flash.could_not_create_share");
  }
  // A property is one the recipient lists; anything else is not found.
  if (!propertyID.empty()) {
    int listed = 0;
    bool found = false;
    // Without an account there is no owner who could list the property, so found stays false and a
    // property sent along with an outside address ends in 404. Matching owner_id as well keeps a
    // listed property of somebody else from being attached.
    if (account)
      h.DB->WithOwnerRead(account->ownerID, [&](store::Querier& q) {
        found = q.QueryRow(
                     "SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid AND listing_status = "
                     "'listed'",
                     {store::NormalizeID(propertyID), account->ownerID})
                    .TryScan(listed);
      });
    if (!found) return applicantSharesNotFound(res);
  }
  // A typed name wins, then the account's name, then the general wording for outsiders. The
  // account's name can itself be empty, in which case the insert below stores NULL.
  if (name.empty()) name = account ? account->name : "Prospective Landlord";
  std::shared_ptr<mailer::Sender> sender = account ? nullptr : mailSender(h, "profile_share");
  const std::string shareID = runtime::New();
  // The token is derived from the secret key and the share's id, and the table gets only its hash.
  // This lets loadApplicantShares rebuild the link later. If the key changes, links already sent
  // still open, as they are looked up by their own hash, but the list can no longer show them.
  const std::string token = auth::ProfileShareToken(h.cfg().SecretKey, shareID);
  try {
    // Owner and type go together: a share is internal with an owner_id, or external with NULL in
    // its place. Absent optionals are stored as NULL.
    h.DB->ExecNoRLS(
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, recipient_name, share_token, "
        "share_type, owner_id, property_id, expires_at, initiated_by, created_at) VALUES ($1, $2::uuid, $3, $4, "
        "$5, $6, $7::uuid, $8::uuid, $9, 'tenant', $10)",
        {shareID, profile, email, name.empty() ? std::nullopt : std::optional(name), auth::ShareTokenHash(token),
         std::string(account ? "internal" : "external"), account ? std::optional(account->ownerID) : std::nullopt,
         propertyID.empty() ? std::nullopt : std::optional(store::NormalizeID(propertyID)),
         h.clock().Now() + kShareLifetime, h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Error("applicant share: insert failed", {{"err", e.what()}});
    return toShares(res, req, "flashErr", "flash.could_not_create_share");
  }
  if (account) {
    // The task may run after this request has ended, so it takes copies of the owner id and the
    // name. The handler is captured by reference and has to outlive the task.
    runtime::Go("applicant share: notification", [&h, owner = account->ownerID, tenant] {
      CreateNotification(h, owner, "applicants", tenant + " has shared their rental profile with you",
                         tenant +
                             " shared their verified rental profile via TallowBrook Apply. View it in your Applicants "
                             "dashboard.",
                         std::string("/app/applicants"));
    });
    return toShares(res, req, "flash", "flash.profile_shared");
  }
  // The share is already stored at this point. The applicant is told that no mail went out, and
  // the shares page can still show the link.
  if (!sender) {
    logging::Warn("applicant share: no mail transport, link not sent", {{"to", maskEmail(email)}});
    return toShares(res, req, "flashErr", "flash.share_mail_not_sent");
  }
  const std::string url = applyBase(h) + "/apply/share/" + token;
  // Body and subject need the request's context for their language, so they are finished here and
  // handed to the task as plain strings.
  const std::string body = html::ApplicantShareEmailHTML(req.ctx, name, tenant, url, h.cfg().AppDomain);
  const std::string subject = tenant + " " + html::T(req.ctx, "applicant.share.email.subject_suffix");
  // Everything is captured by value; the shared pointer keeps the transport alive until the mail
  // is done. The redirect does not wait for the delivery, so a failure shows up only in the log.
  runtime::Go("applicant share email", [sender, email, subject, body, tenant] {
    try {
      sender->SendHTMLWithLogo(email, subject, body, stripHTMLForText(body), logoPNG().value_or(""));
      logging::Info("applicant share email sent", {{"to", maskEmail(email)}});
    } catch (const std::exception& e) {
      logging::Warn("applicant share email failed", {{"to", maskEmail(email)}, {"tenant", tenant}, {"err", e.what()}});
    }
  });
  toShares(res, req, "flash", "flash.share_link_sent");
}

// Revoking ends the public link and any full-access links at once, because liveShare and
// accessLink both require revoked_at to be NULL on their next lookup.
void UIApplicantShareRevoke(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!runtime::Valid(id)) return applicantSharesNotFound(res);
  std::int64_t changed = 0;
  try {
    // The conditions sit in the update itself, so of two requests at once only one changes the
    // row; the other gets a count of 0 and a 404. The time of the first revocation is kept.
    changed = h.DB->ExecNoRLS(
        "UPDATE profile_shares SET revoked_at = $3 WHERE id = $1 AND tenant_profile_id = $2::uuid "
        "AND revoked_at IS NULL",
        {store::NormalizeID(id), req.ctx.profileID, h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Error("applicant share revoke failed", {{"err", e.what()}});
    return toShares(res, req, "flashErr", "flash.could_not_revoke_share");
  }
  // Another applicant's share, an unknown one or one already revoked: nothing was revoked.
  if (changed == 0) return applicantSharesNotFound(res);
  toShares(res, req, "flash", "flash.share_revoked");
}

// Renewal does not extend the old row. It adds a new share with its own id and therefore a new
// token, so the old link stays dead and the applicant takes the new one from the page.
void UIApplicantShareRenew(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!runtime::Valid(id)) return applicantSharesNotFound(res);
  const std::string& profile = req.ctx.profileID;
  const TimePoint now = h.clock().Now();
  std::string email, name, type;
  std::optional<std::string> owner, property;
  try {
    // Only the applicant's own share that has run out and was not revoked can be renewed; a live
    // one gives the general error.
    if (!h.DB->QueryRowNoRLS("SELECT recipient_email, COALESCE(recipient_name, ''), share_type, owner_id::text, "
                             "property_id::text FROM profile_shares WHERE id = $1 AND tenant_profile_id = $2::uuid AND "
                             "revoked_at IS NULL AND expires_at <= $3",
                             {store::NormalizeID(id), profile, now})
             .TryScan(email, name, type, owner, property))
      return toShares(res, req, "flashErr", "flash.generic_error");
    long long live = 0;
    h.DB->QueryRowNoRLS(
            "SELECT COUNT(*) FROM profile_shares WHERE tenant_profile_id = $1::uuid AND lower(recipient_email) "
            "= lower($2) AND revoked_at IS NULL AND expires_at > $3",
            {profile, email, now})
        .Scan(live);
    // A second click, or a share made for the same address in the meantime, lands here: the
    // applicant is sent back to the list without a message and no duplicate is added. Addresses
    // are compared without regard to case, as in the list's query.
    if (live > 0) return toShares(res, req, "", "");
    const std::string renewed = runtime::New();
    // Recipient, type, owner and property are carried over from the old share, while the lifetime
    // starts again from now. The new row also makes the list drop the expired one, since its
    // address has a live share again.
    h.DB->ExecNoRLS(
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, recipient_name, share_token, "
        "share_type, owner_id, property_id, expires_at, initiated_by, created_at) VALUES ($1, $2::uuid, $3, $4, "
        "$5, $6, $7::uuid, $8::uuid, $9, 'tenant', $10)",
        {renewed, profile, email, name.empty() ? std::nullopt : std::optional(name),
         auth::ProfileShareTokenHash(h.cfg().SecretKey, renewed), type, owner, property, now + kShareLifetime, now});
  } catch (const std::exception& e) {
    logging::Error("applicant share renew: insert failed", {{"err", e.what()}});
    return toShares(res, req, "flashErr", "flash.generic_error");
  }
  toShares(res, req, "flash", "flash.share_renewed");
}

void UIApplicantShareAccept(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.profileID.empty()) return uiRedirect(res, req, "/apply/login");
  const std::string id = req.Param("id");
  if (!runtime::Valid(id)) return applicantSharesNotFound(res);
  std::int64_t changed = 0;
  try {
    // Acceptance is recorded by turning initiated_by from 'landlord' to 'tenant'. The same column
    // is in the condition, so accepting twice finds no row the second time and ends in 404.
    changed = h.DB->ExecNoRLS(
        "UPDATE profile_shares SET initiated_by = 'tenant' WHERE id = $1 AND tenant_profile_id = "
        "$2::uuid AND initiated_by = 'landlord' AND revoked_at IS NULL AND expires_at > $3",
        {store::NormalizeID(id), req.ctx.profileID, h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Error("share accept: db error", {{"err", e.what()}});
    return toShares(res, req, "flashErr", "flash.generic_error");
  }
  // Another applicant's request, an unknown one or one no longer open: nothing was accepted.
  if (changed == 0) return applicantSharesNotFound(res);
  toShares(res, req, "flash", "flash.share_accepted");
}

// ---- the recipient's side ----

void UIApplicantPublicShareView(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return applicantSharesNotFound(res);
  // Set before the lookup so that it covers the expired page too; a stored copy could otherwise
  // outlive a revocation.
  res.headers.Set("Cache-Control", "no-store");
  auto s = liveShare(h, token);
  if (!s) {
    logging::Info("public share view: token not found or expired");
    return applicantSharesRenderPage(res, req, [&](html::Html& out) { html::PublicShareExpiredPage(out, req.ctx); });
  }
  auto& v = s->v;
  loadLists(h, s->profileID, v, false);
  try {
    // The public view gets a number per document type, with no file names, ids or links.
    auto rows = h.DB->QueryNoRLS(
        "SELECT doc_type, COUNT(*) FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid "
        "GROUP BY doc_type ORDER BY doc_type",
        {s->profileID});
    while (rows.Next()) {
      html::ShareDocSummary d;
      rows.Scan(d.DocType, d.Count);
      v.DocSummary.push_back(std::move(d));
    }
  } catch (const std::exception& e) {
    logging::Warn("public share view: documents not read", {{"err", e.what()}});
  }
  loadIncome(h, s->profileID, v);
  // Reached only with a live share, so opening an expired or revoked link leaves no entry in the
  // view log.
  recordView(h, req, s->id, s->viewedBefore, s->recipientName, s->recipientEmail);
  // A landlord opening a shared profile from Australia becomes a lead of the Australian waitlist.
  if (!s->recipientEmail.empty() && viewerCountry(h, req) == "AU")
    captureAULandlordWaitlist(h, {.email = s->recipientEmail,
                                  .fullName = s->recipientName,
                                  .source = "share_view",
                                  .profileShareID = s->id,
                                  .ip = clientIP(req),
                                  .userAgent = req.Header("User-Agent")});
  v.Flash = req.Query("flash");
  v.RegisterURL = buildRegisterURL(h, s->recipientEmail, s->recipientName);
  applicantSharesRenderPage(res, req, [&](html::Html& out) { html::PublicShareViewPage(out, req.ctx, v); });
}

// Whoever holds the public link may press the button, but the full-access link goes to the address
// stored with the share and is never shown in the response.
void UIShareRequestFullAccess(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return applicantSharesNotFound(res);
  auto s = liveShare(h, token);
  if (!s) return applicantSharesNotFound(res);
  const std::string back = "/apply/share/" + token + "?flash=";
  const TimePoint now = h.clock().Now();
  long long live = 0;
  try {
    // Only links that have not run out are counted, so a place becomes free as an older link
    // expires.
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM full_access_tokens WHERE profile_share_id = $1 AND expires_at > $2",
                        {s->id, now})
        .Scan(live);
  } catch (const std::exception& e) {
    logging::Error("full access token: count failed", {{"err", e.what()}});
    return uiRedirect(res, req, back + "flash.could_not_generate_link");
  }
  if (live >= kFullAccessLinks) return uiRedirect(res, req, back + "flash.too_many_requests");
  // Without a transport no link is made: nobody could receive it.
  std::shared_ptr<mailer::Sender> sender = mailSender(h, "profile_share");
  if (!sender) {
    logging::Warn("full access email: no mail transport", {{"to", maskEmail(s->recipientEmail)}});
    return uiRedirect(res, req, back + "flash.full_access_mail_not_sent");
  }
  // The clear value exists only here and in the mailed URL; the table keeps its digest. Unlike a
  // share token it is random, not derived from an id, so a lost link cannot be rebuilt and a new
  // one has to be requested.
  const std::string access = randomHex(32);
  const TimePoint expires = now + kFullAccessLifetime;
  try {
    h.DB->ExecNoRLS(
        "INSERT INTO full_access_tokens (id, profile_share_id, token_hash, expires_at, created_at) VALUES "
        "($1::uuid, $2, $3, $4, $5)",
        {runtime::New(), s->id, sha256Hex(access), expires, now});
  } catch (const std::exception& e) {
    logging::Error("full access token: insert failed", {{"err", e.what()}});
    return uiRedirect(res, req, back + "flash.could_not_generate_link");
  }
  const auto local = nzZone().ToLocal(expires);
  // The time since local midnight, split into hours and minutes.
  const std::chrono::hh_mm_ss hms{
      std::chrono::floor<std::chrono::seconds>(local - std::chrono::floor<std::chrono::days>(local))};
  const int hour = int(hms.hours().count());
  char expiry[48];
  // On the twelve-hour clock both 0 and 12 are written as 12: 0:05 becomes "12:05 AM", 12:30
  // becomes "12:30 PM" and 15:07 becomes "3:07 PM". The abbreviation is taken for the expiry, not
  // for now, so it is right when the clocks change in between.
  std::snprintf(expiry, sizeof expiry, "%d:%02d %s %s", hour % 12 == 0 ? 12 : hour % 12, int(hms.minutes().count()),
                hour < 12 ? "AM" : "PM", nzZone().Abbrev(expires).c_str());
  // The link carries both tokens, since accessLink accepts the second only together with the
  // first.
  const std::string url = applyBase(h) + "/apply/share/" + token + "/full/" + access;
  const std::string display = s->recipientName.empty() ? "there" : s->recipientName;
  const std::string body =
      html::ApplicantFullAccessEmailHTML(req.ctx, display, s->v.FullName, url, expiry,
                                         buildRegisterURL(h, s->recipientEmail, s->recipientName), h.cfg().AppDomain);
  const std::string subject = html::T(req.ctx, "applicant.full_access.email.subject_prefix") + " " + s->v.FullName +
                              html::T(req.ctx, "applicant.full_access.email.subject_suffix");
  // The strings are copied into the task because s is gone once the handler returns.
  runtime::Go("full access email", [sender, to = s->recipientEmail, subject, body, tenant = s->v.FullName] {
    try {
      sender->SendHTMLWithLogo(to, subject, body, stripHTMLForText(body), logoPNG().value_or(""));
      logging::Info("full access email sent", {{"to", maskEmail(to)}});
    } catch (const std::exception& e) {
      logging::Warn("full access email failed", {{"to", maskEmail(to)}, {"tenant", tenant}, {"err", e.what()}});
    }
  });
  uiRedirect(res, req, back + "flash.check_email_access_link");
}

void UIShareFullAccessView(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token"), access = req.Param("accessToken");
  if (token.empty() || access.empty()) return applicantSharesNotFound(res);
  res.headers.Set("Cache-Control", "no-store");
  // The access link is tested before the share. If only the link has run out, its page receives
  // the share token; if the share itself has ended, the general expired page follows.
  auto link = accessLink(h, token, access);
  if (!link)
    return applicantSharesRenderPage(res, req,
                                     [&](html::Html& out) { html::FullAccessExpiredPage(out, req.ctx, token); });
  auto s = liveShare(h, token);
  if (!s)
    return applicantSharesRenderPage(res, req, [&](html::Html& out) { html::PublicShareExpiredPage(out, req.ctx); });
  auto& v = s->v;
  loadLists(h, s->profileID, v, true);
  store::DocumentStore* docs = s3Client(h);
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT id::text, doc_type, COALESCE(original_filename, 'document'), COALESCE(size_bytes, 0), s3_key, "
        "created_at FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid ORDER BY created_at DESC, id",
        {s->profileID});
    while (rows.Next()) {
      html::FullAccessDocument d;
      long long size = 0;
      std::string key;
      TimePoint created{};
      rows.Scan(d.ID, d.DocType, d.Filename, size, key, created);
      // Whole kilobytes, rounded down: 1536 bytes show as 1 and 500 bytes as 0.
      d.SizeKB = size / 1024;
      d.Date = nzText(created, false);
      // Identity documents get the address of UIShareFullAccessDocument, which counts each
      // opening. The others are linked straight to storage with a presigned URL, and without a
      // document store they are listed with no link.
      if (html::shareIsIdentityDoc(d.DocType)) d.URL = "/apply/share/" + token + "/full/" + access + "/doc/" + d.ID;
      else if (docs) {
        // Caught inside the loop, so one link that cannot be made leaves that document without a
        // URL and the rest of the list intact.
        try {
          d.URL = docs->PresignGet(key, d.Filename);
        } catch (const std::exception& e) {
          logging::Warn("full access: link failed", {{"err", e.what()}});
        }
      }
      v.Documents.push_back(std::move(d));
    }
  } catch (const std::exception& e) {
    logging::Warn("full access: documents not read", {{"err", e.what()}});
  }
  loadIncome(h, s->profileID, v);
  // Transactions are read only when the figures above found verified income, so the page does not
  // list single payments without a total. A failure here keeps the averages.
  if (v.HasVerifiedIncome) {
    try {
      auto rows = h.DB->QueryNoRLS(
          "SELECT to_char(txn_date, 'DD Mon YYYY'), COALESCE(description, ''), COALESCE(category, 'other'), "
          "COALESCE(counterparty, ''), amount_cents FROM applicant_income_transactions WHERE tenant_profile_id = $1::uuid "
          "AND hidden = false AND txn_date >= $2 ORDER BY txn_date DESC, id",
          {s->profileID, applicants::BankVerifiedSince(h.clock().Now())});
      while (rows.Next()) {
        html::FullAccessIncomeTxn t;
        rows.Scan(t.Date, t.Description, t.Category, t.Counterparty, t.AmountCents);
        v.IncomeTxns.push_back(std::move(t));
      }
    } catch (const std::exception& e) {
      logging::Warn("full access: income not read", {{"err", e.what()}});
    }
  }
  recordView(h, req, s->id, s->viewedBefore, s->recipientName, s->recipientEmail);
  v.ExpiresAt = link->expires;
  v.RegisterURL = buildRegisterURL(h, s->recipientEmail, s->recipientName);
  const TimePoint now = h.clock().Now();
  applicantSharesRenderPage(res, req, [&](html::Html& out) { html::FullAccessProfilePage(out, req.ctx, v, now); });
}

void UIShareFullAccessDocument(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token"), access = req.Param("accessToken"), docID = req.Param("docID");
  // The document id must be well formed because it is cast to uuid below. The tokens need only be
  // present: they are hashed and compared, so malformed ones match nothing.
  if (token.empty() || access.empty() || !runtime::Valid(docID)) return applicantSharesNotFound(res);
  res.headers.Set("Cache-Control", "no-store");
  auto link = accessLink(h, token, access);
  if (!link)
    return applicantSharesRenderPage(res, req,
                                     [&](html::Html& out) { html::FullAccessExpiredPage(out, req.ctx, token); });
  auto s = liveShare(h, token);
  if (!s)
    return applicantSharesRenderPage(res, req, [&](html::Html& out) { html::PublicShareExpiredPage(out, req.ctx); });
  std::string key, name, type;
  // The document must belong to the profile of this share, so an id taken from another profile
  // gives 404. The type is tested after TryScan has filled it, and the order of the two operands
  // must stay so. Other document types are refused, as the full view links them without a count.
  if (!h.DB->QueryRowNoRLS(
               "SELECT s3_key, COALESCE(original_filename, 'document'), doc_type FROM tenant_profile_documents "
               "WHERE id = $1::uuid AND tenant_profile_id = $2::uuid",
               {store::NormalizeID(docID), s->profileID})
           .TryScan(key, name, type) ||
      !html::shareIsIdentityDoc(type))
    return applicantSharesNotFound(res);
  std::string url;
  applicants::IdentityOpen opened = applicants::IdentityOpen::LinkFailed;
  try {
    // Fills url when the document may be opened and reports the outcome; the share and document
    // ids tell it whose count to use.
    opened = applicants::OpenIdentityDocument(*h.DB, s3Client(h), s->id, store::NormalizeID(docID), key, name, true,
                                              h.clock().Now(), url);
  } catch (const std::exception& e) {
    // A view that could not be counted is not granted: unlike the page views in recordView, an
    // error here withholds the document.
    logging::Error("full access document: view not counted", {{"err", e.what()}});
    return applicantSharesNotFound(res);
  }
  // A used-up limit gets its own 403 with the number of views, so the recipient can tell it from a
  // broken link.
  if (opened == applicants::IdentityOpen::LimitReached) {
    res.status = 403;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = "View limit reached for this document (" + std::to_string(kShareIDDocumentViews) + " views used)";
    return;
  }
  // The remaining outcomes, such as a link that could not be made, leave no URL to follow.
  if (opened != applicants::IdentityOpen::Opened) return applicantSharesNotFound(res);
  res.Redirect(url, 303);
}

}  // namespace handler
