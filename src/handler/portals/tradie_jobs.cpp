// The tradesperson's job list, its status, photo, quote and invoice posts.
#include "handler/portals/tradie_jobs.h"

#include <fmt/format.h>

#include "documents/upload.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/tenant_portal/link.h"
#include "handler/tenant_portal/maintenance.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/portals/tradie_jobs.h"
#include "tenancy/current.h"

namespace handler {
namespace {

// Shows a signed-in profile the open maintenance requests assigned to it, and takes its status,
// photo, quote and invoice posts against one of them. A handler first sends a visitor without a
// profile to log in; the posts then parse the job id, check the input and write. The right to a
// job is tested inside each write, by the TradieJobSQL condition in its WHERE, so a statement that
// touches no row is the refusal and becomes a 404. Photos and invoices store their object before
// their row, and putThenInsert removes the object again when no row follows.
constexpr std::string_view kTradieJobsLoginNext = "/apply/login?next=/tradie/jobs";
constexpr std::size_t kJobsShown = 100;

// The path's job id, lower-cased; nothing after answering 404 when it is not a UUID.
std::optional<std::string> jobID(http::Request& req, http::Response& res) {
  auto id = tenantPortalID(req.Param("id"));
  if (!id) res.Error(kNotFound, 404);
  return id;
}

// 303 back to the job list with a flash value; whatever prefix the post came in on.
void back(http::Response& res, std::string_view flash) {
  // The flash goes into the query string unescaped, so callers pass fixed keys, with ERR: in front
  // of failures. A 303 makes the browser follow with a GET, so reloading the list does not post
  // the form again.
  res.Redirect("/tradie/jobs?flash=" + std::string(flash), 303);
}

// Stores the object, then runs the insert (which carries the binding); the object is removed again
// when the insert fails or wrote no row. Gives the rows written (0: not the profile's job); throws
// when the insert failed.
std::int64_t putThenInsert(store::DocumentStore& docs, Handler& h, const std::string& key, const std::string& type,
                           const std::string& data, const std::string& sql, store::Args args) {
  // The object goes first, so a row never names an object that was not stored. If this throws, no
  // insert has run and there is nothing to take back.
  docs.PutObject(key, type, data);
  std::int64_t n = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) { n = q.Exec(sql, args); });
  } catch (...) {
    // A failed delete is swallowed so that the insert's own exception is the one rethrown below;
    // the caller logs that one.
    try {
      docs.Delete(key);
    } catch (const std::exception&) {
    }
    throw;
  }
  // No row is not an exception: the binding in the statement matched nothing. A failed delete is
  // swallowed here too, so the caller still gets 0 and answers 404.
  if (n == 0) {
    try {
      docs.Delete(key);
    } catch (const std::exception&) {
    }
  }
  return n;
}

// The owner of the profile's job with this id; empty when it is not the profile's job.
std::string jobOwner(Handler& h, const std::string& profile, const std::string& job) {
  std::string owner;
  h.DB->WithAdmin([&](store::Querier& q) {
    // When no row matches, owner stays empty, and callers read that as a refusal. Status is not
    // part of the condition, so a completed job still gives its owner, unlike in
    // UITradieJobStatus.
    q.QueryRow("SELECT m.owner_id::text FROM maintenance_requests m WHERE m.id = $2::uuid AND " + TradieJobSQL("m", 1),
               {profile, job})
        .TryScan(owner);
  });
  return owner.empty() ? owner : store::NormalizeID(owner);
}

}  // namespace

// Builds a scalar subquery for the profile's lower-cased address; parameter 1 gives $1::uuid. For
// an unverified address it yields NULL, and since equality with NULL is never true, such a profile
// matches no job at all.
std::string TradieProfileKeySQL(int profileParam) {
  return fmt::format(
      "(SELECT lower(bp.email) FROM tenant_profiles bp WHERE bp.id = ${0}::uuid AND bp.email_verified_at IS NOT NULL)",
      profileParam);
}

// Builds the condition that binds a request to a profile. The request argument is a table name or
// alias pasted into the SQL, so it must come from code and not from input: "m" gives
// m.assigned_tradie_id, while the UPDATE passes the full table name. The owner comparison keeps an
// entry of one owner from opening a request of another.
std::string TradieJobSQL(std::string_view request, int profileParam) {
  return fmt::format(
      "EXISTS (SELECT 1 FROM tradies bt WHERE bt.id = {0}.assigned_tradie_id AND bt.owner_id = {0}.owner_id AND "
      "bt.email_key = {1})",
      request, TradieProfileKeySQL(profileParam));
}

