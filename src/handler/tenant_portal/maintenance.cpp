// The tenant's maintenance page, the submission with its photo, the photo routes and the tenant's
// notice of a changed status.
#include "handler/tenant_portal/maintenance.h"

#include <fmt/format.h>

#include <memory>

#include "documents/photos.h"
#include "documents/upload.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/portals/applicant_home.h"
#include "handler/stored_download.h"
#include "handler/tenant_portal/link.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/tenant_portal/maintenance.h"

namespace handler {
namespace {

// The page, the submission and the photo upload send a visitor without a profile here; the photo
// view answers 404 instead. A redirected submission comes back to the form, since nothing posted
// is kept for after the login.
constexpr std::string_view kTenantMaintenanceLoginNext = "/apply/login?next=/apply/maintenance";

// Only the id and the address go to the template. The owner's id and email stay in
// ApplicantTenancyOption on the server side.
std::vector<html::TenantMaintenanceChoice> choices(const std::vector<ApplicantTenancyOption>& options) {
  std::vector<html::TenantMaintenanceChoice> out;
  out.reserve(options.size());
  for (const auto& o : options) out.push_back({o.TenancyID, o.Address});
  return out;
}

// A failed read is logged under `who` and becomes an empty list, so callers cannot tell it from a
// profile with no active tenancy. The page still renders, and the submission stores nothing
// because no posted id can match an empty list.
std::vector<ApplicantTenancyOption> activeTenancies(Handler& h, const std::string& profile, const char* who) {
  try {
    return loadTenantActiveTenancies(h, profile);
  } catch (const std::exception& e) {
    logging::Error(std::string(who) + ": load tenancies", {{"err", e.what()}});
    return {};
  }
}

// Stores the object, then its row; false when either fails (the object is removed again when
// its row cannot be written).
bool storePhoto(Handler& h, const KeptPhoto& p, const std::string& owner, const std::string& requestID,
                const std::string& profile) {
  // Nothing here checks that the profile may add to the request: the caller must already have
  // taken `owner` from an active tenancy or from linkedRequestOwner. With no store configured the
  // photo simply counts as not kept.
  store::DocumentStore* docs = s3Client(h);
  if (!docs) return false;
  const std::string id = runtime::New();
  // The fresh id is both the row's id and a folder of the key, so two uploads named photo.jpg for
  // one owner get separate objects.
  const std::string key = owner + "/docs/" + id + "/" + p.name;
  try {
    // The object goes first, so a row is never written for an upload that failed. The opposite
    // order could leave a row whose key leads to nothing.
    docs->PutObject(key, p.contentType, p.data);
  } catch (const std::exception& e) {
    logging::Warn("maintenance photo: store", {{"err", e.what()}});
    return false;
  }
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO maintenance_request_photos (id, owner_id, request_id, s3_key, content_type, size_bytes, "
          "uploaded_by_profile_id, uploader_role, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, "
          "$7::uuid, 'tenant', $8::timestamptz)",
          {id, owner, requestID, key, p.contentType, static_cast<long long>(p.data.size()), profile, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("maintenance photo: row", {{"err", e.what()}});
    // An exception from the delete is swallowed so that the caller gets false for the failed row
    // and can still answer the tenant.
    try {
      docs->Delete(key);
    } catch (const std::exception&) {
    }
    return false;
  }
  return true;
}

// The request's owner when the profile reaches it through the tenant link; empty otherwise.
std::string linkedRequestOwner(Handler& h, const std::string& profile, const std::string& requestID) {
  std::string owner;
  // The profile has to be the first parameter because TenantLinkSQL is told to read $1; the
  // request id is therefore $2. The join also demands that tenancy and request have the same
  // owner. A failed read throws to the caller, which treats it as no access.
  h.DB->WithAdminRead([&](store::Querier& q) {
    q.QueryRow(
         "SELECT m.owner_id::text FROM maintenance_requests m JOIN tenancies ten ON ten.id = m.tenancy_id AND "
         "ten.owner_id = m.owner_id WHERE m.id = $2::uuid AND " +
             TenantLinkSQL("ten", 1),
         {profile, requestID})
        .TryScan(owner);
  });
  // Empty means "not linked" to the caller, so it is returned as it is and only a found id is
  // normalised.
  return owner.empty() ? owner : store::NormalizeID(owner);
}

}  // namespace

// Tests run from cheapest to dearest: size, then type, then decoding and scaling. The limit is
// inclusive, so 8,388,608 bytes pass and one more is refused. Each refusal looks the same to the
// caller, which has to check the size itself if it wants a separate message for that.
std::optional<KeptPhoto> keptMaintenancePhoto(const http::FilePart& file) {
  if (file.data.size() > kMaintPhotoBytes) return std::nullopt;
  // The type is taken from the bytes, not from what the browser declared, so a text file renamed
  // to .jpg does not pass as an image.
  const std::string sniffed = documents::sniffContentType(file.data);
  if (sniffed.rfind("image/", 0) != 0) return std::nullopt;
  documents::PhotoOptions opts;
  opts.maxSide = 1280;
  opts.quality = 70;
  documents::PhotoResult r = documents::ProcessPhoto(file.data, sniffed, opts);
  if (r.refusal != documents::PhotoRefusal::None) return std::nullopt;
  // The stored type is the pipeline's result while the name still comes from the upload. Neither
  // is derived from the other, so the extension is no guide to the content.
  return KeptPhoto{std::move(r.data), std::move(r.contentType), maintenancePhotoName(file.filename)};
}

std::string maintenancePhotoName(std::string_view uploaded) { return uploadedFileName(uploaded, "photo.jpg"); }

std::string uploadedFileName(std::string_view uploaded, std::string_view fallback) {
  // Both separators count, so a Windows path is cut as well: "C:\pics\leak.jpg" gives "leak.jpg".
  // A name that ends in a slash leaves nothing and takes the fallback.
  if (size_t slash = uploaded.find_last_of("/\\"); slash != std::string_view::npos) uploaded.remove_prefix(slash + 1);
  std::string name;
  // The cast matters where char is signed: the bytes of a non-ASCII letter would be negative,
  // compare below 0x20 and be dropped from the name.
  for (char c : uploaded)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  name = utf8Prefix(name, 100);
  // This test has to come after the control characters are gone. Two dots with a control character
  // between them only become ".." through the loop above. The fallback is returned unchecked, so
  // callers must pass a usable name.
  if (name.empty() || name == "." || name == "..") return std::string(fallback);
  return name;
}

void UITenantPortalMaintenancePage(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTenantMaintenanceLoginNext, 302);
  html::TenantPortalMaintenanceArgs a;
  const std::string flash = req.Query("flash");
  // A copy, because the flash shown depends on the branch below while the request's own context
  // stays unchanged. The template gets this copy, not req.ctx.
  http::RequestContext ctx = req.ctx;
  // These are the two keys UITenantPortalMaintenanceSubmit redirects with. No tenancies are loaded
  // on this branch, as the success view has no property to choose.
  if (flash == "flash.maint_submitted" || flash == "flash.maint_submitted_no_photo") {
    // The success view says it; the banner would say it twice.
    a.Status = "submitted";
    a.PhotoRefused = flash == "flash.maint_submitted_no_photo";
    ctx.flash.clear();
  } else {
    // A refused photo upload comes back here with its message.
    ctx.flash = tenantPortalFlash(flash);
    a.Tenancies = choices(activeTenancies(h, profile, "UITenantPortalMaintenancePage"));
  }
  render(res, req, [&](html::Html& b) { html::TenantPortalMaintenancePage(b, ctx, a); });
}

void UITenantPortalMaintenanceSubmit(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTenantMaintenanceLoginNext, 302);
  const std::string me = store::NormalizeID(profile);
  input::Form in(req);
  const std::optional<std::string> id = in.ID({"tenancy_id", "Property", 50});
  const std::string title = model::TrimSpace(in.Text({"title", "Title", kMaintTitleChars}));
  const std::string description = model::TrimSpace(in.Text({"description", "Description", kMaintDescriptionChars}));
  // An unknown priority is reported as normal; one that is not text at all is refused.
  std::string priority = model::TrimSpace(in.Text({"priority", "Priority", 20}));
  // The match is exact: "urgent" is kept, while "Urgent" or "asap" is stored as "normal".
  if (priority != "low" && priority != "normal" && priority != "high" && priority != "urgent") priority = "normal";
  // This list is the choice offered on a refused form and also the permission check: a posted
  // tenancy id counts only if it is found here. It is loaded before any refusal because the page
  // shown again needs it.
  const auto tenancies = activeTenancies(h, me, "UITenantPortalMaintenanceSubmit");
  // What the tenant typed is carried back so that a refused form need not be filled in again. The
  // tenancy id is read raw from the form, since `id` holds nothing when the posted value was not
  // an id.
  html::TenantPortalMaintenanceArgs a{choices(tenancies),
                                      input::AsTyped(model::TrimSpace(req.FormValue("tenancy_id"))),
                                      input::AsTyped(title),
                                      input::AsTyped(description),
                                      "",
                                      false};
  // Renders the form again with the message as its status and code 422. It finishes the response,
  // so each use must return at once.
  auto refuse = [&](std::string_view status) {
    a.Status = std::string(status);
    res.status = 422;
    render(res, req, [&](html::Html& b) { html::TenantPortalMaintenancePage(b, req.ctx, a); });
  };
  // The form reader's own message goes out before the test for empty fields, so its more specific
  // reason is the one shown.
  if (in.refusal()) return refuse(in.refusal()->message);
  // Both were trimmed above, so a title of spaces alone is refused here too.
  if (title.empty() || description.empty()) return refuse("Please provide a title and description.");
  // Points into `tenancies`, which must stay alive and unchanged until the notice has been built.
  // Ids are compared as text, so both sides need the same letter case.
  const ApplicantTenancyOption* chosen = nullptr;
  for (const auto& t : tenancies)
    if (id && t.TenancyID == *id) chosen = &t;
  if (!chosen) {
    // With no tenancy to choose from, a message about the selection would make no sense: the page
    // is rendered without one and without the 422. A failed load of the tenancies ends here too.
    if (tenancies.empty()) {
      a.Status.clear();
      return render(res, req, [&](html::Html& b) { html::TenantPortalMaintenancePage(b, req.ctx, a); });
    }
    return refuse("Invalid property selection.");
  }

