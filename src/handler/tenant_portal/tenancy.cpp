// The my-tenancy page, its loaders, the message to the landlord, the rent receipt, the receipt
// preference and the shared-document download. Every statement runs in the operator scope (a
// read-only one on a reader where it only reads) and carries the tenant link, or takes only tenancy
// ids the rent-status load found through it.
#include "handler/tenant_portal/tenancy.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "handler/activity.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/ledger/receipts.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_inbox.h"
#include "handler/tenant_portal/link.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "kept/kept.h"
#include "model/tenancy.h"
#include "model/text.h"
#include "money/payments.h"
#include "pdf/receipt.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "tenancy/current.h"

namespace handler {
namespace {

// Each page handler below starts by sending a request without a profile here, before it reads any
// input or touches the database.
constexpr std::string_view kLoginNext = "/apply/login?next=/apply/my-tenancy";

// At most `limit` rows of each tenancy of ids, in one statement: a SELECT per tenancy (branch, with
// {0} for its tenancy's placeholder, {1} for the limit's and {2} for an alias), each reading its
// own tenancy's newest rows by its index and order with its limit, joined by UNION ALL and put in
// `order`. It reads the rows it returns, not every row of each tenancy's history.
std::string newestOfEach(std::string_view branch, std::string_view order, const std::vector<std::string>& ids,
                         std::size_t limit, std::vector<store::Arg>& args) {
  // With three ids and a limit of 5, the branches use $1, $2 and $3 with the aliases t0, t1 and
  // t2, each takes $4 as its limit, and args ends as the three ids followed by 5. An empty id list
  // would leave an ORDER BY with no SELECT in front of it, so callers must return before they get
  // here.
  std::string sql;
  args.clear();
  const std::string limitParam = "$" + std::to_string(ids.size() + 1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) sql += " UNION ALL ";
    // The branch arrives as a run-time string, so fmt checks it only when this runs. A literal
    // brace in a branch has to be doubled, or format throws.
    sql += fmt::format(fmt::runtime(branch), "$" + std::to_string(i + 1), limitParam, "t" + std::to_string(i));
    args.emplace_back(ids[i]);
  }
  args.emplace_back(static_cast<long long>(limit));
  return sql + " " + std::string(order);
}

// Names the reason behind the receipt setting. The tenant's own choice outranks the landlord's
// switch: "do_not_receive" with LLAutoReceipt on gives "tenant_optout". Any other preference,
// "unset" included, falls through to the landlord's default.
std::string receiptsSource(const model::Tenancy& t) {
  if (t.TenantReceiptPref == "receive") return "tenant_optin";
  if (t.TenantReceiptPref == "do_not_receive") return "tenant_optout";
  return t.LLAutoReceipt ? "ll_default_on" : "ll_default_off";
}

}  // namespace

// $1 is the profile and $2 the date of the active filter. The columns are read by position in
// readTenancies, so a column added or moved here must be added or moved in that Scan too. The LEFT
// JOIN keeps a tenancy whose owner row is missing and shows "Your landlord". The id at the end of
// the ORDER BY fixes the order of two tenancies at the same address.
std::string tenantRentStatusSQL() {
  return "SELECT ten.id::text, ten.start_date::text, ten.end_date::text, ten.arrears_from::text, "
         "ten.activated_at::text, COALESCE(pt.paid_cents, 0)::bigint, p.address_line1 || ', ' || p.city, "
         "COALESCE(NULLIF(o.full_name, ''), o.email, 'Your landlord'), COALESCE(ten.tenant_receipt_pref, 'unset'), "
         "COALESCE(ten.ll_auto_receipt, false), COALESCE(ten.bond_amount_cents, 0)::bigint, "
         "COALESCE(ten.bond_reference, ''), COALESCE(ten.bond_lodged, false), COALESCE(p.country, 'NZ'), "
         "COALESCE(p.state, '') "
         "FROM tenancies ten JOIN properties p ON p.id = ten.property_id AND p.owner_id = ten.owner_id "
         "LEFT JOIN owners o ON o.id = p.owner_id" +
         money::paymentTotalsJoinSQL("ten", "ten.owner_id") + " WHERE " + TenantLinkSQL("ten", 1) + " AND " +
         tenancy::ActiveTenancyFilterSQL("ten", 2) + " ORDER BY p.address_line1 || ', ' || p.city, ten.id";
}

