// Drafting, printing, finalising and reading tenancy agreements, and recording one signed on paper.
#include "handler/tenancies/tenancy_agreement.h"

#include "cloudlink/link.h"
#include "handler/activity.h"
#include "handler/documents/documents.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/tenancies/tenancy_tx.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "model/property.h"
#include "pdf/agreement.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/html.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

// This one name goes into the stored object's key, the documents row and the printed copy's
// Content-Disposition header.
constexpr std::string_view kFileName = "tenancy-agreement.pdf";

// Strips only the two ends: "  Ana Lee \n" gives b = 2 and e = 8, so 7 characters from index 2,
// "Ana Lee". Text of nothing but whitespace has no first match and gives an empty string, which
// callers treat as not filled in.
std::string trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// "2025-03-05" as "5 March 2025"; any other text unchanged.
std::string agreementDate(const std::string& s) {
  auto d = rent::ParseDate(s);
  return d ? tenancy::BodyDate(*d) : s;
}

}  // namespace

namespace {

// The agreement of one of the owner's draft tenancies, drawn as a PDF: as document docID, or to
// print when docID is empty.
struct DrawnAgreement {
  // Starts as Failed, so a return that sets no outcome counts as a failure; drawAgreement sets
  // Drawn only once it holds a non-empty PDF.
  enum class Outcome { Drawn, NotDraft, NotNZ, Failed } outcome = Outcome::Failed;
  std::string bytes;
  std::string propertyID;
  // Filled once the draft has been read, so it can be tested even when the outcome is NotNZ or
  // Failed. After NotDraft its emptiness says nothing about the tenant.
  std::string tenantEmail;
};

// Works in three stages: read the draft and its rent in the owner's scope, refuse a property
// outside New Zealand, then draw. Nothing is written to the database or the document store, so
// callers decide what becomes of the bytes. The feature text only prefixes the log line.
DrawnAgreement drawAgreement(Handler& h, const std::string& owner, const std::string& id, std::string_view docID,
                             std::string_view feature) {
  DrawnAgreement out;
  pdf::TenancyAgreementData d;
  std::string start, country, state;
  std::optional<std::string> end;
  std::optional<rent::RentChange> agreed;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The inner joins require the property and the tenant to have the tenancy's owner, and
      // activated_at IS NULL limits the read to drafts. A landlord without a full name appears
      // under the email address, and a property with no country recorded counts as NZ.
      q.QueryRow(
           "SELECT t.property_id::text, " + model::PostalAddressSQL("p") +
               ", COALESCE(o.full_name, o.email), "
               "tn.full_name, COALESCE(tn.email, ''), t.start_date::text, t.end_date::text, t.tenancy_type, "
               "COALESCE(t.bond_amount_cents, 0), COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tenancies t "
               "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
               "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
               "JOIN owners o ON o.id = t.owner_id "
               "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid AND t.activated_at IS NULL",
           {id, q.OwnerID()})
          .Scan(out.propertyID, d.PropertyAddress, d.LandlordName, d.TenantName, d.TenantEmail, start, end,
                d.TenancyType, d.BondCents, country, state);
      // The rent agreed is the rent in force when the tenancy starts, whenever the agreement is
      // drawn: a draft's schedule row is dated at its start, which may be months away.
      const auto schedule = rent::LoadSchedule(q, out.propertyID);
      // A start date that does not parse leaves agreed unset, and the defaults further down apply.
      if (auto startDate = rent::ParseDate(start)) {
        // The row is copied out because schedule lives only inside this callback, while agreed is
        // used after it. With a start of 1 June and a first row dated 8 June, no row is in force
        // yet and the first one is taken.
        if (const rent::RentChange* row = rent::changeOnDate(*startDate, schedule)) agreed = *row;
        else if (!schedule.empty()) agreed = schedule.front();  // a schedule that begins after the start
      }
    });
  } catch (const std::exception&) {
    // Live, missing, another owner's, or a failed read: no draft to work on.
    out.outcome = DrawnAgreement::Outcome::NotDraft;
    return out;
  }
  // Set before the country check and the drawing, so UITenancyAgreementCreate can report a missing
  // address even when drawing fails.
  out.tenantEmail = d.TenantEmail;
  d.PaymentFreq = "weekly";
  // Without any schedule row the agreement is still drawn, as weekly, with the rent amounts left
  // as the data structure initialises them.
  if (agreed) {
    d.PaymentFreq = agreed->frequency.empty() ? "weekly" : agreed->frequency;
    d.WeeklyRentCents = agreed->weeklyCents;
    // The amount is worked out for the same frequency that the agreement states, including the
    // weekly fallback, so the sum and its period agree.
    d.RentCentsPerPeriod = rent::rentPerPeriod(*agreed, d.PaymentFreq);
  }
  // The agreement's wording is New Zealand's Act and agencies: it is no agreement for elsewhere.
  if (country != "NZ") {
    out.outcome = DrawnAgreement::Outcome::NotNZ;
    return out;
  }
  d.StartDate = agreementDate(start);
  // A tenancy without an end date passes empty text on to the drawing code.
  d.EndDate = end ? agreementDate(*end) : "";
  try {
    // The letter's date is the property's.
    // A printed agreement is stored nowhere: it carries no document id and no signature note.
    const std::string letterDay = jurisdiction::ForProperty(country, state).Now(h.clock()).DateText();
    out.bytes = pdf::buildTenancyAgreementPDF(d, docID.empty() ? unfiledLetterOptions(h, letterDay)
                                                               : letterOptions(h, std::string(docID), letterDay));
    // Thrown inside the try so that an empty result takes the same path as a drawing error:
    // logged, and returned as Failed.
    if (out.bytes.empty()) throw std::runtime_error("agreement: drawing failed");
  } catch (const std::exception& e) {
    logging::Error(std::string(feature) + ": build PDF", {{"err", e.what()}});
    return out;
  }
  out.outcome = DrawnAgreement::Outcome::Drawn;
  return out;
}

