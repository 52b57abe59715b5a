// The overdue-rent notices: the window rule, the tracker, the printable notice and the record,
// which stores the notice recomputed at that moment and then files, signs and mails it.
#include "handler/tenancies/overdue_notices.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "handler/activity.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/notifications.h"
#include "http/url.h"
#include "jurisdiction/arrears.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/money_format.h"
#include "pdf/letters.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// New Zealand's rule for rent late on separate occasions (the tracker serves New Zealand only).
const jurisdiction::LatePaymentRule& lateRule() {
  // Relies on the New Zealand configuration having a late-payment rule, since the returned pointer
  // is dereferenced directly. The limits on notices, window days, working days and application
  // days in this code are read through here.
  return *jurisdiction::latePaymentRule(jurisdiction::GetByCode("NZ"));
}

// Everything the three routes derive from one tenancy's ledger and notices, as of today.
struct OverdueState {
  html::RentSummaryData s;
  // Stays null for a property outside New Zealand, which loadForRoute turns into a 404. Past that
  // point the routes can count on the other fields being filled.
  const jurisdiction::Config* rules = nullptr;
  std::string overdueSince;                     // due date of the earliest counted unpaid period due before today
  int workingDays = 0;                          // New Zealand working days since then
  std::vector<html::OverdueNoticeRow> notices;  // newest issue first
  // 1 means the next notice opens a new window. One more than the rule's notice count means the
  // open window is full.
  int next = 1;
  std::string windowStart;                // of the next notice
  std::vector<std::string> windowIssues;  // issue dates of the open window's notices, oldest first
  // Filled only for WithOwner::Yes. The record route leaves them empty, because the mailing step
  // reads the owner's details itself.
  std::string landlordName, landlordEmail, landlordPhone, landlordCompany;

  // All three conditions must hold: room left in the window, money owed, and enough working days
  // since the due date. With a limit of three notices, next = 3 may pass and next = 4 is refused
  // whatever the arrears.
  bool canIssue() const {
    return next <= lateRule().Notices && s.Stats.TotalArrearsCents > 0 && workingDays >= lateRule().MinWorkingDays;
  }
};

// The latest readable window start among the notices.
std::optional<jurisdiction::Date> latestWindow(const std::vector<html::OverdueNoticeRow>& notices) {
  std::optional<jurisdiction::Date> latest;
  for (const auto& n : notices) {
    // A window start that does not parse is skipped, so one unreadable row cannot hide the
    // readable ones. With no readable row the result is empty.
    auto d = jurisdiction::parseDate(n.WindowStart);
    if (d && (!latest || std::chrono::sys_days{*d} > std::chrono::sys_days{*latest})) latest = d;
  }
  return latest;
}

enum class WithOwner { No, Yes };

