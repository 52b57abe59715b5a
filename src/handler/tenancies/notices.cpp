// The statutory notice pages of a tenancy: the shared read of its facts, the service fields, and
// the termination notice and the notice of entry.
#include "handler/tenancies/notices.h"

#include <algorithm>

#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

constexpr std::string_view kNotFound = "404 page not found";
constexpr std::string_view kNoTenants = "(no tenants on record)";

// The form's method values: the service methods, with e-mail split at 17:00 local time.
std::vector<std::string> methodValues(const jurisdiction::Config& rules) {
  std::vector<std::string> out;
  for (auto m : jurisdiction::serviceMethods(rules)) {
    out.emplace_back(jurisdiction::serviceMethodValue(m));
    if (m == jurisdiction::ServiceMethod::Email && rules.Country == "NZ") out.emplace_back("email_late");
  }
  return out;
}

html::NoticeService serviceDefaults(const NoticeFacts& f) {
  html::NoticeService s;
  s.Today = f.Today;
  s.Date = f.Today;
  s.Methods = methodValues(*f.Rules);
  s.Method = s.Methods.front();
  s.PostNotOffered = !jurisdiction::offersService(*f.Rules, jurisdiction::ServiceMethod::Post);
  return s;
}

// Reads service_date and service_method into s and sets s.Received; the refusal text otherwise.
std::string readService(const http::Request& req, const NoticeFacts& f, html::NoticeService& s) {
  s.Date = model::TrimSpace(req.FormValue("service_date"));
  s.Method = model::TrimSpace(req.FormValue("service_method"));
  auto date = jurisdiction::parseDate(s.Date);
  if (!date) return html::T(req.ctx, "ll.notice.service_date_invalid");
  if (s.Date < s.Today) return html::Tf(req.ctx, "ll.notice.service_before_today", html::fmtDate(s.Today));
  if (std::find(s.Methods.begin(), s.Methods.end(), s.Method) == s.Methods.end())
    return html::T(req.ctx, "ll.notice.service_method_invalid");
  jurisdiction::Service svc{*date, jurisdiction::ServiceMethod::Email, std::chrono::hours{9}};
  if (s.Method == "email_late") svc.TimeOfDay = std::chrono::hours{17};
  else svc.Method = *jurisdiction::parseServiceMethod(s.Method);
  auto received = jurisdiction::deemedReceipt(*f.Rules, svc);
  if (!received) return html::T(req.ctx, "ll.notice.service_method_invalid");
  s.Received = jurisdiction::dateText(*received);
  return {};
}

}  // namespace

NoticeFacts loadNoticeFacts(Handler& h, std::string_view ownerID, std::string_view tenancyID) {
  NoticeFacts f;
  f.TenancyID = std::string(tenancyID);
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT p.address_line1 || ', ' || COALESCE(p.city, ''), "
         "COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY CASE WHEN n.id = t.tenant_id THEN 0 ELSE 1 END, "
         "n.full_name, n.id) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
         "WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), ''), COALESCE(o.full_name, ''), "
         "COALESCE(o.email, ''), COALESCE(o.phone, ''), COALESCE(o.company_name, ''), COALESCE(p.country, 'NZ'), "
         "COALESCE(p.state, '') FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
         "JOIN owners o ON o.id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
         {tenancyID, q.OwnerID()})
        .Scan(f.PropertyAddress, f.TenantNames, f.LandlordName, f.LandlordEmail, f.LandlordPhone, f.LandlordCompany,
              f.Country, f.State);
  });
  if (f.TenantNames.empty()) f.TenantNames = kNoTenants;
  f.Rules = &jurisdiction::ForProperty(f.Country, f.State);
  f.Today = f.Rules->Now(h.clock()).DateText();
  return f;
}

