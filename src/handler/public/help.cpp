// Help page and bug report endpoints.
#include "handler/public/help.h"

#include "handler/helpers.h"
#include "handler/law_choice.h"
#include "jurisdiction/resolve.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/help_videos.h"
#include "templates/helpers.h"
#include "templates/public/arrears_guide.h"
#include "templates/public/help.h"

namespace handler {
namespace {

// Pages of the signed-in application: without an owner the visitor signs in first.
bool helpSignedIn(const http::Request& req, http::Response& res) {
  // When this returns false the redirect is already in res, so the caller must return without
  // writing anything more.
  if (!req.ctx.ownerID.empty()) return true;
  res.Redirect("/login", 303);
  return false;
}

}  // namespace

int InitHelpVideosFromDB(Handler& h) {
  if (!h.DB) return 0;
  int applied = 0;
  try {
    h.DB->WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
      auto rows = q.Query("SELECT page_key, label, youtube_id FROM help_videos ORDER BY page_key");
      while (true) {
        // The inner try covers one row: a ScanError is logged and the loop goes on with the next.
        // Other exceptions leave the loop for the outer handler, and the rows set until then stay
        // in force.
        try {
          if (!rows.Next()) break;
          std::string key, label, id;
          rows.Scan(key, label, id);
          // SetHelpVideo can refuse a row, so the count holds accepted rows and not rows read.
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
  logging::Debug("help_videos: loaded from DB", {{"count", applied}});
  return applied;
}

HelpVideoWatch::HelpVideoWatch(Handler& h, std::chrono::milliseconds interval) {
  loop_ = std::thread([this, &h, interval] {
    runtime::MarkBackgroundThread();
    std::unique_lock<std::mutex> lock(mu_);
    // The wait returns false when the interval ends without a stop, which triggers a reload, and
    // true once stop_ is set, which ends the loop. The first reload therefore comes one interval
    // after construction.
    while (!cv_.wait_for(lock, interval, [this] { return stop_; })) {
      // The database read runs without the lock, so the destructor can set stop_ meanwhile; its
      // join still waits for that read to end.
      lock.unlock();
      InitHelpVideosFromDB(h);
      lock.lock();
    }
  });
}

HelpVideoWatch::~HelpVideoWatch() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the loop's check of
    // stop_ and its wait. The lock must be released before the join, because the loop needs it to
    // finish.
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (loop_.joinable()) loop_.join();
}

void UIHelpPage(Handler& h, http::Request& req, http::Response& res) {
  logging::Debug("UIHelpPage: enter");
  if (!helpSignedIn(req, res)) return;
  html::LawChoice law;
  try {
    // Read before rendering starts, so a failure can still be answered with a plain 500.
    law = accountLawChoice(h, req);
  } catch (const std::exception& e) {
    logging::Error("UIHelpPage: account", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& out) { html::HelpPage(out, req.ctx, law); });
}

void UIArrearsGuide(Handler& h, http::Request& req, http::Response& res) {
  if (!helpSignedIn(req, res)) return;
  // The law of the jurisdiction chosen among those the account holds; opened from a tenancy
  // (?tenancy=), that tenancy's property's.
  const jurisdiction::Config* j = nullptr;
  html::LawChoice law;
  bool scoped = false;
  try {
    law = accountLawChoice(h, req);
    j = law.Shown;
    // A missing or malformed id is ignored and the page shows the account's own choice. A
    // well-formed id that ends in NotFound gives 404, and other failures give 500.
    if (const std::string t = req.Query("tenancy"); runtime::Valid(t)) {
      scoped = true;  // a page about one tenancy: its law alone, no chooser
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) { j = &jurisdiction::ForTenancyID(q, t); });
    }
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsGuide", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The reminder opens dated today where the landlord is.
  const std::string today = j->Now(h.clock()).DateText();
  const std::string tribunal = "https://www.tenancy.govt.nz/disputes/tribunal/";
  render(res, req, [&](html::Html& out) {
    html::ArrearsGuidePage(out, req.ctx, *j, j->Country == "NZ", today, tribunal, scoped ? nullptr : &law);
  });
}

}  // namespace handler
