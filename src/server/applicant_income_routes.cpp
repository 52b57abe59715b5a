// The applicant's income (cloud edition): the income page with its hide and restore posts, and the
// bank connection it is filled from.
#include "server/applicant_income_routes.h"

#include "handler/applicant_income/applicant_income.h"
#include "handler/applicant_income/applicant_income_connect.h"

namespace server {

void addApplicantIncomeRoutes(http::Router& g, const RouterDeps& d, const std::string& p) {
  if (d.cfg.IsSelfHosted()) return;
  g.Get(p + "/apply/income", bind(d.h, handler::UIApplicantIncomePage));
  g.Post(p + "/apply/income/hide/{id}", bind(d.h, handler::UIApplicantIncomeHide));
  g.Post(p + "/apply/income/restore/{id}", bind(d.h, handler::UIApplicantIncomeRestore));
  g.Post(p + "/apply/income/restore-all", bind(d.h, handler::UIApplicantIncomeRestoreAll));
  // Income shown from a bank connection (open banking).
  g.Get(p + "/apply/income/connect", bind(d.h, handler::UIApplicantIncomeInfo));
  g.Get(p + "/apply/income/connect/start", bind(d.h, handler::UIApplicantIncomeConnect));
  g.Post(p + "/apply/income/connect/refresh", bind(d.h, handler::UIApplicantIncomeRefresh));
  g.Post(p + "/apply/income/connect/disconnect", bind(d.h, handler::UIApplicantIncomeDisconnect));
}

}  // namespace server