namespace {

// The statements over the ids of the profile's active tenancies, each with its arguments, so that
// the page can send them together (Querier::Prefetch: one round trip on PostgreSQL) and then read
// each with the same text and arguments.
constexpr std::string_view kScheduleSQL =
    "SELECT ten.id::text, r.effective_date::text, COALESCE(r.weekly_rent_cents, 0)::bigint, "
    "COALESCE(r.rent_cents_per_period, 0)::bigint, COALESCE(r.payment_frequency, 'weekly') "
    "FROM tenancies ten JOIN rent_schedule r ON r.property_id = ten.property_id AND r.owner_id = ten.owner_id "
    "WHERE ten.id = ANY($1::uuid[]) ORDER BY ten.id, r.effective_date";
// $1 is the whole id list as one array and $2 the cap for each tenancy. The row number restarts at
// 1 for each tenancy with its newest request, so with a cap of 3 a tenancy with seven requests
// returns rows 1 to 3. The id breaks ties between equal creation times, which keeps the cut the
// same from one load to the next.
constexpr std::string_view kMaintSQL =
    "SELECT tenancy_id, id, title, priority, status, created_at FROM (SELECT m.tenancy_id::text AS tenancy_id, "
    "m.id::text AS id, COALESCE(m.title, '') AS title, COALESCE(m.priority, 'normal') AS priority, "
    "COALESCE(m.status, 'reported') AS status, m.created_at AS created_at, ROW_NUMBER() OVER (PARTITION BY "
    "m.tenancy_id ORDER BY m.created_at DESC, m.id DESC) AS rn FROM maintenance_requests m "
    "WHERE m.tenancy_id = ANY($1::uuid[])) x WHERE rn <= $2 ORDER BY tenancy_id, rn";
// Newest means the latest inspection date, not the latest entry: created_at and id only settle
// inspections on the same day. The two sign-off timestamps leave the query as plain booleans,
// since the card needs only whether each has happened.
constexpr std::string_view kInspectionsSQL =
    "SELECT tenancy_id, id, inspection_date, inspection_type, status, requested, acknowledged FROM (SELECT "
    "i.tenancy_id::text AS tenancy_id, i.id::text AS id, i.inspection_date::text AS inspection_date, "
    "COALESCE(i.inspection_type, '') AS inspection_type, COALESCE(i.status, '') AS status, "
    "(i.signoff_requested_at IS NOT NULL) AS requested, (i.tenant_acknowledged_at IS NOT NULL) AS acknowledged, "
    "ROW_NUMBER() OVER (PARTITION BY i.tenancy_id ORDER BY i.inspection_date DESC, i.created_at DESC, i.id DESC) "
    "AS rn FROM inspections i WHERE i.tenancy_id = ANY($1::uuid[])) x WHERE rn <= $2 ORDER BY tenancy_id, rn";
// A tenancy agreement is listed whatever its shared flag, and other types only when shared.
// UITenantPortalTenancyDocDownload repeats this condition, so change both together: otherwise the
// page lists a document whose download answers 404, or hides one that can be fetched.
constexpr std::string_view kDocumentsSQL =
    "SELECT tenancy_id, id, filename, doc_type, created FROM (SELECT d.tenancy_id::text AS tenancy_id, "
    "d.id::text AS id, COALESCE(d.filename, 'tenancy-agreement.pdf') AS filename, COALESCE(d.doc_type, '') AS "
    "doc_type, substr(d.created_at::text, 1, 10) AS created, ROW_NUMBER() OVER (PARTITION BY d.tenancy_id ORDER "
    "BY d.created_at DESC, d.id DESC) AS rn FROM documents d WHERE d.tenancy_id = ANY($1::uuid[]) AND "
    "(d.doc_type = 'tenancy_agreement' OR d.shared_with_tenant <> 0)) x WHERE rn <= $2 ORDER BY tenancy_id, rn";

// Holds the texts and arguments for one set of tenancy ids, so that the prefetch and the later
// reads use the very same values. It must outlive the reads made from it.
struct CardStatements {
  std::vector<store::Arg> ids, maint, inspections, documents, recentArgs, messageArgs;
  std::string recent, messages;

