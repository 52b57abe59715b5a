#include "handler/applicants/list.h"

#include <nlohmann/json.hpp>

#include <cctype>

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
  std::string flash = refused ? std::string() : req.Query("flash");
  const auto now = h.clock().Now();
  applicants::CardPage page;
  try {
    page = applicants::LoadApplicantCards(*h.DB, owner, now, req.Query("after"));
  } catch (const std::exception& e) {
    logging::Error("applicant view list: query failed", {{"err", e.what()}});
    page = {};
    flash = "ERR:Could not load applicants";
  }
  // The page shown again for a refused invitation marks nothing.
  if (!refused) {
    try {
      applicants::MarkSharesViewed(*h.DB, owner, now);
    } catch (const std::exception&) {
    }
  } else {
    res.status = 422;
  }
  render(res, req, [&](html::Html& out) { html::ApplicantViewListPage(out, req.ctx, page.Cards, page.Next, flash, refused); });
}

}  // namespace

void UIApplicantViewList(Handler& h, http::Request& req, http::Response& res) { renderList(h, req, res, nullptr); }

void RenderApplicantInviteRefusal(Handler& h, http::Request& req, http::Response& res, std::string message,
                                  std::string email, std::string name) {
  const html::ApplicantInviteRefusal r{std::move(message), std::move(email), std::move(name)};
  renderList(h, req, res, &r);
}

void UIApplicantCheck(Handler& h, http::Request& req, http::Response& res) {
  std::string email = model::TrimSpace(req.Query("email"));
  for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  nlohmann::json out = {{"found", false}};
  if (!email.empty()) {
    try {
      std::string name;
      h.DB->QueryRowNoRLS("SELECT full_name FROM tenant_profiles WHERE lower(email) = $1", {store::Arg(email)}).Scan(name);
      out = {{"found", true}, {"name", name}};
    } catch (const std::exception&) {
    }
  }
  res.headers.Set("Content-Type", "application/json");
  res.status = 200;
  res.body = out.dump() + "\n";
}

}  // namespace handler
