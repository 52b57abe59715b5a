// The applicant's applications: page, listing look-up, submission, withdrawal and co-applicants.
// The rows join an applicant's data with landlords' accounts, so the statements run in the
// operator scope, each naming the signed-in profile itself.
#include "handler/portals/applicant_applications.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>

#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "i18n/i18n.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/portals/applicant_applications.h"

namespace handler {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Serves the signed-in applicant's requests about rental applications, answering with the page,
// JSON or a redirect that carries a flash key. The page and the refused forms share one loader, so
// a refusal shows the same cards with the typed form open. Submission goes from the landlord's
// address to the checked listings, then to one row for each that has no open application, and only
// then to a background notification. Ids are validated before they reach a cast to uuid, where
// malformed text would make the statement fail.
void notFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// Ends a post with a redirect, so the outcome travels only in the flash key. The prefix ERR: marks
// an error, as in ERR:flash.app_not_withdrawable. Pass fixed keys, not text from a request.
void toApplications(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, "/apply/applications?flash=" + std::string(flash));  // keys need no escaping
}

// The landlord account of this service with the address (already trimmed and lower-cased), as the
// share form finds it: a landlord or property manager, not a self-hosted instance.
std::optional<std::string> landlordByEmail(Handler& h, const std::string& email) {
  std::string id;
  // Only the stored side is lower-cased here, so the caller must lower-case its own. If several
  // accounts match, the oldest wins and the id breaks a tie, so the look-up and the submission
  // settle on the same landlord.
  if (h.DB->QueryRowNoRLS(
              "SELECT id::text FROM owners WHERE lower(email) = $1 AND account_type IN ('landlord', 'pm') AND "
              "COALESCE(plan, '') <> 'self_hosted' ORDER BY created_at, id LIMIT 1",
              {email})
          .TryScan(id))
    return id;
  return std::nullopt;
}

// The name for the landlord's notification. A missing profile, a blank name and a failed read all
// give the general wording, because the applications are already stored when this runs and a
// missing name must not turn the submission into an error.
std::string applicantName(Handler& h, const std::string& profile) {
  std::string name;
  try {
    h.DB->QueryRowNoRLS("SELECT COALESCE(full_name, '') FROM tenant_profiles WHERE id = $1::uuid", {profile})
        .TryScan(name);
  } catch (const std::exception& e) {
    logging::Warn("applicant application: name not read", {{"err", e.what()}});
  }
  name = model::TrimSpace(name);
  return name.empty() ? "A prospective tenant" : name;
}

std::string lowerTrim(std::string_view s) { return model::TrimSpace(unicodeLower(s)); }

}  // namespace