  // Four argument lists pass the ids as a single array parameter. The other two statements take
  // one placeholder per id, so their text changes with the number of tenancies and has to be built
  // here.
  explicit CardStatements(const std::vector<std::string>& tenancyIDs)
      : ids{tenancyIDs},
        maint{tenancyIDs, static_cast<long long>(kTenantMaint)},
        inspections{tenancyIDs, static_cast<long long>(kTenantInspections)},
        documents{tenancyIDs, static_cast<long long>(kTenantDocs)} {
    // Each tenancy's newest matched credits (money::newestPaymentsOfTenancySQL), until the page has
    // its few.
    recent = newestOfEach(money::newestPaymentsOfTenancySQL(), "ORDER BY tenancy_id, txn_date DESC, id DESC",
                          tenancyIDs, kTenantPayments, recentArgs);
    // The newest messages of each tenancy, read back oldest first; whether the tenant has read each.
    messages = newestOfEach(
        "SELECT * FROM (SELECT m.tenancy_id::text AS tenancy_id, m.id::text AS id, m.sender_role AS sender_role, "
        "m.body AS body, m.created_at AS created_at, (m.read_by_tenant_at IS NULL) AS unread FROM tenancy_messages m "
        "WHERE m.tenancy_id = {0}::uuid ORDER BY m.created_at DESC, m.id DESC LIMIT {1}) {2}",
        "ORDER BY tenancy_id, created_at, id", tenancyIDs, kTenantMessages, messageArgs);
  }
};

// The rent status being read: each tenancy's row, then its schedule and recent payments.
struct RentRead {
  // The card as the page gets it; the rent and arrears figures are filled in only by rentStatuses.
  html::TenantRentStatus s;
  // The raw dates, paid total and rent schedule from which the rent in force and the arrears are
  // worked out.
  TenancyArrearsBasis basis;
  // The current date where the property is, as text. Two tenancies in one list can have different
  // dates.
  std::string today;
};
// reads, ids and byID grow together: ids[i] belongs to reads[i], and byID maps the normalised
// tenancy id to that index. An index stays right as long as no entry is removed or reordered.
struct RentReads {
  std::vector<RentRead> reads;
  std::unordered_map<std::string, size_t> byID;
  std::vector<std::string> ids;
};

// The first statement: the profile's tenancies active on their property's date.
RentReads readTenancies(Handler& h, store::Querier& q, const std::string& profile) {
  RentReads out;
  // Rules and local date for each country and state pair, worked out once per pair. Tenancies
  // under the same pair therefore share one date even if midnight passes during the loop.
  std::map<std::pair<std::string, std::string>, std::pair<std::string, const jurisdiction::Config*>> rulesOf;
  store::Rows rows;
  try {
    // A property's own date is known only once its row has been read, so the query filters with
    // one date for all rows, and the check in the loop then decides on each property's date.
    rows = q.Query(tenantRentStatusSQL(), {profile, earliestLocalDate(h)});
  } catch (const std::exception& e) {
    // The prefix tells the log which step failed, since the caller sees only the message.
    throw store::Error(std::string("query tenancies: ") + e.what());
  }
  while (rows.Next()) {
    RentRead r;
    model::Tenancy t;
    std::string country, state;
    try {
      rows.Scan(r.s.TenancyID, r.basis.startDate, r.basis.endDate, r.basis.arrearsFrom, r.basis.activatedAt,
                r.basis.paidCents, r.s.PropertyAddress, r.s.OwnerName, t.TenantReceiptPref, t.LLAutoReceipt,
                r.s.Bond.AmountCents, r.s.Bond.Reference, r.s.Bond.Lodged, country, state);
    } catch (const std::exception& e) {
      throw store::Error(std::string("scan tenancy: ") + e.what());
    }
    // try_emplace leaves an existing entry alone and reports fresh only for a new pair: three
    // tenancies with country NZ and an empty state make one rules lookup.
    auto [it, fresh] = rulesOf.try_emplace({country, state});
    if (fresh) {
      const auto& rules = jurisdiction::ForProperty(country, state);
      it->second = {rules.Now(h.clock()).DateText(), &rules};
    }
    r.today = it->second.first;
    // Active on the property's own date: an end date of today still is.
    if (!tenancy::TenancyIsActive(r.basis.endDate, r.today)) continue;
    const auto notices = it->second.second->NoticeTexts();
    r.s.Bond.Authority = notices.BondAuthorityName;
    r.s.Bond.LodgementText = notices.BondLodgementText;
    // The later reads normalise their tenancy ids in the same way before they look in byID, and
    // the message form compares its id with this one. Without it, two spellings of one id would
    // not meet.
    r.s.TenancyID = store::NormalizeID(r.s.TenancyID);
    r.s.PaidCents = r.basis.paidCents;
    r.s.ReceiptPref = t.TenantReceiptPref;
    // t carries only the two receipt columns; its other fields keep their defaults. If
    // ShouldSendReceipt comes to depend on another field, that column has to be selected and
    // scanned as well.
    r.s.ReceiptsEffective = t.ShouldSendReceipt();
    r.s.ReceiptsEffectiveSource = receiptsSource(t);
    // The size before the push is the index the row is about to take, so this must come before
    // push_back. The move of r comes last because the two lines above it still read its id.
    out.byID.emplace(r.s.TenancyID, out.reads.size());
    out.ids.push_back(r.s.TenancyID);
    out.reads.push_back(std::move(r));
  }
  return out;
}

// Each tenancy's property's rent schedule, oldest first, and its newest matched credits.
void readScheduleAndRecent(store::Querier& q, const CardStatements& st, RentReads& rr) {
  store::Rows sched;
  try {
    // The text and arguments have to be the same as those given to Prefetch by the callers.
    sched = q.Query(kScheduleSQL, st.ids);
  } catch (const std::exception& e) {
    throw store::Error(std::string("query schedule: ") + e.what());
  }
  while (sched.Next()) {
    std::string id, effective, frequency;
    long long weekly = 0, perPeriod = 0;
    sched.Scan(id, effective, weekly, perPeriod, frequency);
    auto it = rr.byID.find(store::NormalizeID(id));
    auto d = rent::ParseDate(effective);
    // A schedule row is skipped when its tenancy was dropped as no longer active or its date does
    // not parse.
    if (it == rr.byID.end() || !d) continue;
    auto& b = rr.reads[it->second].basis;
    // Copies the frequency into the schedule entry before the next line moves it away; swapping
    // the two would store a moved-from string. Each row adds one entry to both lists, so they stay
    // parallel. The query's order by effective date is kept by appending.
    b.schedule.push_back({*d, weekly, perPeriod, frequency});
    b.frequencies.push_back(std::move(frequency));
  }
  store::Rows recent;
  try {
    recent = q.Query(st.recent, st.recentArgs);
  } catch (const std::exception& e) {
    throw store::Error(std::string("query recent: ") + e.what());
  }
  while (recent.Next()) {
    std::string id;
    html::TenantPaymentRow p;
    recent.Scan(id, p.TxnID, p.Date, p.AmountCents, p.Description);
    auto it = rr.byID.find(store::NormalizeID(id));
    if (it == rr.byID.end()) continue;
    p.TxnID = store::NormalizeID(p.TxnID);
    // Rows arrive newest first within each tenancy, by the statement's ORDER BY, and appending
    // keeps that order on the card.
    rr.reads[it->second].s.RecentPayments.push_back(std::move(p));
  }
}

// The rent in force and the arrears of each tenancy read, as of its property's date.
std::vector<html::TenantRentStatus> rentStatuses(RentReads& rr) {
  // Moves each card out of rr, so rr can be used only once for this, and only after
  // readScheduleAndRecent has filled the schedules.
  std::vector<html::TenantRentStatus> out;
  out.reserve(rr.reads.size());
  for (auto& r : rr.reads) {
    auto today = rent::ParseDate(r.today);
    auto start = rent::ParseDate(r.basis.startDate);
    // Without a readable start date or current date nothing can be worked out, so the tenancy is
    // left off the page altogether.
    if (!today || !start) continue;
    const RentInForce rent = currentTenancyRent(r.basis, *today);
    r.s.WeeklyRentCents = rent.weeklyCents;
    r.s.RentCentsPerPeriod = rent.periodCents;
    r.s.Frequency = rent.frequency;
    // The active check looks only at the end date, so a tenancy that has yet to start reaches this
    // point. One starting on 10 March and viewed on 3 March gets StartsOn here, and a first due
    // date and amount if NextRentDue finds one.
    if (*start > *today) {
      // Not started yet: when it starts and the first rent it owes.
      r.s.StartsOn = rent::FormatDate(*start);
      std::optional<rent::Date> end;
      if (r.basis.endDate) end = rent::ParseDate(*r.basis.endDate);
      if (auto due = rent::NextRentDue(*start, end, rent.frequency, r.basis.schedule, *today)) {
        r.s.FirstDueDate = rent::FormatDate(due->due);
        r.s.FirstDueCents = due->cents;
      }
    }
    // When there is no arrears result, the three figures keep the defaults of the card.
    if (auto owed = currentTenancyArrears(r.basis, r.today, *today)) {
      r.s.ExpectedCents = owed->ExpectedCents;
      r.s.ArrearsCents = owed->ArrearsCents;
      r.s.DaysInArrears = owed->DaysInArrears;
    }
    out.push_back(std::move(r.s));
  }
  return out;
}

std::map<std::string, std::vector<html::TenantMaintRow>> readMaint(store::Querier& q, const CardStatements& st,
                                                                   store::TimePoint now) {
  // A tenancy without requests gets no key in the result, so callers must look up with find rather
  // than expect an empty list.
  std::map<std::string, std::vector<html::TenantMaintRow>> out;
  auto rows = q.Query(kMaintSQL, st.maint);
  while (rows.Next()) {
    std::string tenancy;
    html::TenantMaintRow m;
    store::TimePoint created{};
    rows.Scan(tenancy, m.ID, m.Title, m.Priority, m.Status, created);
    m.ID = store::NormalizeID(m.ID);
    // now is passed in rather than read for each row, so the ages on one page are measured from
    // the same instant.
    m.CreatedAt = humanisedAge(created, now);
    out[store::NormalizeID(tenancy)].push_back(std::move(m));
  }
  return out;
}

std::map<std::string, std::vector<html::TenantInspectionRow>> readInspections(store::Querier& q,
                                                                              const CardStatements& st) {
  std::map<std::string, std::vector<html::TenantInspectionRow>> out;
  auto rows = q.Query(kInspectionsSQL, st.inspections);
  while (rows.Next()) {
    std::string tenancy;
    html::TenantInspectionRow r;
    rows.Scan(tenancy, r.ID, r.Date, r.Type, r.Status, r.SignoffRequested, r.TenantAcknowledged);
    r.ID = store::NormalizeID(r.ID);
    out[store::NormalizeID(tenancy)].push_back(std::move(r));
  }
  return out;
}

std::map<std::string, std::vector<html::TenantDocRow>> readDocuments(store::Querier& q, const CardStatements& st) {
  std::map<std::string, std::vector<html::TenantDocRow>> out;
  auto rows = q.Query(kDocumentsSQL, st.documents);
  while (rows.Next()) {
    std::string tenancy;
    html::TenantDocRow d;
    rows.Scan(tenancy, d.ID, d.Filename, d.DocType, d.Date);
    d.ID = store::NormalizeID(d.ID);
    out[store::NormalizeID(tenancy)].push_back(std::move(d));
  }
  return out;
}

// shownUnreadOwnerIDs gets the landlord's messages among those read that the tenant has not read.
std::map<std::string, std::vector<html::TenantMessageRow>> readMessages(store::Querier& q, const CardStatements& st,
                                                                        store::TimePoint now,
                                                                        std::vector<std::string>* shownUnreadOwnerIDs) {
  // The inner query picks the newest messages and the outer order turns them round for reading.
  // With a cap of 2 and messages at 9:00, 10:00 and 11:00, the list holds 10:00 and then 11:00.
  std::map<std::string, std::vector<html::TenantMessageRow>> out;
  auto rows = q.Query(st.messages, st.messageArgs);
  while (rows.Next()) {
    std::string tenancy, id, role;
    html::TenantMessageRow m;
    store::TimePoint created{};
    bool unread = false;
    rows.Scan(tenancy, id, role, m.Body, created, unread);
    // Any role other than "tenant" is shown as coming from the landlord's side.
    m.FromTenant = role == "tenant";
    m.When = tenantMessageWhen(created, now);
    // A null list means that the caller does not want the ids. Nothing is marked read here,
    // because this runs in a read scope.
    if (!m.FromTenant && unread && shownUnreadOwnerIDs) shownUnreadOwnerIDs->push_back(store::NormalizeID(id));
    out[store::NormalizeID(tenancy)].push_back(std::move(m));
  }
  return out;
}

}  // namespace