// Reads the tenancy's ledger (store::NotFound for none of the owner's), its notices and, when
// asked, the owner's row, in one scope and one round trip. Sets nothing else when the property is
// not in New Zealand (rules is then null).
OverdueState loadOverdueState(Handler& h, std::string_view owner, std::string_view tenancy, WithOwner withOwner) {
  OverdueState st;
  static constexpr std::string_view kNoticesSQL =
      "SELECT id::text, notice_number::bigint, issue_date::text, amount_overdue_cents::bigint, overdue_since::text, "
      "window_start::text, COALESCE(notes, '') FROM overdue_rent_notices WHERE tenancy_id = $1::uuid AND owner_id = "
      "$2::uuid ORDER BY issue_date DESC, created_at DESC, id";
  static constexpr std::string_view kOwnerSQL =
      "SELECT COALESCE(full_name, ''), COALESCE(email, ''), COALESCE(phone, ''), COALESCE(company_name, '') "
      "FROM owners WHERE id = $1::uuid";
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    const std::vector<store::Arg> keys{std::string(tenancy), q.OwnerID()}, ownerKey{q.OwnerID()};
    // These statements travel with the ledger read. The queries below use the same SQL constants
    // and argument lists, so change both places together or the single round trip is lost.
    std::vector<store::Statement> alongside{{kNoticesSQL, keys}};
    if (withOwner == WithOwner::Yes) alongside.push_back({kOwnerSQL, ownerKey});
    st.s = readRentSummaryData(h, q, tenancy, alongside);
    // Leaves only the lambda; the summary is already in st.s, and the same test after the scope
    // returns the state with rules still null.
    if (!st.s.IsNZ) return;
    auto rows = q.Query(kNoticesSQL, keys);
    while (rows.Next()) {
      html::OverdueNoticeRow r;
      // The targets must stay in the column order of kNoticesSQL.
      rows.Scan(r.ID, r.NoticeNumber, r.IssueDate, r.AmountOverdueCents, r.OverdueSince, r.WindowStart, r.Notes);
      st.notices.push_back(std::move(r));
    }
    if (withOwner == WithOwner::No) return;
    q.QueryRow(kOwnerSQL, ownerKey).Scan(st.landlordName, st.landlordEmail, st.landlordPhone, st.landlordCompany);
  });
  if (!st.s.IsNZ) return st;
  st.rules = &jurisdiction::GetByCode("NZ");
  for (const auto& p : st.s.Periods) {
    // Paid and pre-tracking periods do not count, nor does one due today: rent due yesterday is
    // overdue, rent due today is not. The first match ends the loop, so the result is the earliest
    // only because the periods run oldest first.
    if (p.Paid || p.PreTracking || p.DueDate >= st.s.Today) continue;
    st.overdueSince = p.DueDate;
    break;
  }
  // With no overdue period the text is empty, nothing parses and workingDays stays 0.
  if (auto since = jurisdiction::parseDate(st.overdueSince))
    st.workingDays = jurisdiction::nzWorkingDaysBetween(*since, *jurisdiction::parseDate(st.s.Today));
  st.next = nextNoticeNumber(st.notices, *st.rules, h.clock());
  auto window = latestWindow(st.notices);
  // A next number of 1 covers both no readable window and an expired one. The new window then
  // starts today and windowIssues stays empty, even though older notices remain in st.notices.
  // Testing window as well guards the dereference below.
  if (st.next == 1 || !window) {
    st.windowStart = st.s.Today;
    return st;
  }
  st.windowStart = jurisdiction::dateText(*window);
  // Compares parsed dates, as nextNoticeNumber does, so both pick the same notices. An unreadable
  // start parses to nothing and cannot equal the window.
  for (const auto& n : st.notices)
    if (jurisdiction::parseDate(n.WindowStart) == window) st.windowIssues.push_back(n.IssueDate);
  // The rows arrive newest first. The tracker indexes this list to find the notice that filled the
  // window, so it has to run oldest first.
  std::sort(st.windowIssues.begin(), st.windowIssues.end());
  return st;
}

// The id of the path, or empty when it is not one.
std::string pathID(const http::Request& req) {
  const std::string raw = req.Param("id");
  // The text is checked before it is normalised; anything else becomes an empty id, which
  // loadForRoute answers with 404 before any query runs.
  return runtime::Valid(raw) ? store::NormalizeID(raw) : std::string();
}

// Loads the state for a route: false when the answer has been given (404 or 500).
bool loadForRoute(Handler& h, http::Request& req, http::Response& res, const char* name, WithOwner withOwner,
                  OverdueState& st, std::string& id) {
  id = pathID(req);
  if (id.empty()) {
    res.Error(kNotFound, 404);
    return false;
  }
  try {
    st = loadOverdueState(h, req.ctx.ownerID, id, withOwner);
  } catch (const store::NotFound&) {
    // NotFound is caught ahead of the general handler, so an unknown tenancy, or one of another
    // owner, gives 404 and is not logged as a database error.
    res.Error(kNotFound, 404);
    return false;
  } catch (const std::exception& e) {
    logging::Error(name, {{"err", e.what()}});
    res.Error("database error", 500);
    return false;
  }
  if (!st.rules) {  // the notices are New Zealand's alone
    res.Error(kNotFound, 404);
    return false;
  }
  return true;
}

enum class Mailed { Sent, NoTenantEmail, NotSent };

struct MailOutcome {
  // Starting as NotSent means each early return in the mailing step reports a failure unless it
  // sets another result first.
  Mailed result = Mailed::NotSent;
  std::string tenantName;
  std::string failure;  // why a NotSent mail did not go (sendLetterEmail's failure)
};

