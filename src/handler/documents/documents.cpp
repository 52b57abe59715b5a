// Document records, keys and names, generated-PDF archiving, signing retention and the library's
// shared reads.
#include "handler/documents/documents.h"

#include <algorithm>
#include <chrono>

#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {

// Keeps document rows and the stored objects they name in step: rows go through queriers, objects
// through the store that s3Client returns, and s3_key links the two. No transaction spans both, so
// archiving puts the object first and removes it if a new row fails, while retention and the
// clean-up change the row first. The column list here, scanStored and the joined select are
// matched by position, so a column added or moved in one must move in the others, and in
// ConfirmUpload, which builds its RETURNING list from this text.
const std::string_view kDocColumns =
    "d.id::text, d.owner_id::text, d.property_id::text, d.tenant_id::text, d.tenancy_id::text, d.s3_key, "
    "d.filename, d.content_type, d.size_bytes, d.doc_type, COALESCE(d.description, ''), COALESCE(d.sha256, ''), "
    "d.created_at, d.retention_until, d.shared_with_tenant";

namespace {

// Scans by position, so the targets must follow kDocColumns exactly; more receives whatever a
// longer select appends after them. The retention date is read as text and parsed here, and a null
// or empty value leaves RetentionUntil unset even if d held a date before.
void scanStored(store::Row& row, Document& d, auto&... more) {
  std::optional<runtime::TimePoint> retention;
  std::optional<std::string> retentionText;
  row.Scan(d.ID, d.OwnerID, d.PropertyID, d.TenantID, d.TenancyID, d.S3Key, d.Filename, d.ContentType, d.SizeBytes,
           d.DocType, d.Description, d.SHA256, d.CreatedAt, retentionText, d.SharedWithTenant, more...);
  d.RetentionUntil.reset();
  if (retentionText && !retentionText->empty()) d.RetentionUntil = store::ParseTime(*retentionText);
}

// The parameter is unsigned so that UTF-8 bytes from 0x80 up compare as large values; as negative
// signed chars they would fall below 0x20 and be dropped.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string withoutControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s)
    if (!isControl(c)) out += static_cast<char>(c);
  return out;
}

// signedAt plus whole calendar years; a 29 February in a year without one becomes 1 March, so the
// retention never ends a day early.
runtime::TimePoint plusYears(runtime::TimePoint t, int years) {
  using namespace std::chrono;
  // Splits off the time of day so that only the date moves: 2023-05-10 14:30 plus 7 years is
  // 2030-05-10 14:30.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  year_month_day moved{ymd.year() + std::chrono::years{years}, ymd.month(), ymd.day()};
  // Only 29 February can fail this test: 2024-02-29 plus 7 gives 2031-02-29, which does not exist,
  // so the result is 2031-03-01.
  if (!moved.ok()) moved = year_month_day{moved.year(), March, std::chrono::day{1}};
  return sys_days{moved} + (t - day);
}

}  // namespace

void scanDoc(store::Row& row, Document& d) { scanStored(row, d); }

void scanDocJoined(store::Row& row, Document& d) {
  // These extra targets match, in order, the expressions listLibraryDocuments appends after
  // kDocColumns.
  scanStored(row, d, d.PropertyName, d.TenancyLabel, d.SignatureID, d.ESignRequestID, d.ESignStatus, d.HasSignatures,
             d.ESignTotal, d.ESignPending);
}

store::DocumentStore* s3Client(const Handler& h) { return h.DocumentStore; }

bool validDocID(std::string_view id) { return runtime::Valid(id); }

std::string clientFileName(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // Catches a drive prefix with no separator after it, as in C:lease.pdf; in C:\docs\lease.pdf the
  // cut above has already removed it.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.remove_prefix(2);
  std::string out = withoutControls(name);
  // A name that ends in a separator, such as docs/, is empty by now, and so is one made only of
  // control characters.
  return out.empty() ? "file" : out;
}

// Works on bytes. Separators become underscores so that the name stays a single segment of the
// key, and the length limit counts bytes, not characters.
std::string keySegment(std::string_view fileName) {
  std::string out;
  for (unsigned char c : fileName) {
    if (isControl(c)) continue;
    out += (c == '/' || c == '\\') ? '_' : static_cast<char>(c);
  }
  // Tested after control characters are gone, so a dot followed by a control character is caught
  // too.
  if (out.empty() || out == "." || out == "..") return "file";
  if (out.size() > 150) {
    // out is longer than 150 here, so out[n] exists and is the first byte to be dropped. If a
    // two-byte character fills bytes 149 and 150, out[150] is a continuation byte, n steps back to
    // 149 and the whole character goes.
    size_t n = 150;
    // Back up over continuation bytes so a character is never cut in half.
    while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    out.resize(n);
  }
  return out;
}

