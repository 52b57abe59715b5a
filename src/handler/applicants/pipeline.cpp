/*
 * Builds the SQL conditions that decide what a landlord sees of an applicant, and runs the queries
 * that use them. Small builders return condition text with numbered placeholders, and the loaders
 * paste that text into larger statements, so a rule changed in one builder changes in each query
 * built on it. A caller must bind its arguments in the positions it passed to the builders.
 * LoadApplicantCards reads the paged list and writes the cursor it later reads back; the remaining
 * functions check single shares, log views, total bank income and meter identity documents.
 * Calendar dates are taken in the Pacific/Auckland zone.
 */
#include "handler/applicants/pipeline.h"
#include "templates/helpers.h"

#include <algorithm>
#include <cctype>

#include "jurisdiction/config.h"
#include "store/store.h"

namespace applicants {
namespace {

// A numbered placeholder: param(3) gives "$3". The number is a position in the argument list
// counted from 1, and one number may appear several times in a statement.
std::string param(int n) { return "$" + std::to_string(n); }

// The zone is looked up once, on first use, and shared by the date functions here; a
// function-local static is initialised safely even when two threads arrive together.
const jurisdiction::Zone& nz() {
  static const jurisdiction::Zone z = jurisdiction::Zone::Named("Pacific/Auckland");
  return z;
}

}  // namespace

// The alias is pasted into the SQL as it stands, so it must be a name fixed in code, while the
// owner and the instant travel as parameters. The comparison with the expiry is strict: a share
// expiring exactly at now is no longer live, and a row whose expires_at is NULL does not pass
// either. The text has no outer parentheses, which is enough while it holds only AND terms; an OR
// added here would need them.
std::string LiveShareCondition(std::string_view alias, int ownerParam, int nowParam) {
  const std::string a(alias);
  return a + ".owner_id = " + param(ownerParam) + " AND " + a + ".initiated_by = 'tenant' AND " + a +
         ".revoked_at IS NULL AND " + a + ".expires_at > " + param(nowParam);
}

std::string NowArg(TimePoint now) { return store::FormatTime(now); }

std::string DayMonthYear(TimePoint t) {
  // The zero instant stands for "no date" and becomes empty text, which LoadApplicantCards uses as
  // its test for a missing verification.
  if (t == TimePoint{}) return {};
  const auto d = nz().DateOf(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u %s %04d", static_cast<unsigned>(d.day()),
                std::string(html::monthShortName(static_cast<unsigned>(d.month()))).c_str(),
                static_cast<int>(d.year()));
  return buf;
}

// The bound is inclusive: a line dated exactly on the bound still counts. Hidden lines drop out
// here, so they add nothing to the figures or the verified flag.
std::string BankVerifiedCondition(std::string_view alias, int dateParam) {
  const std::string a(alias);
  return a + ".hidden = false AND " + a + ".txn_date >= " + param(dateParam);
}

std::string ApplicantDaysBefore(TimePoint now, int days) {
  // The subtraction is done on a day count, not on the month or day fields, so month ends and leap
  // years come out right: 30 days before 5 March 2024 is 2024-02-04, and 90 days before it is
  // 2023-12-06.
  const std::chrono::year_month_day d{std::chrono::sys_days{nz().DateOf(now)} - std::chrono::days(days)};
  char buf[16];
  // Zero padding matters: the text is bound as a date limit, and padded year-month-day text sorts
  // in the same order as the dates.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

std::string BankVerifiedSince(TimePoint now) { return ApplicantDaysBefore(now, 90); }

// Returns a scalar subquery in parentheses that can stand in a select list or a comparison. The
// profile alias must come from the enclosing query, because the inner selects refer to its id and
// current_address_since.
std::string AddressHistoryMonthsSQL(std::string_view profile, int todayParam) {
  const std::string p(profile), today = param(todayParam), since = p + ".current_address_since";
  // A date text as a count of months (the day plays no part); a text that is no date reads as none.
  auto month = [](const std::string& d) {
    // Year times 12 plus month gives a running month number: 2022-01 is 24265 and 2022-12 is
    // 24276, a difference of 11.
    return "(CAST(substr(" + d + ", 1, 4) AS INTEGER) * 12 + CAST(substr(" + d + ", 6, 2) AS INTEGER))";
  };
  // The casts let the same LIKE and substr tests work on the columns whether the database holds
  // them as dates or as text.
  const std::string start = "CAST(h.start_date AS TEXT)", end = "CAST(h.end_date AS TEXT)";
  // The pattern tests only the shape of a date. A history row without a usable start is left out;
  // one without a usable end, NULL included, runs to today's month. The current address joins the
  // list as one more open period, by UNION ALL, so that periods with equal months are kept and
  // left to the merging step.
  const std::string spans = "SELECT " + month(start) + " AS s, CASE WHEN " + end + " LIKE '____-__-__' THEN " +
                            month(end) + " ELSE " + month(today) +
                            " END AS e FROM tenant_rental_history h WHERE h.tenant_profile_id = " + p + ".id AND " +
                            start + " LIKE '____-__-__' UNION ALL SELECT " + month(since) + ", " + month(today) +
                            " WHERE " + since + " LIKE '____-__-__'";
  // Each period counts the months from its start's month to its end's (e - s). Periods sorted by
  // start; one that begins by the furthest end's month so far overlaps the stretch and joins it, and
  // each stretch counts from its first month to its last, so overlapping addresses count their
  // months once. A period beginning in the month after that end is a stretch of its own: a move from
  // 31 December to 1 January counts what the two addresses count, and gains no month by the joining.
  return "(SELECT COALESCE(SUM(e - s), 0) FROM (SELECT MIN(s) AS s, MAX(e) AS e FROM (SELECT s, e, "
         "SUM(CASE WHEN prev IS NULL OR s > prev THEN 1 ELSE 0 END) OVER (ORDER BY s, e ROWS UNBOUNDED PRECEDING) "
         "AS stretch FROM (SELECT s, e, MAX(e) OVER (ORDER BY s, e ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING) "
         "AS prev FROM (" +
         spans + ") spans WHERE e >= s) ordered) numbered GROUP BY stretch) stretches)";
}

// Parameter 1 is the profile and 2 is today's date, matching the number handed to the builder. If
// no row comes back, months keeps its starting 0.
int LoadAddressHistoryMonths(store::Store& db, std::string_view profileID, TimePoint now) {
  int months = 0;
  db.QueryRowNoRLS("SELECT " + AddressHistoryMonthsSQL("p", 2) + " FROM tenant_profiles p WHERE p.id = $1",
                   {store::Arg(std::string(profileID)), store::Arg(nz().DateText(now))})
      .TryScan(months);
  return months;
}

std::string HasIdentityDocumentSQL(std::string_view profile) {
  return "EXISTS (SELECT 1 FROM tenant_profile_documents d WHERE d.tenant_profile_id = " + std::string(profile) +
         ".id AND d.doc_type IN ('id_passport', 'id_licence'))";
}

// The parentheses are needed because CompleteCardSQL joins this text with AND, which binds tighter
// than OR.
std::string HasIdentitySQL(std::string_view profile) {
  return "(" + std::string(profile) + ".realme_verified_at IS NOT NULL OR " + HasIdentityDocumentSQL(profile) + ")";
}

// Either source is enough. The document test does not look at dates, whereas the bank test needs a
// visible line on or after the bound in bankParam, so that half can lapse as days pass.
std::string HasProofOfIncomeSQL(std::string_view profile, int bankParam) {
  const std::string p(profile);
  return "(EXISTS (SELECT 1 FROM tenant_profile_documents d WHERE d.tenant_profile_id = " + p +
         ".id AND d.doc_type = 'proof_income') OR " + HasBankIncomeSQL(p, bankParam) + ")";
}

std::string HasBankIncomeSQL(std::string_view profile, int bankParam) {
  return "EXISTS (SELECT 1 FROM applicant_income_transactions i WHERE i.tenant_profile_id = " + std::string(profile) +
         ".id AND " + BankVerifiedCondition("i", bankParam) + ")";
}

// The kinds go into the IN list as raw SQL, quotes included, so pass only constants such as
// kLandlordRefereeKinds and never text from a request.
std::string HasRefereeSQL(std::string_view profile, std::string_view kinds) {
  return "EXISTS (SELECT 1 FROM tenant_references r WHERE r.tenant_profile_id = " + std::string(profile) +
         ".id AND r.ref_type IN (" + std::string(kinds) + "))";
}

// The result is true or false, never NULL: its terms are EXISTS tests, an IS NOT NULL test and a
// sum wrapped in COALESCE. LoadApplicantCards depends on that, since it puts NOT in front of this
// text to get the other group; a NULL would drop a share from both groups.
std::string CompleteCardSQL(std::string_view profile, int todayParam, int bankParam) {
  // Cheapest and most often missing first: each term is an index probe and stops the rest when false.
  const std::string p(profile);
  return "(" + HasRefereeSQL(p, kLandlordRefereeKinds) + " AND " + HasIdentitySQL(p) + " AND " +
         HasProofOfIncomeSQL(p, bankParam) + " AND " + AddressHistoryMonthsSQL(p, todayParam) + " >= 24)";
}

ReadinessFigures LoadReadinessFigures(store::Store& db, std::string_view profileID, TimePoint now) {
  // Turns a condition into 1 or 0, so that the results scan into plain ints on either database.
  auto as01 = [](const std::string& cond) { return "CASE WHEN " + cond + " THEN 1 ELSE 0 END"; };
  ReadinessFigures f;
  int id = 0, identity = 0, proof = 0, landlord = 0, personal = 0;
  // The select list and the TryScan arguments must stay in the same order. Parameter 2 is today
  // for the address months and 3 the bank bound; without a row the figures keep their false and 0
  // defaults.
  if (db.QueryRowNoRLS("SELECT " + as01(HasIdentityDocumentSQL("p")) + ", " + as01(HasIdentitySQL("p")) + ", " +
                           as01(HasProofOfIncomeSQL("p", 3)) + ", " + as01(HasRefereeSQL("p", kLandlordRefereeKinds)) +
                           ", " + as01(HasRefereeSQL("p", "'personal'")) + ", " + AddressHistoryMonthsSQL("p", 2) +
                           " FROM tenant_profiles p WHERE p.id = $1",
                       {store::Arg(std::string(profileID)), store::Arg(nz().DateText(now)),
                        store::Arg(BankVerifiedSince(now))})
          .TryScan(id, identity, proof, landlord, personal, f.AddressHistoryMonths)) {
    f.HasIdentityDocument = id != 0;
    f.HasIdentity = identity != 0;
    f.HasProofOfIncome = proof != 0;
    f.HasLandlordRef = landlord != 0;
    f.HasPersonalRef = personal != 0;
  }
  return f;
}

std::vector<ApplicationCard> LoadUnsharedApplications(store::Store& db, std::string_view ownerID, TimePoint now) {
  std::vector<ApplicationCard> out;
  // The owner's id serves twice as parameter 1, for the applications and for the live-share test
  // inside NOT EXISTS. Once the applicant has a live share with this owner, the application leaves
  // this list. The property is joined with the same owner, so a listing of another owner gives an
  // empty address; a missing city leaves just the street line.
  db.WithOwnerRead(ownerID, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT CAST(a.id AS TEXT), p.full_name, COALESCE(p.email, ''), CASE WHEN pr.address_line1 IS NULL THEN '' ELSE "
        "pr.address_line1 || COALESCE(', ' || pr.city, '') END, a.status, COALESCE(a.notes, ''), a.created_at "
        "FROM tenant_applications a JOIN tenant_profiles p ON p.id = a.tenant_profile_id "
        "LEFT JOIN properties pr ON pr.id = a.property_id AND pr.owner_id = a.owner_id WHERE a.owner_id = $1 AND "
        "NOT EXISTS (SELECT 1 FROM profile_shares l WHERE l.tenant_profile_id = a.tenant_profile_id AND " +
            LiveShareCondition("l", 1, 2) +
            ") ORDER BY CASE WHEN a.status IN ('pending', 'reviewing') THEN 0 ELSE 1 END, "
            "a.created_at DESC, a.id DESC LIMIT " +
            std::to_string(kApplicationCardsShown),
        {store::Arg(std::string(ownerID)), store::Arg(NowArg(now))});
    while (rows.Next()) {
      ApplicationCard c;
      TimePoint at{};
      rows.Scan(c.ApplicationID, c.FullName, c.Email, c.PropertyAddress, c.Status, c.Notes, at);
      // The id is normalised to lower case for use in the page address; text that is not a UUID
      // would become empty.
      c.ApplicationID = CanonicalID(c.ApplicationID);
      c.CreatedAt = DayMonthYear(at);
      out.push_back(std::move(c));
    }
  });
  return out;
}