std::vector<html::TenantRentStatus> loadTenantRentStatus(Handler& h, std::string_view profileID) {
  // Unlike loadMyTenancyCards, this catches nothing: a failed read reaches the caller as an
  // exception. The arithmetic runs after the scope has ended, as it needs only the rows already
  // copied into rr.
  RentReads rr;
  const std::string profile = store::NormalizeID(profileID);
  h.DB->WithAdminRead([&](store::Querier& q) {
    rr = readTenancies(h, q, profile);
    if (rr.ids.empty()) return;
    const CardStatements st(rr.ids);
    // Only the two statements that readScheduleAndRecent sends are prefetched; the lists of the
    // full page are not loaded here.
    q.Prefetch({{kScheduleSQL, st.ids}, {st.recent, st.recentArgs}});
    readScheduleAndRecent(q, st, rr);
  });
  return rentStatuses(rr);
}

std::map<std::string, std::vector<html::TenantMaintRow>> loadTenantMaintRequests(Handler& h,
                                                                                 const std::vector<std::string>& ids) {
  std::map<std::string, std::vector<html::TenantMaintRow>> out;
  // An empty list must stop here: CardStatements would build a UNION with no SELECT in it. The
  // three loaders below have the same check for the same reason.
  if (ids.empty()) return out;
  const auto now = h.clock().Now();
  // The temporary CardStatements lives until the whole call has returned, so the references
  // readMaint holds to its arguments stay valid.
  h.DB->WithAdminRead([&](store::Querier& q) { out = readMaint(q, CardStatements(ids), now); });
  return out;
}

