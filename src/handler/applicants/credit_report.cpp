// The paid credit report: read for the landlord who ordered it, and drawn as a PDF.
#include "handler/applicants/credit_report.h"

#include <nlohmann/json.hpp>

#include "handler/applicants/pipeline.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "pdf/letter.h"
#include "runtime/log.h"
#include "store/store.h"

namespace applicants {
namespace {

// A string gives its bare text, without quotes, and null gives empty text. Other values give
// compact JSON: 0 becomes "0" and {"x": [1]} becomes {"x":[1]}.
std::string findingText(const nlohmann::ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

}  // namespace

std::optional<CreditReport> ParseCreditReport(std::string_view stored) {
  // The false turns exceptions off, so bad text comes back as a discarded value for the next line
  // to refuse. The ordered type keeps members as they stand in the text, which the order of
  // Findings rests on.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(stored, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  CreditReport r;
  // Only a JSON integer sets Score. The string "712" leaves it empty, and the last loop skips the
  // member whatever its type.
  if (auto s = j.find("score"); s != j.end() && s->is_number_integer()) r.Score = s->get<long long>();
  if (auto s = j.find("status"); s != j.end()) r.Status = findingText(*s);
  if (auto d = j.find("detail"); d != j.end()) {
    // An object is opened one level, one finding for each member; anything else, such as an array,
    // becomes a single finding labelled detail.
    if (d->is_object()) {
      for (auto it = d->begin(); it != d->end(); ++it) r.Findings.emplace_back(it.key(), findingText(it.value()));
    } else {
      r.Findings.emplace_back("detail", findingText(*d));
    }
  }
  // A second pass, so the other members follow those of detail even where they stand before it:
  // {"defaults":0,"detail":{"b":1}} gives b, then defaults.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "score" && it.key() != "status" && it.key() != "detail")
      r.Findings.emplace_back(it.key(), findingText(it.value()));
  return r;
}

std::optional<CreditReport> LoadCreditReport(store::Store& db, std::string_view ownerID, std::string_view profileID) {
  std::string stored;
  TimePoint requested{};
  bool found = false;
  // The stored answers are the operator scope's; the order names the owner who paid for this one.
  db.WithAdmin([&](store::Querier& q) {
    // The admin scope is not bound to one owner, so the test on r.owner_id is what keeps the
    // report to the landlord who ordered it. An order marked ready whose answer is NULL is passed
    // over, and an older one with an answer can be served.
    found = q.QueryRow(
                 "SELECT c.raw_response, c.requested_at FROM credit_report_requests r JOIN credit_report_cache c "
                 "ON c.id = r.cache_id AND c.tenant_profile_id = r.tenant_profile_id WHERE r.owner_id = $1 AND "
                 "r.tenant_profile_id = $2 AND r.status = 'ready' AND c.raw_response IS NOT NULL "
                 "ORDER BY r.requested_at DESC LIMIT 1",
                 {store::Arg(std::string(ownerID)), store::Arg(std::string(profileID))})
                .TryScan(stored, requested);
  });
  if (!found) return std::nullopt;
  auto r = ParseCreditReport(stored);
  // The date is that of the cached enquiry, not of the order, though the newest order is what
  // picks the row.
  if (r) r->Date = DayMonthYear(requested);
  return r;
}

}  // namespace applicants

namespace handler {

void UIApplicantCreditReportPDF(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id"));
  if (id.empty() || owner.empty()) return res.Error(kNotFound, 404);
  std::string profileID, name, email, landlord;
  std::optional<applicants::CreditReport> report;
  try {
    // The share id is $3 although it comes first in the text, because LiveShareCondition is told
    // to use $1 for the owner and $2 for the time. Arguments must keep that order.
    if (!h.DB->QueryRowNoRLS(
                 "SELECT CAST(p.id AS TEXT), COALESCE(p.full_name, ''), COALESCE(p.email, ''), "
                 "COALESCE(o.full_name, o.email, '') FROM profile_shares l JOIN tenant_profiles p ON p.id = "
                 "l.tenant_profile_id JOIN owners o ON o.id = l.owner_id WHERE l.id = $3 AND " +
                     applicants::LiveShareCondition("l", 1, 2),
                 {store::Arg(owner), store::Arg(applicants::NowArg(h.clock().Now())), store::Arg(id)})
             .TryScan(profileID, name, email, landlord))
      return res.Error(kNotFound, 404);
    report = applicants::LoadCreditReport(*h.DB, owner, profileID);
  } catch (const std::exception& e) {
    logging::Error("credit report pdf: read failed", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!report) return res.Error(kNotFound, 404);
  const std::string today = jurisdiction::Zone::Named("Pacific/Auckland").DateText(h.clock().Now());
  std::string bytes;
  try {
    auto p = pdf::newLetterPDF(unfiledLetterOptions(h, today));
    p->title("CREDIT REPORT");
    p->date(pdf::longDate(today));
    p->heading("Applicant");
    p->field("Name", name);
    p->field("Email", email);
    p->gap(2);
    p->heading("Report");
    // Tests whether a score is present, not its value, so a score of 0 is printed as "0".
    p->field("Credit score", report->Score ? std::to_string(*report->Score) : "No score returned");
    p->field("Status", report->Status);
    p->field("Report date", report->Date);
    p->field("Ordered by", landlord);
    p->gap(2);
    if (!report->Findings.empty()) {
      p->heading("Findings");
      for (const auto& [label, text] : report->Findings) p->field(label, text);
      p->gap(2);
    }
    p->paragraph(
        "This report was supplied by the credit bureau Centrix for the landlord who ordered it, with the "
        "applicant's consent. Keep it confidential and use it only to assess this tenancy application.");
    // Set only once the whole letter is drawn. A throw before this leaves bytes empty, which is
    // what the check after the catch turns into a 500.
    bytes = p->bytes();
  } catch (const std::exception& e) {
    logging::Error("credit report pdf: drawing failed", {{"err", e.what()}});
  }
  if (bytes.empty()) return res.Error("render error", 500);
  // Keeps browsers and proxies from storing the applicant's report.
  res.headers.Set("Cache-Control", "no-store");
  answerPDFDownload(res, "credit-report.pdf", std::move(bytes));
}

}  // namespace handler
