// The document JSON API: ask for an upload link, confirm the upload, list, delete.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

#include "documents/upload.h"
#include "handler/documents/documents.h"
#include "handler/input.h"
#include "handler/json.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Serves uploads in two steps, plus listing and deletion. InitiateUpload writes a row of size 0
// and returns a link with which the client sends the bytes to the store itself; ConfirmUpload then
// reads the object back and records its size, digest and type, or refuses it and clears it away. A
// row that is never confirmed keeps size 0 and no digest, the mark removeAbandonedUploads looks
// for. Document ids and filters are checked before they reach a uuid cast, and the queries run for
// the owner in the request context.
constexpr std::string_view kSignedText =
    "This document has been digitally signed and cannot be deleted. Signed documents are retained for 7 years.";
// One text for all three links, so the answer does not tell which id failed.
constexpr std::string_view kLinksNotFound = "property, tenant or tenancy not found";

// The number is written out, not derived, and must be kept in line with kMaxAPIUploadBytes.
std::string limitMessage() { return "file exceeds 50 MB limit"; }

std::string rfc3339(runtime::TimePoint t) {
  using namespace std::chrono;
  auto day = floor<days>(t);
  year_month_day ymd{day};
  // Floors to whole seconds, so 09:05:07.9 prints as 09:05:07Z.
  hh_mm_ss<seconds> hms{floor<seconds>(t - day)};
  // A four-digit year needs 20 characters and the terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

// Keys come out in the order they are set here. Absent values are left out, not sent as null, and
// shared_with_tenant appears only when true, so a client must read its absence as false. The
// object key is not part of the output.
ordered_json docJSON(const Document& d) {
  ordered_json j;
  j["id"] = d.ID;
  j["owner_id"] = d.OwnerID;
  if (d.PropertyID) j["property_id"] = *d.PropertyID;
  if (d.TenantID) j["tenant_id"] = *d.TenantID;
  if (d.TenancyID) j["tenancy_id"] = *d.TenancyID;
  j["filename"] = d.Filename;
  j["content_type"] = d.ContentType;
  j["size_bytes"] = d.SizeBytes;
  j["doc_type"] = d.DocType;
  if (!d.Description.empty()) j["description"] = d.Description;
  if (!d.SHA256.empty()) j["sha256"] = d.SHA256;
  j["created_at"] = rfc3339(d.CreatedAt);
  if (!d.DownloadURL.empty()) j["download_url"] = d.DownloadURL;
  if (d.RetentionUntil) j["retention_until"] = rfc3339(*d.RetentionUntil);
  if (d.SharedWithTenant) j["shared_with_tenant"] = true;
  return j;
}

// Thrown by the field readers below when a value has the wrong type, and turned into a 400 by the
// handler. It does not derive from std::exception, so it needs its own catch clause.
struct BadJSON {};

// Missing and null both read as unset, but an empty string comes back as a set value, which the
// caller has to deal with.
std::optional<std::string> optID(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw BadJSON{};
  return it->get<std::string>();
}

// Missing and null read as empty, which leaves it to the caller to decide which fields are
// required. A number is refused, not converted.
std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw BadJSON{};
  return it->get<std::string>();
}

// Only whole numbers pass: 12 is accepted, while 12.0 and a quoted 12 throw. A missing value reads
// as 0.
std::int64_t size(const json& j) {
  auto it = j.find("size_bytes");
  if (it == j.end() || it->is_null()) return 0;
  if (!it->is_number_integer()) throw BadJSON{};
  return it->get<std::int64_t>();
}

// Takes a null store and an empty key so that callers need no checks of their own. A failed delete
// is dropped and does not change the response.
void removeQuietly(store::DocumentStore* docs, const std::string& key) {
  if (!docs || key.empty()) return;
  try {
    docs->Delete(key);
  } catch (const std::exception&) {
  }
}

}  // namespace