// The flash of an outcome that is not Drawn.
std::string refusalFlash(DrawnAgreement::Outcome o) {
  // The default branch serves Failed. Drawn would land there too, so callers test for it before
  // asking for a flash.
  switch (o) {
    case DrawnAgreement::Outcome::NotDraft: return "ERR:flash.agreement_not_draft";
    case DrawnAgreement::Outcome::NotNZ: return "ERR:flash.agreement_nz_only";
    default: return "ERR:flash.pdf_gen_failed";
  }
}

}  // namespace

bool eSignAvailable(Handler& h) {
  // The order of the tests matters: the database pointer is checked before it is dereferenced for
  // the link lookup. A handler without a configuration is treated as the cloud edition.
  if (h.Cfg && h.Cfg->IsSelfHosted()) return !h.cfg().CloudBaseURL.empty() && h.DB && cloudlink::Linked(*h.DB);
  return true;  // the cloud runs the ceremony itself (its page says so when the signing key is missing)
}

// Draws the PDF, stores the file, then replaces the earlier unsent drafts and inserts the new row
// in one owner transaction. The document store is not part of that transaction, so the code
// removes files itself: the new one when the transaction fails, the replaced ones when it
// succeeds.
void UITenancyAgreementCreate(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  // Checked before the id is normalised and cast to uuid in SQL, so a malformed id is answered
  // with 404 instead of a database error.
  if (!runtime::Valid(rawID)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;
  const std::string back = "/app/tenancies/" + id;
  // Without e-signing the agreement is printed and marked signed on the tenancy page.
  if (!eSignAvailable(h)) return uiRedirect(res, req, back + "?flash=ERR:flash.esign_unavailable");
  // The id is chosen before drawing because the same value goes into the PDF, the object key and
  // the documents row.
  const std::string docID = runtime::New();
  DrawnAgreement drawn = drawAgreement(h, owner, id, docID, "UITenancyAgreementCreate");
  // These two outcomes come before the address test: after NotDraft the address may be empty
  // merely because nothing was read, and the owner would be told of a missing email instead.
  if (drawn.outcome == DrawnAgreement::Outcome::NotDraft || drawn.outcome == DrawnAgreement::Outcome::NotNZ)
    return uiRedirect(res, req, back + "?flash=" + refusalFlash(drawn.outcome));
  if (drawn.tenantEmail.empty()) return uiRedirect(res, req, back + "?flash=ERR:flash.no_email_on_file");
  if (drawn.outcome != DrawnAgreement::Outcome::Drawn)
    return uiRedirect(res, req, back + "?flash=" + refusalFlash(drawn.outcome));
  const std::string& propertyID = drawn.propertyID;
  const std::string& bytes = drawn.bytes;
  const std::string key = store::ObjectKey(owner, docID, kFileName);
  // Hashed from the very bytes that are stored, so the sha256 in the row matches the file.
  const std::string hash = sha256Hex(bytes);
  // The file is stored before its row is written, so no document row ever lacks its file.
  if (!h.DocumentStore) {
    logging::Error("UITenancyAgreementCreate: store document", {{"err", "no document store configured"}});
    return uiRedirect(res, req, back + "?flash=ERR:flash.pdf_gen_failed");
  }
  try {
    h.DocumentStore->PutObject(key, "application/pdf", bytes);
  } catch (const std::exception& e) {
    logging::Error("UITenancyAgreementCreate: store document", {{"err", e.what()}});
    return uiRedirect(res, req, back + "?flash=ERR:flash.pdf_gen_failed");
  }
  std::vector<std::string> superseded;  // the files of the unsent drafts this one replaces
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The draft's row is taken first: two drafts of one tenancy at once (a double click) wait for
      // each other here, so the later one supersedes the earlier and one agreement remains.
      if (q.Exec(
              "UPDATE tenancies SET updated_at = $3 WHERE id = $1::uuid AND owner_id = $2::uuid AND activated_at IS NULL",
              {id, q.OwnerID(), h.clock().Now()}) != 1)
        throw store::Error("the tenancy is no longer a draft");
      try {
        // Shared by the SELECT and the DELETE so both work on the same rows: agreements that no
        // signing request refers to. The IS NOT NULL test is needed because a single null inside
        // NOT IN makes the condition never true, and no draft would be replaced.
        const std::string unsent =
            "FROM documents WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND doc_type = 'tenancy_agreement' AND "
            "id NOT IN (SELECT sr.document_id FROM signing_requests sr WHERE sr.owner_id = $2::uuid AND "
            "sr.document_id IS NOT NULL)";
        // The keys are read before the delete, since the rows are the record of where the files
        // are.
        auto rows = q.Query("SELECT s3_key " + unsent, {id, q.OwnerID()});
        while (rows.Next()) {
          std::string k;
          rows.Scan(k);
          superseded.push_back(std::move(k));
        }
        rows.Close();
        q.Exec("DELETE " + unsent, {id, q.OwnerID()});
      } catch (const std::exception& e) {
        // Adds the name of the step to the error; the outer handler logs it and removes the new
        // file.
        throw store::Error(std::string("supersede prior agreement: ") + e.what());
      }
      // Comes after the delete: inserted earlier, the new row would itself match the unsent
      // condition and be removed.
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, size_bytes, "
          "doc_type, description, sha256, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6, "
          "'application/pdf', $7, 'tenancy_agreement', 'Residential tenancy agreement', $8, $9)",
          {docID, q.OwnerID(), propertyID, id, key, kFileName, static_cast<long long>(bytes.size()), hash,
           h.clock().Now()});
      logActivityTx(q, &req.ctx, owner, id, propertyID, "tenancy.agreement_drafted",
                    "Drafted tenancy agreement for e-signing");
    });
  } catch (const std::exception& e) {
    // The new row was not saved, so the file stored for it is removed. A failure to remove it is
    // only logged, and the user sees the same flash either way. Earlier drafts keep their files,
    // because the loop below is not reached.
    logging::Error("UITenancyAgreementCreate: store document", {{"err", e.what()}});
    try {
      h.DocumentStore->Delete(key);
    } catch (const std::exception& de) {
      logging::Warn("UITenancyAgreementCreate: remove unused file", {{"err", de.what()}});
    }
    return uiRedirect(res, req, back + "?flash=ERR:flash.pdf_gen_failed");
  }
  // Runs only after the transaction has succeeded, when the rows naming these files are gone.
  // Deleting earlier could leave a restored row without its file.
  for (const auto& k : superseded) {
    // A key equal to the new one would name the file just stored, so it is passed over.
    if (k == key) continue;
    try {
      h.DocumentStore->Delete(k);
    } catch (const std::exception& e) {
      // The new draft is already saved, so a file that cannot be removed does not turn the request
      // into a failure.
      logging::Warn("UITenancyAgreementCreate: remove superseded file", {{"err", e.what()}});
    }
  }
  // Two-party signing runs in the cloud for a linked instance: the tenancy page links to it (a
  // redirect to another site after a form post is refused by the page's form-action policy).
  if (h.Cfg && h.Cfg->IsSelfHosted()) return uiRedirect(res, req, back + "?flash=flash.agreement_drafted");
  // To the agreement as it stands once this post is done: of two posts at once (a double click)
  // the browser follows the later answer, whose own draft may be the one the other replaced.
  uiRedirect(res, req, back + "/agreement/esign");
}

