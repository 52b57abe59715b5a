// The rent-arrears notice: its page and its sending, both under the property's rules.
#include "handler/tenancies/arrears_notice.h"

#include <fmt/format.h>

#include <cctype>

#include "handler/activity.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/tenancies/notices.h"
#include "http/url.h"
#include "jurisdiction/arrears.h"
#include "jurisdiction/config.h"
#include "model/money_format.h"
#include "pdf/letters.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/tenancies/arrears_notice.h"

namespace handler {
namespace {

// The statutory values of the property's rules.
template <class Data>
void setStatute(Data& d, const jurisdiction::Config& rules) {
  const auto texts = rules.NoticeTexts();
  d.ArrearsLegRef = texts.ArrearsLegRef;
  d.ArrearsNoticeDays = rules.RentArrearsNoticeDays;
  d.TribunalName = rules.TribunalName;
}

// The notice's own statutory values, which the page's data does not carry.
void setEnding(pdf::ArrearsNoticeData& d, const jurisdiction::Config& rules, const std::string& today) {
  // This flag steers the rest of the file: the label, the check for a notice given too early and
  // the closing sentence of the mail.
  d.EndsTenancy = rules.ArrearsNoticeEndsTenancy;
  d.NoticeName = rules.ArrearsNoticeName;
  d.PaymentCures = rules.ArrearsPaymentCures;
  d.NoticeDate = today;
}

// The notice of one tenancy: its rent summary, the parties and the property's rules, read once
// for the page, the download and the mail, so all three show the same notice.
struct LoadedNotice {
  html::RentSummaryData s;
  NoticeFacts f;
  std::string tenantEmail, tenantName;
  pdf::ArrearsNoticeData d;  // what the PDF draws and the page shows
};

// store::NotFound for a tenancy that is not the owner's; other store errors as thrown.
LoadedNotice loadArrearsNotice(Handler& h, const std::string& owner, const std::string& id) {
  // Exceptions from these reads pass through to the handlers, which turn store::NotFound into a
  // 404 and choose their own answer for other errors.
  LoadedNotice n;
  n.s = loadRentSummaryData(h, owner, id);
  n.f = loadNoticeFacts(h, owner, id);
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    // The left join and COALESCE keep a tenancy without a tenant, or with empty fields, as a row
    // of empty strings. UIArrearsNoticeSend tests the address for that.
    q.QueryRow(
         "SELECT COALESCE(tn.email, ''), COALESCE(tn.full_name, '') FROM tenancies t "
         "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
         "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
         {id, q.OwnerID()})
        .Scan(n.tenantEmail, n.tenantName);
  });
  pdf::ArrearsNoticeData& d = n.d;
  d.PropertyAddress = n.s.PostalAddress;
  // The single tenant's name is the fallback when the rent summary names nobody. The mail's
  // greeting uses that single name in either case.
  d.TenantNames = n.s.AllTenantNames.empty() ? n.tenantName : n.s.AllTenantNames;
  d.ArrearsCents = n.s.Stats.TotalArrearsCents;
  d.DaysInArrears = static_cast<int>(n.s.Stats.DaysInArrears);
  d.WeeklyRentCents = n.s.WeeklyRentCents;
  d.RentCentsPerPeriod = n.s.RentCentsPerPeriod;
  d.PaymentFrequency = n.s.PaymentFrequency;
  d.LandlordName = n.f.LandlordName;
  d.LandlordEmail = n.f.LandlordEmail;
  d.LandlordPhone = n.f.LandlordPhone;
  d.LandlordCompany = n.f.LandlordCompany;
  // Rules is dereferenced here and later on without a test, so loadNoticeFacts has to have set it.
  setStatute(d, *n.f.Rules);
  setEnding(d, *n.f.Rules, n.f.Today);
  return n;
}

// The label becomes the file name, the filed letter's description, the mail's subject and the
// activity entry, so a change here shows in all four. "notice to vacate" becomes "Notice to Vacate
// - Rent Arrears", and an ending notice without a name becomes "Termination Notice - Rent
// Arrears".
std::string noticeLabel(const LoadedNotice& n) {
  if (n.d.EndsTenancy) {
    std::string name = n.d.NoticeName.empty() ? std::string("termination notice") : n.d.NoticeName;
    // "Notice to Vacate", "Termination Notice": each word's first letter, "to" as it stands.
    for (size_t i = 0; i < name.size(); ++i)
      if ((i == 0 || name[i - 1] == ' ') && name.compare(i, 3, "to ") != 0)
        name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return name + " - Rent Arrears";
  }
  // The section number belongs to New Zealand's rules, so other places get the plain label.
  return n.f.Rules->Code == "NZ" ? "Arrears Notice (s56)" : "Arrears Notice";
}

std::string noticeFileName(const LoadedNotice& n) {
  // Uses the rent summary's PropertyAddress, while the notice itself prints the postal address.
  return letterFileName(noticeLabel(n) + " - " + n.s.PropertyAddress + ".pdf");
}

