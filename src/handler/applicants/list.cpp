/*
 * Serves the landlord's applicant list and the address check of its invite form. The plain list
 * and the list after a refused invitation share one renderer, told apart by a pointer to the
 * refusal that is null for a plain visit. The address check stands apart and answers in JSON from
 * a single query.
 */
#include "handler/applicants/list.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <optional>

#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/json.h"
#include "model/text.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/applicants/list.h"

namespace handler {

namespace {

void renderList(Handler& h, http::Request& req, http::Response& res, const html::ApplicantInviteRefusal* refused) {
  const std::string owner = req.ctx.ownerID;
  // A refusal brings its own message, so a flash left in the query is ignored then.
  std::string flash = refused ? std::string() : req.Query("flash");
  const auto now = h.clock().Now();
  applicants::CardPage page;
  std::vector<applicants::ApplicationCard> unshared;
  try {
    page = applicants::LoadApplicantCards(*h.DB, owner, now, req.Query("after"));
    // Applications whose applicant shares no profile: on the first page, above the shares' pages.
    if (req.Query("after").empty()) unshared = applicants::LoadUnsharedApplications(*h.DB, owner, now);
  } catch (const std::exception& e) {
    logging::Error("applicant view list: query failed", {{"err", e.what()}});
    // Either load failing empties the page, so cards already read aren't shown beside the error.
    page = {};
    flash = "ERR:Could not load applicants";
  }
  // The page shown again for a refused invitation marks nothing.
  if (!refused) {
    // Marking comes after the load, so the cards on this page were read before their shares were
    // marked. A failure is swallowed because the list can be shown without it.
    try {
      applicants::MarkSharesViewed(*h.DB, owner, now);
    } catch (const std::exception&) {
    }
  } else {
    res.status = 422;
  }
  render(res, req, [&](html::Html& out) {
    html::ApplicantViewListPage(out, req.ctx, page.Cards, page.Next, flash, refused, unshared);
  });
}

}  // namespace

void UIApplicantViewList(Handler& h, http::Request& req, http::Response& res) { renderList(h, req, res, nullptr); }

void RenderApplicantInviteRefusal(Handler& h, http::Request& req, http::Response& res, std::string message,
                                  std::string email, std::string name) {
  // The refusal lives on this stack frame and is passed by address, which holds because renderList
  // finishes with it before returning.
  const html::ApplicantInviteRefusal r{std::move(message), std::move(email), std::move(name)};
  renderList(h, req, res, &r);
}

// Whether a profile exists is all any landlord learns from an address; the applicant's name only
// a landlord holding the applicant's own live share, who sees it on that share anyway.
void UIApplicantCheck(Handler& h, http::Request& req, http::Response& res) {
  std::string email = model::TrimSpace(req.Query("email"));
  // Lowercased to match lower(p.email) in the query. The unsigned cast matters because tolower is
  // undefined for negative char values.
  for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  nlohmann::json out = {{"found", false}};
  if (!email.empty()) {
    std::optional<std::string> name;
    long long shared = 0;
    bool found = false;
    try {
      // Column 2 is the live share flag, so when several profiles have the address, one shared
      // with this landlord comes first: flags 0 and 1 sort as 1, 0 and LIMIT 1 keeps the 1.
      found = h.DB->QueryRowNoRLS(
                      "SELECT p.full_name, CASE WHEN EXISTS (SELECT 1 FROM profile_shares s WHERE "
                      "s.tenant_profile_id = p.id AND " +
                          applicants::LiveShareCondition("s", 2, 3) +
                          ") THEN 1 ELSE 0 END FROM tenant_profiles p WHERE lower(p.email) = $1 "
                          "ORDER BY 2 DESC LIMIT 1",
                      {store::Arg(email), store::Arg(req.ctx.ownerID), store::Arg(applicants::NowArg(h.clock().Now()))})
                  .TryScan(name, shared);
    } catch (const std::exception& e) {
      logging::Error("applicant check: query failed", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
      return writeJSONError(res, 500, "database error");
    }
    if (found) {
      out = {{"found", true}};
      // The name needs both a live share and a value that isn't null; otherwise the answer stays
      // at found alone.
      if (shared == 1 && name) out["name"] = *name;
    }
  }
  writeJSON(res, 200, out);
}

}  // namespace handler