// The next notice as its PDF draws it, from the state the page shows: the same record for the
// page's download and for the mail when it is recorded.
pdf::OverdueNoticeData overdueNoticePDFData(const OverdueState& st, std::int64_t amount, const std::string& tenantName,
                                            const std::string& landlordDisplay) {
  pdf::OverdueNoticeData d;
  d.PropertyAddress = st.s.PostalAddress;
  // The ledger's list of all tenants wins; the single name passed in is used only when that list
  // is empty.
  d.TenantNames = st.s.AllTenantNames.empty() ? tenantName : st.s.AllTenantNames;
  d.WeeklyRentCents = st.s.WeeklyRentCents;
  d.RentCentsPerPeriod = st.s.RentCentsPerPeriod;
  d.PaymentFrequency = st.s.PaymentFrequency;
  d.NoticeNumber = st.next;
  // Passed in by the caller, so that the mailed letter carries the very amount inserted into the
  // record.
  d.ArrearsCents = amount;
  // Takes the working-day count, while the field of the same name on the pages takes the ledger's
  // own days in arrears.
  d.DaysInArrears = st.workingDays;
  d.OverdueSince = st.overdueSince;
  d.LandlordName = landlordDisplay;
  d.WindowStart = st.windowStart;
  d.EarlierNotices = st.windowIssues;
  d.NewZealand = true;
  return d;
}

// Files, signs and mails the recorded notice to the primary tenant with the owner in copy.
// Never throws: a failure is logged and reported as NotSent.
MailOutcome sendOverdueNoticeEmail(Handler& h, const http::Request& req, const std::string& tenancy,
                                   const OverdueState& st, std::int64_t amount) {
  MailOutcome out;
  const std::string& owner = req.ctx.ownerID;
  std::string tenantEmail, ownerEmail, ownerName, company, propertyID;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The left join keeps the row when the tenancy has no tenant; the email then reads as empty
      // and the result is NoTenantEmail. An inner join would return no row and report a failed
      // send instead.
      q.QueryRow(
           "SELECT COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), COALESCE(o.email, ''), "
           "COALESCE(o.full_name, ''), COALESCE(o.company_name, ''), t.property_id::text FROM tenancies t "
           "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "JOIN owners o ON o.id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {tenancy, q.OwnerID()})
          .Scan(tenantEmail, out.tenantName, ownerEmail, ownerName, company, propertyID);
    });
  } catch (const std::exception& e) {
    logging::Error("sendOverdueNoticeEmail: load data", {{"err", e.what()}});
    return out;
  }
  if (tenantEmail.empty()) {
    logging::Info("sendOverdueNoticeEmail: no tenant email on file, skipping", {{"tenancy", tenancy}});
    out.result = Mailed::NoTenantEmail;
    return out;
  }

  const std::string number = std::to_string(st.next);
  // The company name stands for the landlord when there is one, otherwise the owner's full name.
  // UIOverdueNoticePDF chooses the same way, which keeps the download and the mailed letter alike.
  const pdf::OverdueNoticeData d =
      overdueNoticePDFData(st, amount, out.tenantName, company.empty() ? ownerName : company);

  LetterToFile l;
  l.OwnerID = owner;
  l.PropertyID = propertyID;
  l.TenancyID = tenancy;
  l.Filename = letterFileName("Overdue Notice #" + number + " - " + st.s.PropertyAddress + ".pdf");
  l.Description = "Overdue Notice #" + number;
  l.SharedWithTenant = true;  // the mail tells the tenant it is in their documents
  l.Today = st.s.Today;
  // The signer is the owner in person, even where the letter shows the company as landlord.
  l.SignerName = ownerName;
  l.SignerEmail = ownerEmail;
  l.SignerIP = req.remoteAddr.empty() ? req.ctx.clientIP : req.remoteAddr;
  l.Metadata = {{"context", "overdue_notice"}, {"tenancy_id", tenancy}};
  l.Feature = "sendOverdueNoticeEmail";
  // Captures d by value, so the drawing function keeps its own copy of the notice data and depends
  // on no local of this function.
  l.Draw = [d](const pdf::LetterOptions& o) { return pdf::buildOverdueNoticePDF(d, o); };
  FiledLetter filed;
  try {
    // Filing comes before mailing because the mail needs the bytes, the document id and whether
    // the letter was filed. An exception here ends the attempt as NotSent, with the notice itself
    // already recorded.
    filed = fileAndNotariseLetter(h, l);
  } catch (const std::exception& e) {
    logging::Error("sendOverdueNoticeEmail: PDF generation failed", {{"err", e.what()}});
    return out;
  }

  const std::string ordinal = html::noticeOrdinal(st.next);
  std::string body = fmt::format(
      "Dear {},\n\nPlease find attached the {} Notice of Overdue Rent for your tenancy at {}.\n\nAmount overdue: "
      "{}\nOverdue since: {}\n90-day window started: {}\n\nPlease arrange payment of the overdue amount "
      "immediately.",
      out.tenantName, ordinal, st.s.PropertyAddress, model::FormatMoneyCents(amount), html::fmtDate(st.overdueSince),
      html::fmtDate(st.windowStart));
  // Added only if filing succeeded, so the tenant is not pointed to a document that is not there.
  if (filed.Filed) body += "\n\nThis letter is also available in your tenancy documents.";
  body += fmt::format("\n\n- {}\nvia TallowBrook", ownerName);
  // The values are positional and must follow the field order of LetterEmail. The second joins
  // tenancy, notice number, window start and document id, so notice 2 of one window and notice 2
  // of a later window give different strings.
  LetterEmail m{owner,
                fmt::format("overdue-notice:{}:{}:{}:{}", tenancy, number, st.windowStart, filed.DocumentID),
                tenantEmail,
                ownerEmail,
                ownerName,
                out.tenantName,
                st.s.PropertyAddress,
                fmt::format("Notice of Overdue Rent (#{}) - {}", number, st.s.PropertyAddress),
                body,
                l.Description,
                l.Filename,
                filed.Bytes,
                filed.Filed};
  // On refusal the reason lands in out.failure for the landlord's message, and no "letter.email"
  // activity is written.
  if (!sendLetterEmail(h, req.ctx, m, &out.failure)) return out;
  logActivity(h, &req.ctx, owner, tenancy, "", "letter.email",
              fmt::format("Emailed Overdue Notice #{} (s55) to {} ({})", number, out.tenantName, tenantEmail));
  out.result = Mailed::Sent;
  return out;
}

}  // namespace