// Where the notice ends the tenancy the law lets it be given only once the rent has been unpaid for
// the notice period (New South Wales: 14 days) or once the renter owes that many days' rent
// (Victoria: 14 days' rent): the rent summary with the reason until then; empty once it may be given.
std::string tooEarlyRedirect(const LoadedNotice& n, const std::string& id) {
  const jurisdiction::Config& rules = *n.f.Rules;
  const int required = rules.RentArrearsNoticeDays;
  // A notice that does not end the tenancy is never held back here; it may go out as soon as rent
  // is owed.
  if (!n.d.EndsTenancy ||
      jurisdiction::arrearsNoticeMayBeGiven(rules, n.d.ArrearsCents, n.d.DaysInArrears, n.d.WeeklyRentCents))
    return {};
  const std::string name = n.d.NoticeName.empty() ? "termination notice" : n.d.NoticeName;
  // The message follows the test that applies: by rent owed, it gives the amount owed and the
  // amount needed; by time, the days so far and the days needed. The values follow the key in a
  // fixed order, separated by bars: 9 days of a required 14 give
  // "ERR:flash.arrears_notice_too_early|9|termination notice|14".
  const std::string flash =
      rules.ArrearsNoticeOnRentOwed
          ? fmt::format("ERR:flash.arrears_notice_too_early_owed|{}|{}|{}|{}",
                        model::FormatMoneyCents(n.d.ArrearsCents), name, required,
                        model::FormatMoneyCents(jurisdiction::arrearsNoticeOwedCents(rules, n.d.WeeklyRentCents)))
          : fmt::format("ERR:flash.arrears_notice_too_early|{}|{}|{}", n.d.DaysInArrears, name, required);
  // Escaped because the message holds bars, and spaces in the notice's name, which cannot stand in
  // a query string as they are.
  return "/app/tenancies/" + id + "/rent-summary?flash=" + http::QueryEscape(flash);
}

}  // namespace

