#include "handler/applicants/pipeline.h"

#include <algorithm>
#include <cctype>

#include "jurisdiction/config.h"
#include "store/store.h"

namespace applicants {
namespace {

std::string param(int n) { return "$" + std::to_string(n); }

// Whole months of the age from s to e (both "YYYY-MM-DD" SQL text), leftover days dropped.
std::string monthsOfAge(const std::string& s, const std::string& e) {
  auto part = [](const std::string& x, int from, int len) {
    return "CAST(substr(" + x + ", " + std::to_string(from) + ", " + std::to_string(len) + ") AS INTEGER)";
  };
  return "((" + part(e, 1, 4) + " - " + part(s, 1, 4) + ") * 12 + " + part(e, 6, 2) + " - " + part(s, 6, 2) +
         " - CASE WHEN " + part(e, 9, 2) + " < " + part(s, 9, 2) + " THEN 1 ELSE 0 END)";
}

const jurisdiction::Zone& nz() {
  static const jurisdiction::Zone z = jurisdiction::Zone::Named("Pacific/Auckland");
  return z;
}

}  // namespace

std::string LiveShareCondition(std::string_view alias, int ownerParam, int nowParam) {
  const std::string a(alias);
  return a + ".owner_id = " + param(ownerParam) + " AND " + a + ".initiated_by = 'tenant' AND " + a +
         ".revoked_at IS NULL AND " + a + ".expires_at > " + param(nowParam);
}

std::string NowArg(TimePoint now) { return store::FormatTime(now); }

std::string DayMonthYear(TimePoint t) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (t == TimePoint{}) return {};
  const auto d = nz().DateOf(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u %s %04d", static_cast<unsigned>(d.day()),
                std::string(kMonths[static_cast<unsigned>(d.month()) - 1]).c_str(), static_cast<int>(d.year()));
  return buf;
}

std::string BankVerifiedCondition(std::string_view alias, int dateParam) {
  const std::string a(alias);
  return a + ".hidden = false AND " + a + ".txn_date >= " + param(dateParam);
}

std::string BankVerifiedSince(TimePoint now) {
  return jurisdiction::Zone().DateText(now - std::chrono::days(90));
}

