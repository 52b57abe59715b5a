// Sidebar counters. A failed count shows no badge: the counter is a hint, never an error page.
#include "handler/badges.h"

#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/shell_parts.h"

namespace handler {
namespace {

void answer(http::Response& res, const http::Request& req, std::string_view id, long count, std::string_view colour) {
  render(res, req, [&](html::Html& h) { html::countBadge(h, id, count, colour); });
}

// The owner's count from one statement in the read scope; 0 without an owner or on failure.
long ownerCount(Handler& h, const http::Request& req, std::string_view sql, std::vector<store::Arg> extra,
                std::string_view what) {
  const std::string& owner = req.ctx.ownerID;
  if (owner.empty() || !h.DB) return 0;
  long n = 0;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::vector<store::Arg> args{store::Arg(owner)};
      for (auto& a : extra) args.push_back(std::move(a));
      q.QueryRow(sql, args).Scan(n);
    });
  } catch (const std::exception& e) {
    logging::Warn("badges: count failed", {{"badge", std::string(what)}, {"err", e.what()}});
    return 0;
  }
  return n;
}

}  // namespace

void UIApplicantBadgeCount(Handler& h, http::Request& req, http::Response& res) {
  long n = 0;
  if (req.ctx.actingAsUser.empty() && !req.ctx.ownerID.empty() && h.DB) {
    try {
      n = applicants::CountNewShares(*h.DB, req.ctx.ownerID, h.clock().Now());
    } catch (const std::exception&) {
      n = 0;
    }
  }
  answer(res, req, "applicant-badge", n, "bg-red-700");
}

void UIMaintenanceBadge(Handler& h, http::Request& req, http::Response& res) {
  long n = ownerCount(h, req, "SELECT COUNT(*) FROM maintenance_requests WHERE owner_id = $1 AND status = 'reported'",
                      {}, "maintenance");
  answer(res, req, "maintenance-badge", n, "bg-amber-700");
}

}  // namespace handler
