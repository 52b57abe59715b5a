// The tenant's inspection page, acknowledgement and item photos.
#include "handler/tenant_portal/inspection.h"

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/inspections/detail.h"
#include "handler/inspections/link.h"
#include "handler/tenant_portal/link.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/inspections/inspections.h"

namespace handler {
namespace {

// Serves three requests of a signed-in tenant on an inspection: view, acknowledge and item photo.
// The profile is not the row's owner, so each request first finds the owner's id through the
// tenant link, inside an admin database call, and then puts that owner on its statements about
// inspections and items. An empty owner means the profile has no link, and nothing further is read
// or changed. The page loader is shared by the view and by an acknowledgement whose form was
// refused.
constexpr std::string_view kTenantInspectionLoginNext = "/apply/login?next=/apply/my-tenancy";
constexpr std::size_t kTenantCommentChars = 1000;

// The owner of an inspection the profile reaches through the tenant link; empty when none.
std::string linkedInspectionOwner(store::Querier& q, const std::string& profile, const std::string& id) {
  std::string owner;
  // TenantLinkSQL refers to its parameter by number, so the profile must stay $1 and the
  // inspection $2. With no matching row, owner stays empty.
  q.QueryRow(
       "SELECT i.owner_id::text FROM inspections i JOIN tenancies ten ON ten.id = i.tenancy_id AND ten.owner_id = "
       "i.owner_id WHERE i.id = $2::uuid AND " +
           TenantLinkSQL("ten", 1),
       {profile, id})
      .TryScan(owner);
  return owner.empty() ? owner : store::NormalizeID(owner);
}

}  // namespace

namespace {

// The inspection page of a tenant, read through the tenant link: 404 (false) when not theirs.
bool loadTenantInspection(Handler& h, const std::string& profile, const std::string& id, html::InspectionDetail& d,
                          http::Response& res) {
  // The returns inside the lambda leave only the lambda, so found carries the outcome out; it
  // stays false for a missing link as well as for a missing inspection header.
  bool found = false;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      const std::string owner = linkedInspectionOwner(q, store::NormalizeID(profile), id);
      if (owner.empty()) return;
      InspectionTimes t;
      found = loadInspectionHeader(q, id, owner, d, t);
      if (!found) return;
      fillInspectionTimes(d, t, h.clock().Now());
      auto rows = q.Query(
          "SELECT id::text, room, condition, COALESCE(notes, ''), COALESCE(photo_key, ''), COALESCE(photo_size, 0) "
          "FROM inspection_items WHERE inspection_id = $1::uuid AND owner_id = $2::uuid ORDER BY room, created_at, id",
          {id, owner});
      while (rows.Next()) {
        html::InspectionItem it;
        rows.Scan(it.ID, it.Room, it.Condition, it.Notes, it.PhotoKey, it.PhotoSize);
        it.ID = store::NormalizeID(it.ID);
        // The link points at the portal's photo route rather than at the stored object, so each
        // photo request tests the tenant link again.
        if (!it.PhotoKey.empty()) it.PhotoURL = "/apply/inspections/" + id + "/items/" + it.ID + "/photo";
        d.Items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Info("UITenantPortalInspectionView: not found or not authorised",
                  {{"profile", profile}, {"inspection", id}, {"err", e.what()}});
    res.Error("not found", 404);
    return false;
  }
  if (!found) {
    logging::Info("UITenantPortalInspectionView: not found or not authorised",
                  {{"profile", profile}, {"inspection", id}, {"err", "no such inspection"}});
    res.Error("not found", 404);
    return false;
  }
  d.ID = id;
  d.ActionPath = "/apply/inspections/" + id + "/acknowledge";
  return true;
}

}  // namespace

// The login redirect leads on to the tenancy page, not back to this inspection. When
// loadTenantInspection returns false the response already holds its 404, so the handler just
// returns.
void UITenantPortalInspectionView(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTenantInspectionLoginNext, 302);
  const auto id = tenantPortalID(req.Param("id"));
  if (!id) return res.Error(kNotFound, 404);
  html::InspectionDetail d;
  if (!loadTenantInspection(h, profile, *id, d, res)) return;
  d.Flash = req.Query("flash");
  res.headers.Set("Cache-Control", "private, no-store");
  render(res, req, [&](html::Html& b) { html::ApplicantInspectionViewPage(b, req.ctx, d); });
}