std::map<std::string, std::vector<html::TenantInspectionRow>> loadTenantInspections(
    Handler& h, const std::vector<std::string>& ids) {
  std::map<std::string, std::vector<html::TenantInspectionRow>> out;
  if (ids.empty()) return out;
  h.DB->WithAdminRead([&](store::Querier& q) { out = readInspections(q, CardStatements(ids)); });
  return out;
}

std::map<std::string, std::vector<html::TenantDocRow>> loadTenantDocuments(Handler& h,
                                                                           const std::vector<std::string>& ids) {
  std::map<std::string, std::vector<html::TenantDocRow>> out;
  if (ids.empty()) return out;
  h.DB->WithAdminRead([&](store::Querier& q) { out = readDocuments(q, CardStatements(ids)); });
  return out;
}

std::map<std::string, std::vector<html::TenantMessageRow>> loadTenantMessages(Handler& h,
                                                                              const std::vector<std::string>& ids,
                                                                              std::vector<std::string>* shownOwnerIDs) {
  std::map<std::string, std::vector<html::TenantMessageRow>> out;
  if (ids.empty()) return out;
  const auto now = h.clock().Now();
  // The ids of unread landlord messages go to the caller, who decides whether to mark them read.
  h.DB->WithAdminRead([&](store::Querier& q) { out = readMessages(q, CardStatements(ids), now, shownOwnerIDs); });
  return out;
}