namespace {

// The applicant's applications, newest first, with their co-applicants (a failed read logs and
// shows none).
std::vector<html::ApplicantApplication> loadApplications(Handler& h, const std::string& profile) {
  std::vector<html::ApplicantApplication> apps;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The window count runs over the rows the WHERE leaves, so BundleSize counts this profile's
      // applications in the bundle: two listings sent together give 2 on both rows, and a row
      // without a bundle gives 0. The left joins keep an application whose landlord or property
      // row is absent.
      auto rows = q.Query(
          "SELECT a.id::text, a.status, COALESCE(o.email, ''), COALESCE(o.full_name, ''), COALESCE(a.notes, ''), "
          "a.created_at, COALESCE(p.address_line1 || ', ' || p.city, ''), COALESCE(a.decision_reason, ''), a.decided_at, "
          "COALESCE(a.bundle_id::text, ''), CASE WHEN a.bundle_id IS NULL THEN 0 ELSE COUNT(*) OVER (PARTITION BY "
          "a.bundle_id) END FROM tenant_applications a LEFT JOIN owners o ON o.id = a.owner_id LEFT JOIN properties p ON "
          "p.id = a.property_id WHERE a.tenant_profile_id = $1::uuid ORDER BY a.created_at DESC, a.id",
          {profile});
      while (rows.Next()) {
        html::ApplicantApplication a;
        TimePoint created{};
        std::optional<TimePoint> decided;
        try {
          rows.Scan(a.ID, a.Status, a.LandlordEmail, a.LandlordName, a.Notes, created, a.PropertyAddress,
                    a.DecisionReason, decided, a.BundleID, a.BundleSize);
        } catch (const store::ScanError&) {
          continue;
        }
        a.CreatedAt = applicants::DayMonthYear(created);
        if (decided) a.DecidedAt = applicants::DayMonthYear(*decided);
        apps.push_back(std::move(a));
      }
      // Positions tie co-applicants to their cards, taken once the vector has stopped growing. The
      // second statement selects by profile, so it can return a co-applicant of a row skipped
      // above; that one finds no entry and is dropped.
      std::map<std::string, size_t> byID;
      for (size_t i = 0; i < apps.size(); ++i) byID[apps[i].ID] = i;
      auto co = q.Query(
          "SELECT c.id::text, c.application_id::text, c.full_name, COALESCE(c.email, ''), COALESCE(c.relationship, '') "
          "FROM application_co_applicants c JOIN tenant_applications a ON a.id = c.application_id WHERE "
          "a.tenant_profile_id = $1::uuid ORDER BY c.created_at, c.id",
          {profile});
      while (co.Next()) {
        html::ApplicantCoApplicant c;
        std::string app;
        co.Scan(c.ID, app, c.FullName, c.Email, c.Relationship);
        if (auto it = byID.find(app); it != byID.end()) apps[it->second].CoApplicants.push_back(std::move(c));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("applicant applications: load failed", {{"profile", profile}, {"err", e.what()}});
  }
  return apps;
}

// The page again (422) with the refused form open, its message and what was typed.
void refuseApplications(Handler& h, http::Request& req, http::Response& res, html::ApplicantApplicationsRefusal r) {
  for (std::string* v : {&r.LandlordEmail, &r.Notes, &r.FullName, &r.Email, &r.Relationship}) *v = input::AsTyped(*v);
  const auto apps = loadApplications(h, req.ctx.profileID);
  // A non-empty ApplicationID means the co-applicant form was refused. It must be among the
  // profile's own applications just loaded, or the answer is 404. The submission form belongs to
  // no application and passes an empty id.
  if (!r.ApplicationID.empty() && std::none_of(apps.begin(), apps.end(), [&](const html::ApplicantApplication& a) {
        return a.ID == r.ApplicationID;
      }))
    return notFound(res);
  res.status = 422;
  render(res, req, [&](html::Html& out) { html::ApplicantApplicationsPage(out, req.ctx, "", apps, &r); });
}

}  // namespace

void UIApplicantApplicationsPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  const auto apps = loadApplications(h, profile);
  const std::string flash = req.Query("flash");
  render(res, req, [&](html::Html& out) { html::ApplicantApplicationsPage(out, req.ctx, flash, apps); });
}

void UIApplicantListingsForEmail(Handler& h, http::Request& req, http::Response& res) {
  const std::string email = lowerTrim(req.Query("email"));
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  res.headers.Set("Cache-Control", "no-store");
  if (email.empty()) {
    res.body = "[]";
    return;
  }
  nlohmann::json list = nlohmann::json::array();
  try {
    if (auto owner = landlordByEmail(h, email))
      h.DB->WithAdminRead([&](store::Querier& q) {
        auto rows = q.Query(
            "SELECT id::text, COALESCE(address_line1, '') || ', ' || COALESCE(city, '') FROM properties "
            "WHERE owner_id = $1::uuid AND listing_status = 'listed' ORDER BY address_line1, id LIMIT " +
                std::to_string(kListingsForEmail),
            {*owner});
        while (rows.Next()) {
          std::string id, address;
          rows.Scan(id, address);
          // Each entry becomes a JSON object; nlohmann::json sorts the keys, so address is written
          // before id.
          list.push_back({{"id", id}, {"address", address}});
        }
      });
  } catch (const std::exception& e) {
    // A failed read is only logged: the status stays 200, and the body holds the rows read before
    // the failure, or null if there were none.
    logging::Warn("applicant listings for email: failed", {{"err", e.what()}});
  }
  res.body = (list.empty() ? std::string("null") : list.dump()) + "\n";
}

void UIApplicantApplicationCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  input::Form in(req);
  const std::string email =
      lowerTrim(in.Email({"landlord_email", "Landlord's e-mail", input::kEmailChars}).value_or(""));
  const std::string notes = model::TrimSpace(in.Text({"notes", "Notes", kApplicationNotesChars}));
  if (in.ok() && email.empty()) in.Refuse("landlord_email", i18n::T(req.ctx.locale, "flash.landlord_email_required"));
  // The address goes back from the raw post, since email is lower-cased and can be empty after a
  // refusal.
  if (in.refusal())
    return refuseApplications(h, req, res,
                              {"", in.refusal()->message, model::TrimSpace(req.FormValue("landlord_email")), notes, "",
                               "", ""});
  std::optional<std::string> owner;
  // A failed read leaves owner empty and ends in the same redirect as an unknown address, before
  // anything is written.
  try {
    owner = landlordByEmail(h, email);
  } catch (const std::exception& e) {
    logging::Error("applicant application: landlord not read", {{"err", e.what()}});
  }
  if (!owner) return toApplications(res, req, "ERR:flash.no_landlord_found");

  // The listings named, in order, once each; one that is not this landlord's and listed is dropped.
  std::vector<std::string> targets;
  for (const std::string& raw : req.PostForm().All("property_id")) {
    const std::string v = model::TrimSpace(raw);
    if (v.empty() || !runtime::Valid(v)) continue;
    // Normalising first lets the duplicate check compare one spelling of each id.
    const std::string id = store::NormalizeID(v);
    if (std::find(targets.begin(), targets.end(), id) != targets.end()) continue;
    bool listed = false;
    try {
      // The owner is part of the condition because the ids come from the form: another landlord's
      // listed property gives no row. A failed check leaves listed false, which drops this listing
      // and goes on to the next.
      h.DB->WithAdmin([&](store::Querier& q) {
        int one = 0;
        listed = q.QueryRow(
                      "SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid AND listing_status = "
                      "'listed'",
                      {id, *owner})
                     .TryScan(one);
      });
    } catch (const std::exception& e) {
      logging::Warn("applicant application: listing not read", {{"err", e.what()}});
    }
    if (listed) targets.push_back(id);
  }
  // The empty string means no property and matches the COALESCE in the open check below. This also
  // applies when listings were named but all were dropped.
  if (targets.empty()) targets.push_back("");  // a general application
  // Two or more targets share one bundle id; a single one has none. It is chosen before the open
  // check, so it follows the targets, not the rows written.
  const std::optional<std::string> bundle = targets.size() > 1 ? std::optional(runtime::New()) : std::nullopt;
  const TimePoint now = h.clock().Now();
  int inserted = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      for (const std::string& t : targets) {
        // An application in any status but withdrawn or rejected, approved included, blocks
        // another for the same landlord and property. A blocked target is skipped while the others
        // go in: with one listing open and one new, only the new one gets a row.
        long long open = 0;
        q.QueryRow(
             "SELECT COUNT(*) FROM tenant_applications WHERE tenant_profile_id = $1::uuid AND owner_id = $2::uuid AND "
             "COALESCE(CAST(property_id AS TEXT), '') = $3 AND status NOT IN ('withdrawn', 'rejected')",
             {profile, *owner, t})
            .Scan(open);
        if (open > 0) continue;
        // status is not among the columns, so the table's default applies; withdrawal relies on a
        // fresh row being pending or reviewing.
        q.Exec(
            "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, notes, bundle_id, created_at, "
            "updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6::uuid, $7, $7)",
            {runtime::New(), profile, *owner, t.empty() ? std::nullopt : std::optional(t),
             notes.empty() ? std::nullopt : std::optional(notes), bundle, now});
        ++inserted;
      }
    });
  } catch (const std::exception& e) {
    logging::Error("applicant application create failed", {{"err", e.what()}});
    return toApplications(res, req, "ERR:flash.could_not_create_application");
  }
  if (inserted == 0) return toApplications(res, req, "ERR:flash.duplicate_application");
  const std::string name = applicantName(h, profile);
  const std::string title = "New application from " + name;
  // The number is that of the rows inserted: three targets with one already open are announced as
  // 2.
  const std::string body =
      inserted == 1
          ? name +
                " has submitted a rental application via TallowBrook Apply. Review their verified profile in "
                "your dashboard."
          : name + " has applied to " + std::to_string(inserted) +
                " of your listed properties via TallowBrook Apply. Review their verified profile in your dashboard.";
  // The task may outlive the request, so it holds its own copies of the owner and the texts. The
  // handler is held by reference and must outlive the task.
  runtime::Go("applicant application: notification", [&h, owner = *owner, title, body] {
    CreateNotification(h, owner, "applicants", title, body, std::string("/app/applicants"));
  });
  logging::Info("applicant application created, landlord notified",
                {{"profile", profile}, {"owner", *owner}, {"applicant", name}});
  toApplications(res, req, "flash.app_submitted");
}