void InitiateUpload(Handler& h, http::Request& req, http::Response& res) {
  auto* docs = s3Client(h);
  if (!docs) return writeJSONError(res, 503, "document storage not configured");
  std::string filename, contentType, docType;
  std::int64_t declared = 0;
  std::optional<std::string> propertyID, tenantID, tenancyID;
  try {
    // With exceptions switched off, the parser returns a discarded value for malformed text, so
    // bad syntax and a body that is not an object share one refusal.
    json j = json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw BadJSON{};
    filename = text(j, "filename");
    contentType = text(j, "content_type");
    docType = text(j, "doc_type");
    declared = size(j);
    propertyID = optID(j, "property_id");
    tenantID = optID(j, "tenant_id");
    tenancyID = optID(j, "tenancy_id");
  } catch (const BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  }
  if (filename.empty() || contentType.empty()) return writeJSONError(res, 422, "filename and content_type required");
  if (auto r = input::Check{}
                   .Text({"filename", "File name", 255}, filename)
                   .Text({"content_type", "Content type", 100}, contentType)
                   .Text({"doc_type", "Document type", 50}, docType)
                   .refusal())
    return input::writeRefusal(res, *r);
  // An early refusal based on the client's own figure, which is not stored; exactly 52,428,800
  // bytes still passes.
  if (declared > kMaxAPIUploadBytes) return writeJSONError(res, 413, limitMessage());
  if (docType.empty()) docType = "other";
  // The key's last segment is cleaned; the row keeps the client's last path element.
  std::string name = clientFileName(filename);
  // The id is made here and not by the database because the key contains it and both go into the
  // same insert.
  std::string id = runtime::New();
  std::string key = documentKey(req.ctx.ownerID, id, name);
  // An empty id means no link. It must be cleared here, as linksBelongToOwner treats it as set and
  // would refuse it as malformed.
  for (auto* v : {&propertyID, &tenantID, &tenancyID})
    if (*v && v->value().empty()) v->reset();
  bool linked = true;
  try {
    // The ownership check and the insert share one call, and returning early writes nothing;
    // linked carries the outcome out so that the 404 is sent after the database work is over.
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      linked = linksBelongToOwner(q, propertyID, tenantID, tenancyID);
      if (!linked) return;
      auto norm = [](const std::optional<std::string>& v) {
        return v ? std::optional(store::NormalizeID(*v)) : std::nullopt;
      };
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, tenant_id, tenancy_id, s3_key, filename, content_type, "
          "size_bytes, doc_type, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, $6, $7, $8, 0, "
          "$9, $10)",
          {id, q.OwnerID(), norm(propertyID), norm(tenantID), norm(tenancyID), key, name, contentType, docType,
           h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("InitiateUpload", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (!linked) return writeJSONError(res, 404, kLinksNotFound);
  std::string url;
  try {
    // Made only once the row exists. If it fails, the row stays unconfirmed, and
    // removeAbandonedUploads collects it later.
    url = docs->PresignPut(key, contentType);
  } catch (const std::exception& e) {
    logging::Error("InitiateUpload: presign failed", {{"err", e.what()}});
    return writeJSONError(res, 502, "could not generate upload URL");
  }
  writeJSON(res, 201, ordered_json{{"upload_url", url}, {"document_id", id}, {"s3_key", key}});
}

void ConfirmUpload(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!validDocID(id)) return writeJSONError(res, 400, "invalid id");
  id = store::NormalizeID(id);
  std::int64_t declared = 0;
  try {
    // An empty body is read as an empty object, so a confirmation need not declare a size.
    json j = json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw BadJSON{};
    declared = size(j);
  } catch (const BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  }
  auto* docs = s3Client(h);
  std::string key;
  bool found = false;
  try {
    // The key comes from the owner's row and not from the request. This read ends before the
    // object is fetched, so no database work stays open during the download.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      found = q.QueryRow("SELECT s3_key FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
                  .TryScan(key);
    });
  } catch (const std::exception& e) {
    logging::Error("ConfirmUpload: read", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  auto removeDocument = [&] {
    removeQuietly(docs, key);
    // A failed row delete is logged and goes no further, so the caller can still send the refusal
    // that led here.
    try {
      h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
        q.Exec(
            "DELETE FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid "
            "AND NOT EXISTS (SELECT 1 FROM document_signatures s WHERE s.document_id = $1::uuid)",
            {id, q.OwnerID()});
      });
    } catch (const std::exception& e) {
      logging::Error("ConfirmUpload: delete", {{"err", e.what()}});
    }
  };
  // An oversized figure gets 413 whether or not the row exists; found limits the clean-up to a
  // document of this owner.
  if (declared > kMaxAPIUploadBytes) {
    if (found) removeDocument();
    return writeJSONError(res, 413, limitMessage());
  }
  if (!found) return writeJSONError(res, 404, "document not found");
  // The stored object itself decides: its length, its digest and its type.
  std::optional<std::string> stored;
  if (docs && !key.empty()) {
    try {
      stored = docs->GetObject(key);
    } catch (const store::DocumentNotFound&) {
    } catch (const std::exception& e) {
      logging::Warn("ConfirmUpload: fetch failed", {{"err", e.what()}});
    }
  }
  // These starting values stand when no object was read: the row gets the declared size and an
  // empty digest, and the null type makes COALESCE keep the one already there.
  std::int64_t sizeBytes = declared;
  std::string digest;
  std::optional<std::string> contentType;
  if (stored) {
    sizeBytes = static_cast<std::int64_t>(stored->size());
    // Measured again on the real bytes, since the declared size may be missing or wrong.
    if (sizeBytes > kMaxAPIUploadBytes) {
      removeDocument();
      return writeJSONError(res, 413, limitMessage());
    }
    auto type = documents::detectUploadContentType(*stored, key);
    // Drops any parameters, so text/html; charset=utf-8 becomes text/html. Without a semicolon,
    // find returns npos and substr keeps the whole string.
    std::string bare = type.contentType.substr(0, type.contentType.find(';'));
    if (!type.accepted) {
      removeDocument();
      return writeJSONError(res, 415, "unsupported file type (" + bare + ")");
    }
    // Plain UTF-8 text is the one type recorded with its charset; the others are recorded bare.
    contentType = type.contentType == "text/plain; charset=utf-8" ? type.contentType : bare;
    digest = sha256Hex(*stored);
  }
  Document d;
  bool updated = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      std::string columns(kDocColumns);
      // The UPDATE gives its table no alias, so the prefix has to go: d.id::text becomes id::text.
      // The loop erases each d. it finds, wherever it stands, so kDocColumns must not gain text
      // that contains that pair for another reason.
      for (size_t at = columns.find("d."); at != std::string::npos; at = columns.find("d.", at)) columns.erase(at, 2);
      // The scan targets repeat the order of kDocColumns and must change with it.
      updated = q.QueryRow(
                     "UPDATE documents SET size_bytes = $3, sha256 = $4, content_type = COALESCE($5, "
                     "content_type) WHERE id = $1::uuid AND owner_id = $2::uuid RETURNING " +
                         columns,
                     {id, q.OwnerID(), sizeBytes, digest, contentType})
                    .TryScan(d.ID, d.OwnerID, d.PropertyID, d.TenantID, d.TenancyID, d.S3Key, d.Filename, d.ContentType,
                             d.SizeBytes, d.DocType, d.Description, d.SHA256, d.CreatedAt, d.RetentionUntil,
                             d.SharedWithTenant);
    });
  } catch (const std::exception& e) {
    logging::Error("ConfirmUpload: update", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  // The row was there at the first read but can be deleted while the object is being fetched; the
  // update then matches nothing.
  if (!updated) return writeJSONError(res, 404, "document not found");
  writeJSON(res, 200, docJSON(d));
}

void ListDocuments(Handler& h, http::Request& req, http::Response& res) {
  auto* docs = s3Client(h);
  if (!docs) return writeJSONError(res, 503, "document storage not configured");
  // A filter left unset is sent as null, which makes its condition true; the ones that are set
  // must all match.
  std::optional<std::string> filters[3];
  // The order is tied to the query: entries 0, 1 and 2 become $2, $3 and $4.
  const char* names[3] = {"property_id", "tenant_id", "tenancy_id"};
  for (int i = 0; i < 3; ++i) {
    std::string v = req.Query(names[i]);
    if (v.empty()) continue;
    if (!validDocID(v)) return writeJSONError(res, 400, "invalid filter id");
    filters[i] = store::NormalizeID(v);
  }
  std::vector<Document> list;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto rows = q.Query("SELECT " + std::string(kDocColumns) +
                              " FROM documents d WHERE d.owner_id = $1::uuid "
                              "AND ($2::uuid IS NULL OR d.property_id = $2::uuid) "
                              "AND ($3::uuid IS NULL OR d.tenant_id = $3::uuid) "
                              "AND ($4::uuid IS NULL OR d.tenancy_id = $4::uuid) ORDER BY d.created_at DESC",
                          {q.OwnerID(), filters[0], filters[1], filters[2]});
      while (rows.Next()) scanDoc(rows, list.emplace_back());
    });
  } catch (const std::exception& e) {
    logging::Error("ListDocuments", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  // Set to an array explicitly, so that an owner without documents gets [] and not null.
  ordered_json out = ordered_json::array();
  for (auto& d : list) {
    if (!d.S3Key.empty()) {
      try {
        // Links are made after the database read is over. A document whose link cannot be made is
        // still listed, just without download_url.
        d.DownloadURL = docs->PresignGet(d.S3Key, d.Filename);
      } catch (const std::exception&) {
      }
    }
    out.push_back(docJSON(d));
  }
  writeJSON(res, 200, out);
}

void DeleteDocument(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!validDocID(id)) return writeJSONError(res, 400, "invalid id");
  id = store::NormalizeID(id);
  auto* docs = s3Client(h);
  // Checked before the row is touched, because the row is what records the object's key.
  if (!docs) return writeJSONError(res, 503, "document storage not configured");
  bool isSigned = false, found = false;
  std::string key;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The signature check and the delete share one transaction: a failing check deletes nothing.
      // A future retention date counts as signed (a relayed signature leaves only that here).
      q.QueryRow(
           "SELECT EXISTS (SELECT 1 FROM document_signatures WHERE document_id = $1::uuid AND owner_id = $2::uuid) "
           "OR EXISTS (SELECT 1 FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid "
           "AND retention_until > $3::timestamptz)",
           {id, q.OwnerID(), h.clock().Now()})
          .Scan(isSigned);
      // Leaves found false, which is why the signed answer below has to be tested before the 404.
      if (isSigned) return;
      found = q.QueryRow("DELETE FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid RETURNING s3_key",
                         {id, q.OwnerID()})
                  .TryScan(key);
    });
  } catch (const std::exception& e) {
    logging::Error("DeleteDocument", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (isSigned) return writeJSONError(res, 403, kSignedText);
  if (!found) return writeJSONError(res, 404, "document not found");
  // The object goes last: had the row's delete failed, the handler would have returned 500 above
  // with the file still in place.
  removeQuietly(docs, key);
  // A 204 response carries no body.
  res.status = 204;
  res.body.clear();
}

}  // namespace handler