namespace {

enum class MarkRead { Shown, No };

// The cards of the page: each tenancy's rent status with its lists, in one read scope: the
// tenancies first, then every statement over their ids sent together (one round trip on
// PostgreSQL). A list that cannot be read is left empty and logged; the landlord's unread messages
// shown are marked read unless the page only comes back for a refused post.
std::vector<html::TenantRentStatus> loadMyTenancyCards(Handler& h, const std::string& profile, MarkRead read) {
  std::vector<html::TenantRentStatus> statuses;
  std::vector<std::string> shown;
  const auto now = h.clock().Now();
  const std::string id = store::NormalizeID(profile);
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      RentReads rr;
      try {
        // Every list hangs on a card, so without the tenancies there is nothing to show: the
        // failure is logged and the page gets no cards.
        rr = readTenancies(h, q, id);
      } catch (const std::exception& e) {
        logging::Warn("UITenantPortalTenancyPage: rent status load failed", {{"err", e.what()}});
        return;
      }
      if (rr.ids.empty()) return;
      const CardStatements st(rr.ids);
      try {
        // The six statements are read below with these same texts and arguments. When a list is
        // added to the page, its statement belongs both here and in a fill call.
        q.Prefetch({{kScheduleSQL, st.ids},
                    {st.recent, st.recentArgs},
                    {kMaintSQL, st.maint},
                    {kInspectionsSQL, st.inspections},
                    {kDocumentsSQL, st.documents},
                    {st.messages, st.messageArgs}});
        readScheduleAndRecent(q, st, rr);
        // Has to run before the fill calls, which look up each card by its tenancy id and attach
        // the lists to it.
        statuses = rentStatuses(rr);
      } catch (const std::exception& e) {
        logging::Warn("UITenantPortalTenancyPage: rent status load failed", {{"err", e.what()}});
        return;
      }
      // Runs one loader and moves each tenancy's rows into the given member of its card. The catch
      // is inside, so if the documents fail, their list stays empty and the messages are still
      // attempted. Rows of a tenancy that rentStatuses left out find no card and are dropped.
      auto fill = [&](const char* what, auto load, auto field) {
        try {
          auto m = load();
          for (auto& s : statuses)
            if (auto it = m.find(s.TenancyID); it != m.end()) s.*field = std::move(it->second);
        } catch (const std::exception& e) {
          logging::Warn(std::string("UITenantPortalTenancyPage: ") + what + " load failed", {{"err", e.what()}});
        }
      };
      fill(
          "maint-request", [&] { return readMaint(q, st, now); }, &html::TenantRentStatus::MaintRequests);
      fill(
          "inspection", [&] { return readInspections(q, st); }, &html::TenantRentStatus::Inspections);
      fill(
          "document", [&] { return readDocuments(q, st); }, &html::TenantRentStatus::Documents);
      fill(
          "message", [&] { return readMessages(q, st, now, &shown); }, &html::TenantRentStatus::Messages);
    });
  } catch (const std::exception& e) {
    // Catches a failure of the read scope itself, outside the handlers within it. Cards already
    // built are still returned.
    logging::Warn("UITenantPortalTenancyPage: card load failed", {{"err", e.what()}});
  }
  // Only the landlord's messages this page shows are marked read.
  if (read == MarkRead::Shown && !shown.empty()) {
    try {
      // The update needs a writing scope of its own, since the one above only reads.
      h.DB->WithAdmin([&](store::Querier& q) {
        // The IS NULL test keeps the first reading time: if two page loads collect the same
        // message, the second update leaves it alone. The ids come from messages within the cap,
        // so older unread ones stay unread.
        q.Exec(
            "UPDATE tenancy_messages SET read_by_tenant_at = $2::timestamptz WHERE id = ANY($1::uuid[]) AND "
            "sender_role = 'owner' AND read_by_tenant_at IS NULL",
            {shown, h.clock().Now()});
      });
    } catch (const std::exception& e) {
      // Failing to mark messages read does not cost the tenant the page; they stay unread and the
      // next view tries again.
      logging::Warn("UITenantPortalTenancyPage: mark read failed", {{"err", e.what()}});
    }
  }
  return statuses;
}

}  // namespace

void UITenantPortalTenancyPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kLoginNext, 302);
  std::vector<html::TenantRentStatus> statuses = loadMyTenancyCards(h, profile, MarkRead::Shown);
  // The page holds one tenant's rent, messages and documents, so neither shared caches nor the
  // browser should keep a copy.
  res.headers.Set("Cache-Control", "private, no-store");
  // The flash is set on a copy, which leaves the request's own context unchanged.
  http::RequestContext ctx = req.ctx;
  ctx.flash = tenantPortalFlash(req.Query("flash"));
  render(res, req, [&](html::Html& b) { html::TenantPortalTenancyPage(b, ctx, statuses); });
}

void UITenantPortalTenancyMessagePost(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kLoginNext, 302);
  const auto back = [&](std::string_view flash) {
    uiRedirect(res, req, "/apply/my-tenancy?flash=" + std::string(flash));
  };
  input::Form in(req);
  const auto tenancyID = in.ID({"tenancy_id", "Tenancy", 50});
  // Trimmed before the empty check, so a message of spaces alone counts as empty.
  const std::string body = model::TrimSpace(in.Text({"body", "Message", kTenantMessageChars}));
  // Runs only if nothing has been refused yet, so an earlier refusal keeps its own message. A post
  // of spaces with a valid tenancy id is refused on "body" here and comes back as a 422 page.
  if (in.ok() && tenancyID && body.empty()) in.Refuse("body", i18n::T(req.ctx.locale, "flash.message_empty"));
  // A tenancy id that is no id is a form nobody's page made: as an empty post.
  if (in.refusal() && in.refusal()->field == "tenancy_id") return back("ERR:flash.message_empty");
  if (in.refusal()) {
    // The page again with the message under the tenancy's box, holding what was typed.
    std::vector<html::TenantRentStatus> statuses = loadMyTenancyCards(h, profile, MarkRead::No);
    bool mine = false;
    for (auto& s : statuses)
      if (tenancyID && s.TenancyID == *tenancyID) {
        mine = true;
        s.MessageError = in.refusal()->message;
        s.TypedMessage = input::AsTyped(body);
      }
    // The message can be shown only in the box of one of the profile's own cards. If the id
    // matches none, or the cards could not be loaded, a redirect with a general error takes its
    // place.
    if (!mine) return back("ERR:flash.message_send_failed");
    res.status = 422;
    res.headers.Set("Cache-Control", "private, no-store");
    return render(res, req, [&](html::Html& b) { html::TenantPortalTenancyPage(b, req.ctx, statuses); });
  }
  // A missing tenancy id need not be a refusal, so the optional is checked once more before it is
  // dereferenced below.
  if (!tenancyID || body.empty()) return back("ERR:flash.message_empty");
  std::string owner, ownerEmail, ownerName, address;
  bool stored = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The lookup carries the tenant link and also supplies the owner id, so the owner stored
      // with the message comes from the tenancy and not from the form. No row means that the
      // tenancy is not this profile's: nothing is inserted and stored stays false.
      if (!q.QueryRow(
                "SELECT ten.owner_id::text, COALESCE(o.email, ''), COALESCE(NULLIF(o.full_name, ''), o.email, ''), "
                "p.address_line1 || ', ' || p.city FROM tenancies ten JOIN properties p ON p.id = ten.property_id "
                "AND p.owner_id = ten.owner_id LEFT JOIN owners o ON o.id = ten.owner_id WHERE ten.id = $2::uuid "
                "AND " +
                    TenantLinkSQL("ten", 1),
                {store::NormalizeID(profile), *tenancyID})
               .TryScan(owner, ownerEmail, ownerName, address))
        return;
      owner = store::NormalizeID(owner);
      // $4 is used for both times, so the tenant's own message is already read by the tenant when
      // it is created.
      q.Exec(
          "INSERT INTO tenancy_messages (owner_id, tenancy_id, sender_role, body, read_by_tenant_at, created_at) "
          "VALUES ($1::uuid, $2::uuid, 'tenant', $3, $4::timestamptz, $4::timestamptz)",
          {owner, *tenancyID, body, h.clock().Now()});
      stored = true;
    });
  } catch (const std::exception& e) {
    logging::Error("UITenantPortalTenancyMessagePost: store", {{"err", e.what()}});
    // The scope can still fail after the lambda has set stored to true, so the flag is taken back
    // here.
    stored = false;
  }
  if (!stored) return back("ERR:flash.message_send_failed");
  if (!ownerEmail.empty()) {
    // One notice per tenancy and ten minutes, however many messages: a chatty conversation does
    // not use up the landlord's daily mails.
    const auto bucket =
        std::chrono::duration_cast<std::chrono::seconds>(h.clock().Now().time_since_epoch()).count() / 600;
    // Dividing the seconds by 600 gives fixed windows, not ten minutes from the last message:
    // posts at 12:03 and 12:09 share a key, while 12:09 and 12:11 get different ones.
    const std::string key = fmt::format("msg:t:{}:{}", *tenancyID, bucket);
    const std::string cta = "https://" + h.cfg().AppDomain + "/app/tenancies/" + *tenancyID + "/inbox";
    Handler* hp = &h;
    // The task may run after this request has ended, so the strings are captured by value and the
    // handler by pointer. The handler object has to outlive the task.
    runtime::Go("notifyNewTenancyMessage", [hp, owner, ownerEmail, ownerName, address, cta, key] {
      notifyNewTenancyMessage(*hp, owner, ownerEmail, ownerName, address, cta, key);
    });
  }
  back("flash.message_sent");
}