void UIApplicantApplicationWithdraw(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!runtime::Valid(id)) return notFound(res);
  long long changed = 0;
  try {
    // Only while the landlord has not decided: an approved application is withdrawn with the landlord.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Ownership and status are tested inside the update itself, so a decision cannot slip in
      // between a check and the write. An unknown id, another profile's and a decided application
      // all change no row and share one answer.
      changed = q.Exec(
          "UPDATE tenant_applications SET status = 'withdrawn', updated_at = $3 WHERE id = $1::uuid AND "
          "tenant_profile_id = $2::uuid AND status IN ('pending', 'reviewing')",
          {store::NormalizeID(id), req.ctx.profileID, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant application withdraw failed", {{"err", e.what()}});
    return toApplications(res, req, "ERR:flash.could_not_withdraw_application");
  }
  toApplications(res, req, changed == 1 ? "flash.app_withdrawn" : "ERR:flash.app_not_withdrawable");
}

void UIApplicantCoApplicantAdd(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!runtime::Valid(id)) return notFound(res);
  input::Form in(req);
  const std::string name = model::TrimSpace(in.Text({"full_name", "Full name", input::kNameChars}));
  const std::string email = in.Email({"email", "Email", input::kEmailChars}).value_or("");
  const std::string relationship = model::TrimSpace(in.Text({"relationship", "Relationship", input::kNameChars}));
  if (in.ok() && name.empty()) in.Refuse("full_name", i18n::T(req.ctx.locale, "flash.coapplicant_name_required"));
  if (in.refusal())
    return refuseApplications(h, req, res,
                              {store::NormalizeID(id), in.refusal()->message, "", "", name,
                               model::TrimSpace(req.FormValue("email")), relationship});
  enum { Added, Closed, Full } outcome = Added;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::string owner;
      // One read both admits the application and yields its landlord, so the co-applicant's
      // owner_id comes from the stored row, not from the request. An approved application still
      // accepts co-applicants; an unknown or another profile's id gives Closed, like a withdrawn
      // or rejected one.
      if (!q.QueryRow(
                "SELECT owner_id::text FROM tenant_applications WHERE id = $1::uuid AND tenant_profile_id = $2::uuid "
                "AND status NOT IN ('withdrawn', 'rejected')",
                {store::NormalizeID(id), req.ctx.profileID})
               .TryScan(owner)) {
        outcome = Closed;
        return;
      }
      long long n = 0;
      q.QueryRow("SELECT COUNT(*) FROM application_co_applicants WHERE application_id = $1::uuid",
                 {store::NormalizeID(id)})
          .Scan(n);
      // With 9 stored the tenth is added; with 10 the answer is Full.
      if (n >= kCoApplicantsPerApplication) {
        outcome = Full;
        return;
      }
      q.Exec(
          "INSERT INTO application_co_applicants (id, application_id, owner_id, full_name, email, relationship, "
          "created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7)",
          {runtime::New(), store::NormalizeID(id), owner, name, email.empty() ? std::nullopt : std::optional(email),
           relationship.empty() ? std::nullopt : std::optional(relationship), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("co-applicant add failed", {{"err", e.what()}});
    return toApplications(res, req, "ERR:flash.could_not_create_application");
  }
  if (outcome == Closed) return toApplications(res, req, "ERR:flash.coapplicant_app_closed");
  if (outcome == Full) return toApplications(res, req, "ERR:flash.coapplicant_limit");
  toApplications(res, req, "flash.coapplicant_added");
}

void UIApplicantCoApplicantDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id"), caid = req.Param("caid");
  if (!runtime::Valid(id) || !runtime::Valid(caid)) return notFound(res);
  long long removed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The co-applicant must hang on the named application, and that application must be the
      // profile's own. Its status is not asked, so removal also works after a decision. A repeated
      // delete removes no row and reports not found.
      removed = q.Exec(
          "DELETE FROM application_co_applicants WHERE id = $1::uuid AND application_id = $2::uuid AND "
          "application_id IN (SELECT id FROM tenant_applications WHERE id = $2::uuid AND tenant_profile_id = "
          "$3::uuid)",
          {store::NormalizeID(caid), store::NormalizeID(id), req.ctx.profileID});
    });
  } catch (const std::exception& e) {
    logging::Error("co-applicant delete failed", {{"err", e.what()}});
    return toApplications(res, req, "ERR:flash.could_not_remove_coapplicant");
  }
  toApplications(res, req, removed == 1 ? "flash.coapplicant_removed" : "ERR:flash.coapplicant_not_found");
}

}  // namespace handler