// Works in two steps inside one statement: an inner query picks the keys of the page's shares, and
// the outer one computes the costlier card columns for those shares only.
CardPage LoadApplicantCards(store::Store& db, std::string_view ownerID, TimePoint now, std::string_view cursor) {
  // $1 owner, $2 now, $3 today (New Zealand date), $4 bank-verified bound; $5/$6 the cursor's
  // created_at and share id.
  const std::string today = nz().DateText(now);
  std::vector<store::Arg> args{store::Arg(std::string(ownerID)), store::Arg(NowArg(now)), store::Arg(today),
                               store::Arg(BankVerifiedSince(now))};
  // Cursor: "<complete>|<created_at in microseconds since the epoch>|<share id>". A cursor that
  // does not read is the first page.
  int afterGroup = -1;
  if (!cursor.empty()) {
    // The second search starts after the first bar; a must be 1 because the group is a single
    // digit. For "1|1700000000000000|<id>", a is 1 and b is 18.
    const size_t a = cursor.find('|'), b = cursor.find('|', a == std::string_view::npos ? 0 : a + 1);
    if (a == 1 && b != std::string_view::npos && (cursor[0] == '0' || cursor[0] == '1')) {
      try {
        // The number is converted before anything is appended, so when stoll throws, args still
        // has four entries and the statement is built without $5 and $6. Arguments and
        // placeholders therefore stay in step.
        const long long us = std::stoll(std::string(cursor.substr(a + 1, b - a - 1)));
        args.push_back(store::Arg(TimePoint{std::chrono::microseconds(us)}));
        args.push_back(store::Arg(std::string(cursor.substr(b + 1))));
        afterGroup = cursor[0] == '1' ? 1 : 0;
      } catch (const std::exception&) {
      }
    }
  }
  // Complete cards first, then the rest, each newest share first. Each group walks the owner's
  // live shares in index order and stops at a page, so completeness is worked out only for the
  // shares read up to the page's end, never for every share.
  const std::string after =
      " AND l.created_at <= $5 AND (l.created_at < $5 OR (l.created_at = $5 AND CAST(l.id AS TEXT) < $6))";
  // The limit is one row more than a page in each group, since either group alone may have to fill
  // the page and show that another follows. The sort on id settles shares created at the same
  // instant, and the cursor condition compares both values in the same order.
  auto group = [&](bool complete, bool fromCursor) {
    return "SELECT * FROM (SELECT l.id, l.created_at, " + std::string(complete ? "1" : "0") +
           " AS complete FROM profile_shares l JOIN tenant_profiles p ON p.id = l.tenant_profile_id WHERE " +
           LiveShareCondition("l", 1, 2) + (fromCursor ? after : std::string()) + " AND " + (complete ? "" : "NOT ") +
           CompleteCardSQL("p", 3, 4) + " ORDER BY l.created_at DESC, l.id DESC LIMIT " +
           std::to_string(kCardsPerPage + 1) + ") g" + (complete ? "1" : "0");
  };
  std::string keys;
  // A cursor in the incomplete group means the complete one is finished, so it is not read again.
  // Otherwise the incomplete group starts from its top: with 30 complete and 40 incomplete shares,
  // the first page holds 30 and 20, and the next page the remaining 20.
  if (afterGroup == 0) keys = group(false, true);
  else keys = group(true, afterGroup == 1) + " UNION ALL " + group(false, false);
  auto as01 = [](const std::string& cond) { return "CASE WHEN " + cond + " THEN 1 ELSE 0 END"; };
  const std::string sql =
      "SELECT CAST(l.id AS TEXT), CAST(l.tenant_profile_id AS TEXT), l.share_type, l.created_at, "
      "CASE WHEN l.first_viewed_at IS NULL THEN 0 ELSE 1 END, p.full_name, p.email, p.phone, p.employment_status, "
      "p.employer_name, p.job_title, COALESCE(p.annual_income_cents, 0), "
      "(SELECT COUNT(*) FROM tenant_profile_documents d WHERE d.tenant_profile_id = p.id), "
      "(SELECT COUNT(*) FROM tenant_references r WHERE r.tenant_profile_id = p.id), "
      "(SELECT COUNT(*) FROM tenant_rental_history h WHERE h.tenant_profile_id = p.id), " +
      as01(HasIdentityDocumentSQL("p")) + ", " + AddressHistoryMonthsSQL("p", 3) + ", " +
      as01(HasProofOfIncomeSQL("p", 4)) + ", " + as01(HasBankIncomeSQL("p", 4)) + ", " +
      as01(HasRefereeSQL("p", kLandlordRefereeKinds)) + ", " + as01(HasRefereeSQL("p", "'personal'")) +
      ", CASE WHEN pr.address_line1 IS NULL OR pr.city IS NULL THEN '' ELSE pr.address_line1 || ', ' || pr.city END, "
      "p.realme_verified_at, k.complete FROM (" +
      keys +
      ") k JOIN profile_shares l ON l.id = k.id "
      "JOIN tenant_profiles p ON p.id = l.tenant_profile_id "
      "LEFT JOIN properties pr ON pr.id = l.property_id AND pr.owner_id = $1 WHERE " +
      LiveShareCondition("l", 1, 2) + " ORDER BY k.complete DESC, k.created_at DESC, k.id DESC LIMIT " +
      std::to_string(kCardsPerPage + 1);

  CardPage page;
  std::vector<TimePoint> created;
  auto rows = db.QueryNoRLS(sql, args);
  while (rows.Next()) {
    ApplicantCard c;
    TimePoint at{}, realme{};
    int viewed = 0, hasID = 0, proof = 0, bank = 0, landlord = 0, personal = 0, complete = 0;
    // The scan order mirrors the select list above; a column added to one must be added at the
    // same place in the other.
    rows.Scan(c.ShareID, c.ProfileID, c.ShareType, at, viewed, c.FullName, c.Email, c.Phone, c.EmploymentStatus,
              c.EmployerName, c.JobTitle, c.AnnualIncomeCents, c.DocCount, c.RefCount, c.HistoryCount, hasID,
              c.AddressHistoryMonths, proof, bank, landlord, personal, c.PropertyAddress, realme, complete);
    c.SharedDate = DayMonthYear(at);
    c.Viewed = viewed != 0;
    c.HasIDDoc = hasID != 0;
    c.HasProofOfIncome = proof != 0;
    c.HasVerifiedIncome = bank != 0;
    c.HasLandlordRef = landlord != 0;
    c.HasPersonalRef = personal != 0;
    c.RealMeVerifiedAt = DayMonthYear(realme);
    // A verified identity counts as the identity document on the card, in line with
    // HasIdentitySQL, which the completeness test uses.
    if (!c.RealMeVerifiedAt.empty()) c.HasIDDoc = true;
    c.IsComplete = complete != 0;
    page.Cards.push_back(std::move(c));
    // Keeps the exact instant beside the card, whose own SharedDate has only the day; the cursor
    // needs the microseconds.
    created.push_back(at);
  }
  rows.Close();
  // The 51st row is only a sign that another page exists. It is cut off, and the cursor is taken
  // from the 50th, so the cut row comes first on the next page.
  if (page.Cards.size() > static_cast<size_t>(kCardsPerPage)) {
    page.Cards.resize(kCardsPerPage);
    const auto& last = page.Cards.back();
    page.Next = std::string(last.IsComplete ? "1" : "0") + "|" +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::microseconds>(created[kCardsPerPage - 1].time_since_epoch())
                        .count()) +
                "|" + last.ShareID;
  }
  return page;
}

