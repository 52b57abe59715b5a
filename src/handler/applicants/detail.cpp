/*
 * Builds the landlord's page about one applicant and opens the applicant's identity documents. The
 * path id is tried as a live share, then as a profile with a live share to redirect to, then as an
 * application that gets a smaller page. For a live share the main row is read first, then separate
 * parts fill one ApplicantDetail, each able to fail without stopping the page, and readiness is
 * worked out from the result. A refused form takes the same path, with its message and typed text
 * laid over the stored data. Identity documents have a handler of their own because their openings
 * are limited.
 */
#include "handler/applicants/detail.h"
#include "templates/helpers.h"

#include "handler/applicants/credit.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/applicants/detail.h"

namespace applicants {
namespace {

// "2024-03-05" → "05 Mar 2024"; other text unchanged.
std::string dateText(const std::string& ymd) {
  // The length is tested first, so the fixed positions read after it exist. Text after the tenth
  // character is dropped: "2024-03-05 10:00" also gives "05 Mar 2024".
  if (ymd.size() < 10 || ymd[4] != '-' || ymd[7] != '-') return ymd;
  // atoi gives 0 for text that is no number, so the range check below covers letters as well as
  // months such as 13.
  const int m = std::atoi(ymd.substr(5, 2).c_str());
  if (m < 1 || m > 12) return ymd;
  return ymd.substr(8, 2) + " " + std::string(html::monthShortName(m)) + " " + ymd.substr(0, 4);
}

}  // namespace

// $1 is the owner and $2 the profile, the same order as the credit status query, so one list of
// keys serves both. MIN and MAX without GROUP BY give one row even when nothing matches, with both
// dates NULL. The left join keeps an agreement that has no signing request, so a sent date can
// stand without a signed one.
const std::string& AgreementDatesSQL() {
  // The owner's tenants of the profile's address, found by the address lower-cased (email_key: under
  // row-level security a condition on lower(email) cannot use an index), then their tenancies'
  // agreements: the owner's rows only, never its whole portfolio.
  static const std::string sql =
      "SELECT MIN(doc.created_at), MAX(sr.completed_at) FROM tenants tn "
      "JOIN tenancies t ON t.tenant_id = tn.id AND t.owner_id = tn.owner_id "
      "JOIN documents doc ON doc.tenancy_id = t.id AND doc.owner_id = t.owner_id AND doc.doc_type = 'tenancy_agreement' "
      "LEFT JOIN signing_requests sr ON sr.document_id = doc.id AND sr.owner_id = doc.owner_id "
      "WHERE tn.owner_id = $1::uuid AND tn.email_key = (SELECT lower(p.email) FROM tenant_profiles p WHERE p.id = $2::uuid)";
  return sql;
}

// Works only from what d already holds and reads nothing itself, so it must run after the parts
// that fill identity, income, references, credit status and agreement dates.
Readiness ComputeReadiness(const ApplicantDetail& d) {
  Readiness r;
  r.HasID = d.HasIdentity;
  // Two full years are needed: 23 months fails and 24 passes.
  r.HasAddressHistory = d.AddressHistoryMonths >= 24;
  // Income the applicant merely stated does not count; it takes a proof document or a verified
  // figure.
  r.HasIncome = d.HasProofOfIncome || d.Income.HasVerifiedIncome;
  // A reference counts once the referee has answered or the landlord has completed the card.
  auto answered = [&](std::string_view kind) {
    for (const auto& c : d.ReferenceCards)
      if (c.CardType == kind && (c.Status == "responded" || c.Status == "completed")) return true;
    return false;
  };
  r.HasCompletedLandlordRef = d.HasLandlordRef || answered("prev_landlord");
  // Shown on the page but not needed for sending an agreement, and the same goes for the credit
  // check.
  r.HasCompletedEmploymentRef = answered("employment");
  r.CreditCheckDone = d.CreditCheckStatus == "ready";
  r.AgreementSentAt = DayMonthYear(d.AgreementSentOn);
  r.AgreementSignedAt = DayMonthYear(d.AgreementSignedOn);
  // Either date is enough to say that an agreement exists. It then can't be sent again, and the
  // missing list stays empty even if, say, the identity document is absent.
  const bool agreement = !r.AgreementSentAt.empty() || !r.AgreementSignedAt.empty();
  r.CanSendAgreement = !agreement && r.HasID && r.HasAddressHistory && r.HasIncome && r.HasCompletedLandlordRef;
  // Lists what still blocks sending, as text keys in the order of the checks. With identity, 30
  // months of addresses and a landlord reference but no income, the list holds only
  // view.check_income.
  if (!r.CanSendAgreement && !agreement) {
    if (!r.HasID) r.MissingBlocking.push_back("view.check_photo_id");
    if (!r.HasAddressHistory) r.MissingBlocking.push_back("view.check_address_history");
    if (!r.HasIncome) r.MissingBlocking.push_back("view.check_income");
    if (!r.HasCompletedLandlordRef) r.MissingBlocking.push_back("view.check_landlord_ref");
  }
  return r;
}

}  // namespace applicants