// Gives the name twice: a plain ASCII form for clients that know only filename, and a
// percent-encoded UTF-8 form in filename*. A name of "é.pdf" gives "__.pdf" in the first, one
// underscore for each of its two bytes, and "%C3%A9.pdf" in the second.
std::string receiptDisposition(std::string_view fileName) {
  // These punctuation marks stand unescaped in the encoded form. The percent sign, asterisk and
  // apostrophe are left out because they have a meaning of their own there.
  static constexpr std::string_view kAttrChars = "!#$&+-.^_`|~";
  std::string ascii, extended;
  // The bytes are read as unsigned: a negative char would be undefined behaviour in isalnum and
  // would spoil the range comparisons.
  for (unsigned char c : fileName) {
    // A line break inside a header value would end the header, so both characters are dropped from
    // both forms.
    if (c == '\r' || c == '\n') continue;
    ascii += (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
    // The test for c below 0x80 keeps bytes that some locales count as letters out of the plain
    // set.
    if ((std::isalnum(c) && c < 0x80) || kAttrChars.find(static_cast<char>(c)) != std::string_view::npos)
      extended += static_cast<char>(c);
    else extended += fmt::format("%{:02X}", c);
  }
  return "inline; filename=\"" + ascii + "\"; filename*=UTF-8''" + extended;
}

void UITenantPortalReceiptPDF(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kLoginNext, 302);
  std::string file = req.Param("txnFile");
  // The length is checked first because size() - 4 would wrap round for a shorter name. A name of
  // just ".pdf" passes and leaves an empty id for the next check.
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".pdf") != 0) return res.Error(kNotFound, 404);
  const auto txn = tenantPortalID(std::string_view(file).substr(0, file.size() - 4));
  if (!txn) return res.Error(kNotFound, 404);
  std::optional<pdf::RentReceiptData> data;
  std::string owner;
  try {
    // Works in two steps: the operator scope finds the owner of a payment that is matched to a
    // tenancy linked to this profile, and only then is the receipt read in that owner's scope.
    // Without a matching row the owner stays empty and data is never loaded.
    h.DB->WithAdminRead([&](store::Querier& q) {
      q.QueryRow(
           "SELECT tx.owner_id::text FROM transactions tx CROSS JOIN transaction_matches tm CROSS JOIN tenancies ten "
           "WHERE tx.id = $2::uuid AND" TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "ten") "AND " +
               TenantLinkSQL("ten", 1) + " LIMIT 1",
           {store::NormalizeID(profile), *txn})
          .TryScan(owner);
    });
    if (!owner.empty()) {
      owner = store::NormalizeID(owner);
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) { data = loadRentReceiptData(q, *txn); });
    }
  } catch (const std::exception& e) {
    logging::Info("UITenantPortalReceiptPDF: not found or not authorised",
                  {{"profile", profile}, {"txn", *txn}, {"err", e.what()}});
    return res.Error("not found", 404);
  }
  if (!data) {
    // A payment that does not exist and one that belongs to somebody else get the same 404, so the
    // answer does not reveal which it was; the log entry holds the details.
    logging::Info("UITenantPortalReceiptPDF: not found or not authorised",
                  {{"profile", profile}, {"txn", *txn}, {"err", "no such payment"}});
    return res.Error("not found", 404);
  }
  std::string bytes = pdf::buildReceiptPDF(*data, html::issuingDomain(), receiptToday(h, owner, *data));
  // Checked before any header is set, so a failed build is not sent out labelled as a PDF.
  if (bytes.empty()) return res.Error("Could not build the receipt", 500);
  const std::string name = receiptFileName(*data);
  res.status = 200;
  res.headers.Set("Content-Type", "application/pdf");
  res.headers.Set("Content-Disposition", receiptDisposition(name));
  res.headers.Set("Cache-Control", "private, no-store");
  // Tells the browser to keep to the declared type instead of guessing one from the content.
  res.headers.Set("X-Content-Type-Options", "nosniff");
  res.body = std::move(bytes);
}