void MarkSharesViewed(store::Store& db, std::string_view ownerID, TimePoint now) {
  // Looked for first: the list is opened far more often than a share arrives, and an update that
  // finds nothing still takes the one writer on SQLite (the list served one connection's rate at
  // eight) and marks the request for the primary on PostgreSQL.
  if (CountNewShares(db, ownerID, now) == 0) return;
  // Testing first_viewed_at again keeps the time of the first viewing. The table's own name serves
  // as the alias.
  db.ExecNoRLS("UPDATE profile_shares SET first_viewed_at = $2 WHERE first_viewed_at IS NULL AND " +
                   LiveShareCondition("profile_shares", 1, 2),
               {store::Arg(std::string(ownerID)), store::Arg(NowArg(now))});
}

long CountNewShares(store::Store& db, std::string_view ownerID, TimePoint now) {
  long n = 0;
  // The builder takes parameters 1 and 2; a COUNT yields a row even when nothing matches, so Scan
  // needs no fallback.
  db.QueryRowNoRLS("SELECT COUNT(*) FROM profile_shares s WHERE s.first_viewed_at IS NULL AND " +
                       LiveShareCondition("s", 1, 2),
                   {store::Arg(std::string(ownerID)), store::Arg(NowArg(now))})
      .Scan(n);
  return n;
}

}  // namespace applicants