void UITenancyAgreementESign(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(rawID);
  const AgreementState s = loadTenancyAgreement(h, req.ctx.ownerID, id);
  // An empty id means either no agreement or a failed read, as loadTenancyAgreement answers both
  // with the empty state.
  if (s.DocumentID.empty()) return uiRedirect(res, req, "/app/tenancies/" + id);
  uiRedirect(res, req, "/app/documents/" + s.DocumentID + "/esign");
}

void UITenancyAgreementPDF(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(rawID);
  // The empty document id selects the options for an unfiled letter.
  DrawnAgreement drawn = drawAgreement(h, req.ctx.ownerID, id, "", "UITenancyAgreementPDF");
  // NotDraft also stands for a failed read, so that is answered with 404 as well. The remaining
  // refusals concern a draft the owner does have, and lead back to its page with a flash.
  if (drawn.outcome == DrawnAgreement::Outcome::NotDraft) return res.Error(kNotFound, 404);
  if (drawn.outcome != DrawnAgreement::Outcome::Drawn)
    return uiRedirect(res, req, "/app/tenancies/" + id + "?flash=" + refusalFlash(drawn.outcome));
  res.status = 200;
  res.headers.Set("Content-Type", "application/pdf");
  res.headers.Set("Content-Disposition", "inline; filename=\"" + std::string(kFileName) + "\"");
  // Each request draws from the current data, so a cached copy could show a rent or date since
  // changed.
  res.headers.Set("Cache-Control", "no-store");
  res.body = std::move(drawn.bytes);
}