html::TerminationNoticeData loadTerminationNotice(Handler& h, const http::Request& req, std::string_view tenancyID) {
  const NoticeFacts f = loadNoticeFacts(h, req.ctx.ownerID, tenancyID);
  html::TerminationNoticeData d;
  d.TenancyID = f.TenancyID;
  d.PropertyAddress = f.PropertyAddress;
  d.TenantNames = f.TenantNames;
  d.LandlordName = f.LandlordName;
  d.LandlordEmail = f.LandlordEmail;
  d.LandlordPhone = f.LandlordPhone;
  d.LandlordCompany = f.LandlordCompany;
  d.IsNZ = f.Rules->Country == "NZ";
  d.PrimaryAct = f.Rules->NoticeTexts().PrimaryAct;
  d.Service = serviceDefaults(f);
  if (req.method != "POST" || !d.IsNZ) return d;

  d.Ground = model::TrimSpace(req.FormValue("ground"));
  d.ExtraDetails = model::TrimSpace(req.FormValue("extra_details"));
  d.NoticeDays = html::terminationGroundDays(d.Ground);
  if (d.NoticeDays == 0) return d;
  d.ErrMsg = readService(req, f, d.Service);
  if (!d.ErrMsg.empty()) return d;
  d.TerminationDate =
      jurisdiction::dateText(jurisdiction::afterFullNotice(*jurisdiction::parseDate(d.Service.Received), d.NoticeDays));
  d.RequiresTribunal = d.Ground == "arrears_antisocial";
  d.ShowLetter = true;
  return d;
}

html::EntryNoticeData loadEntryNotice(Handler& h, const http::Request& req, std::string_view tenancyID) {
  const NoticeFacts f = loadNoticeFacts(h, req.ctx.ownerID, tenancyID);
  html::EntryNoticeData d;
  d.TenancyID = f.TenancyID;
  d.PropertyAddress = f.PropertyAddress;
  d.TenantNames = f.TenantNames;
  d.LandlordName = f.LandlordName;
  d.LandlordEmail = f.LandlordEmail;
  d.LandlordPhone = f.LandlordPhone;
  d.LandlordCompany = f.LandlordCompany;
  const auto texts = f.Rules->NoticeTexts();
  d.PrimaryAct = texts.PrimaryAct;
  d.NoticePeriod = texts.InspectionNoticePeriod;
  d.Service = serviceDefaults(f);
  if (req.method != "POST") return d;

  d.EntryReason = model::TrimSpace(req.FormValue("entry_reason"));
  d.EntryDate = model::TrimSpace(req.FormValue("entry_date"));
  d.EntryWindow = model::TrimSpace(req.FormValue("entry_window"));
  d.ExtraNotes = model::TrimSpace(req.FormValue("extra_notes"));
  if (d.EntryReason.empty() || d.EntryDate.empty() || d.EntryWindow.empty()) return d;
  d.ErrMsg = readService(req, f, d.Service);
  if (!d.ErrMsg.empty()) return d;
  // The notice in whole days (24 and 48 hours are 1 and 2), counted from the day after receipt.
  d.EarliestEntry = jurisdiction::dateText(
      jurisdiction::afterFullNotice(*jurisdiction::parseDate(d.Service.Received), f.Rules->InspectionNoticeDays));
  if (!jurisdiction::parseDate(d.EntryDate)) {
    d.ErrMsg = html::T(req.ctx, "ll.entry.date_invalid");
    return d;
  }
  if (d.EntryDate < d.EarliestEntry) {
    d.ErrMsg = html::Tf(req.ctx, "ll.entry.too_early", html::fmtDate(d.EarliestEntry));
    return d;
  }
  d.ShowLetter = true;
  return d;
}

void UIEntryNotice(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::EntryNoticeData d;
  try {
    d = loadEntryNotice(h, req, store::NormalizeID(raw));
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIEntryNotice", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::EntryNoticePage(b, req.ctx, d); });
}

void UITerminationNotice(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::TerminationNoticeData d;
  try {
    d = loadTerminationNotice(h, req, store::NormalizeID(raw));
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITerminationNotice", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TerminationNoticePage(b, req.ctx, d); });
}

}  // namespace handler