// Finds the latest window start and returns 1 if there is none or it has run out; otherwise it
// counts the notices sharing that start and adds one. Two notices in the open window give 3, three
// give 4, which exceeds a limit of three and makes canIssue refuse. The stored notice numbers are
// not consulted.
int nextNoticeNumber(const std::vector<html::OverdueNoticeRow>& notices, const jurisdiction::Config& rules,
                     const runtime::Clock& clock) {
  auto window = latestWindow(notices);
  if (!window) return 1;
  // Today is taken from the jurisdiction's own clock reading, so the window turns over on its
  // local date.
  const auto today = std::chrono::sys_days{rules.Now(clock).Date()};
  // The last day is still inside the window. With 90 days, day 90 after the start continues the
  // count and day 91 begins again at 1.
  if (today > std::chrono::sys_days{*window} + std::chrono::days{lateRule().WindowDays}) return 1;
  int count = 0;
  for (const auto& n : notices)
    if (jurisdiction::parseDate(n.WindowStart) == window) ++count;
  return count + 1;
}

// Shows the notices, the number that comes next and, once a window is full, the tribunal deadline.
// It works for tenancies without arrears too, which is why the other routes can redirect here when
// they refuse.
void UIOverdueNoticeTracker(Handler& h, http::Request& req, http::Response& res) {
  OverdueState st;
  std::string id;
  if (!loadForRoute(h, req, res, "UIOverdueNoticeTracker: load", WithOwner::No, st, id)) return;
  html::OverdueNoticeTrackerData d;
  d.TenancyID = st.s.TenancyID;
  d.PropertyAddress = st.s.PropertyAddress;
  d.TenantNames = st.s.AllTenantNames;
  d.ArrearsCents = st.s.Stats.TotalArrearsCents;
  d.DaysInArrears = static_cast<int>(st.s.Stats.DaysInArrears);
  d.WorkingDaysOverdue = st.workingDays;
  d.Flash = req.Query("flash");
  // A refusal sent back here: only our own message keys are shown.
  if (const std::string err = req.Query("flashErr"); d.Flash.empty() && err.starts_with("flash."))
    d.Flash = "ERR:" + err;
  // Moves the list out of st. The number, window start and issue dates were derived while loading,
  // so nothing below needs st.notices.
  d.Notices = std::move(st.notices);
  d.NextNoticeNumber = st.next;
  d.CanIssueTribunalApp = st.next > lateRule().Notices;
  // The open window already holds at least one notice. With a limit of three, a next number of 4
  // means it is full but still running, so it counts as active.
  d.WindowActive = st.next >= 2 && st.next <= 4;
  // The size test keeps the index below within the list.
  if (d.CanIssueTribunalApp && st.windowIssues.size() >= static_cast<size_t>(lateRule().Notices)) {
    // Counts from the issue date of the notice that filled the window: with a limit of three that
    // is index 2, the third oldest. Later notices in the same window do not move the deadline.
    const auto deadline = jurisdiction::addDays(*jurisdiction::parseDate(st.windowIssues[lateRule().Notices - 1]),
                                                lateRule().ApplyWithinDays);
    d.TribunalDeadline = jurisdiction::dateText(deadline);
    // Both sides are date text compared as strings. On the deadline day itself the result is
    // false; it turns true the day after.
    d.TribunalDeadlinePassed = d.TribunalDeadline < st.s.Today;
  }
  render(res, req, [&](html::Html& b) { html::OverdueNoticeTrackerPage(b, req.ctx, d); });
}