  // The photo is read and scaled before anything is stored.
  std::optional<KeptPhoto> photo;
  bool photoRefused = false;
  // A browser sends a part with neither name nor data when no file was picked; that is not a
  // refused photo. A refused one does not stop the request. For example, a 9 MiB picture with a
  // valid form gives no photo and photoRefused = true, the request is stored, and the redirect
  // carries flash.maint_submitted_no_photo.
  if (const http::FilePart* file = req.File("photo"); file && (!file->data.empty() || !file->filename.empty())) {
    photo = keptMaintenancePhoto(*file);
    photoRefused = !photo;
  }

  std::string requestID;
  try {
    // The request and its log entry are written in one call with one `now`, so their times agree.
    // Owner, property and tenancy come from the chosen option, never from the form. If either
    // statement throws, the tenant gets the form back with the text still in it.
    h.DB->WithAdmin([&](store::Querier& q) {
      const auto now = h.clock().Now();
      q.QueryRow(
           "INSERT INTO maintenance_requests (owner_id, property_id, tenancy_id, title, description, priority, "
           "status, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, 'reported', "
           "$7::timestamptz, $7::timestamptz) RETURNING id::text",
           {chosen->OwnerID, chosen->PropertyID, chosen->TenancyID, title, description, priority, now})
          .Scan(requestID);
      q.Exec(
          "INSERT INTO crm_log (owner_id, tenancy_id, entry_type, body, logged_at) VALUES ($1::uuid, $2::uuid, "
          "'maintenance', $3, $4::timestamptz)",
          {chosen->OwnerID, chosen->TenancyID, "[Tenant portal] " + title + "\n\n" + description, now});
    });
  } catch (const std::exception& e) {
    logging::Error("UITenantPortalMaintenanceSubmit: insert", {{"err", e.what()}});
    return refuse("Failed to submit request. Please try again.");
  }
  requestID = store::NormalizeID(requestID);
  logging::Info("UITenantPortalMaintenanceSubmit: created",
                {{"req", requestID}, {"owner", chosen->OwnerID}, {"tenancy", chosen->TenancyID}});
  // The photo has to wait for the request's id, which its row refers to. A failure here only
  // changes the closing message; the request stays.
  if (photo && !storePhoto(h, *photo, chosen->OwnerID, requestID, me)) photoRefused = true;