// Takes the profile as $1, the row limit as $2 and today's date as $3. The LEFT JOIN keeps a job
// that has no tenancy to show; its tenant columns then come back as empty strings. The text is
// built once, on the first call.
std::string tradieJobsSQL() {
  // From the entries carrying the profile's address (by their key), to their open requests. The
  // tenant to arrange access with: the job's own tenancy, else the property's current live one (the
  // latest started), each the job owner's, read per job by the tenancy's key. The choice is a CASE,
  // not a COALESCE: under row-level security a COALESCE is not leakproof, so PostgreSQL could not
  // search the key with it and hashed every tenancy of the platform.
  static const std::string sql =
      "SELECT m.id::text, m.title, COALESCE(m.description, ''), m.priority, m.status, "
      "p.address_line1 || ', ' || p.city, COALESCE(o.full_name, o.email), COALESCE(o.phone, ''), "
      "COALESCE(o.email, ''), COALESCE(tn.full_name, ''), COALESCE(tn.phone, ''), COALESCE(tn.email, ''), m.created_at "
      "FROM tradies t "
      "JOIN maintenance_requests m ON m.assigned_tradie_id = t.id AND m.owner_id = t.owner_id "
      "JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
      "JOIN owners o ON o.id = m.owner_id "
      "LEFT JOIN LATERAL (SELECT tk.full_name, tk.phone, tk.email FROM tenancies tt JOIN tenants tk ON tk.id = "
      "tt.tenant_id AND tk.owner_id = tt.owner_id WHERE tt.owner_id = m.owner_id AND tt.id = CASE WHEN "
      "m.tenancy_id IS NOT NULL THEN m.tenancy_id ELSE (SELECT c.id FROM tenancies c WHERE c.property_id = "
      "m.property_id AND c.owner_id = m.owner_id AND c.start_date <= $3::date AND " +
      tenancy::ActiveTenancyFilterSQL("c", 3) +
      " ORDER BY c.start_date DESC, c.id LIMIT 1) END LIMIT 1) tn ON true "
      "WHERE t.email_key = " +
      TradieProfileKeySQL(1) +
      " AND m.status IN ('reported', 'assigned', 'in_progress') ORDER BY m.created_at DESC, m.id DESC LIMIT $2";
  return sql;
}

std::optional<std::int64_t> tradieAmountCents(std::string_view raw) {
  const std::string text = model::TrimSpace(raw);
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    // A dot needs a digit on both sides. In ".5" the dot is at 0, so digitBefore is false; in "5."
    // nothing follows, so digitAfter is false; both are refused. "12.50" goes on to the parser.
    const bool digitBefore = dot > 0 && text[dot - 1] >= '0' && text[dot - 1] <= '9';
    const bool digitAfter = dot + 1 < text.size() && text[dot + 1] >= '0' && text[dot + 1] <= '9';
    if (!digitBefore || !digitAfter) return std::nullopt;
  }
  auto cents = model::ParseTypedMoneyCents(text);
  // Zero and negative amounts are refused along with unparsable ones; exactly
  // kTradieAmountMaxCents is still accepted.
  if (!cents || *cents <= 0 || *cents > kTradieAmountMaxCents) return std::nullopt;
  return cents;
}

// Matches whole type names. The list is narrower than what UITradieJobInvoice accepts, which is a
// PDF or anything starting with image/, so an invoice can be stored and still give false here.
bool tradieInvoiceShownInline(std::string_view t) {
  return t == "application/pdf" || t == "image/jpeg" || t == "image/png" || t == "image/gif" || t == "image/webp" ||
         t == "image/bmp";
}