CardPage LoadApplicantCards(store::Store& db, std::string_view ownerID, TimePoint now, std::string_view cursor) {
  // $1 owner, $2 now, $3 today (New Zealand date), $4 bank-verified bound.
  const std::string today = nz().DateText(now);
  const std::string live = "SELECT s.tenant_profile_id FROM profile_shares s WHERE " + LiveShareCondition("s", 1, 2);
  const std::string since = "p.current_address_since";
  const std::string historyEnd = "COALESCE(CAST(h.end_date AS TEXT), $3)";
  // The completeness rule: an identity (document or verification), 24 months of address history,
  // proof of income (document or recent bank income), a landlord or employer reference. Told once,
  // here, because the list is ordered and paged by it.
  const std::string complete =
      "CASE WHEN (COALESCE(d.ids, 0) > 0 OR p.realme_verified_at IS NOT NULL) "
      "AND COALESCE(hh.months, 0) + CASE WHEN " + since + " LIKE '____-__-__' THEN " + monthsOfAge(since, "$3") +
      " ELSE 0 END >= 24 AND (COALESCE(d.incomes, 0) > 0 OR bank.n IS NOT NULL) AND COALESCE(r.landlord, 0) > 0 "
      "THEN 1 ELSE 0 END";
  std::string sql =
      "SELECT * FROM (SELECT CAST(l.id AS TEXT) AS share_id, CAST(l.tenant_profile_id AS TEXT) AS profile_id, "
      "l.share_type, l.created_at, CASE WHEN l.first_viewed_at IS NULL THEN 0 ELSE 1 END AS viewed, "
      "p.full_name, p.email, p.phone, p.employment_status, p.employer_name, p.job_title, "
      "COALESCE(p.annual_income_cents, 0) AS income, COALESCE(d.n, 0) AS docs, COALESCE(r.n, 0) AS refs, "
      "COALESCE(hh.n, 0) AS hist, CASE WHEN COALESCE(d.ids, 0) > 0 THEN 1 ELSE 0 END AS has_id, "
      "COALESCE(hh.months, 0) + CASE WHEN " + since + " LIKE '____-__-__' THEN " + monthsOfAge(since, "$3") +
      " ELSE 0 END AS months, "
      "CASE WHEN COALESCE(d.incomes, 0) > 0 OR bank.n IS NOT NULL THEN 1 ELSE 0 END AS proof, "
      "CASE WHEN bank.n IS NOT NULL THEN 1 ELSE 0 END AS bank_verified, "
      "CASE WHEN COALESCE(r.landlord, 0) > 0 THEN 1 ELSE 0 END AS landlord_ref, "
      "CASE WHEN COALESCE(r.personal, 0) > 0 THEN 1 ELSE 0 END AS personal_ref, "
      "CASE WHEN pr.address_line1 IS NULL OR pr.city IS NULL THEN '' ELSE pr.address_line1 || ', ' || pr.city END "
      "AS property_address, p.realme_verified_at, " + complete + " AS complete "
      "FROM profile_shares l JOIN tenant_profiles p ON p.id = l.tenant_profile_id "
      "LEFT JOIN (SELECT tenant_profile_id, COUNT(*) AS n, "
      "SUM(CASE WHEN doc_type IN ('id_passport', 'id_licence') THEN 1 ELSE 0 END) AS ids, "
      "SUM(CASE WHEN doc_type = 'proof_income' THEN 1 ELSE 0 END) AS incomes FROM tenant_profile_documents "
      "WHERE tenant_profile_id IN (" + live + ") GROUP BY tenant_profile_id) d ON d.tenant_profile_id = l.tenant_profile_id "
      "LEFT JOIN (SELECT tenant_profile_id, COUNT(*) AS n, "
      "SUM(CASE WHEN ref_type IN ('landlord', 'employer') THEN 1 ELSE 0 END) AS landlord, "
      "SUM(CASE WHEN ref_type = 'personal' THEN 1 ELSE 0 END) AS personal FROM tenant_references "
      "WHERE tenant_profile_id IN (" + live + ") GROUP BY tenant_profile_id) r ON r.tenant_profile_id = l.tenant_profile_id "
      "LEFT JOIN (SELECT h.tenant_profile_id, COUNT(*) AS n, SUM(CASE WHEN h.start_date IS NULL THEN 0 ELSE " +
      monthsOfAge("CAST(h.start_date AS TEXT)", historyEnd) + " END) AS months FROM tenant_rental_history h "
      "WHERE h.tenant_profile_id IN (" + live + ") GROUP BY h.tenant_profile_id) hh ON hh.tenant_profile_id = l.tenant_profile_id "
      "LEFT JOIN (SELECT i.tenant_profile_id, COUNT(*) AS n FROM applicant_income_transactions i "
      "WHERE i.tenant_profile_id IN (" + live + ") AND " + BankVerifiedCondition("i", 4) +
      " GROUP BY i.tenant_profile_id) bank ON bank.tenant_profile_id = l.tenant_profile_id "
      "LEFT JOIN properties pr ON pr.id = l.property_id AND pr.owner_id = $1 "
      "WHERE " + LiveShareCondition("l", 1, 2) + ") c ";
  std::vector<store::Arg> args{store::Arg(std::string(ownerID)), store::Arg(NowArg(now)), store::Arg(today),
                               store::Arg(BankVerifiedSince(now))};
  // Cursor: "<complete>|<created_at in microseconds since the epoch>|<share id>".
  if (!cursor.empty()) {
    const size_t a = cursor.find('|'), b = cursor.find('|', a == std::string_view::npos ? 0 : a + 1);
    if (a == 1 && b != std::string_view::npos && (cursor[0] == '0' || cursor[0] == '1')) {
      try {
        const long long us = std::stoll(std::string(cursor.substr(a + 1, b - a - 1)));
        const TimePoint at{std::chrono::microseconds(us)};
        sql += "WHERE (c.complete < $5 OR (c.complete = $5 AND (c.created_at < $6 OR "
               "(c.created_at = $6 AND c.share_id < $7)))) ";
        args.push_back(store::Arg(cursor[0] == '1' ? 1 : 0));
        args.push_back(store::Arg(at));
        args.push_back(store::Arg(std::string(cursor.substr(b + 1))));
      } catch (const std::exception&) {
      }
    }
  }
  sql += "ORDER BY c.complete DESC, c.created_at DESC, c.share_id DESC LIMIT " + std::to_string(kCardsPerPage + 1);

  CardPage page;
  std::vector<TimePoint> created;
  auto rows = db.QueryNoRLS(sql, args);
  while (rows.Next()) {
    ApplicantCard c;
    TimePoint at{}, realme{};
    int viewed = 0, hasID = 0, proof = 0, bank = 0, landlord = 0, personal = 0, complete = 0;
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
    if (!c.RealMeVerifiedAt.empty()) c.HasIDDoc = true;
    c.IsComplete = complete != 0;
    page.Cards.push_back(std::move(c));
    created.push_back(at);
  }
  rows.Close();
  if (page.Cards.size() > static_cast<size_t>(kCardsPerPage)) {
    page.Cards.resize(kCardsPerPage);
    const auto& last = page.Cards.back();
    page.Next = std::string(last.IsComplete ? "1" : "0") + "|" +
                std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                   created[kCardsPerPage - 1].time_since_epoch()).count()) +
                "|" + last.ShareID;
  }
  return page;
}

void MarkSharesViewed(store::Store& db, std::string_view ownerID, TimePoint now) {
  db.ExecNoRLS("UPDATE profile_shares SET first_viewed_at = $2 WHERE first_viewed_at IS NULL AND " +
                   LiveShareCondition("profile_shares", 1, 2),
               {store::Arg(std::string(ownerID)), store::Arg(NowArg(now))});
}

