// Tenancy creation and activation, and the automatic tenancy reminders.
#include "handler/tenancies/tenancy_tx.h"

#include <set>

#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "matching/matching.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "tenancy/reminder_rules.h"
#include "tenancy/rent_increase.h"

namespace handler {
namespace {

// Runs a step whose failure must not end the caller's transaction: undone under a savepoint, logged.
template <class F>
void tenancyTxQuietly(store::Querier& q, std::string_view step, F&& fn) {
  try {
    store::Savepoint(q, [&](store::Querier& sq) { fn(sq); });
  } catch (const std::exception& e) {
    logging::Warn("tenancy: step failed", {{"step", std::string(step)}, {"err", e.what()}});
  }
}

bool completedExists(store::Querier& q, std::string_view tenancyID, std::string_view title) {
  bool found = false;
  q.QueryRow(
       "SELECT EXISTS (SELECT 1 FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND title = $3 "
       "AND completed = true)",
       {tenancyID, q.OwnerID(), title})
      .Scan(found);
  return found;
}

std::optional<std::string> openReminder(store::Querier& q, std::string_view tenancyID, std::string_view title) {
  std::string id;
  if (!q.QueryRow("SELECT id::text FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND title = $3 "
                  "AND completed = false ORDER BY created_at, id LIMIT 1",
                  {tenancyID, q.OwnerID(), title})
           .TryScan(id))
    return std::nullopt;
  return id;
}

void insertReminder(store::Querier& q, std::string_view tenancyID, std::string_view title, const std::string& body,
                    rent::Date due) {
  q.Exec(
      "INSERT INTO reminders (owner_id, tenancy_id, title, body, due_date) VALUES ($1::uuid, $2::uuid, $3, $4, $5::date)",
      {q.OwnerID(), tenancyID, title, body, rent::FormatDate(due)});
}

// Keeps the tenancy's one reminder of a title: nothing after the landlord completed one, else the
// open one moved to the due date and body, or a new one.
void keepReminder(store::Querier& q, std::string_view tenancyID, std::string_view title, const std::string& body,
                  rent::Date due) {
  if (completedExists(q, tenancyID, title)) return;
  if (auto id = openReminder(q, tenancyID, title)) {
    q.Exec(
        "UPDATE reminders SET due_date = $1::date, body = $2, updated_at = NOW() WHERE id = $3::uuid AND owner_id = $4::uuid",
        {rent::FormatDate(due), body, *id, q.OwnerID()});
    return;
  }
  insertReminder(q, tenancyID, title, body, due);
}

// keepReminder for a reminder that comes back with each rent change: a completed one answers only
// the cycle it was due in (due on or after cycleStart, the cycle's own date); a later cycle gets
// its reminder again.
void keepCycleReminder(store::Querier& q, std::string_view tenancyID, std::string_view title, const std::string& body,
                       rent::Date due, rent::Date cycleStart) {
  // Whether the cycle is answered, and the open reminder, in one read.
  bool answered = false;
  std::optional<std::string> id;
  q.QueryRow(
       "SELECT EXISTS (SELECT 1 FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND title = $3 "
       "AND completed = true AND due_date >= $4::date), (SELECT id::text FROM reminders WHERE tenancy_id = $1::uuid "
       "AND owner_id = $2::uuid AND title = $3 AND completed = false ORDER BY created_at, id LIMIT 1)",
       {tenancyID, q.OwnerID(), title, rent::FormatDate(cycleStart)})
      .Scan(answered, id);
  if (answered) return;
  if (id) {
    q.Exec(
        "UPDATE reminders SET due_date = $1::date, body = $2, updated_at = NOW() WHERE id = $3::uuid AND owner_id = $4::uuid",
        {rent::FormatDate(due), body, *id, q.OwnerID()});
    return;
  }
  insertReminder(q, tenancyID, title, body, due);
}

void deleteOpen(store::Querier& q, std::string_view tenancyID, std::string_view title) {
  q.Exec(
      "DELETE FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND title = $3 AND completed = false",
      {tenancyID, q.OwnerID(), title});
}

// The last rent change of the tenancy's property (its latest schedule row, even a future one; the
// start date when there is none), or nothing when the tenancy is too short for rent reminders or
// cannot be read.
// The latest schedule row of the tenancy's property, as a column of a read of the tenancy `t`.
constexpr std::string_view kLatestRentRowSQL =
    "(SELECT MAX(rs.effective_date)::text FROM rent_schedule rs WHERE rs.property_id = t.property_id AND "
    "rs.owner_id = t.owner_id)";

// lastRentChange of a tenancy read already: its start and end dates, and its property's latest row.
std::optional<rent::Date> lastRentChangeOf(std::string_view startDate, const std::optional<std::string>& end,
                                           const std::optional<std::string>& latest) {
  auto start = rent::ParseDate(startDate);
  if (end && tenancy::TooShortForRentReminders(start, rent::ParseDate(*end))) return std::nullopt;
  if (latest) return rent::ParseDate(*latest);
  return start;
}

std::optional<rent::Date> lastRentChange(store::Querier& q, std::string_view tenancyID, std::string_view startDate) {
  std::optional<std::string> end, latest;
  q.QueryRow("SELECT t.end_date::text, " + std::string(kLatestRentRowSQL) +
                 " FROM tenancies t WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
             {tenancyID, q.OwnerID()})
      .Scan(end, latest);
  return lastRentChangeOf(startDate, end, latest);
}

// The reminders of a tenancy that goes live, in their fixed order.
void createReminders(store::Querier& q, std::string_view tenancyID, std::string_view type,
                     const std::optional<std::string>& endDate, std::string_view startDate,
                     const std::optional<std::string>& bondReference, const ReminderRules& r) {
  if (type == "fixed" && endDate && !endDate->empty()) ensureFixedTermReminder(q, tenancyID, endDate, r);
  ensureRentReviewReminder(q, tenancyID, startDate, r);
  ensureRentNoticeDeadlineReminder(q, tenancyID, startDate, r);
  ensureInspectionReminder(q, tenancyID, startDate, r);
  if (!bondReference || bondReference->empty()) ensureBondLodgementReminder(q, tenancyID, startDate, r);
}

// The reminders of a tenancy written live just now, in this transaction: those createReminders
// keeps, in its order, written in one statement. No reminder of the tenancy can exist yet, so
// none is looked for.
void createFirstReminders(store::Querier& q, std::string_view tenancyID, const TenancyParams& p,
                          const ReminderRules& r) {
  tenancyTxQuietly(q, "reminders", [&](store::Querier& q) {
    struct Due {
      std::string_view title;
      std::string body;
      rent::Date due;
    };
    std::vector<Due> due;
    if (p.TenancyType == "fixed" && p.EndDate && !p.EndDate->empty())
      if (auto end = rent::ParseDate(*p.EndDate))
        due.push_back(
            {tenancy::kFixedTermTitle, tenancy::FixedTermBody(*end, tenancyID), tenancy::FixedTermDue(*end, r.today)});
    if (auto last = lastRentChange(q, tenancyID, p.StartDate)) {
      due.push_back({tenancy::kRentReviewTitle, tenancy::RentReviewBody(r.rules),
                     tenancy::RentReviewDue(r.rules, *last, r.today)});
      auto n = tenancy::RentNoticeDates(r.rules, *last);
      if (n.deadline > r.today)
        due.push_back({tenancy::kRentNoticeTitle, tenancy::RentNoticeBody(r.rules, n.effective), n.deadline});
    }
    const auto start = rent::ParseDate(p.StartDate);
    if (start) {
      due.push_back({tenancy::kInspectionTitle, tenancy::InspectionBody(r.rules),
                     tenancy::InspectionDue(r.rules, *start, r.today)});
      // Where the landlord holds the bond (the Northern Territory), or none was taken, nothing to lodge.
      if (!r.rules.BondAuthorityName.empty() && p.BondCents > 0 && (!p.BondReference || p.BondReference->empty()))
        due.push_back({tenancy::kBondTitle, tenancy::BondBody(r.rules), tenancy::BondDue(*start, r.rules)});
    }
    if (due.empty()) return;
    std::string sql = "INSERT INTO reminders (owner_id, tenancy_id, title, body, due_date) VALUES ";
    std::vector<store::Arg> args{q.OwnerID(), std::string(tenancyID)};
    for (size_t i = 0; i < due.size(); ++i) {
      const std::string at = std::to_string(3 + 3 * i);
      sql += (i ? ", " : "") + std::string("($1::uuid, $2::uuid, $") + at + ", $" + std::to_string(4 + 3 * i) + ", $" +
             std::to_string(5 + 3 * i) + "::date)";
      args.emplace_back(std::string(due[i].title));
      args.emplace_back(due[i].body);
      args.emplace_back(rent::FormatDate(due[i].due));
    }
    q.Exec(sql, args);
  });
}

}  // namespace

const jurisdiction::Config& propertyRules(std::string_view country, std::string_view state) {
  // One rule for every feature: an Australian property without a known state gets the
  // Australian default record, never New Zealand's.
  return jurisdiction::ForProperty(country, state);
}

const jurisdiction::Config& rulesOfProperty(store::Querier& q, std::string_view propertyID) {
  // A read of one row by its key: a property that is not the scope's reads no row (no error that
  // would end the caller's transaction), so it asks for no savepoint.
  std::string country, state;
  if (!q.QueryRow(
            "SELECT COALESCE(country, 'NZ'), COALESCE(state, '') FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
            {propertyID, q.OwnerID()})
           .TryScan(country, state))
    return jurisdiction::GetByCode("NZ");
  return propertyRules(country, state);
}

ReminderRules reminderRulesNow(const jurisdiction::Config& rules, const runtime::Clock& clock) {
  return {rules, rent::Date{rules.Now(clock).Date()}};
}

std::string createTenancyTx(store::Querier& tx, const TenancyParams& p, Activation activation,
                            const runtime::Clock& clock) {
  const std::string propertyID = store::NormalizeID(p.PropertyID);
  const std::string tenantID = store::NormalizeID(p.TenantID);

  std::string country, state;
  if (!tx.QueryRow(
             "SELECT COALESCE(country, 'NZ'), COALESCE(state, '') FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
             {propertyID, tx.OwnerID()})
           .TryScan(country, state))
    throw ReferenceError("tenancy: property not found");
  bool tenantFound = false;
  tx.QueryRow("SELECT EXISTS (SELECT 1 FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid)",
              {tenantID, tx.OwnerID()})
      .Scan(tenantFound);
  if (!tenantFound) throw ReferenceError("tenancy: tenant not found");

  // Co-tenants: distinct, not the primary tenant, every one the owner's.
  std::vector<std::string> coTenants;
  std::set<std::string> seen;
  for (const auto& raw : p.CoTenantIDs) {
    std::string id = store::NormalizeID(raw);
    if (id.empty() || id == tenantID || !seen.insert(id).second) continue;
    coTenants.push_back(id);
  }
  if (!coTenants.empty()) {
    long long known = 0;
    tx.QueryRow("SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid AND id = ANY($2::uuid[])",
                {tx.OwnerID(), coTenants})
        .Scan(known);
    if (known != static_cast<long long>(coTenants.size())) throw ReferenceError("tenancy: co-tenant not found");
  }

  const jurisdiction::Config& rules = propertyRules(country, state);
  const ReminderRules r = reminderRulesNow(rules, clock);
  const std::int64_t perPeriod = p.RentCentsPerPeriod > 0
                                     ? p.RentCentsPerPeriod
                                     : rent::ConvertRentCents(p.WeeklyRentCents, "weekly", p.PaymentFrequency);
  const auto todays = jurisdiction::Todays::At(clock.Now(), r.rules);
  // The property's candidates for matching before the tenancy is added to them.
  std::vector<matching::Candidate> before;
  if (perPeriod > 0)
    tenancyTxQuietly(tx, "matching",
                     [&](store::Querier& q) { before = matching::LoadCandidates(q, todays, propertyID); });

  std::optional<runtime::TimePoint> activatedAt;
  if (activation == Activation::Live) activatedAt = clock.Now();
  std::optional<std::int32_t> petBond;
  if (p.PetBondCents != 0) petBond = p.PetBondCents;
  const std::string id = runtime::New();
  tx.Exec(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, bond_amount_cents, "
      "bond_lodged, bond_reference, pet_bond_cents, pet_bond_lodged, pet_bond_reference, tenancy_type, notes, "
      "activated_at, arrears_from, auto_reminders_enabled, payment_notifications_enabled, ll_auto_receipt, "
      "tenant_insurance_required, tenant_insurance_provider, tenant_insurance_policy, tenant_insurance_expiry) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date, $7, $8, $9, $10, $11, $12, $13, $14, $15, "
      "$16::date, $17, $18, $19, $20, $21, $22, $23::date)",
      {id,
       tx.OwnerID(),
       propertyID,
       tenantID,
       p.StartDate,
       p.EndDate,
       p.BondCents,
       p.BondLodged,
       p.BondReference,
       petBond,
       p.PetBondLodged,
       p.PetBondReference,
       p.TenancyType,
       p.Notes,
       activatedAt,
       p.ArrearsFrom,
       p.AutoReminders,
       p.PaymentNotifications,
       p.LLAutoReceipt,
       p.InsuranceRequired,
       p.InsuranceProvider,
       p.InsurancePolicy,
       p.InsuranceExpiry});

  for (const auto& co : coTenants) {
    try {
      tx.Exec(
          "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
          "ON CONFLICT DO NOTHING",
          {id, co, tx.OwnerID()});
    } catch (const std::exception& e) {
      throw store::Error(std::string("co-tenant: ") + e.what());
    }
  }

  if (perPeriod > 0) {
    try {
      rent::SetOpeningRent(tx, tx.OwnerID(), id, perPeriod, p.PaymentFrequency, rent::SameDate::Correct);
    } catch (const std::exception& e) {
      throw store::Error(std::string("rent_schedule: ") + e.what());
    }
    tenancyTxQuietly(tx, "matching", [&](store::Querier& q) {
      matching::runMatchingForLetTx(q, todays, propertyID, std::move(before));
    });
  }
  if (activation == Activation::Draft) return id;
  createFirstReminders(tx, id, p, r);
  return id;
}

void refreshRentReminders(store::Querier& q, std::string_view propertyID, const runtime::Clock& clock) {
  refreshRentReminders(q, propertyID, reminderRulesNow(rulesOfProperty(q, propertyID), clock));
}

void refreshRentReminders(store::Querier& q, std::string_view propertyID, const ReminderRules& r) {
  // Both reminders of each live tenancy under one savepoint, its last change read with the tenancies.
  tenancyTxQuietly(q, "rent reminders", [&](store::Querier& q) {
    struct Live {
      std::string id, start;
      std::optional<std::string> end, latest;
    };
    std::vector<Live> live;
    {
      auto rows = q.Query("SELECT t.id::text, t.start_date::text, t.end_date::text, " + std::string(kLatestRentRowSQL) +
                              " FROM tenancies t WHERE t.property_id = $1::uuid AND t.owner_id = $2::uuid AND "
                              "t.activated_at IS NOT NULL AND (t.end_date IS NULL OR t.end_date >= $3::date) ORDER BY "
                              "t.id",
                          {store::NormalizeID(propertyID), q.OwnerID(), rent::FormatDate(r.today)});
      while (rows.Next()) {
        Live t;
        rows.Scan(t.id, t.start, t.end, t.latest);
        live.push_back(std::move(t));
      }
    }
    for (const auto& t : live) {
      const std::string id = store::NormalizeID(t.id);
      const auto last = lastRentChangeOf(t.start, t.end, t.latest);
      if (!last) continue;
      keepCycleReminder(q, id, tenancy::kRentReviewTitle, tenancy::RentReviewBody(r.rules),
                        tenancy::RentReviewDue(r.rules, *last, r.today),
                        tenancy::RentIncreaseAllowedFrom(r.rules, *last));
      const auto n = tenancy::RentNoticeDates(r.rules, *last);
      if (n.deadline > r.today)
        keepCycleReminder(q, id, tenancy::kRentNoticeTitle, tenancy::RentNoticeBody(r.rules, n.effective), n.deadline,
                          n.deadline);
    }
  });
}

void recordRentChangeTx(store::Querier& q, std::string_view propertyID, std::string_view effectiveDate,
                        std::int32_t centsPerPeriod, std::string_view frequency, const runtime::Clock& clock,
                        const rent::Confirmation& confirmed) {
  recordRentChangeTx(q, rulesOfProperty(q, store::NormalizeID(propertyID)), propertyID, effectiveDate, centsPerPeriod,
                     frequency, clock, confirmed);
}

void recordRentChangeTx(store::Querier& q, const jurisdiction::Config& rules, std::string_view propertyID,
                        std::string_view effectiveDate, std::int32_t centsPerPeriod, std::string_view frequency,
                        const runtime::Clock& clock, const rent::Confirmation& confirmed) {
  const std::string property = store::NormalizeID(propertyID);
  const ReminderRules r = reminderRulesNow(rules, clock);
  rent::Step step;
  step.effectiveDate = std::string(effectiveDate);
  step.centsPerPeriod = centsPerPeriod;
  step.frequency = std::string(frequency);
  // Only the credits the change can decide otherwise are tried again: of those near what the
  // property's tenancies were paid by, or are paid by now. The candidates before it are a read
  // (no savepoint: a read that fails has failed the transaction's database, not the matching).
  const auto todays = jurisdiction::Todays::At(clock.Now(), r.rules);
  std::vector<matching::Candidate> before = matching::LoadCandidates(q, todays, property);
  rent::RecordChange(q, q.OwnerID(), property, step, rent::SameDate::Correct, r.today, confirmed);
  tenancyTxQuietly(q, "matching", [&](store::Querier& q) {
    matching::runMatchingForPropertyTx(q, todays, property, std::move(before));
  });
  refreshRentReminders(q, property, r);
}

void activateTenancyTx(store::Querier& tx, std::string_view tenancyIDIn, const runtime::Clock& clock) {
  const std::string tenancyID = store::NormalizeID(tenancyIDIn);
  std::int64_t stamped = tx.Exec(
      "UPDATE tenancies SET activated_at = $1 WHERE id = $2::uuid AND owner_id = $3::uuid AND activated_at IS NULL",
      {clock.Now(), tenancyID, tx.OwnerID()});
  std::string start, type, propertyID;
  std::optional<std::string> end, bondRef;
  tx.QueryRow(
        "SELECT start_date::text, tenancy_type, end_date::text, NULLIF(bond_reference, ''), property_id::text "
        "FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
        {tenancyID, tx.OwnerID()})
      .Scan(start, type, end, bondRef, propertyID);  // NotFound for an id that is not the owner's
  if (stamped == 0) return;                          // already live
  const ReminderRules r = reminderRulesNow(rulesOfProperty(tx, propertyID), clock);
  createReminders(tx, tenancyID, type, end, start, bondRef, r);
}

void ensureFixedTermReminder(store::Querier& q, std::string_view tenancyID, const std::optional<std::string>& endDate,
                             const ReminderRules& r) {
  tenancyTxQuietly(q, "fixed-term reminder", [&](store::Querier& q) {
    if (!endDate || endDate->empty()) {
      deleteOpen(q, tenancyID, tenancy::kFixedTermTitle);
      return;
    }
    auto end = rent::ParseDate(*endDate);
    if (!end) return;
    keepReminder(q, tenancyID, tenancy::kFixedTermTitle, tenancy::FixedTermBody(*end, tenancyID),
                 tenancy::FixedTermDue(*end, r.today));
  });
}

void ensureRentReviewReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                              const ReminderRules& r) {
  tenancyTxQuietly(q, "rent review reminder", [&](store::Querier& q) {
    auto last = lastRentChange(q, tenancyID, startDate);
    if (!last) return;
    keepCycleReminder(q, tenancyID, tenancy::kRentReviewTitle, tenancy::RentReviewBody(r.rules),
                      tenancy::RentReviewDue(r.rules, *last, r.today),
                      tenancy::RentIncreaseAllowedFrom(r.rules, *last));
  });
}

void ensureRentNoticeDeadlineReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                                      const ReminderRules& r) {
  tenancyTxQuietly(q, "rent notice reminder", [&](store::Querier& q) {
    auto last = lastRentChange(q, tenancyID, startDate);
    if (!last) return;
    auto n = tenancy::RentNoticeDates(r.rules, *last);
    if (n.deadline <= r.today) return;
    keepCycleReminder(q, tenancyID, tenancy::kRentNoticeTitle, tenancy::RentNoticeBody(r.rules, n.effective),
                      n.deadline, n.deadline);
  });
}

void ensureInspectionReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                              const ReminderRules& r) {
  tenancyTxQuietly(q, "inspection reminder", [&](store::Querier& q) {
    auto start = rent::ParseDate(startDate);
    if (!start) return;
    bool any = false;
    q.QueryRow(
         "SELECT EXISTS (SELECT 1 FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND title = $3)",
         {tenancyID, q.OwnerID(), tenancy::kInspectionTitle})
        .Scan(any);
    if (any) return;
    insertReminder(q, tenancyID, tenancy::kInspectionTitle, tenancy::InspectionBody(r.rules),
                   tenancy::InspectionDue(r.rules, *start, r.today));
  });
}

void ensureBondLodgementReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                                 const ReminderRules& r) {
  // Where the landlord holds the bond (the Northern Territory) there is nothing to lodge.
  if (r.rules.BondAuthorityName.empty()) return;
  tenancyTxQuietly(q, "bond reminder", [&](store::Querier& q) {
    auto start = rent::ParseDate(startDate);
    if (!start) return;
    // A tenancy that took no bond has nothing to lodge.
    std::int64_t bond = 0;
    q.QueryRow("SELECT COALESCE(bond_amount_cents, 0) FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
               {tenancyID, q.OwnerID()})
        .TryScan(bond);
    if (bond <= 0) return;
    if (completedExists(q, tenancyID, tenancy::kBondTitle) || openReminder(q, tenancyID, tenancy::kBondTitle)) return;
    insertReminder(q, tenancyID, tenancy::kBondTitle, tenancy::BondBody(r.rules), tenancy::BondDue(*start, r.rules));
  });
}

void removeBondLodgementReminder(store::Querier& q, std::string_view tenancyID) {
  tenancyTxQuietly(q, "remove bond reminder",
                   [&](store::Querier& q) { deleteOpen(q, tenancyID, tenancy::kBondTitle); });
}

}  // namespace handler