namespace handler {
namespace {

using applicants::TimePoint;

void detailNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

void plain(http::Response& res, int status, std::string_view text) {
  res.status = status;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string(text);
}

// Every read after access is granted: a failed part stays empty and the page goes on.
template <class F>
void part(const char* what, F&& f) {
  // The callbacks write straight into the page's data, so whatever one stored before it threw
  // stays there.
  try {
    f();
  } catch (const std::exception& e) {
    logging::Warn("applicant view detail: part not read", {{"part", what}, {"err", e.what()}});
  }
}

}  // namespace

namespace {

// The profile's applications to the owner, newest first.
std::vector<applicants::ApplicationRow> loadApplications(store::Store& db, const std::string& owner,
                                                         const std::string& profile) {
  std::vector<applicants::ApplicationRow> out;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    // The left join keeps applications with no property, whose address is then empty, and the
    // owner test inside the join keeps another owner's property from lending its address. The id
    // settles the order of rows created at the same moment.
    auto rows = q.Query(
        "SELECT CAST(a.id AS TEXT), a.status, a.notes, a.created_at, a.updated_at, CASE WHEN pr.address_line1 IS NULL "
        "THEN '' ELSE pr.address_line1 || COALESCE(', ' || pr.city, '') END FROM tenant_applications a LEFT JOIN "
        "properties pr ON pr.id = a.property_id AND pr.owner_id = a.owner_id "
        "WHERE a.tenant_profile_id = $1 AND a.owner_id = $2 ORDER BY a.created_at DESC, a.id DESC",
        {store::Arg(profile), store::Arg(owner)});
    while (rows.Next()) {
      applicants::ApplicationRow a;
      TimePoint c{}, u{};
      rows.Scan(a.ID, a.Status, a.Notes, c, u, a.PropertyAddress);
      a.CreatedAt = applicants::DayMonthYear(c);
      a.UpdatedAt = applicants::DayMonthYear(u);
      out.push_back(std::move(a));
    }
  });
  return out;
}

// The page of an application of the owner's whose applicant shares no live profile with it: what
// the applicant sent, with the decisions and the accept link (all under this application's id).
// False when id is no application of the owner's; an applicant who does share is sent to the share.
bool renderApplicationOnly(Handler& h, http::Request& req, http::Response& res, const std::string& id,
                           const std::string& owner, const DetailRefusal* refusal) {
  store::Store& db = *h.DB;
  applicants::ApplicantDetail d;
  d.ShareID = id;
  bool found = false;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    // The owner is part of the condition, so another landlord's application looks the same as an
    // id that does not exist.
    found = q.QueryRow(
                 "SELECT CAST(p.id AS TEXT), p.full_name, COALESCE(p.email, '') FROM tenant_applications a JOIN "
                 "tenant_profiles p ON p.id = a.tenant_profile_id WHERE a.id = $1 AND a.owner_id = $2",
                 {store::Arg(id), store::Arg(owner)})
                .TryScan(d.ProfileID, d.FullName, d.Email);
  });
  if (!found) return false;
  if (const std::string share = applicants::NewestLiveShareOfProfile(db, d.ProfileID, owner, h.clock().Now());
      !share.empty()) {
    res.Redirect("/app/applicants/" + share, 303);
    return true;
  }
  // Not wrapped in part(): a failure here leaves this function and is answered by renderDetail's
  // catch with a 404.
  d.Applications = loadApplications(db, owner, d.ProfileID);
  d.Flash = req.Query("flash");
  if (refusal) {
    d.Flash.clear();
    d.ErrMsg = refusal->Message;
    d.RefusedApplicationID = refusal->ApplicationID;
    d.TypedReason = refusal->TypedReason;
    res.status = 422;
  }
  res.headers.Set("Cache-Control", "no-store");
  render(res, req, [&](html::Html& out) { html::ApplicantApplicationPage(out, req.ctx, d); });
  return true;
}