long CountNewShares(store::Store& db, std::string_view ownerID, TimePoint now) {
  long n = 0;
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

std::string CanonicalID(std::string_view id) {
  if (id.size() != 36) return {};
  std::string out(id);
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return {};
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return {};
    }
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool ShareExistsForOwner(store::Store& db, std::string_view shareID, std::string_view ownerID, TimePoint now) {
  long n = 0;
  db.QueryRowNoRLS("SELECT COUNT(*) FROM profile_shares s WHERE s.id = $3 AND " + LiveShareCondition("s", 1, 2),
                   {store::Arg(std::string(ownerID)), store::Arg(NowArg(now)), store::Arg(std::string(shareID))})
      .Scan(n);
  return n > 0;
}

std::string NewestLiveShareOfProfile(store::Store& db, std::string_view profileID, std::string_view ownerID, TimePoint now) {
  std::string id;
  db.QueryRowNoRLS("SELECT CAST(s.id AS TEXT) FROM profile_shares s WHERE s.tenant_profile_id = $3 AND " +
                       LiveShareCondition("s", 1, 2) + " ORDER BY s.created_at DESC, s.id DESC LIMIT 1",
                   {store::Arg(std::string(ownerID)), store::Arg(NowArg(now)), store::Arg(std::string(profileID))})
      .TryScan(id);
  return id;
}

int AddressHistoryMonths(store::Store& db, std::string_view profileID, std::string_view today) {
  const std::string since = "p.current_address_since";
  long long months = 0;
  db.QueryRowNoRLS(
        "SELECT COALESCE((SELECT SUM(" + monthsOfAge("CAST(h.start_date AS TEXT)", "COALESCE(CAST(h.end_date AS TEXT), $2)") +
            ") FROM tenant_rental_history h WHERE h.tenant_profile_id = p.id AND h.start_date IS NOT NULL), 0) + "
            "CASE WHEN " + since + " LIKE '____-__-__' THEN " + monthsOfAge(since, "$2") +
            " ELSE 0 END FROM tenant_profiles p WHERE p.id = $1",
        {store::Arg(std::string(profileID)), store::Arg(std::string(today))})
      .TryScan(months);
  return static_cast<int>(months);
}

IncomeFigures LoadIncomeFigures(store::Store& db, std::string_view profileID, TimePoint now, bool withLines) {
  IncomeFigures f;
  const std::string since90 = BankVerifiedSince(now);
  const std::string since30 = jurisdiction::Zone().DateText(now - std::chrono::days(30));
  long long count = 0, sum90 = 0, sum30 = 0;
  db.QueryRowNoRLS(
        "SELECT COUNT(*), COALESCE(SUM(CASE WHEN i.amount_cents > 0 THEN i.amount_cents ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN i.amount_cents > 0 AND i.txn_date >= $3 THEN i.amount_cents ELSE 0 END), 0) "
        "FROM applicant_income_transactions i WHERE i.tenant_profile_id = $1 AND " + BankVerifiedCondition("i", 2),
        {store::Arg(std::string(profileID)), store::Arg(since90), store::Arg(since30)})
      .TryScan(count, sum90, sum30);
  f.HasVerifiedIncome = count > 0;
  if (!f.HasVerifiedIncome) return f;
  f.AvgWeekly = sum90 * 7 / 90;
  f.AvgMonthly = sum90 * 30 / 90;
  f.AvgWeekly30 = sum30 * 7 / 30;
  if (!withLines) return f;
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

int IdentityViewsRemaining(store::Store& db, std::string_view shareID, std::string_view documentID) {
  long long views = 0;
  db.QueryRowNoRLS("SELECT views FROM share_document_views WHERE share_id = $1 AND document_id = $2",
                   {store::Arg(std::string(shareID)), store::Arg(std::string(documentID))})
      .TryScan(views);
  return std::max(0, kIdentityDocumentViews - static_cast<int>(views));
}

IdentityOpen OpenIdentityDocument(store::Store& db, store::DocumentStore* docs, std::string_view shareID,
                                  std::string_view documentID, std::string_view key, std::string_view name, bool inlineLink,
                                  TimePoint now, std::string& url) {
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
  const bool counted =
      db.QueryRowNoRLS(
            "INSERT INTO share_document_views (id, share_id, document_id, views, updated_at) VALUES ($1::uuid, $2, "
            "$3::uuid, 1, $5) ON CONFLICT (share_id, document_id) DO UPDATE SET views = share_document_views.views + 1, "
            "updated_at = $5 WHERE share_document_views.views < $4 RETURNING views",
            {store::Arg(runtime::New()), store::Arg(std::string(shareID)), store::Arg(std::string(documentID)),
             store::Arg(kIdentityDocumentViews), store::Arg(now)})
          .TryScan(views);
  if (!counted) {
    url.clear();
    return IdentityOpen::LimitReached;
  }
  return IdentityOpen::Opened;
}

}  // namespace applicants