FinalizedAgreement finalizeSignedTenancyAgreement(Handler& h, std::string_view documentIDIn) {
  const std::string documentID = store::NormalizeID(documentIDIn);
  FinalizedAgreement f;
  try {
    // The caller knows only the document's id, not its owner, so the lookup runs in the admin
    // scope. The changes that follow run in the scope of the owner found here.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT t.id::text, t.owner_id::text, t.property_id::text FROM documents d JOIN tenancies t ON t.id = "
           "d.tenancy_id AND t.owner_id = d.owner_id WHERE d.id = $1::uuid AND d.doc_type = 'tenancy_agreement' AND "
           "d.tenancy_id IS NOT NULL",
           {documentID})
          .Scan(f.TenancyID, f.OwnerID, f.PropertyID);
    });
  } catch (const std::exception&) {
    // Returns a fresh value rather than f, so a failed lookup gives an empty TenancyID, the sign
    // that nothing was done.
    return {};
  }
  // Outside the try above on purpose: a failing step must reach the caller and not look like a
  // document that is no agreement.
  h.DB->WithOwner(f.OwnerID, [&](store::Querier& q) { f.Closed = goLiveTx(q, f.TenancyID, f.PropertyID, h.clock()); });
  return f;
}

// Opens no transaction of its own. The steps share the caller's querier, so an error has to leave
// the caller's transaction callback for the earlier steps to be undone with it.
std::vector<ClosedApplicant> goLiveTx(store::Querier& q, std::string_view tenancyID, std::string_view propertyID,
                                      const runtime::Clock& clock) {
  struct {
    std::string TenancyID, PropertyID;
    std::vector<ClosedApplicant> Closed;
  } f{store::NormalizeID(tenancyID), store::NormalizeID(propertyID), {}};
  // Runs one step and puts its name before any error, for example "mark property leased: " and
  // then the cause.
  auto step = [](const char* name, auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      throw store::Error(std::string(name) + ": " + e.what());
    }
  };
  step("activate tenancy", [&] { activateTenancyTx(q, f.TenancyID, clock); });
  step("back-fill tenant_profile_id", [&] {
    // Links the tenant only when no profile is linked yet. Addresses are compared without regard
    // to case, and of several matching profiles the oldest is taken. The EXISTS test leaves the
    // tenant's row untouched when no profile matches.
    q.Exec(
        "UPDATE tenants SET tenant_profile_id = (SELECT tp.id FROM tenant_profiles tp WHERE lower(tp.email) = "
        "lower(tenants.email) ORDER BY tp.created_at LIMIT 1) WHERE id = (SELECT t.tenant_id FROM tenancies t WHERE "
        "t.id = $1::uuid AND t.owner_id = $2::uuid) AND owner_id = $2::uuid AND tenant_profile_id IS NULL AND email "
        "IS NOT NULL AND email <> '' AND EXISTS (SELECT 1 FROM tenant_profiles tp WHERE lower(tp.email) = "
        "lower(tenants.email))",
        {f.TenancyID, q.OwnerID()});
  });
  step("mark property leased", [&] {
    q.Exec("UPDATE properties SET listing_status = 'leased' WHERE id = $1::uuid AND owner_id = $2::uuid",
           {f.PropertyID, q.OwnerID()});
  });
  step("close other applications", [&] {
    // Approved applications are left alone, as are those already withdrawn or rejected. RETURNING
    // yields exactly the rows closed by this statement, so a second run finds them rejected and
    // returns nobody to tell.
    auto rows = q.Query(
        "UPDATE tenant_applications SET status = 'rejected', decision_reason = 'Position filled', decided_at = "
        "NOW(), updated_at = NOW() WHERE property_id = $1::uuid AND owner_id = $2::uuid AND status NOT IN "
        "('withdrawn', 'rejected', 'approved') RETURNING COALESCE((SELECT tp.email FROM tenant_profiles tp WHERE tp.id = "
        "tenant_applications.tenant_profile_id), ''), COALESCE((SELECT tp.full_name FROM tenant_profiles tp WHERE "
        "tp.id = tenant_applications.tenant_profile_id), '')",
        {f.PropertyID, q.OwnerID()});
    while (rows.Next()) {
      ClosedApplicant a;
      rows.Scan(a.Email, a.Name);
      // An application without a profile or address is closed all the same, but there is nobody to
      // write to.
      if (!a.Email.empty()) f.Closed.push_back(std::move(a));
    }
  });
  return f.Closed;
}