// A null refusal is an ordinary page load; otherwise the page is the answer to a form that was
// refused, and the load is not counted as a view.
void renderDetail(Handler& h, http::Request& req, http::Response& res, const DetailRefusal* refusal) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id"));
  if (id.empty() || owner.empty()) return detailNotFound(res);
  store::Store& db = *h.DB;
  const auto now = h.clock().Now();
  bool live = false;
  try {
    // The order of the three readings matters: only a live share goes on to the full page below,
    // and the application page is tried last because an applicant with a live share belongs on
    // that share's page.
    live = applicants::ShareExistsForOwner(db, id, owner, now);
    if (!live) {
      // The same id is now read as a profile's, so a link made with a profile id still finds its
      // share.
      const std::string share = applicants::NewestLiveShareOfProfile(db, id, owner, now);
      if (!share.empty()) {
        std::string path = req.path;
        // Searches for the parameter as it was typed, since the canonical id may be spelled
        // differently from the path. Only that piece is replaced, so the rest of the path is kept.
        if (auto p = path.find(req.Param("id")); p != std::string::npos) path.replace(p, req.Param("id").size(), share);
        return res.Redirect(path, 303);
      }
    }
    // An application of the owner's from an applicant who shares no profile: its own page.
    if (!live && renderApplicationOnly(h, req, res, id, owner, refusal)) return;
  } catch (const std::exception& e) {
    // A database failure while resolving the id is logged with its cause, but the landlord gets
    // the same 404 as for an unknown id.
    logging::Error("applicant view detail: share not found", {{"shareID", id}, {"err", e.what()}});
    return detailNotFound(res);
  }
  if (!live) {
    logging::Error("applicant view detail: share not found", {{"shareID", id}, {"err", "no live share"}});
    return detailNotFound(res);
  }

  applicants::ApplicantDetail d;
  d.ShareID = id;
  TimePoint shared{}, realme{};
  // The yes/no columns are turned into 1 or 0 in SQL, with NULL counting as 0, and become bools
  // after the scan.
  int smoker = 0, consentCredit = 0, consentBackground = 0;
  // The live condition is applied again because the share can end between the check above and this
  // read, and because this call bypasses row-level security. The selected columns and the targets
  // of TryScan are matched by position, so a new column must be added to both at the same place.
  if (!db.QueryRowNoRLS(
             "SELECT CAST(p.id AS TEXT), s.share_type, s.created_at, s.private_notes, p.full_name, p.email, p.phone, "
             "p.current_address, p.current_address_since, p.employment_status, p.employer_name, p.job_title, "
             "COALESCE(p.annual_income_cents, 0), CAST(p.employment_start_date AS TEXT), p.bio, "
             "CAST(p.date_of_birth AS TEXT), p.pets, CASE WHEN p.smoker THEN 1 ELSE 0 END, COALESCE(p.vehicle_count, 0), "
             "COALESCE(p.people_count, 1), CAST(p.preferred_move_date AS TEXT), p.realme_verified_at, "
             "CASE WHEN p.consent_credit_check THEN 1 ELSE 0 END, CASE WHEN p.consent_background_check THEN 1 ELSE 0 END "
             "FROM profile_shares s JOIN tenant_profiles p ON p.id = s.tenant_profile_id WHERE s.id = $3 AND " +
                 applicants::LiveShareCondition("s", 1, 2),
             {store::Arg(owner), store::Arg(applicants::NowArg(now)), store::Arg(id)})
           .TryScan(d.ProfileID, d.ShareType, shared, d.PrivateNotes, d.FullName, d.Email, d.Phone, d.CurrentAddress,
                    d.CurrentAddressSince, d.EmploymentStatus, d.EmployerName, d.JobTitle, d.AnnualIncomeCents,
                    d.EmploymentStartDate, d.Bio, d.DateOfBirth, d.Pets, smoker, d.VehicleCount, d.PeopleCount,
                    d.PreferredMoveDate, realme, consentCredit, consentBackground)) {
    logging::Error("applicant view detail: share not found", {{"shareID", id}, {"err", "no row"}});
    return detailNotFound(res);
  }
  d.SharedDate = applicants::DayMonthYear(shared);
  d.RealMeVerifiedAt = applicants::DayMonthYear(realme);
  d.Smoker = smoker != 0;
  d.ConsentCreditCheck = consentCredit != 0;
  d.ConsentBackgroundCheck = consentBackground != 0;
  d.DateOfBirth = applicants::dateText(d.DateOfBirth);
  d.EmploymentStartDate = applicants::dateText(d.EmploymentStartDate);
  d.PreferredMoveDate = applicants::dateText(d.PreferredMoveDate);

  part("view", [&] {
    // Redrawing after a refused form is no new visit: the count is read but no view is recorded.
    if (refusal) {
      db.QueryRowNoRLS("SELECT COUNT(*) FROM profile_share_views WHERE profile_share_id = $1", {store::Arg(id)})
          .Scan(d.ViewCount);
      return;
    }
    // Each load of the page is a view, logged under the landlord's account.
    applicants::ShareViewer viewer;
    db.QueryRowNoRLS("SELECT full_name, email FROM owners WHERE id = $1", {store::Arg(owner)})
        .TryScan(viewer.Name, viewer.Email);
    // The address from the request context comes first; the connection's own is used only when
    // that is empty.
    viewer.IP = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
    viewer.UserAgent = req.Header("User-Agent");
    // Recorded before the count is read, so the number shown can include this load.
    applicants::RecordShareView(db, id, viewer, now);
    db.QueryRowNoRLS("SELECT COUNT(*) FROM profile_share_views WHERE profile_share_id = $1", {store::Arg(id)})
        .Scan(d.ViewCount);
  });
  part("history", [&] {
    // The CASE puts rows without a start date last. Sorting by date alone would differ between
    // databases, as PostgreSQL puts NULL first in descending order and SQLite puts it last.
    auto rows = db.QueryNoRLS(
        "SELECT CAST(id AS TEXT), address, landlord_name, landlord_email, landlord_phone, CAST(start_date AS TEXT), "
        "CAST(end_date AS TEXT), COALESCE(weekly_rent_cents, 0), reason_for_leaving FROM tenant_rental_history "
        "WHERE tenant_profile_id = $1 ORDER BY CASE WHEN start_date IS NULL THEN 1 ELSE 0 END, start_date DESC, id",
        {store::Arg(d.ProfileID)});
    while (rows.Next()) {
      applicants::RentalHistoryRow r;
      rows.Scan(r.ID, r.Address, r.LandlordName, r.LandlordEmail, r.LandlordPhone, r.StartDate, r.EndDate,
                r.WeeklyRentCents, r.ReasonForLeaving);
      r.StartDate = applicants::dateText(r.StartDate);
      r.EndDate = applicants::dateText(r.EndDate);
      d.RentalHistory.push_back(std::move(r));
    }
  });
  // Only text of exactly ten characters is taken for a date: "2021-02-01" becomes "01 Feb 2021",
  // while longer text that happens to begin with a date is left whole.
  if (d.CurrentAddressSince.size() == 10) d.CurrentAddressSince = applicants::dateText(d.CurrentAddressSince);
  part("references", [&] {
    auto rows = db.QueryNoRLS(
        "SELECT CAST(id AS TEXT), ref_type, name, email, phone, relationship, notes FROM "
        "tenant_references WHERE tenant_profile_id = $1 ORDER BY created_at DESC, id",
        {store::Arg(d.ProfileID)});
    while (rows.Next()) {
      applicants::ReferenceRow r;
      rows.Scan(r.ID, r.RefType, r.Name, r.Email, r.Phone, r.Relationship, r.Notes);
      d.References.push_back(std::move(r));
    }
  });
  // Can be null, in which case documents are still listed but without links.
  store::DocumentStore* docs = s3Client(h);
  part("documents", [&] {
    // Carries the storage key and the view count only until the row is finished; neither is copied
    // to the page's data.
    struct Raw {
      applicants::DocumentRow row;
      std::string key;
      long long views = 0;
    };
    std::vector<Raw> raw;
    auto rows = db.QueryNoRLS(
        "SELECT CAST(d.id AS TEXT), d.doc_type, COALESCE(d.original_filename, 'document'), COALESCE(d.size_bytes, 0), "
        "d.created_at, d.s3_key, COALESCE(v.views, 0) FROM tenant_profile_documents d LEFT JOIN share_document_views v "
        "ON v.share_id = $2 AND v.document_id = d.id WHERE d.tenant_profile_id = $1 ORDER BY d.created_at DESC, d.id",
        {store::Arg(d.ProfileID), store::Arg(id)});
    while (rows.Next()) {
      Raw r;
      TimePoint at{};
      long long size = 0;
      rows.Scan(r.row.ID, r.row.DocType, r.row.Filename, size, at, r.key, r.views);
      // Whole kilobytes, rounded down: 2560 bytes show as 2, and a file under 1024 bytes shows as
      // 0.
      r.row.SizeKB = size / 1024;
      r.row.Date = applicants::DayMonthYear(at);
      raw.push_back(std::move(r));
    }
    // The result is closed before the second loop, so it is not held open while links are made.
    rows.Close();
    for (auto& r : raw) {
      // The same two types are named in the query of UIApplicantDocView. A type added in only one
      // place would either get a plain link here or be refused there.
      r.row.IsIDDoc = r.row.DocType == "id_passport" || r.row.DocType == "id_licence";
      if (r.row.IsIDDoc) {
        // Never below zero: with a limit of 3, one view leaves 2 and five leave 0. No link is set
        // for these documents, since a direct one would go round the counted opening.
        r.row.ViewsRemaining = std::max(0, applicants::kIdentityDocumentViews - static_cast<int>(r.views));
      } else if (docs) {
        // A link that can't be made leaves the URL empty and the document still listed; without
        // this catch, one failure would end the loop and drop the documents after it.
        try {
          r.row.URL = docs->PresignGet(r.key, r.row.Filename);
        } catch (const std::exception&) {
        }
      }
      d.Documents.push_back(std::move(r.row));
    }
  });
  part("applications", [&] { d.Applications = loadApplications(db, owner, d.ProfileID); });
  part("income", [&] { d.Income = applicants::LoadIncomeFigures(db, d.ProfileID, now, true); });
  for (auto& l : d.Income.Lines) l.Date = applicants::dateText(l.Date);
  // True only when the applicant stated an income and no verified figure stands beside it.
  d.SelfReportedIncome = d.AnnualIncomeCents > 0 && !d.Income.HasVerifiedIncome;
  // The readiness figures as the list's cards and order read them.
  part("readiness", [&] {
    const auto f = applicants::LoadReadinessFigures(db, d.ProfileID, now);
    d.HasIDDoc = f.HasIdentityDocument;
    d.HasIdentity = f.HasIdentity;
    d.HasProofOfIncome = f.HasProofOfIncome;
    d.HasLandlordRef = f.HasLandlordRef;
    d.HasPersonalRef = f.HasPersonalRef;
    d.AddressHistoryMonths = f.AddressHistoryMonths;
  });
  // Open checkouts are settled first, outside any transaction, so the status read below is current.
  checkAndActivateLLCreditCheck(h, owner, d.ProfileID);
  // The credit check's status and the agreement dates, sent together in one read of the owner's.
  part("credit and agreement", [&] {
    // Named once because the text is used twice, in the prefetch and in the read; both uses need
    // the same SQL and keys to refer to one statement. It takes the newest order whatever its
    // status.
    static constexpr std::string_view kCreditStatusSQL =
        "SELECT status FROM credit_report_requests WHERE owner_id = $1 AND tenant_profile_id = $2 "
        "ORDER BY requested_at DESC LIMIT 1";
    const std::vector<store::Arg> keys{store::Arg(owner), store::Arg(d.ProfileID)};
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      q.Prefetch({{kCreditStatusSQL, keys}, {applicants::AgreementDatesSQL(), keys}});
      // With no order there is no row, and the status keeps its initial value.
      q.QueryRow(kCreditStatusSQL, keys).TryScan(d.CreditCheckStatus);
      q.QueryRow(applicants::AgreementDatesSQL(), keys).TryScan(d.AgreementSentOn, d.AgreementSignedOn);
    });
    // The report follows the newest order's status: if an older order is ready and a newer one is
    // not, no report is loaded. The call stands outside the owner's read because it opens an admin
    // scope of its own.
    if (d.CreditCheckStatus == "ready") d.Report = applicants::LoadCreditReport(db, owner, d.ProfileID);
  });
  part("reference cards", [&] { d.ReferenceCards = applicants::LoadReferenceCardsOfProfile(db, owner, d.ProfileID); });
  // Comes after every part above, since it reads what they stored; moved earlier, it would report
  // finished items as missing.
  d.Ready = applicants::ComputeReadiness(d);
  d.Flash = req.Query("flash");
  if (refusal) {
    // A flash in the query belongs to an earlier action and would stand beside the refusal.
    d.Flash.clear();
    d.ErrMsg = refusal->Message;
    d.RefusedApplicationID = refusal->ApplicationID;
    d.TypedReason = refusal->TypedReason;
    // Absent means the notes were not in the refused form, so the stored ones stay, as with a
    // refused decision. Empty text is a value and replaces them, so notes the landlord cleared do
    // not come back.
    if (refusal->TypedNotes) d.PrivateNotes = *refusal->TypedNotes;
    res.status = 422;
  }
  // The page holds personal details, so neither the browser nor a proxy may store it.
  res.headers.Set("Cache-Control", "no-store");
  render(res, req, [&](html::Html& out) { html::ApplicantViewDetailPage(out, req.ctx, d); });
}

}  // namespace