void UITenantPortalInspectionAcknowledge(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kTenantInspectionLoginNext, 302);
  const auto id = tenantPortalID(req.Param("id"));
  if (!id) return res.Error(kNotFound, 404);
  const std::string back = "/apply/inspections/" + *id;
  input::Form in(req);
  // Trimming comes before the empty test below, so a comment of spaces alone is stored as NULL.
  const std::string comment = model::TrimSpace(in.Text({"tenant_comment", "Comment", kTenantCommentChars}));
  if (in.refusal()) {
    // The page again with the message and the comment as typed; nothing is recorded.
    html::InspectionDetail d;
    if (!loadTenantInspection(h, profile, *id, d, res)) return;
    d.ErrMsg = in.refusal()->message;
    d.TypedComment = input::AsTyped(comment);
    res.status = 422;
    res.headers.Set("Cache-Control", "private, no-store");
    return render(res, req, [&](html::Html& b) { html::ApplicantInspectionViewPage(b, req.ctx, d); });
  }
  const std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  // One reading of the clock serves the stamp, the seven-day limit and the message chosen later.
  // With now at 8 March 10:00 UTC the limit is 1 March 10:00: a completion at 10:01 that day still
  // counts, one at exactly 10:00 does not.
  const store::TimePoint now = h.clock().Now();
  const std::string me = store::NormalizeID(profile);
  std::string owner, email;
  std::int64_t changed = 0;
  bool acknowledged = false;
  std::optional<store::TimePoint> completed;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      owner = linkedInspectionOwner(q, me, *id);
      if (owner.empty()) return;
      std::string name;
      q.QueryRow("SELECT COALESCE(full_name, ''), email FROM tenant_profiles WHERE id = $1::uuid", {me})
          .TryScan(name, email);
      // Once: while completed, asked for, unacknowledged and inside the seven days after completion
      // (the signed link's rule, ackWindowOpen).
      changed = q.Exec(
          "UPDATE inspections AS i SET tenant_acknowledged_at = $3::timestamptz, tenant_acknowledged_by = $4::uuid, "
          "tenant_ack_name = $5, tenant_ack_ip = $6, tenant_comment = $7, updated_at = $3::timestamptz "
          "WHERE i.id = $1::uuid AND i.owner_id = $2::uuid AND i.status = 'completed' AND i.signoff_requested_at IS "
          "NOT NULL AND i.tenant_acknowledged_at IS NULL AND i.completed_at > $8::timestamptz",
          {*id, owner, now, me, name, ip, comment.empty() ? store::Arg(nullptr) : store::Arg(comment),
           now - std::chrono::hours(7 * 24)});
      // The conditions sit in the UPDATE itself, so a second submission finds the row already
      // acknowledged and changes nothing. This read fetches what is needed to choose the message
      // for that case.
      if (changed == 0) {
        std::optional<store::TimePoint> ack;
        q.QueryRow(
             "SELECT tenant_acknowledged_at, completed_at FROM inspections WHERE id = $1::uuid AND owner_id = "
             "$2::uuid",
             {*id, owner})
            .TryScan(ack, completed);
        acknowledged = ack.has_value();
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenantPortalInspectionAcknowledge: db error",
                   {{"err", e.what()}, {"profile", profile}, {"inspection", *id}});
    return res.Redirect(back + "?flash=ERR:flash.could_not_save", 303);
  }
  if (owner.empty()) return res.Error(kNotFound, 404);
  if (changed == 1) {
    // The lambda holds copies of the strings because it may run after this function's locals are
    // gone. The handler is held by pointer, so it must outlive the task.
    Handler* hp = &h;
    runtime::Go("runPostAckCeremony",
                [hp, owner, id = *id, email, ip] { runPostAckCeremony(*hp, owner, id, email, ip); });
    return res.Redirect(back + "?flash=flash.inspection_acknowledged", 303);
  }
  // The closed message needs a completed, unacknowledged inspection whose window has passed. One
  // that is already acknowledged, not completed, or still in its window but not asked for sign-off
  // gets the unchanged message.
  if (!acknowledged && completed && !ackWindowOpen(completed, now))
    return res.Redirect(back + "?flash=ERR:flash.inspection_ack_closed", 303);
  res.Redirect(back + "?flash=ERR:flash.inspection_ack_unchanged", 303);
}

// Without a profile this answers 404, where the page handlers redirect to the login. The item must
// match both the inspection and the owner, so an item id from another inspection finds no row.
void UITenantPortalInspectionItemPhoto(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Error(kNotFound, 404);
  const auto id = tenantPortalID(req.Param("id"));
  const auto item = tenantPortalID(req.Param("itemID"));
  if (!id || !item) return res.Error(kNotFound, 404);
  std::string key;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      const std::string owner = linkedInspectionOwner(q, store::NormalizeID(profile), *id);
      if (owner.empty()) return;
      q.QueryRow(
           "SELECT COALESCE(photo_key, '') FROM inspection_items WHERE id = $1::uuid AND inspection_id = $2::uuid "
           "AND owner_id = $3::uuid",
           {*item, *id, owner})
          .TryScan(key);
    });
  } catch (const std::exception& e) {
    logging::Warn("UITenantPortalInspectionItemPhoto: lookup", {{"err", e.what()}});
    return res.Error(kNotFound, 404);
  }
  // The key is still empty here when the profile has no link, the item does not exist or it has no
  // photo; servePhotoObject receives that empty key too.
  servePhotoObject(h, res, key);
}

}  // namespace handler