namespace {

// Counted in bytes, not characters: 200 ASCII letters fit, but only 100 letters of two bytes each.
constexpr size_t kSignedByMax = 200;

// A signed scan the landlord may attach: a PDF or a photo of the pages.
bool acceptedScan(std::string_view data) {
  // Decides by the leading bytes of the content; the file's name and the type claimed by the
  // browser play no part.
  return data.starts_with("%PDF-") || data.starts_with("\xFF\xD8\xFF") || data.starts_with("\x89PNG\r\n\x1a\n");
}

// Expects data that acceptedScan has let through, since whatever is neither PDF nor JPEG is
// reported as PNG.
std::string scanType(std::string_view data) {
  if (data.starts_with("%PDF-")) return "application/pdf";
  if (data.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  return "image/png";
}

}  // namespace

// Checks the form first, then stores the optional scan, then makes all database changes in one
// transaction, and sends mail last. Each refusal after the scan is stored must call dropScan, or
// the file would stay without a row.
void UITenancyAgreementMarkSigned(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;
  const std::string back = "/app/tenancies/" + id;
  auto refuse = [&](std::string_view flash) { uiRedirect(res, req, back + "?flash=ERR:" + std::string(flash)); };

  const std::string signedOn = trim(req.FormValue("signed_on"));
  std::string signedBy = trim(req.FormValue("signed_by"));
  const auto day = rent::ParseDate(signedOn);
  // Formatting the parsed day must give back the same text, which holds the input to the one form
  // that the text comparison below relies on.
  if (!day || rent::FormatDate(*day) != signedOn) return refuse("flash.agreement_signed_date");
  // Signed on paper: a day that has come, in the owner's jurisdiction.
  const std::string today = ownerJurisdiction(h, owner).Now(h.clock()).DateText();
  // Dates written year first with fixed widths sort as text in calendar order: "2025-03-05" is
  // greater than "2025-03-04" and refused on the 4th. Today itself is accepted.
  if (signedOn > today) return refuse("flash.agreement_signed_date");
  if (signedBy.empty() || signedBy.size() > kSignedByMax || !input::ValidUTF8(signedBy))
    return refuse("flash.agreement_signed_by");

  const http::FilePart* scan = req.File("signed_scan");
  // From here on a null scan means that none was attached, and the later steps test only for that.
  if (scan && scan->data.empty()) scan = nullptr;  // the file field left empty
  if (scan) {
    if (static_cast<std::int64_t>(scan->data.size()) > kMaxUploadFileBytes) return refuse("flash.err_file_too_large");
    if (!acceptedScan(scan->data)) return refuse("flash.agreement_scan_type");
  }

  // The scan's file is stored before its row is written, and removed again when the row is not.
  std::string scanKey, scanID, scanName;
  // May be null, which matters only when there is a scan to store; signing can be recorded without
  // one.
  store::DocumentStore* docs = s3Client(h);
  if (scan) {
    if (!docs) return refuse("flash.agreement_scan_store");
    scanID = runtime::New();
    scanName = clientFileName(scan->filename);
    if (scanName.empty()) scanName = "signed-tenancy-agreement";
    scanKey = documentKey(owner, scanID, scanName);
    try {
      docs->PutObject(scanKey, scanType(scan->data), scan->data);
    } catch (const std::exception& e) {
      logging::Error("UITenancyAgreementMarkSigned: store scan", {{"err", e.what()}});
      return refuse("flash.agreement_scan_store");
    }
  }
  // Does nothing when no scan was stored. The key is set only after docs has been found non-null,
  // so a non-empty key also means docs can be used.
  auto dropScan = [&] {
    if (scanKey.empty()) return;
    try {
      docs->Delete(scanKey);
    } catch (const std::exception& e) {
      logging::Warn("UITenancyAgreementMarkSigned: remove unused scan", {{"err", e.what()}});
    }
  };

  // Carries the answer out of the transaction, so a tenancy that is no draft gets its own flash
  // instead of the general failure.
  bool draft = false;
  std::vector<ClosedApplicant> closed;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::string propertyID;
      draft = q.QueryRow(
                   "SELECT property_id::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid AND "
                   "activated_at IS NULL",
                   {id, q.OwnerID()})
                  .TryScan(propertyID);
      // Leaves before anything is written; the stored scan is dropped after the transaction.
      if (!draft) return;
      q.Exec(
          "UPDATE tenancies SET agreement_signed_on = $1::date, agreement_signed_by = $2 WHERE id = $3::uuid AND "
          "owner_id = $4::uuid",
          {signedOn, signedBy, id, q.OwnerID()});
      // The move-in checklist's agreement step is this day.
      q.Exec(
          "INSERT INTO tenancy_checklist (id, owner_id, tenancy_id, tenancy_agreement_signed_at, updated_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, NOW()) ON CONFLICT (tenancy_id) DO UPDATE SET "
          "tenancy_agreement_signed_at = EXCLUDED.tenancy_agreement_signed_at, updated_at = NOW() "
          "WHERE tenancy_checklist.owner_id = EXCLUDED.owner_id",
          {runtime::New(), q.OwnerID(), id, signedOn});
      // Without a scan no document row is made, and the day and signer on the tenancy are the
      // record of the signing.
      if (scan)
        q.Exec(
            "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, "
            "size_bytes, doc_type, description, sha256, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, "
            "$4::uuid, $5, $6, $7, $8, 'tenancy_agreement', $9, $10, $11)",
            {scanID, q.OwnerID(), propertyID, id, scanKey, scanName, scanType(scan->data),
             static_cast<std::int64_t>(scan->data.size()), "Signed tenancy agreement", sha256Hex(scan->data),
             h.clock().Now()});
      // An error here also undoes the signing day, the checklist entry and the scan's row written
      // above, so the tenancy is not left signed but still a draft.
      closed = goLiveTx(q, id, propertyID, h.clock());
      logActivityTx(q, &req.ctx, owner, id, propertyID, "tenancy.agreement_signed",
                    "Tenancy agreement signed on " + html::fmtDate(signedOn) + " by " + signedBy +
                        "; the tenancy is live");
    });
  } catch (const std::exception& e) {
    logging::Error("UITenancyAgreementMarkSigned: save", {{"err", e.what()}});
    dropScan();
    return refuse("flash.agreement_signed_failed");
  }
  if (!draft) {
    dropScan();
    return refuse("flash.agreement_not_draft");
  }
  // Sent after the transaction, so no applicant hears of a closure that was rolled back. The
  // tenancy's id takes the place of the document id, because a signing without a scan has no
  // document.
  notifyClosedApplicants(h, req.ctx.locale, owner, id, closed);
  uiRedirect(res, req, back + "?flash=flash.agreement_marked_signed");
}

