// The bell's badge, panel and item actions.
#include "handler/notifications/bell.h"

#include <optional>
#include <vector>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/notifications/notifications.h"

namespace handler {
namespace {

// The order must match the Scan call in scanItem, which reads by position; the last column is a
// boolean that fills Unread. The panel and the mark-read query share this list, so a change here
// has to be made in scanItem too.
constexpr std::string_view kColumns = "id::text, title, body, COALESCE(link, ''), created_at, read_at IS NULL";

html::NotificationItemData scanItem(store::Row& row) {
  html::NotificationItemData n;
  row.Scan(n.ID, n.Title, n.Body, n.Link, n.CreatedAt, n.Unread);
  n.ID = store::NormalizeID(n.ID);
  return n;
}

// Serves the single item answered after marking it read. The panel doesn't call it in its loop,
// because it would look up the owner's jurisdiction again for each row.
std::string ageOf(Handler& h, const http::Request& req, const html::NotificationItemData& n) {
  return html::notifAge(req.ctx, n.CreatedAt, h.clock().Now(), ownerJurisdiction(h, req.ctx.ownerID).Location());
}

// The panel: read and answered, or 500 "database error".
void answerPanel(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::NotificationItemData> items;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Unread first, then read; newest first within each. Two statements, each walking its own
      // index (owner, created_at, id) from the newest row and stopping at the panel's size: one
      // ordering over both kinds sorted every notification of the account.
      auto unread = q.Query("SELECT " + std::string(kColumns) +
                                " FROM notifications WHERE owner_id = $1::uuid AND read_at IS NULL "
                                "ORDER BY created_at DESC, id DESC LIMIT " +
                                std::to_string(kNotificationPanelSize),
                            {q.OwnerID()});
      while (unread.Next()) items.push_back(scanItem(unread));
      // Unread rows take their places first and read ones fill what is left: with a panel size of
      // 10 and 7 unread, the second query asks for 3. The cast keeps the subtraction signed.
      const int room = kNotificationPanelSize - static_cast<int>(items.size());
      // This leaves only the callback; the panel is still rendered below with the unread rows.
      if (room <= 0) return;
      auto read = q.Query("SELECT " + std::string(kColumns) +
                              " FROM notifications WHERE owner_id = $1::uuid AND read_at IS NOT NULL "
                              "ORDER BY created_at DESC, id DESC LIMIT " +
                              std::to_string(room),
                          {q.OwnerID()});
      while (read.Next()) items.push_back(scanItem(read));
    });
  } catch (const std::exception& e) {
    logging::Error("notifications: panel", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  const jurisdiction::Zone zone = ownerJurisdiction(h, req.ctx.ownerID).Location();
  // Runs parallel to the items: the age at an index belongs to the item at the same index, so
  // neither list may be reordered or filtered alone before rendering.
  std::vector<std::string> ages;
  ages.reserve(items.size());
  for (const auto& n : items) ages.push_back(html::notifAge(req.ctx, n.CreatedAt, h.clock().Now(), zone));
  render(res, req, [&](html::Html& out) { html::NotificationPanel(out, req.ctx, items, ages); });
}

// The path's id in lower case; empty after answering 404.
std::string pathID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  // Checked before any query because the statements cast the id to uuid: a malformed one would
  // fail in the database and be answered as 500 instead of 404. An empty result means the response
  // is already written, so callers must return at once.
  if (!runtime::Valid(raw)) {
    res.Error("404 page not found", 404);
    return {};
  }
  return store::NormalizeID(raw);
}

}  // namespace

void UINotificationsCount(Handler& h, http::Request& req, http::Response& res) {
  long n = 0;
  // Without an owner or a database, or while acting as a user, the count stays 0 and no query
  // runs. The badge is rendered in every case; a failed count also shows 0 rather than an error.
  if (!req.ctx.ownerID.empty() && req.ctx.actingAsUser.empty() && h.DB) {
    try {
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        q.QueryRow("SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND read_at IS NULL", {q.OwnerID()})
            .Scan(n);
      });
    } catch (const std::exception& e) {
      logging::Warn("notifications: count failed", {{"err", e.what()}});
      n = 0;
    }
  }
  render(res, req, [&](html::Html& out) { html::NotificationBadge(out, n); });
}

void UINotificationsPanel(Handler& h, http::Request& req, http::Response& res) { answerPanel(h, req, res); }

void UINotificationsReadAll(Handler& h, http::Request& req, http::Response& res) {
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Limited to unread rows so that those read earlier keep their first read time.
      q.Exec("UPDATE notifications SET read_at = $2 WHERE owner_id = $1::uuid AND read_at IS NULL",
             {q.OwnerID(), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("notifications: read all", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The header makes htmx fire a refreshBadge event in the page. It is set only once the update
  // has succeeded, and the panel is then read afresh so that it shows the new state.
  res.headers.Set("HX-Trigger", "refreshBadge");
  answerPanel(h, req, res);
}

void UINotificationMarkRead(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  std::optional<html::NotificationItemData> n;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Read already: the time it was first read stays.
      q.Exec("UPDATE notifications SET read_at = $3 WHERE id = $1::uuid AND owner_id = $2::uuid AND read_at IS NULL",
             {id, q.OwnerID(), h.clock().Now()});
      // The row is selected after the update rather than judged by the number of rows changed: an
      // item that was already read changes none, yet must still be answered as found.
      auto row = q.QueryRow("SELECT " + std::string(kColumns) +
                                " FROM notifications WHERE id = $1::uuid AND "
                                "owner_id = $2::uuid",
                            {id, q.OwnerID()});
      // Caught inside the callback so that a missing row doesn't reach the outer handler and
      // become a 500. The item stays empty and is answered as 404 below, the same for an unknown
      // id and for another owner's.
      try {
        n = scanItem(row);
      } catch (const store::NotFound&) {
      }
    });
  } catch (const std::exception& e) {
    logging::Error("notifications: mark read", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!n) return res.Error("404 page not found", 404);
  res.headers.Set("HX-Trigger", "refreshBadge");
  const std::string age = ageOf(h, req, *n);
  render(res, req, [&](html::Html& out) { html::NotificationItem(out, req.ctx, *n, age); });
}

void UINotificationDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Exec returns the number of rows deleted. Zero means the id is unknown, belongs to another
      // owner or is already gone, so repeating a delete gives 404 and no badge refresh.
      n = q.Exec("DELETE FROM notifications WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("notifications: delete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (n == 0) return res.Error("404 page not found", 404);
  res.headers.Set("HX-Trigger", "refreshBadge");
  // The body stays empty. htmx swaps in an empty 200 response, whereas by default it leaves the
  // page alone on a 204.
  res.status = 200;
}

}  // namespace handler