  // The landlord's notice, in the tenant's language, sent from the background pool.
  if (!chosen->OwnerEmail.empty()) {
    if (auto sender = mailSender(h, "maintenance")) {
      std::string name, ownerName;
      // The names only dress the message, so a failed read leaves them empty and the notice still
      // goes out. A profile without a full name appears under its email.
      try {
        h.DB->QueryRowNoRLS("SELECT COALESCE(NULLIF(full_name, ''), email) FROM tenant_profiles WHERE id = $1::uuid",
                            {me})
            .TryScan(name);
        h.DB->QueryRowNoRLS("SELECT COALESCE(full_name, '') FROM owners WHERE id = $1::uuid", {chosen->OwnerID})
            .TryScan(ownerName);
      } catch (const std::exception&) {
      }
      html::Html body;
      html::MaintenanceNotifyEmailHTML(body, req.ctx,
                                       {chosen->Address, name, priority, title, description,
                                        "https://" + h.cfg().AppDomain + "/app/maintenance/" + requestID + "/edit",
                                        ownerName});
      // The title is the tenant's own text and goes into a mail header, where a line break would
      // end the subject.
      const std::string subject =
          i18n::T(req.ctx.locale, "maintenance.notify.email.subject") + " " + oneLineSubject(title);
      std::string htmlBody = body.take();
      std::string text = stripHTMLForText(htmlBody);
      // Everything is captured by value because the task may outlive this handler, and with it
      // `req`, `tenancies` and the option `chosen` points to. The tenant's answer does not wait
      // for the mail, so a failed send can only be logged.
      runtime::Go("maintenance notice", [sender, to = chosen->OwnerEmail, subject, htmlBody, text,
                                         owner = chosen->OwnerID] {
        try {
          sender->SendHTML(to, subject, htmlBody, text);
        } catch (const std::exception& e) {
          logging::Warn("UITenantPortalMaintenanceSubmit: notify owner failed", {{"owner", owner}, {"err", e.what()}});
        }
      });
    }
  }
  uiRedirect(res, req,
             photoRefused ? "/apply/maintenance?flash=flash.maint_submitted_no_photo"
                          : "/apply/maintenance?flash=flash.maint_submitted");
}