namespace {

// The open jobs of the profile, newest first; false (logged) when they could not be read.
bool loadTradieJobs(Handler& h, const std::string& me, html::TradieJobsData& d) {
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      std::optional<std::string> name;
      // full_name may be NULL, hence the optional. A missing profile is thrown, so it ends in the
      // same log and false as a database error.
      if (!q.QueryRow("SELECT email, full_name FROM tenant_profiles WHERE id = $1::uuid", {me}).TryScan(d.Email, name))
        throw std::runtime_error("profile not found");
      d.FullName = name.value_or("");
      // The date that picks the current tenancy is New Zealand's, not UTC's: at 13:00 UTC on 1
      // March it is already 2 March in Auckland.
      auto rows = q.Query(tradieJobsSQL(), {me, static_cast<long long>(kJobsShown),
                                            jurisdiction::Zone::Named("Pacific/Auckland").DateText(h.clock().Now())});
      while (rows.Next()) {
        html::TradieJobRow j;
        // The order must follow the thirteen columns selected by tradieJobsSQL; a column added
        // there needs its place here.
        rows.Scan(j.ID, j.Title, j.Description, j.Priority, j.Status, j.PropertyAddress, j.Landlord, j.LandlordPhone,
                  j.LandlordEmail, j.TenantName, j.TenantPhone, j.TenantEmail, j.CreatedAt);
        // Normalised so that refuseJobForm can compare it as plain text with the id from the path.
        j.ID = store::NormalizeID(j.ID);
        d.Jobs.push_back(std::move(j));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITradieJobsList: db", {{"err", e.what()}, {"profile", me}});
    // Rows read before the failure may remain in d, so callers answer 500 and do not render it.
    return false;
  }
  return true;
}

constexpr input::Field kStatus{"status", "Status", 20}, kAmount{"amount", "Amount", 50},
    kDescription{"description", "Description", kTradieDescriptionChars};
// The statuses a post may set. An open job can also be reported or assigned, but neither can be
// posted from here.
constexpr std::string_view kStatuses[] = {"in_progress", "completed"};

// The job list again (422) with the job's refused form open, its message and what was typed;
// nothing was written. A job that is not the profile's open job answers 404.
void refuseJobForm(Handler& h, http::Request& req, http::Response& res, const std::string& me, const std::string& job,
                   std::string_view form, const input::Refusal& r) {
  html::TradieJobsData d;
  if (!loadTradieJobs(h, me, d)) return res.Error("could not load jobs", 500);
  bool mine = false;
  // Membership is tested against the list just loaded, because the refused form can only be opened
  // on a job the page shows.
  for (const auto& j : d.Jobs) mine = mine || j.ID == job;
  if (!mine) return res.Error(kNotFound, 404);
  d.Refused = html::TradieJobRefusal{job,
                                     std::string(form),
                                     r.field,
                                     r.message,
                                     input::AsTyped(model::TrimSpace(req.FormValue(kAmount.name))),
                                     input::AsTyped(model::TrimSpace(req.FormValue(kDescription.name)))};
  res.status = 422;
  render(res, req, [&](html::Html& b) { html::TradieJobsPage(b, req.ctx, d); });
}

// The amount and description of a quote or an invoice; the first refusal in words of the form's own.
struct JobAmount {
  // Stays 0 when the form is refused, so callers must look at refusal before using it.
  std::int64_t cents = 0;
  std::string description;
  std::optional<input::Refusal> refusal;
};
// Each later check runs only while the form is still ok, so an earlier refusal is not replaced. An
// amount of spaces trims to empty and gets requiredKey; "abc" or "0" reaches tradieAmountCents,
// yields nothing and gets invalidKey. An empty description is accepted.
JobAmount readJobAmount(http::Request& req, std::string_view requiredKey, std::string_view invalidKey) {
  JobAmount a;
  input::Form in(req);
  const std::string amount = model::TrimSpace(in.Text(kAmount));
  a.description = model::TrimSpace(in.Text(kDescription));
  if (in.ok() && amount.empty()) in.Refuse(kAmount.name, i18n::T(req.ctx.locale, requiredKey));
  if (in.ok()) {
    if (auto cents = tradieAmountCents(amount)) a.cents = *cents;
    else in.Refuse(kAmount.name, i18n::T(req.ctx.locale, invalidKey));
  }
  a.refusal = in.refusal();
  return a;
}

}  // namespace

void UITradieJobsList(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTradieJobsLoginNext, 302);
  const std::string me = store::NormalizeID(profile);
  html::TradieJobsData d;
  d.Flash = tenantPortalFlash(req.Query("flash"));
  if (!loadTradieJobs(h, me, d)) return res.Error("could not load jobs", 500);
  render(res, req, [&](html::Html& b) { html::TradieJobsPage(b, req.ctx, d); });
}

