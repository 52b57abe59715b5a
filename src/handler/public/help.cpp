// Help page, bug report and notification bell endpoints.
#include "handler/public/help.h"

#include "handler/helpers.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/help.h"
#include "templates/help_videos.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// Pages of the signed-in application: without an owner the visitor signs in first.
bool signedIn(const http::Request& req, http::Response& res) {
  if (!req.ctx.ownerID.empty()) return true;
  res.Redirect("/login", 303);
  return false;
}

}  // namespace

void InitHelpVideosFromDB(Handler& h) {
  if (!h.DB) return;
  int applied = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      auto rows = q.Query("SELECT page_key, label, youtube_id FROM help_videos ORDER BY page_key");
      while (true) {
        try {
          if (!rows.Next()) break;
          std::string key, label, id;
          rows.Scan(key, label, id);
          if (html::SetHelpVideo(key, id, label)) ++applied;
        } catch (const store::ScanError& e) {
          logging::Warn("help_videos: scan error", {{"err", e.what()}});
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Warn(applied ? "help_videos: rows error" : "help_videos: failed to load from DB (using defaults)",
                  {{"err", e.what()}});
  }
  logging::Info("help_videos: loaded from DB", {{"count", applied}});
}

void UIHelpPage(Handler&, http::Request& req, http::Response& res) {
  if (!signedIn(req, res)) return;
  render(res, req, [&](html::Html& h) { html::HelpPage(h, req.ctx); });
}

void UIFeedbackList(Handler&, http::Request& req, http::Response& res) {
  if (!signedIn(req, res)) return;
  render(res, req, [&](html::Html& h) {
    html::NotYetAvailablePage(h, req.ctx, html::T(req.ctx, "ll.layout.feature_requests"), "feedback");
  });
}

void UIContactPage(Handler&, http::Request& req, http::Response& res) {
  if (!signedIn(req, res)) return;
  render(res, req, [&](html::Html& h) {
    html::NotYetAvailablePage(h, req.ctx, html::T(req.ctx, "ll.footer.contact"), "contact");
  });
}

void UIBugReport(Handler&, http::Request& req, http::Response& res) {
  std::string desc = req.FormValue("description");
  size_t b = desc.find_first_not_of(" \t\r\n"), e = desc.find_last_not_of(" \t\r\n");
  if (b == std::string::npos || e < b) {
    res.Error("description required", 400);
    return;
  }
  // Nowhere to keep the report yet: say so rather than thank the user for a report we drop.
  res.Error("bug reports are not available yet", 503);
}

void UINotificationsCount(Handler& h, http::Request& req, http::Response& res) {
  long n = 0;
  if (!req.ctx.ownerID.empty() && req.ctx.actingAsUser.empty() && h.DB) {
    try {
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        q.QueryRow("SELECT COUNT(*) FROM notifications WHERE owner_id = $1 AND read_at IS NULL", {req.ctx.ownerID}).Scan(n);
      });
    } catch (const std::exception& e) {
      logging::Warn("notifications: count failed", {{"err", e.what()}});
      n = 0;
    }
  }
  render(res, req, [&](html::Html& h) {
    if (n <= 0) {
      h.Markup("<span class=\"notif-badge\"></span>");
      return;
    }
    h.Markup(
        "<span class=\"notif-badge absolute -top-0.5 -right-0.5 inline-flex items-center justify-center min-w-[1.1rem] "
        "h-[1.1rem] px-1 text-xs font-bold leading-none text-white bg-red-500 rounded-full\">");
    h.Text(n >= 100 ? "99+" : std::to_string(n)).Markup("</span>");
  });
}

void UINotificationsPanel(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.ownerID.empty() || !h.DB) {
    res.Error("Unauthorized", 401);
    return;
  }
  std::vector<html::NotificationRow> rows;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto r = q.Query(
          "SELECT title, body, COALESCE(link, ''), created_at, read_at IS NULL FROM notifications WHERE owner_id = $1 "
          "ORDER BY CASE WHEN read_at IS NULL THEN 0 ELSE 1 END, created_at DESC LIMIT 50",
          {req.ctx.ownerID});
      while (r.Next()) {
        html::NotificationRow n;
        r.Scan(n.Title, n.Body, n.Link, n.CreatedAt, n.Unread);
        rows.push_back(std::move(n));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("notifications: list failed", {{"err", e.what()}});
    res.Error("could not load notifications", 500);
    return;
  }
  render(res, req, [&](html::Html& h) { html::NotificationsPanel(h, req.ctx, rows); });
}

}  // namespace handler