void UITenantPortalMaintenancePhotoUpload(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTenantMaintenanceLoginNext, 302);
  const auto id = tenantPortalID(req.Param("id"));
  if (!id) return res.Error(kNotFound, 404);
  // 303 makes the browser fetch the page with GET after the upload. The flash is put into the
  // address unencoded, so pass catalogue keys only.
  auto back = [&](std::string_view flash) { res.Redirect("/apply/maintenance?flash=" + std::string(flash), 303); };
  const http::FilePart* file = req.File("photo");
  if (!file || file->data.empty()) return back("ERR:flash.could_not_read_file");
  // Tested here although keptMaintenancePhoto tests it again: that function returns the same
  // nothing for each refusal, and the tenant would read "images only" for a picture that is merely
  // too big.
  if (file->data.size() > kMaintPhotoBytes) return back("ERR:flash.maint_photo_too_large");
  const std::string me = store::NormalizeID(profile);
  std::string owner;
  try {
    // A failed lookup leaves `owner` empty and so ends in the same 404 as a request that does not
    // exist or belongs to someone else.
    owner = linkedRequestOwner(h, me, *id);
  } catch (const std::exception& e) {
    logging::Info("UITenantPortalMaintenancePhotoUpload: not authorised", {{"err", e.what()}});
  }
  if (owner.empty()) return res.Error(kNotFound, 404);
  // Decoding waits until the link is proven, so no picture is scaled for a request the profile
  // does not reach.
  auto photo = keptMaintenancePhoto(*file);
  if (!photo) return back("ERR:flash.images_only");
  if (!storePhoto(h, *photo, owner, *id, me)) return back("ERR:flash.upload_failed");
  back("flash.photo_uploaded");
}

void UITenantPortalMaintenancePhoto(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  const auto id = tenantPortalID(req.Param("id"));
  const auto photo = tenantPortalID(req.Param("photoID"));
  // An image request gains nothing from a login page, so a missing profile gets the same 404 as a
  // malformed id.
  if (profile.empty() || !id || !photo) return res.Error(kNotFound, 404);
  std::string key;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // Photo, request and tenancy must agree on the owner, and both ids of the path are bound: a
      // photo's id under another request's path finds nothing. The profile is again $1 for
      // TenantLinkSQL.
      q.QueryRow(
           "SELECT ph.s3_key FROM maintenance_request_photos ph JOIN maintenance_requests m ON m.id = ph.request_id "
           "AND m.owner_id = ph.owner_id JOIN tenancies ten ON ten.id = m.tenancy_id AND ten.owner_id = m.owner_id "
           "WHERE ph.id = $2::uuid AND m.id = $3::uuid AND " +
               TenantLinkSQL("ten", 1),
           {store::NormalizeID(profile), *photo, *id})
          .TryScan(key);
    });
  } catch (const std::exception& e) {
    logging::Warn("UITenantPortalMaintenancePhoto: lookup", {{"err", e.what()}});
  }
  if (key.empty()) return res.Error(kNotFound, 404);
  sendStoredPhoto(s3Client(h), key, res, "servePhotoFromS3");
}