void UITradieJobStatus(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTradieJobsLoginNext, 302);
  const auto job = jobID(req, res);
  if (!job) return;
  const std::string me = store::NormalizeID(profile);
  input::Form in(req);
  const std::string status = in.OneOf(kStatus, kStatuses);
  // An empty status that OneOf let through is refused here, so the UPDATE only ever sees one of
  // kStatuses.
  if (in.ok() && status.empty()) in.Refuse(kStatus.name, i18n::T(req.ctx.locale, "flash.invalid_status"));
  if (in.refusal()) return refuseJobForm(h, req, res, me, *job, "status", *in.refusal());
  // Read once, so updated_at and completed_at carry the same instant when a job is completed.
  const store::TimePoint now = h.clock().Now();
  std::int64_t changed = 0;
  try {
    // Only an open job moves: a completed or cancelled one has left the list, and a stale page
    // must not reopen it.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Posting completed on an assigned job sets the status and both times; posting it again
      // finds the job no longer open, changes 0 rows and answers 404. Posting in_progress leaves
      // completed_at as it was.
      changed = q.Exec(
          "UPDATE maintenance_requests SET status = $3, updated_at = $4::timestamptz, completed_at = CASE WHEN $3 = "
          "'completed' THEN $4::timestamptz ELSE completed_at END WHERE id = $2::uuid AND status IN ('reported', "
          "'assigned', 'in_progress') AND " +
              TradieJobSQL("maintenance_requests", 1),
          {me, *job, status, now});
    });
  } catch (const std::exception& e) {
    logging::Error("UITradieJobStatus: db", {{"err", e.what()}, {"profile", me}, {"job", *job}});
    return back(res, "ERR:flash.could_not_save");
  }
  if (changed == 0) return res.Error(kNotFound, 404);
  back(res, "flash.status_updated");
}