void UIArrearsNotice(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // Checked before any query, since the SQL casts the id to uuid; a malformed id gets the same 404
  // as a tenancy of another owner.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  LoadedNotice n;
  try {
    n = loadArrearsNotice(h, req.ctx.ownerID, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNotice: load", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // With nothing owed there is no notice to show. This comes before the timing check, whose
  // message would otherwise speak of arrears that do not exist.
  if (n.d.ArrearsCents <= 0) return res.Redirect("/app/tenancies/" + id + "/rent-summary", 303);
  if (std::string early = tooEarlyRedirect(n, id); !early.empty()) return res.Redirect(early, 303);
  // The wording comes from the same data the PDF is drawn from, and the page takes its title,
  // sentences, days and tribunal from this text instead of composing its own.
  const pdf::ArrearsNoticeText text = pdf::arrearsNoticeText(n.d);
  html::ArrearsNoticeData d;
  d.TenancyID = id;
  d.PropertyAddress = n.d.PropertyAddress;
  d.TenantNames = n.d.TenantNames;
  d.ArrearsCents = n.d.ArrearsCents;
  d.DaysInArrears = n.d.DaysInArrears;
  d.WeeklyRentCents = n.d.WeeklyRentCents;
  d.LandlordName = n.d.LandlordName;
  d.LandlordEmail = n.d.LandlordEmail;
  d.LandlordPhone = n.d.LandlordPhone;
  d.LandlordCompany = n.d.LandlordCompany;
  d.ArrearsLegRef = n.d.ArrearsLegRef;
  d.ArrearsNoticeDays = text.Days;
  d.TribunalName = text.Tribunal;
  d.Title = text.Title;
  d.Pursuant = text.Pursuant;
  d.Amount = text.Amount;
  d.Rent = text.Rent;
  // The page's sentence names the period the notice's rent is per.
  d.PaymentFrequency = n.d.RentCentsPerPeriod > 0 ? n.d.PaymentFrequency : "weekly";
  d.Demand = text.Demand;
  d.Warning = text.Warning;
  d.Today = n.f.Today;
  // Cfg may be null; the page then gets an empty domain.
  d.AppDomain = h.Cfg ? h.Cfg->AppDomain : std::string();
  render(res, req, [&](html::Html& b) { html::ArrearsNoticePage(b, req.ctx, d); });
}

void UIArrearsNoticePDF(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  LoadedNotice n;
  try {
    n = loadArrearsNotice(h, req.ctx.ownerID, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNoticePDF: load", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The checks of the page are repeated here and in the sending, because each address can be
  // requested directly, without the page having been opened first.
  if (n.d.ArrearsCents <= 0) return res.Redirect("/app/tenancies/" + id + "/rent-summary", 303);
  if (std::string early = tooEarlyRedirect(n, id); !early.empty()) return res.Redirect(early, 303);
  std::string bytes;
  try {
    // The whole PDF is built before the response is touched, so a failure can still become a
    // redirect with a message.
    bytes = pdf::buildArrearsNoticePDF(n.d, unfiledLetterOptions(h, n.f.Today));
    // An empty result counts as a failure too: the throw leads to the catch below, and no empty
    // file is downloaded.
    if (bytes.empty()) throw std::runtime_error("drawing failed");
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNoticePDF: pdf", {{"err", e.what()}});
    return res.Redirect("/app/tenancies/" + id + "?flash=ERR:flash.error_pdf_generation", 303);
  }
  answerPDFDownload(res, noticeFileName(n), std::move(bytes));
}

// Files the letter first and mails it second. The checks that can refuse, down to the missing
// tenant address, come before the filing, so a refused request leaves no letter in the documents.
void UIArrearsNoticeSend(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  const std::string& owner = req.ctx.ownerID;
  const std::string page = "/app/tenancies/" + id;
  LoadedNotice n;
  try {
    n = loadArrearsNotice(h, owner, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNoticeSend: load", {{"err", e.what()}});
    // Unlike the page and the download, a failed load leads back to the tenancy with a message,
    // because this is a post made from there.
    return res.Redirect(page + "?flash=ERR:flash.error_load_tenancy", 303);
  }
  // Amounts are whole cents, so this is the same test as the page's "<= 0".
  if (n.d.ArrearsCents < 1) return res.Redirect(page + "/rent-summary", 303);
  if (std::string early = tooEarlyRedirect(n, id); !early.empty()) return res.Redirect(early, 303);
  const std::string& tenantEmail = n.tenantEmail;
  const std::string& tenantName = n.tenantName;
  if (tenantEmail.empty()) return res.Redirect(page + "?flash=ERR:flash.error_no_tenant_email", 303);

  // The page, the letter, its name and the mail all follow the property's rules.
  const jurisdiction::Config& rules = *n.f.Rules;
  const std::string label = noticeLabel(n);
  const pdf::ArrearsNoticeData d = n.d;
  const html::RentSummaryData& s = n.s;
  const std::string ownerName = n.f.LandlordName, ownerEmail = n.f.LandlordEmail;

  LetterToFile l;
  l.OwnerID = owner;
  l.PropertyID = s.PropertyID;
  l.TenancyID = id;
  l.Filename = noticeFileName(n);
  l.Description = label;
  l.SharedWithTenant = true;  // the mail tells the tenant it is in their documents
  // The date by the property's rules, not the server's. It also becomes part of the mail's key
  // below.
  l.Today = rules.Now(h.clock()).DateText();
  l.SignerName = ownerName;
  l.SignerEmail = ownerEmail;
  // The connection's address comes first; the context's client address fills in when that is
  // empty.
  l.SignerIP = req.remoteAddr.empty() ? req.ctx.clientIP : req.remoteAddr;
  l.Metadata = {{"context", "arrears_notice"}, {"tenancy_id", id}};
  l.Feature = "UIArrearsNoticeSend";
  // The lambda holds its own copy of the data, so it does not depend on n. The options come from
  // the caller, which lets the filed letter and the plain download share one drawing function.
  l.Draw = [d](const pdf::LetterOptions& o) { return pdf::buildArrearsNoticePDF(d, o); };
  FiledLetter filed;
  try {
    // If this throws, the function returns before the mail, so the tenant is not sent a letter
    // that could not be made.
    filed = fileAndNotariseLetter(h, l);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsNoticeSend: pdf", {{"err", e.what()}});
    return res.Redirect(page + "?flash=ERR:flash.error_pdf_generation", 303);
  }

  const std::int64_t cents = d.ArrearsCents;
  // The last sentence depends on the notice: one that ends the tenancy asks the tenant to leave,
  // the other asks for payment.
  std::string body = fmt::format(
      "Dear {},\n\nPlease find attached the {} for your tenancy at {}.\n\nAmount in arrears: {}\nDays overdue: "
      "{}\n\n{}",
      tenantName, label, s.PropertyAddress, model::FormatMoneyCents(cents), d.DaysInArrears,
      d.EndsTenancy ? "The notice ends the tenancy and gives the date by which you are required to vacate the premises."
                    : "You are required to pay the outstanding amount within the period specified in the notice.");
  // Added only when the letter was really filed, as the tenant would otherwise look for a document
  // that is not there.
  if (filed.Filed) body += "\n\nThis letter is also available in your tenancy documents.";
  body += fmt::format("\n\n- {}\nvia TallowBrook", ownerName);
  // The values go by position, so their order must match the fields of LetterEmail. The second one
  // is a key made of the tenancy, the day and the document's id, so a notice filed as a new
  // document gets a key of its own.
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
  std::string failure;
  // The letter may already be filed at this point and is not taken back; the message tells the
  // owner that the mail did not go out, and why.
  if (!sendLetterEmail(h, req.ctx, m, &failure))
    return res.Redirect(page + "?flash=" + http::QueryEscape(letterNotEmailedFlash(h, tenantName, failure)), 303);
  // Reached only after the mail was accepted, so the activity list shows no entry for a failed
  // sending.
  logActivity(h, &req.ctx, owner, id, "", "letter.email",
              fmt::format("Emailed {} to {} ({})", label, tenantName, tenantEmail));
  res.Redirect(page + "?flash=flash.arrears_notice_sent", 303);
}

}  // namespace handler