void UIApplicantViewDetail(Handler& h, http::Request& req, http::Response& res) { renderDetail(h, req, res, nullptr); }

void RenderApplicantDetailRefusal(Handler& h, http::Request& req, http::Response& res, const DetailRefusal& r) {
  // The refusal is lent by pointer for this call only, and the page is drawn before the call
  // returns.
  renderDetail(h, req, res, &r);
}

void UIApplicantDocView(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id")), docID = applicants::CanonicalID(req.Param("docId"));
  if (id.empty() || docID.empty() || owner.empty()) return detailNotFound(res);
  const auto now = h.clock().Now();
  std::string key, name;
  try {
    // The document is joined through the share's own profile, so a document id of another
    // applicant finds nothing. Other document types are answered with a 404 too, as they have no
    // counted opening.
    if (!h.DB->QueryRowNoRLS(
                 "SELECT d.s3_key, COALESCE(d.original_filename, 'document') FROM profile_shares s "
                 "JOIN tenant_profile_documents d ON d.tenant_profile_id = s.tenant_profile_id WHERE s.id = $3 AND "
                 "d.id = $4 AND d.doc_type IN ('id_passport', 'id_licence') AND " +
                     applicants::LiveShareCondition("s", 1, 2),
                 {store::Arg(owner), store::Arg(applicants::NowArg(now)), store::Arg(id), store::Arg(docID)})
             .TryScan(key, name))
      return detailNotFound(res);
  } catch (const std::exception& e) {
    logging::Error("applicant doc view: lookup failed", {{"err", e.what()}});
    return detailNotFound(res);
  }
  std::string url;
  applicants::IdentityOpen opened;
  try {
    // Fills url, which is used only when the outcome is Opened. The store passed in may be null,
    // and the NoStore outcome is answered with a 503.
    opened = applicants::OpenIdentityDocument(*h.DB, s3Client(h), id, docID, key, name, false, now, url);
  } catch (const std::exception& e) {
    logging::Error("applicant doc view: increment failed", {{"err", e.what()}});
    return plain(res, 500, "Internal error");
  }
  // Every outcome but Opened returns from inside the switch, so the code after it runs only with a
  // granted opening.
  switch (opened) {
    case applicants::IdentityOpen::NoStore: return plain(res, 503, "Document storage not configured");
    case applicants::IdentityOpen::LinkFailed: return plain(res, 500, "Could not generate download link");
    case applicants::IdentityOpen::LimitReached:
      return plain(res, 403, "View limit reached for this document (3 views used)");
    case applicants::IdentityOpen::Opened: break;
  }
  logging::Info("applicant ID doc viewed", {{"shareID", id}, {"docID", docID}});
  // A stored redirect could be followed again without reaching this handler, and so without the
  // limit being checked.
  res.headers.Set("Cache-Control", "no-store");
  res.Redirect(url, 302);
}

}  // namespace handler