void UIMaintenancePhoto(Handler& h, http::Request& req, http::Response& res) {
  const auto id = tenantPortalID(req.Param("id"));
  const auto photo = tenantPortalID(req.Param("photoID"));
  if (!id || !photo) return res.Error(kNotFound, 404);
  std::string key;
  try {
    // The landlord's side needs no tenant link: the read runs for the signed-in owner, and the row
    // itself must carry that owner and the request id of the path.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT s3_key FROM maintenance_request_photos WHERE id = $1::uuid AND request_id = $2::uuid AND "
           "owner_id = $3::uuid",
           {*photo, *id, q.OwnerID()})
          .TryScan(key);
    });
  } catch (const std::exception& e) {
    logging::Warn("UIMaintenancePhoto: lookup", {{"err", e.what()}});
  }
  if (key.empty()) return res.Error(kNotFound, 404);
  sendStoredPhoto(s3Client(h), key, res, "servePhotoFromS3");
}

void notifyTenantMaintStatus(Handler& h, const std::string& ownerID, const std::string& requestID,
                             const std::string& status) {
  if (h.cfg().IsSelfHosted()) return;
  auto sender = mailSender(h, "maintenance");
  if (!sender) return;
  std::string email, name, address, title;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The tenancy's tenants that have a portal profile through the tenant link; the first address.
      q.QueryRow(
           "SELECT tp.email, COALESCE(NULLIF(tp.full_name, ''), tn.full_name, ''), p.address_line1 || ', ' || "
           "p.city, m.title FROM maintenance_requests m JOIN tenancies ten ON ten.id = m.tenancy_id AND "
           "ten.owner_id = m.owner_id JOIN properties p ON p.id = ten.property_id AND p.owner_id = ten.owner_id "
           "JOIN tenancy_tenants tt ON tt.tenancy_id = ten.id AND tt.owner_id = ten.owner_id JOIN tenants tn ON "
           "tn.id = tt.tenant_id JOIN tenant_profiles tp ON (tn.tenant_profile_id = tp.id OR (tn.tenant_profile_id "
           "IS NULL AND tp.email_verified_at IS NOT NULL AND lower(tn.email) = lower(tp.email))) "
           "WHERE m.id = $1::uuid AND m.owner_id = $2::uuid ORDER BY lower(tp.email) LIMIT 1",
           {requestID, ownerID})
          .TryScan(email, name, address, title);
    });
  } catch (const std::exception& e) {
    logging::Warn("notifyTenantMaintStatus: read failed", {{"request_id", requestID}, {"err", e.what()}});
    return;
  }
  if (email.empty()) return;
  // The status is the last part of the catalogue key: "reported" looks up "maint.status.reported".
  // A new status therefore needs its own entry.
  const std::string label = i18n::T("en", "maint.status." + status);
  const std::string link = "https://apply." + h.cfg().AppDomain + "/apply/my-tenancy";
  // The markup is joined by hand, so each value put into it goes through html::Escape. The name,
  // address and title are text people typed; anything added here needs the same.
  const std::string body =
      "<p>" + html::Escape(i18n::T("en", "maint.tenant_notify.email.greeting") + " " + name + ",") + "</p><p>" +
      html::Escape(i18n::T("en", "maint.tenant_notify.email.body_prefix")) + " <strong>" + html::Escape(address) +
      "</strong>" + html::Escape(i18n::T("en", "maint.tenant_notify.email.body_suffix")) + "</p><p><strong>" +
      html::Escape(title) + "</strong><br>" + html::Escape(i18n::T("en", "maint.tenant_notify.email.status_label")) +
      " <strong>" + html::Escape(label) + "</strong></p>";
  NotifEmail mail = notifEmail(i18n::T("en", "maint.tenant_notify.email.header"), label, body,
                               i18n::T("en", "maint.tenant_notify.email.cta"), link, "", h.cfg().AppDomain);
  const std::string subject = i18n::T("en", "maint.tenant_notify.email.subject_prefix") + " " + oneLineSubject(title);
  try {
    // Sent within this call, unlike the landlord's notice, which queues its own task. The caller
    // waits for the transport, so call this from the background pool.
    sender->SendHTML(email, subject, mail.HTML, mail.Text);
    logging::Info("notifyTenantMaintStatus: sent", {{"request_id", requestID}, {"status", status}});
  } catch (const std::exception& e) {
    logging::Warn("notifyTenantMaintStatus: send failed", {{"request_id", requestID}, {"err", e.what()}});
  }
}

}  // namespace handler