// Renders the printable notice from freshly loaded state and stores nothing; the number shown is
// recorded only through UIOverdueNoticeRecord.
void UIOverdueNoticeGenerate(Handler& h, http::Request& req, http::Response& res) {
  OverdueState st;
  std::string id;
  if (!loadForRoute(h, req, res, "UIOverdueNoticeGenerate: load", WithOwner::Yes, st, id)) return;
  const std::string base = "/app/tenancies/" + id;
  // Tested before canIssue, which also fails without arrears; in the other order a tenancy owing
  // nothing would land on the tracker instead of the rent summary.
  if (st.s.Stats.TotalArrearsCents <= 0) return res.Redirect(base + "/rent-summary", 303);
  // No notice before the Act allows one, and none past the third of a window.
  if (!st.canIssue()) return res.Redirect(base + "/overdue-notices", 303);
  html::OverdueNoticeData d;
  d.TenancyID = id;
  // The notice carries the postal address, as the PDF does, while the tracker shows the property
  // address.
  d.PropertyAddress = st.s.PostalAddress;
  d.TenantNames = st.s.AllTenantNames;
  d.ArrearsCents = st.s.Stats.TotalArrearsCents;
  d.DaysInArrears = static_cast<int>(st.s.Stats.DaysInArrears);
  d.WorkingDaysOverdue = st.workingDays;
  d.WeeklyRentCents = st.s.WeeklyRentCents;
  d.RentCentsPerPeriod = st.s.RentCentsPerPeriod;
  d.PaymentFrequency = st.s.PaymentFrequency;
  d.OverdueSince = st.overdueSince;
  d.NoticeNumber = st.next;
  d.WindowStart = st.windowStart;
  d.EarlierNotices = st.windowIssues;
  d.LandlordName = st.landlordName;
  d.LandlordEmail = st.landlordEmail;
  d.LandlordPhone = st.landlordPhone;
  d.LandlordCompany = st.landlordCompany;
  d.Today = st.s.Today;
  // The configuration pointer may be null, in which case the domain is left empty.
  d.AppDomain = h.Cfg ? h.Cfg->AppDomain : std::string();
  d.SignState = signingAvailability(h);
  render(res, req, [&](html::Html& b) { html::OverdueNoticePage(b, req.ctx, d); });
}

