// The rent-arrears notice: its page and its sending, both under the property's rules.
#include "handler/tenancies/arrears_notice.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/tenancies/notices.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "pdf/letters.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/tenancies/arrears_notice.h"

namespace handler {
namespace {

constexpr std::string_view kNotFound = "404 page not found";

// The statutory values of the property's rules.
template <class Data>
void setStatute(Data& d, const jurisdiction::Config& rules) {
  const auto texts = rules.NoticeTexts();
  d.ArrearsLegRef = texts.ArrearsLegRef;
  d.ArrearsNoticeDays = rules.RentArrearsNoticeDays;
  d.TribunalName = rules.TribunalName;
}

}  // namespace

void UIArrearsNotice(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  html::RentSummaryData s;
  NoticeFacts f;
  try {
    s = loadRentSummaryData(h, req.ctx.ownerID, id);
    if (s.Stats.TotalArrearsCents <= 0) return res.Redirect("/app/tenancies/" + id + "/rent-summary", 303);
    f = loadNoticeFacts(h, req.ctx.ownerID, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNotice: load", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  html::ArrearsNoticeData d;
  d.TenancyID = id;
  d.PropertyAddress = s.PropertyAddress;
  d.TenantNames = s.AllTenantNames;
  d.ArrearsCents = s.Stats.TotalArrearsCents;
  d.DaysInArrears = static_cast<int>(s.Stats.DaysInArrears);
  d.WeeklyRentCents = s.WeeklyRentCents;
  d.LandlordName = f.LandlordName;
  d.LandlordEmail = f.LandlordEmail;
  d.LandlordPhone = f.LandlordPhone;
  d.LandlordCompany = f.LandlordCompany;
  setStatute(d, *f.Rules);
  d.Today = f.Today;
  d.AppDomain = h.Cfg ? h.Cfg->AppDomain : std::string();
  render(res, req, [&](html::Html& b) { html::ArrearsNoticePage(b, req.ctx, d); });
}

void UIArrearsNoticeSend(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  const std::string& owner = req.ctx.ownerID;
  const std::string page = "/app/tenancies/" + id;
  html::RentSummaryData s;
  try {
    s = loadRentSummaryData(h, owner, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNoticeSend: load rent summary", {{"err", e.what()}});
    return res.Redirect(page + "/rent-summary", 303);
  }
  if (s.Stats.TotalArrearsCents < 1) return res.Redirect(page + "/rent-summary", 303);

  std::string tenantEmail, tenantName, propertyID, ownerEmail, ownerName, company, country, state;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), p.id::text, COALESCE(o.email, ''), "
                 "COALESCE(o.full_name, ''), COALESCE(o.company_name, ''), COALESCE(p.country, 'NZ'), "
                 "COALESCE(p.state, '') FROM tenancies t "
                 "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
                 "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
                 "JOIN owners o ON o.id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
                 {id, q.OwnerID()})
          .Scan(tenantEmail, tenantName, propertyID, ownerEmail, ownerName, company, country, state);
    });
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNoticeSend: load tenancy data", {{"err", e.what()}});
    return res.Redirect(page + "?flash=ERR:flash.error_load_tenancy", 303);
  }
  if (tenantEmail.empty()) return res.Redirect(page + "?flash=ERR:flash.error_no_tenant_email", 303);

  // The page, the letter, its name and the mail all follow the property's rules.
  const jurisdiction::Config& rules = jurisdiction::ForProperty(country, state);
  const std::string label = rules.Code == "NZ" ? "Arrears Notice (s56)" : "Arrears Notice";
  pdf::ArrearsNoticeData d;
  d.PropertyAddress = s.PropertyAddress;
  d.TenantNames = s.AllTenantNames.empty() ? tenantName : s.AllTenantNames;
  d.ArrearsCents = s.Stats.TotalArrearsCents;
  d.DaysInArrears = static_cast<int>(s.Stats.DaysInArrears);
  d.WeeklyRentCents = s.WeeklyRentCents;
  d.LandlordName = ownerName;
  d.LandlordCompany = company;
  setStatute(d, rules);

  LetterToFile l;
  l.OwnerID = owner;
  l.PropertyID = propertyID;
  l.TenancyID = id;
  l.Filename = letterFileName(label + " - " + s.PropertyAddress + ".pdf");
  l.Description = label;
  l.SharedWithTenant = true;  // the mail tells the tenant it is in their documents
  l.Today = rules.Now(h.clock()).DateText();
  l.SignerName = ownerName;
  l.SignerEmail = ownerEmail;
  l.SignerIP = req.remoteAddr.empty() ? req.ctx.clientIP : req.remoteAddr;
  l.Metadata = {{"context", "arrears_notice"}, {"tenancy_id", id}};
  l.Feature = "UIArrearsNoticeSend";
  l.Draw = [d](const pdf::LetterOptions& o) { return pdf::buildArrearsNoticePDF(d, o); };
  FiledLetter filed;
  try {
    filed = fileAndNotariseLetter(h, l);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNoticeSend: pdf", {{"err", e.what()}});
    return res.Redirect(page + "?flash=ERR:flash.error_pdf_generation", 303);
  }

  const std::int64_t cents = d.ArrearsCents;
  std::string body = fmt::format(
      "Dear {},\n\nPlease find attached the {} for your tenancy at {}.\n\nAmount in arrears: ${}.{:02d}\nDays overdue: "
      "{}\n\nYou are required to pay the outstanding amount within the period specified in the notice.",
      tenantName, label, s.PropertyAddress, cents / 100, cents % 100, d.DaysInArrears);
  if (filed.Filed) body += "\n\nThis letter is also available in your tenancy documents.";
  body += fmt::format("\n\n- {}\nvia TallowBrook", ownerName);
  LetterEmail m{owner,
                fmt::format("arrears-notice:{}:{}:{}", id, l.Today, filed.DocumentID),
                tenantEmail,
                ownerEmail,
                ownerName,
                tenantName,
                s.PropertyAddress,
                label + " - " + s.PropertyAddress,
                body,
                label,
                l.Filename,
                filed.Bytes,
                filed.Filed};
  if (!sendLetterEmail(h, req.ctx, m))
    return res.Redirect(page + "?flash=" + http::QueryEscape("ERR:flash.letter_not_emailed|" + tenantName), 303);
  logActivity(h, &req.ctx, owner, id, "", "letter.email",
              fmt::format("Emailed {} to {} ({})", label, tenantName, tenantEmail));
  res.Redirect(page + "?flash=flash.arrears_notice_sent", 303);
}

}  // namespace handler
