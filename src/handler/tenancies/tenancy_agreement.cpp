// Drafting, finalising and reading tenancy agreements.
#include "handler/tenancies/tenancy_agreement.h"

#include <openssl/evp.h>

#include "handler/activity.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/tenancies/tenancy_tx.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "pdf/agreement.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/html.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

constexpr std::string_view kFileName = "tenancy-agreement.pdf";

std::string sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("agreement: sha256 failed");
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(md), n));
}

// "2025-03-05" as "5 March 2025"; any other text unchanged.
std::string agreementDate(const std::string& s) {
  auto d = rent::ParseDate(s);
  return d ? tenancy::BodyDate(*d) : s;
}

}  // namespace

void UITenancyAgreementCreate(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;
  const std::string back = "/app/tenancies/" + id;
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  const std::string today = rules.Now(h.clock()).DateText();

  pdf::TenancyAgreementData d;
  std::string propertyID, start, country, state;
  std::optional<std::string> end;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT t.property_id::text, p.address_line1 || ', ' || p.city, COALESCE(o.full_name, o.email), "
           "tn.full_name, COALESCE(tn.email, ''), t.start_date::text, t.end_date::text, t.tenancy_type, "
           "COALESCE(t.bond_amount_cents, 0), COALESCE(rs.weekly_rent_cents, 0), COALESCE(p.country, 'NZ'), "
           "COALESCE(p.state, ''), "
           "COALESCE(rs.payment_frequency, 'weekly') FROM tenancies t "
           "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "JOIN owners o ON o.id = t.owner_id "
           "LEFT JOIN LATERAL (SELECT r.weekly_rent_cents, r.payment_frequency FROM rent_schedule r WHERE "
           "r.property_id = t.property_id AND r.owner_id = t.owner_id AND r.effective_date <= $3::date ORDER BY "
           "r.effective_date DESC LIMIT 1) rs ON true "
           "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid AND t.activated_at IS NULL",
           {id, q.OwnerID(), today})
          .Scan(propertyID, d.PropertyAddress, d.LandlordName, d.TenantName, d.TenantEmail, start, end, d.TenancyType,
                d.BondCents, d.WeeklyRentCents, country, state, d.PaymentFreq);
    });
  } catch (const std::exception& e) {
    // Live, missing, another owner's, or a failed read: no draft to work on.
    return uiRedirect(res, req, back + "?flash=ERR:flash.agreement_not_draft");
  }
  if (d.TenantEmail.empty()) return uiRedirect(res, req, back + "?flash=ERR:flash.no_email_on_file");
  // The agreement's wording is New Zealand's Act and agencies: it is no agreement for elsewhere.
  if (country != "NZ") return uiRedirect(res, req, back + "?flash=ERR:flash.agreement_nz_only");
  d.StartDate = agreementDate(start);
  d.EndDate = end ? agreementDate(*end) : "";

  const std::string docID = runtime::New();
  const std::string key = store::ObjectKey(owner, docID, kFileName);
  std::string bytes, hash;
  try {
    // The letter's date is the property's.
    bytes = pdf::buildTenancyAgreementPDF(
        d, letterOptions(h, docID, jurisdiction::ForProperty(country, state).Now(h.clock()).DateText()));
    if (bytes.empty()) throw std::runtime_error("agreement: drawing failed");
    hash = sha256Hex(bytes);
  } catch (const std::exception& e) {
    logging::Error("UITenancyAgreementCreate: build PDF", {{"err", e.what()}});
    return uiRedirect(res, req, back + "?flash=ERR:flash.pdf_gen_failed");
  }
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
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      try {
        q.Exec(
            "DELETE FROM documents WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND doc_type = "
            "'tenancy_agreement' AND id NOT IN (SELECT sr.document_id FROM signing_requests sr WHERE sr.owner_id = "
            "$2::uuid)",
            {id, q.OwnerID()});
      } catch (const std::exception& e) {
        throw store::Error(std::string("supersede prior agreement: ") + e.what());
      }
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
    logging::Error("UITenancyAgreementCreate: store document", {{"err", e.what()}});
    try {
      h.DocumentStore->Delete(key);
    } catch (const std::exception& de) {
      logging::Warn("UITenancyAgreementCreate: remove unused file", {{"err", de.what()}});
    }
    return uiRedirect(res, req, back + "?flash=ERR:flash.pdf_gen_failed");
  }
  uiRedirect(res, req, "/app/documents/" + docID + "/esign");
}

FinalizedAgreement finalizeSignedTenancyAgreement(Handler& h, std::string_view documentIDIn) {
  const std::string documentID = store::NormalizeID(documentIDIn);
  FinalizedAgreement f;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT t.id::text, t.owner_id::text, t.property_id::text FROM documents d JOIN tenancies t ON t.id = "
           "d.tenancy_id AND t.owner_id = d.owner_id WHERE d.id = $1::uuid AND d.doc_type = 'tenancy_agreement' AND "
           "d.tenancy_id IS NOT NULL",
           {documentID})
          .Scan(f.TenancyID, f.OwnerID, f.PropertyID);
    });
  } catch (const std::exception&) {
    return {};
  }
  auto step = [](const char* name, auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      throw store::Error(std::string(name) + ": " + e.what());
    }
  };
  h.DB->WithOwner(f.OwnerID, [&](store::Querier& q) {
    step("activate tenancy", [&] { activateTenancyTx(q, f.TenancyID, h.clock()); });
    step("back-fill tenant_profile_id", [&] {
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
        if (!a.Email.empty()) f.Closed.push_back(std::move(a));
      }
    });
  });
  return f;
}

void notifyClosedApplicants(Handler& h, std::string_view locale, std::string_view ownerID, std::string_view documentID,
                            const std::vector<ClosedApplicant>& closed) {
  for (const auto& a : closed) {
    const std::string subject = i18n::T(locale, "apply.closed.subject");
    const std::string body = "<p>" + html::Escape(i18n::Tf(locale, "apply.closed.body", a.Name)) + "</p>";
    NotifEmail mail = notifEmail(subject, i18n::T(locale, "apply.closed.preheader"), body, "", "", "", h.cfg().AppDomain);
    try {
      SendOnceEmail(h, ownerID, "app-closed:" + std::string(documentID) + ":" + a.Email, a.Email, "", subject,
                    mail.HTML);
    } catch (const std::exception& e) {
      logging::Warn("notifyClosedApplicants: send failed", {{"err", e.what()}});
    }
  }
}

AgreementState loadTenancyAgreement(Handler& h, std::string_view ownerID, std::string_view tenancyID) {
  AgreementState s;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT d.id::text, COALESCE(sr.status, ''), COALESCE(sr.id::text, '') FROM documents d LEFT JOIN "
           "signing_requests sr ON sr.document_id = d.id AND sr.owner_id = d.owner_id WHERE d.tenancy_id = $1::uuid "
           "AND d.owner_id = $2::uuid AND d.doc_type = 'tenancy_agreement' ORDER BY d.created_at DESC, sr.created_at "
           "DESC LIMIT 1",
           {store::NormalizeID(tenancyID), q.OwnerID()})
          .TryScan(s.DocumentID, s.Status, s.RequestID);
    });
  } catch (const std::exception&) {
    return {};
  }
  return s;
}

}  // namespace handler