void UITradieJobPhoto(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTradieJobsLoginNext, 302);
  const auto job = jobID(req, res);
  if (!job) return;
  const std::string me = store::NormalizeID(profile);
  const http::FilePart* file = req.File("photo");
  if (!file || file->data.empty()) return back(res, "ERR:flash.could_not_read_file");
  // A file of exactly kMaintPhotoBytes still passes.
  if (file->data.size() > kMaintPhotoBytes) return back(res, "ERR:flash.maint_photo_too_large");
  std::string owner;
  try {
    // The owner is needed for the object key, and asking now refuses a foreign job before the
    // photo is processed or stored. A failed read leaves owner empty, so it answers 404 as well.
    owner = jobOwner(h, me, *job);
  } catch (const std::exception& e) {
    logging::Info("UITradieJobPhoto: not authorised", {{"profile", me}, {"job", *job}, {"err", e.what()}});
  }
  if (owner.empty()) return res.Error(kNotFound, 404);
  auto photo = keptMaintenancePhoto(*file);
  if (!photo) return back(res, "ERR:flash.images_only");
  store::DocumentStore* docs = s3Client(h);
  if (!docs) return back(res, "ERR:flash.upload_failed");
  const std::string id = runtime::New();
  // The fresh id, also the row's id, keeps two photos with the same name under different keys.
  const std::string key = owner + "/docs/" + id + "/" + photo->name;
  std::int64_t written = 0;
  try {
    // The binding is tested again here because the assignment may have changed since jobOwner read
    // it. Type, data and size are those of the kept photo, not of the uploaded part, so the row
    // describes the stored object.
    written = putThenInsert(
        *docs, h, key, photo->contentType, photo->data,
        "INSERT INTO maintenance_request_photos (id, owner_id, request_id, s3_key, content_type, size_bytes, "
        "uploaded_by_profile_id, uploader_role, created_at) SELECT $2::uuid, m.owner_id, m.id, $4, $5, $6, $1::uuid, "
        "'tradie', $7::timestamptz FROM maintenance_requests m WHERE m.id = $3::uuid AND " +
            TradieJobSQL("m", 1),
        {me, id, *job, key, photo->contentType, static_cast<long long>(photo->data.size()), h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Error("UITradieJobPhoto: store", {{"err", e.what()}, {"profile", me}, {"job", *job}});
    return back(res, "ERR:flash.upload_failed");
  }
  if (written == 0) return res.Error(kNotFound, 404);
  back(res, "flash.photo_uploaded");
}

void UITradieJobQuote(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTradieJobsLoginNext, 302);
  const auto job = jobID(req, res);
  if (!job) return;
  const std::string me = store::NormalizeID(profile);
  const JobAmount a = readJobAmount(req, "flash.tradie_quote_amount_required", "flash.tradie_quote_amount_invalid");
  if (a.refusal) return refuseJobForm(h, req, res, me, *job, "quote", *a.refusal);
  const std::optional<std::int64_t> cents = a.cents;
  const std::string& description = a.description;
  std::int64_t written = 0;
  try {
    // The binding is checked by the insert itself: one statement, no window between them.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Owner, request and tradesperson are taken from the matched request row; the form supplies
      // only the amount and description.
      written = q.Exec(
          "INSERT INTO tradie_quotes (owner_id, maintenance_request_id, tradie_id, uploader_profile_id, amount_cents, "
          "description, created_at) SELECT m.owner_id, m.id, m.assigned_tradie_id, $1::uuid, $3, $4, $5::timestamptz "
          "FROM maintenance_requests m WHERE m.id = $2::uuid AND " +
              TradieJobSQL("m", 1),
          {me, *job, static_cast<long long>(*cents), description, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UITradieJobQuote: db", {{"err", e.what()}, {"profile", me}, {"job", *job}});
    return back(res, "ERR:flash.tradie_quote_failed");
  }
  if (written == 0) {
    logging::Info("UITradieJobQuote: not authorised", {{"profile", me}, {"job", *job}});
    return res.Error(kNotFound, 404);
  }
  back(res, "flash.tradie_quote_submitted");
}

void UITradieJobInvoice(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTradieJobsLoginNext, 302);
  const auto job = jobID(req, res);
  if (!job) return;
  const std::string me = store::NormalizeID(profile);
  // The amount is checked before the file, because a refused amount shows the form again with what
  // was typed, while the file errors below redirect with a flash.
  const JobAmount a = readJobAmount(req, "flash.tradie_invoice_amount_required", "flash.tradie_invoice_amount_invalid");
  if (a.refusal) return refuseJobForm(h, req, res, me, *job, "invoice", *a.refusal);
  const std::optional<std::int64_t> cents = a.cents;
  const std::string& description = a.description;
  const http::FilePart* file = req.File("invoice");
  if (!file || file->data.empty()) return back(res, "ERR:flash.could_not_read_file");
  if (file->data.size() > kTradieInvoiceBytes) return back(res, "ERR:flash.file_too_large");
  std::string owner;
  try {
    owner = jobOwner(h, me, *job);
  } catch (const std::exception& e) {
    logging::Info("UITradieJobInvoice: not authorised", {{"profile", me}, {"job", *job}, {"err", e.what()}});
  }
  if (owner.empty()) return res.Error(kNotFound, 404);
  // The type is worked out from the bytes, not from what the browser declared, and the same value
  // is stored with the object. The rfind at position 0 is a prefix test: "image/png" gives 0 and
  // passes, "text/plain" gives npos and is refused.
  const std::string type = documents::sniffContentType(file->data);
  if (type != "application/pdf" && type.rfind("image/", 0) != 0) return back(res, "ERR:flash.tradie_invoice_bad_type");
  store::DocumentStore* docs = s3Client(h);
  if (!docs) return back(res, "ERR:flash.upload_failed");
  const std::string id = runtime::New();
  // The same name ends the object key and is kept as document_filename, so the row and the key
  // agree.
  const std::string name = uploadedFileName(file->filename, "invoice");
  const std::string key = owner + "/docs/" + id + "/" + name;
  std::int64_t written = 0;
  try {
    // As with photos, the insert repeats the binding, and the row takes its owner and tradesperson
    // from the request as it stands at that moment.
    written = putThenInsert(
        *docs, h, key, type, file->data,
        "INSERT INTO tradie_invoices (id, owner_id, maintenance_request_id, tradie_id, uploader_profile_id, "
        "amount_cents, description, document_key, document_filename, created_at) SELECT $2::uuid, m.owner_id, m.id, "
        "m.assigned_tradie_id, $1::uuid, $4, $5, $6, $7, $8::timestamptz FROM maintenance_requests m "
        "WHERE m.id = $3::uuid AND " +
            TradieJobSQL("m", 1),
        {me, id, *job, static_cast<long long>(*cents), description, key, name, h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Error("UITradieJobInvoice: store", {{"err", e.what()}, {"profile", me}, {"job", *job}});
    return back(res, "ERR:flash.upload_failed");
  }
  // Reached when the job stopped being the profile's after the owner check; putThenInsert has by
  // then tried to delete the object.
  if (written == 0) return res.Error(kNotFound, 404);
  back(res, "flash.tradie_invoice_uploaded");
}

}  // namespace handler