// Applies the same two refusals as the page, then draws the PDF from the same state. Nothing is
// filed or recorded by a download.
void UIOverdueNoticePDF(Handler& h, http::Request& req, http::Response& res) {
  OverdueState st;
  std::string id;
  if (!loadForRoute(h, req, res, "UIOverdueNoticePDF: load", WithOwner::Yes, st, id)) return;
  const std::string base = "/app/tenancies/" + id;
  if (st.s.Stats.TotalArrearsCents <= 0) return res.Redirect(base + "/rent-summary", 303);
  if (!st.canIssue()) return res.Redirect(base + "/overdue-notices", 303);
  // Passes no fallback tenant name, so the letter shows the ledger's tenant list as it is, even
  // when empty.
  const pdf::OverdueNoticeData d =
      overdueNoticePDFData(st, st.s.Stats.TotalArrearsCents, "",
                           st.landlordCompany.empty() ? st.landlordName : st.landlordCompany);
  std::string bytes;
  try {
    bytes = pdf::buildOverdueNoticePDF(d, unfiledLetterOptions(h, st.s.Today));
    // An empty result is turned into an exception so that it shares the log entry and redirect of
    // a drawing that throws.
    if (bytes.empty()) throw std::runtime_error("drawing failed");
  } catch (const std::exception& e) {
    logging::Error("UIOverdueNoticePDF: pdf", {{"err", e.what()}});
    return res.Redirect(base + "/overdue-notices?flash=ERR:flash.error_pdf_generation", 303);
  }
  answerPDFDownload(res,
                    letterFileName("Overdue Notice #" + std::to_string(st.next) + " - " + st.s.PropertyAddress +
                                   ".pdf"),
                    std::move(bytes));
}

// The order is check, insert, log, notify, mail. Everything after the insert is a consequence of a
// stored notice, and a failed mail does not take the record back.
void UIOverdueNoticeRecord(Handler& h, http::Request& req, http::Response& res) {
  OverdueState st;
  std::string id;
  if (!loadForRoute(h, req, res, "UIOverdueNoticeRecord: load", WithOwner::No, st, id)) return;
  const std::string tracker = "/app/tenancies/" + id + "/overdue-notices";
  const std::string changed = tracker + "?flashErr=flash.notice_changed";
  // The notice is recomputed now; the posted number only says which one the page showed.
  if (req.FormValue("notice_number") != std::to_string(st.next) || !st.canIssue()) return res.Redirect(changed, 303);

  const std::int64_t amount = st.s.Stats.TotalArrearsCents;
  const std::string owner = req.ctx.ownerID;
  bool stored = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Inserting from a select on tenancies ties the row to the tenancy's real owner. If the
      // tenancy is gone or belongs to someone else, no row is inserted, the count is 0 and the
      // answer is 404.
      stored =
          q.Exec(
              "INSERT INTO overdue_rent_notices (id, owner_id, tenancy_id, notice_number, issue_date, "
              "amount_overdue_cents, overdue_since, window_start) SELECT $8::uuid, t.owner_id, t.id, "
              "$3::smallint, $4::date, $5::bigint, $6::date, $7::date FROM tenancies t WHERE t.id = $1::uuid "
              "AND t.owner_id = $2::uuid",
              {id, q.OwnerID(), st.next, st.s.Today, amount, st.overdueSince, st.windowStart, runtime::New()}) == 1;
    });
  } catch (const store::UniqueViolation&) {
    return res.Redirect(changed, 303);  // the same notice recorded meanwhile (second click, other tab)
  } catch (const std::exception& e) {
    logging::Error("UIOverdueNoticeRecord: insert", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!stored) return res.Error(kNotFound, 404);  // the tenancy went meanwhile

  const std::string number = std::to_string(st.next);
  logActivity(h, &req.ctx, owner, id, "", "overdue_notice.create", "Recorded overdue notice #" + number);
  // A notification that fails is only a warning: the notice is stored, and an error page here
  // would invite a second attempt.
  try {
    CreateNotification(h, owner, "rent", "Overdue rent notice #" + number + " recorded",
                       "Notice of Overdue Rent #" + number + " issued for this tenancy.", tracker);
  } catch (const std::exception& e) {
    logging::Warn("UIOverdueNoticeRecord: notification", {{"err", e.what()}});
  }
  // Uses the state loaded before the insert, not a fresh one. Reloading would count the new row
  // and put the following number on the letter.
  const MailOutcome mail = sendOverdueNoticeEmail(h, req, id, st, amount);
  switch (mail.result) {
    case Mailed::Sent: return res.Redirect(tracker + "?flash=flash.notice_recorded", 303);
    case Mailed::NoTenantEmail: return res.Redirect(tracker + "?flash=flash.notice_recorded_no_email", 303);
    case Mailed::NotSent:
      // The message is built from the tenant's name and the failure reason, so it is escaped
      // before it goes into the query string.
      return res.Redirect(tracker +
                              "?flash=" + http::QueryEscape(letterNotEmailedFlash(h, mail.tenantName, mail.failure)),
                          303);
  }
}

}  // namespace handler