#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"

namespace applicants {

// Works as check and normaliser in one: callers treat an empty result as "no such id" and answer
// before a query is made. Hyphens must stand at positions 8, 13, 18 and 23, with hexadecimal
// digits elsewhere.
std::string CanonicalID(std::string_view id) {
  if (id.size() != 36) return {};
  std::string out(id);
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return {};
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      // The cast to unsigned char is required by isxdigit and tolower, which are undefined for
      // negative char values.
      return {};
    }
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The share id is parameter 3 because the live-share condition takes 1 and 2. A share that is
// revoked, expired or another owner's gives the same false.
bool ShareExistsForOwner(store::Store& db, std::string_view shareID, std::string_view ownerID, TimePoint now) {
  long n = 0;
  db.QueryRowNoRLS("SELECT COUNT(*) FROM profile_shares s WHERE s.id = $3 AND " + LiveShareCondition("s", 1, 2),
                   {store::Arg(std::string(ownerID)), store::Arg(NowArg(now)), store::Arg(std::string(shareID))})
      .Scan(n);
  return n > 0;
}

std::string NewestLiveShareOfProfile(store::Store& db, std::string_view profileID, std::string_view ownerID,
                                     TimePoint now) {
  std::string id;
  // Sorting on the id after the time makes the choice stable when two shares have the same
  // creation time.
  db.QueryRowNoRLS("SELECT CAST(s.id AS TEXT) FROM profile_shares s WHERE s.tenant_profile_id = $3 AND " +
                       LiveShareCondition("s", 1, 2) + " ORDER BY s.created_at DESC, s.id DESC LIMIT 1",
                   {store::Arg(std::string(ownerID)), store::Arg(NowArg(now)), store::Arg(std::string(profileID))})
      .TryScan(id);
  return id;
}

// Adds a row on each call and does not look at the share itself, so whether the share may be
// viewed has to be settled beforehand.
void RecordShareView(store::Store& db, std::string_view shareID, const ShareViewer& viewer, TimePoint now) {
  db.ExecNoRLS(
      "INSERT INTO profile_share_views (id, profile_share_id, viewer_name, viewer_email, viewer_ip, viewer_user_agent, "
      "viewed_at) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7)",
      {store::Arg(runtime::New()), store::Arg(std::string(shareID)), store::Arg(viewer.Name), store::Arg(viewer.Email),
       store::Arg(viewer.IP), store::Arg(viewer.UserAgent), store::Arg(now)});
}

IncomeFigures LoadIncomeFigures(store::Store& db, std::string_view profileID, TimePoint now, bool withLines) {
  IncomeFigures f;
  const std::string since90 = BankVerifiedSince(now);
  const std::string since30 = ApplicantDaysBefore(now, 30);
  long long count = 0, sum90 = 0, sum30 = 0;
  // One pass gives all three figures. The 30-day sum is a narrower case within the 90-day rows.
  // Only positive amounts are summed, but the count includes the others, so income can be verified
  // while the averages are 0.
  db.QueryRowNoRLS(
        "SELECT COUNT(*), COALESCE(SUM(CASE WHEN i.amount_cents > 0 THEN i.amount_cents ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN i.amount_cents > 0 AND i.txn_date >= $3 THEN i.amount_cents ELSE 0 END), 0) "
        "FROM applicant_income_transactions i WHERE i.tenant_profile_id = $1 AND " +
            BankVerifiedCondition("i", 2),
        {store::Arg(std::string(profileID)), store::Arg(since90), store::Arg(since30)})
      .TryScan(count, sum90, sum30);
  f.HasVerifiedIncome = count > 0;
  if (!f.HasVerifiedIncome) return f;
  // Multiplying before dividing keeps the rounding to the last step. A 90-day total of 1,170,000
  // cents gives 91,000 a week and 390,000 a month; a 30-day total of 390,000 also gives 91,000 a
  // week.
  f.AvgWeekly = sum90 * 7 / 90;
  f.AvgMonthly = sum90 * 30 / 90;
  f.AvgWeekly30 = sum30 * 7 / 30;
  if (!withLines) return f;
  // The list is limited by rows, not by date, so it can hold lines older than the 90 days and need
  // not add up to the totals. The text shown is the counterparty, else the description, else
  // empty.
  auto rows = db.QueryNoRLS(
      "SELECT CAST(txn_date AS TEXT), COALESCE(NULLIF(counterparty, ''), NULLIF(description, ''), ''), amount_cents "
      "FROM applicant_income_transactions WHERE tenant_profile_id = $1 AND NOT hidden AND amount_cents > 0 "
      "ORDER BY txn_date DESC, id LIMIT 90",
      {store::Arg(std::string(profileID))});
  while (rows.Next()) {
    IncomeLine l;
    rows.Scan(l.Date, l.Description, l.AmountCents);
    f.Lines.push_back(std::move(l));
  }
  return f;
}

// No row yet means no view spent, so views stays 0 and the full 3 remain; the max keeps the answer
// from going below 0. This only reads: the limit itself is enforced by OpenIdentityDocument.
int IdentityViewsRemaining(store::Store& db, std::string_view shareID, std::string_view documentID) {
  long long views = 0;
  db.QueryRowNoRLS("SELECT views FROM share_document_views WHERE share_id = $1 AND document_id = $2",
                   {store::Arg(std::string(shareID)), store::Arg(std::string(documentID))})
      .TryScan(views);
  return std::max(0, kIdentityDocumentViews - static_cast<int>(views));
}

IdentityOpen OpenIdentityDocument(store::Store& db, store::DocumentStore* docs, std::string_view shareID,
                                  std::string_view documentID, std::string_view key, std::string_view name,
                                  bool inlineLink, TimePoint now, std::string& url) {
  if (!docs) return IdentityOpen::NoStore;
  // The link first: a view is spent only on a link the viewer receives.
  try {
    url = inlineLink ? docs->PresignGetInline(key, name) : docs->PresignGet(key, name);
  } catch (const std::exception& e) {
    logging::Error("identity document: link failed", {{"err", e.what()}});
    return IdentityOpen::LinkFailed;
  }
  // One statement counts the view and refuses the one past the limit, so two opens at once cannot both pass.
  int views = 0;
  // The first open inserts a row with views 1, and the next two raise it to 2 and 3. On the
  // fourth, the WHERE fails, nothing is updated and RETURNING gives no row, so counted is false.
  // The conflict clause needs a unique key on share and document.
  const bool counted =
      db.QueryRowNoRLS(
            "INSERT INTO share_document_views (id, share_id, document_id, views, updated_at) VALUES ($1::uuid, $2, "
            "$3::uuid, 1, $5) ON CONFLICT (share_id, document_id) DO UPDATE SET views = share_document_views.views + 1, "
            "updated_at = $5 WHERE share_document_views.views < $4 RETURNING views",
            {store::Arg(runtime::New()), store::Arg(std::string(shareID)), store::Arg(std::string(documentID)),
             store::Arg(kIdentityDocumentViews), store::Arg(now)})
          .TryScan(views);
  if (!counted) {
    // The link was already made at this point, so it must be wiped before the refusal is returned.
    url.clear();
    return IdentityOpen::LimitReached;
  }
  return IdentityOpen::Opened;
}

}  // namespace applicants