void UITenantPortalReceiptPrefPost(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kLoginNext, 302);
  input::Form in(req);
  // The same strings are compared in receiptsSource, so a new value needs a case there too.
  constexpr std::string_view kPrefs[] = {"unset", "receive", "do_not_receive"};
  const std::string pref = in.OneOf({"pref", "Receipts", 20}, kPrefs);
  // A post without a choice is refused rather than read as "unset": going back to the landlord's
  // default has to be chosen explicitly.
  if (in.ok() && pref.empty()) in.Refuse("pref", "Receipts: choose one of unset, receive, do_not_receive.");
  if (in.refusal()) {
    // A choice of three radio buttons: the page again (422) with the message, nothing changed.
    std::vector<html::TenantRentStatus> statuses = loadMyTenancyCards(h, profile, MarkRead::No);
    http::RequestContext ctx = req.ctx;
    ctx.flash = "ERR:" + in.refusal()->message;
    res.status = 422;
    res.headers.Set("Cache-Control", "private, no-store");
    return render(res, req, [&](html::Html& b) { html::TenantPortalTenancyPage(b, ctx, statuses); });
  }
  // A malformed id is a tenancy of nobody's: nothing changes, as for another's tenancy.
  if (const auto tenancyID = tenantPortalID(req.FormValue("tenancy_id"))) {
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        // The tenant link is part of the WHERE, so another person's tenancy matches no row and the
        // post ends in the same redirect. Choosing "unset" stores that word rather than NULL; the
        // rent status query reads the two alike.
        q.Exec(
            "UPDATE tenancies AS ten SET tenant_receipt_pref = $1, tenant_receipt_pref_set_at = $4::timestamptz, "
            "tenant_receipt_pref_set_by = 'tenant_portal' WHERE ten.id = $2::uuid AND " +
                TenantLinkSQL("ten", 3),
            {pref, *tenancyID, store::NormalizeID(profile), h.clock().Now()});
      });
    } catch (const std::exception& e) {
      logging::Error("UITenantPortalReceiptPrefPost: update", {{"err", e.what()}});
      return res.Error("database error", 500);
    }
  }
  // A 303 makes the browser fetch the page with GET, so reloading it does not post the form again.
  res.Redirect("/apply/my-tenancy", 303);
}

void UITenantPortalTenancyDocDownload(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  if (profile.empty()) return res.Redirect(kLoginNext, 302);
  const auto docID = tenantPortalID(req.Param("docID"));
  if (!docID) return res.Error(kNotFound, 404);
  std::string key, name;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The join also requires the document and its tenancy to have the same owner. The sharing
      // condition is the one in kDocumentsSQL, checked again because an id can be requested
      // without having been listed.
      q.QueryRow(
           "SELECT COALESCE(d.s3_key, ''), COALESCE(d.filename, 'tenancy-agreement.pdf') FROM documents d JOIN "
           "tenancies ten ON ten.id = d.tenancy_id AND ten.owner_id = d.owner_id WHERE d.id = $2::uuid AND "
           "(d.doc_type = 'tenancy_agreement' OR d.shared_with_tenant <> 0) AND " +
               TenantLinkSQL("ten", 1),
           {store::NormalizeID(profile), *docID})
          .TryScan(key, name);
    });
  } catch (const std::exception& e) {
    logging::Warn("UITenantPortalTenancyDocDownload: lookup", {{"err", e.what()}});
    return res.Error(kNotFound, 404);
  }
  // The key is empty both when no row matched and when the document has no stored file; the answer
  // is 404 in both cases.
  if (key.empty()) return res.Error(kNotFound, 404);
  store::DocumentStore* docs = s3Client(h);
  // No document store is answered as 503, apart from the 404s above, since the document itself was
  // found.
  if (!docs) return res.Error("Document storage not configured", 503);
  std::string link;
  try {
    // The signed link gives access by itself to whoever holds it, so it must be made only after
    // the lookup has confirmed the tenant's link to the document. The browser then fetches the
    // file from the storage, not through this handler.
    link = docs->PresignGet(key, name);
  } catch (const std::exception& e) {
    logging::Error("UITenantPortalTenancyDocDownload: presign", {{"err", e.what()}});
    return res.Error("Could not generate download link", 500);
  }
  res.Redirect(link, 302);
}

}  // namespace handler