void notifyClosedApplicants(Handler& h, std::string_view locale, std::string_view ownerID, std::string_view documentID,
                            const std::vector<ClosedApplicant>& closed) {
  for (const auto& a : closed) {
    const std::string subject = i18n::T(locale, "apply.closed.subject");
    // The name comes from the applicant's own profile, so the text is escaped after the name is
    // filled in and before it becomes HTML.
    const std::string body = "<p>" + html::Escape(i18n::Tf(locale, "apply.closed.body", a.Name)) + "</p>";
    NotifEmail mail =
        notifEmail(subject, i18n::T(locale, "apply.closed.preheader"), body, "", "", "", h.cfg().AppDomain);
    try {
      // The key joins the id and the address, so someone with two closed applications for the
      // property gets one mail, and a repeated call with the same id uses the same keys.
      SendOnceEmail(h, ownerID, "app-closed:" + std::string(documentID) + ":" + a.Email, a.Email, "", subject,
                    mail.HTML);
    } catch (const std::exception& e) {
      // Caught inside the loop, so one failed mail does not keep the remaining applicants from
      // theirs.
      logging::Warn("notifyClosedApplicants: send failed", {{"err", e.what()}});
    }
  }
}

AgreementState loadTenancyAgreement(Handler& h, std::string_view ownerID, std::string_view tenancyID) {
  AgreementState s;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      // The left join keeps an agreement that has no signing request, with empty status and
      // request id. Sorting by document first means a new draft without a request wins over an
      // older agreement that has one; among requests for the same document the latest is taken.
      q.QueryRow(
           "SELECT d.id::text, COALESCE(sr.status, ''), COALESCE(sr.id::text, '') FROM documents d LEFT JOIN "
           "signing_requests sr ON sr.document_id = d.id AND sr.owner_id = d.owner_id WHERE d.tenancy_id = $1::uuid "
           "AND d.owner_id = $2::uuid AND d.doc_type = 'tenancy_agreement' ORDER BY d.created_at DESC, sr.created_at "
           "DESC LIMIT 1",
           {store::NormalizeID(tenancyID), q.OwnerID()})
          .TryScan(s.DocumentID, s.Status, s.RequestID);
    });
  } catch (const std::exception&) {
    // Returns a fresh value, so nothing partly read gets out.
    return {};
  }
  return s;
}

}  // namespace handler