// letter.v2.docx gives letter.v2.pdf and letter gives letter.pdf; a name whose only dot comes
// first, such as .docx, gives just .pdf.
std::string pdfName(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  std::string base(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
  return base + ".pdf";
}

std::string sha256Hex(std::string_view data) { return runtime::Sha256Hex(data); }

// Both ids are normalised first, so the letter case in which a caller holds them does not change
// the key.
std::string documentKey(std::string_view ownerID, std::string_view docID, std::string_view fileName) {
  return store::ObjectKey(store::NormalizeID(ownerID), store::NormalizeID(docID), keySegment(fileName));
}

// Exceptions from the store and the database are logged and turned into false, so a caller need
// only look at the result.
bool archiveGeneratedPDF(Handler& h, std::string_view feature, const GeneratedPDF& pdf) {
  auto* docs = s3Client(h);
  if (!docs) return false;
  std::string key = documentKey(pdf.OwnerID, pdf.DocumentID, pdf.Filename);
  std::string digest = sha256Hex(pdf.Bytes);
  try {
    docs->PutObject(key, "application/pdf", pdf.Bytes);
  } catch (const std::exception& e) {
    logging::Error(std::string(feature) + ": S3 upload failed", {{"err", e.what()}});
    return false;
  }
  try {
    h.DB->WithOwner(pdf.OwnerID, [&](store::Querier& q) {
      // An update that hits one row finishes the work. If this owner has no row of that id,
      // control falls through to the insert, so Replace also serves a first filing.
      if (pdf.Replace) {
        if (q.Exec("UPDATE documents SET s3_key = $3, filename = $4, size_bytes = $5, sha256 = $6, description = $7 "
                   "WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {store::NormalizeID(pdf.DocumentID), q.OwnerID(), key, pdf.Filename,
                    static_cast<std::int64_t>(pdf.Bytes.size()), digest, pdf.Description}) == 1)
          return;
      }
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, size_bytes, "
          "doc_type, description, sha256, shared_with_tenant, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, "
          "$4::uuid, $5, $6, 'application/pdf', $7, $8, $9, $10, $11, $12)",
          {store::NormalizeID(pdf.DocumentID), q.OwnerID(), pdf.PropertyID, pdf.TenancyID, key, pdf.Filename,
           static_cast<std::int64_t>(pdf.Bytes.size()), pdf.DocType, pdf.Description, digest,
           static_cast<std::int64_t>(pdf.SharedWithTenant ? 1 : 0), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error(std::string(feature) + ": document row failed", {{"err", e.what()}});
    // The object has no row to find it by: it goes, rather than staying unreachable (a replaced
    // document's key is still its row's).
    if (pdf.Replace) return false;
    // A failed delete is swallowed: the row's failure is already logged and the result is false
    // either way.
    try {
      docs->Delete(key);
    } catch (const std::exception&) {
    }
    return false;
  }
  return true;
}

// Repeats the seven-year step of applySigningRetention; the two must change together or the dates
// will disagree.
runtime::TimePoint retentionUntil(runtime::TimePoint signedAt) { return plusYears(signedAt, 7); }

void applySigningRetention(Handler& h, std::string_view ownerID, std::string_view documentID,
                           runtime::TimePoint signedAt, std::string_view feature) {
  runtime::TimePoint until = plusYears(signedAt, 7);
  std::string key, stored;
  bool found = false;
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    // GREATEST keeps the later date: with 2032-01-01 stored and a signature whose term ends on
    // 2031-03-01, the row stays at 2032-01-01. COALESCE covers a column still null, and RETURNING
    // hands back the date that won.
    found = q.QueryRow(
                 "UPDATE documents SET retention_until = GREATEST(COALESCE(retention_until, $3::timestamptz), "
                 "$3::timestamptz) WHERE id = $1::uuid AND owner_id = $2::uuid RETURNING s3_key, retention_until",
                 {store::NormalizeID(documentID), q.OwnerID(), until})
                .TryScan(key, stored);
  });
  // Either the owner has no such row or the row has no object, so there is nothing to retain in
  // the store.
  if (!found || key.empty()) return;
  auto* docs = s3Client(h);
  if (!docs) return;
  // The object follows the date the row now holds, which can be later than this signature's own; a
  // value that does not parse falls back to until.
  runtime::TimePoint retainTo = store::ParseTime(stored).value_or(until);
  try {
    docs->SetRetention(key, retainTo);
  } catch (const std::exception& e) {
    logging::Warn(std::string(feature) + ": S3 retention failed (Object Lock may not be enabled)", {{"err", e.what()}});
  }
}

// Ids are checked here because listLibraryDocuments casts them to uuid, where malformed text would
// fail the whole statement.
std::optional<std::string> libraryFilterChip(std::string_view text) {
  if (text == "general" || text == "signed" || text == "esigned") return std::string(text);
  for (std::string_view kind : {"property:", "tenancy:"})
    if (text.substr(0, kind.size()) == kind && runtime::Valid(text.substr(kind.size())))
      return std::string(kind) + store::NormalizeID(std::string(text.substr(kind.size())));
  return std::nullopt;
}

// Expects chips in the form libraryFilterChip returns. Placeholders are numbered from the size of
// args, so values must be appended in the same order as the SQL refers to them.
LibraryPage listLibraryDocuments(store::Querier& q, const std::vector<std::string>& chips, int page, int pageSize) {
  // A document shows when it matches one of the chosen places (if any) and one of the chosen
  // signing states (if any).
  std::vector<store::Arg> args{q.OwnerID()};
  std::string places, states;
  auto either = [](std::string& list, const std::string& cond) { list += (list.empty() ? "" : " OR ") + cond; };
  for (const std::string& c : chips) {
    if (c == "general") either(places, "(d.property_id IS NULL AND d.tenancy_id IS NULL)");
    else if (c == "signed") either(states, "EXISTS (SELECT 1 FROM document_signatures s WHERE s.document_id = d.id)");
    else if (c == "esigned")
      either(states,
             "EXISTS (SELECT 1 FROM signing_requests r WHERE r.document_id = d.id AND r.status IN "
             "('pending', 'completed'))");
    else {
      // Whatever is not a property chip is taken for a tenancy here, so a new kind of chip needs
      // its own branch above.
      const bool property = c.rfind("property:", 0) == 0;
      // The value goes in before its number is used: the owner is $1, so the first chosen place
      // becomes $2.
      args.emplace_back(c.substr(c.find(':') + 1));
      either(places, std::string(property ? "d.property_id" : "d.tenancy_id") + " = $" + std::to_string(args.size()) +
                         "::uuid");
    }
  }
  // Both statements share this condition and args. Limit and offset are appended only after the
  // count has run, so the numbers already written into the text stay right.
  std::string where = "d.owner_id = $1::uuid";
  if (!places.empty()) where += " AND (" + places + ")";
  if (!states.empty()) where += " AND (" + states + ")";
  LibraryPage out;
  q.QueryRow("SELECT COUNT(*), (SELECT COUNT(*) FROM documents x WHERE x.owner_id = $1::uuid) FROM documents d WHERE " +
                 where,
             args)
      .Scan(out.Matched, out.All);
  // Rounds up, with at least one page: 41 matches at 20 a page give (41 + 19) / 20 = 3, and no
  // matches give 1, which keeps the clamp's bounds in order. pageSize must be above zero.
  const std::int64_t pages = std::max<std::int64_t>(1, (out.Matched + pageSize - 1) / pageSize);
  out.Page = static_cast<int>(std::clamp<std::int64_t>(page, 1, pages));
  args.emplace_back(std::int64_t{pageSize});
  // Uses the clamped page: a request for page 9 of 3 at 20 a page skips 40 rows.
  args.emplace_back(std::int64_t(out.Page - 1) * pageSize);
  // Left joins keep documents that have no link. Each join repeats the owner check, so a link to
  // another owner's row yields an empty label, not that owner's data. The id ends the sort so that
  // documents created at the same moment keep their order from page to page.
  std::string sql = std::string("SELECT ") + std::string(kDocColumns) +
                    ", COALESCE(p.address_line1, ''), "
                    "COALESCE(tn.full_name || ' (' || TO_CHAR(tc.start_date, 'DD/MM/YYYY') || ')', ''), "
                    "COALESCE((SELECT s.id::text FROM document_signatures s WHERE s.document_id = d.id "
                    "ORDER BY s.signed_at DESC LIMIT 1), ''), "
                    "COALESCE((SELECT r.id::text FROM signing_requests r WHERE r.document_id = d.id "
                    "ORDER BY r.created_at DESC LIMIT 1), ''), "
                    "COALESCE((SELECT r.status FROM signing_requests r WHERE r.document_id = d.id "
                    "ORDER BY r.created_at DESC LIMIT 1), ''), "
                    "EXISTS (SELECT 1 FROM document_signatures s WHERE s.document_id = d.id), "
                    "(SELECT COUNT(*) FROM signing_requests r WHERE r.document_id = d.id "
                    "AND r.status IN ('pending', 'completed')), "
                    "(SELECT COUNT(*) FROM signing_requests r WHERE r.document_id = d.id AND r.status = 'pending') "
                    "FROM documents d "
                    "LEFT JOIN properties p ON p.id = d.property_id AND p.owner_id = d.owner_id "
                    "LEFT JOIN tenancies tc ON tc.id = d.tenancy_id AND tc.owner_id = d.owner_id "
                    "LEFT JOIN tenants tn ON tn.id = tc.tenant_id AND tn.owner_id = d.owner_id "
                    "WHERE " +
                    where + " ORDER BY d.created_at DESC, d.id LIMIT $" + std::to_string(args.size() - 1) +
                    " OFFSET $" + std::to_string(args.size());
  auto rows = q.Query(sql, args);
  while (rows.Next()) scanDocJoined(rows, out.Docs.emplace_back());
  return out;
}

std::vector<LibraryPlace> libraryPlaces(store::Querier& q) {
  // The three branches share one shape of kind, id and label; the general branch selects constants
  // without a table, so it gives one row or none. There is no ORDER BY, so callers must not rely
  // on the order.
  std::vector<LibraryPlace> out;
  // Read from the owner's documents, then the places they name: the cost follows the documents,
  // not the number of properties and tenancies.
  auto rows = q.Query(
      "SELECT 'property', p.id::text, COALESCE(p.address_line1, '') FROM properties p WHERE p.owner_id = $1::uuid "
      "AND p.id IN (SELECT d.property_id FROM documents d WHERE d.owner_id = $1::uuid) "
      "UNION ALL SELECT 'tenancy', tc.id::text, "
      "COALESCE(tn.full_name || ' (' || TO_CHAR(tc.start_date, 'DD/MM/YYYY') || ')', '') FROM tenancies tc "
      "LEFT JOIN tenants tn ON tn.id = tc.tenant_id AND tn.owner_id = tc.owner_id WHERE tc.owner_id = $1::uuid "
      "AND tc.id IN (SELECT d.tenancy_id FROM documents d WHERE d.owner_id = $1::uuid) "
      "UNION ALL SELECT 'general', '', '' WHERE EXISTS (SELECT 1 FROM documents d "
      "WHERE d.owner_id = $1::uuid AND d.property_id IS NULL AND d.tenancy_id IS NULL)",
      {q.OwnerID()});
  while (rows.Next()) {
    LibraryPlace p;
    rows.Scan(p.Kind, p.ID, p.Label);
    out.push_back(std::move(p));
  }
  return out;
}

bool linksBelongToOwner(store::Querier& q, const std::optional<std::string>& propertyID,
                        const std::optional<std::string>& tenantID, const std::optional<std::string>& tenancyID) {
  // Checked before the query because a malformed id would fail the uuid cast with a database
  // error. An unset id is skipped here and passes as null in the SQL, so three unset ids give
  // true.
  for (const auto* id : {&propertyID, &tenantID, &tenancyID})
    if (*id && !runtime::Valid(**id)) return false;
  bool ok = false;
  q.QueryRow(
       "SELECT ($2::uuid IS NULL OR EXISTS (SELECT 1 FROM properties WHERE id = $2::uuid AND owner_id = $1::uuid)) "
       "AND ($3::uuid IS NULL OR EXISTS (SELECT 1 FROM tenants WHERE id = $3::uuid AND owner_id = $1::uuid)) "
       "AND ($4::uuid IS NULL OR EXISTS (SELECT 1 FROM tenancies WHERE id = $4::uuid AND owner_id = $1::uuid))",
       {q.OwnerID(), propertyID ? std::optional(store::NormalizeID(*propertyID)) : std::nullopt,
        tenantID ? std::optional(store::NormalizeID(*tenantID)) : std::nullopt,
        tenancyID ? std::optional(store::NormalizeID(*tenancyID)) : std::nullopt})
      .Scan(ok);
  return ok;
}

int removeAbandonedUploads(Handler& h, runtime::TimePoint before) {
  std::vector<std::string> keys;
  // The statement has no owner condition, as the sweep covers every owner's rows, hence WithAdmin.
  h.DB->WithAdmin([&](store::Querier& q) {
    // Any one sign of use keeps a row: a size, a digest, a retention date, a signature, or a
    // signing request of whatever status.
    auto rows = q.Query(
        "DELETE FROM documents WHERE s3_key <> '' AND size_bytes = 0 AND COALESCE(sha256, '') = '' "
        "AND created_at < $1::timestamptz AND retention_until IS NULL "
        "AND NOT EXISTS (SELECT 1 FROM document_signatures s WHERE s.document_id = documents.id) "
        "AND NOT EXISTS (SELECT 1 FROM signing_requests r WHERE r.document_id = documents.id) "
        "RETURNING s3_key",
        {before});
    while (rows.Next()) rows.Scan(keys.emplace_back());
  });
  // The keys come from rows already deleted, so no remaining step depends on the store. One failed
  // delete does not stop the rest, and the result counts rows, even with no store configured.
  if (auto* docs = s3Client(h))
    for (const auto& k : keys) {
      try {
        docs->Delete(k);
      } catch (const std::exception&) {
      }
    }
  return static_cast<int>(keys.size());
}

}  // namespace handler
