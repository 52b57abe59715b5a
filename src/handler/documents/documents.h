// The document library's records and store: the Document record, the joined row the library
// reads, the store in use, object keys and names, archiving a generated PDF, the retention rule of
// signed documents, and the owner-scoped reads and writes the pages and the JSON API share.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/document.h"
#include "runtime/clock.h"

namespace store {
class Querier;
class Row;
class DocumentStore;
}  // namespace store

namespace handler {

using Document = model::Document;

// The fifteen stored columns, in the record's order, of `documents` aliased d.
extern const std::string_view kDocColumns;

// Fills the first fifteen fields from a row selecting kDocColumns.
void scanDoc(store::Row& row, Document& d);
// Fills every field but DownloadURL from one row of the joined library statement (23 columns).
void scanDocJoined(store::Row& row, Document& d);

// The document store in use; null when none is configured.
store::DocumentStore* s3Client(const Handler& h);

// The last element of a client's file name (after the last "/" or "\", a drive prefix gone),
// without control characters; "file" when nothing is left.
std::string clientFileName(std::string_view name);
// A file name fit as a key's last segment: control characters removed, "." and ".." (and an
// empty name) become "file", "/" and "\" become "_", cut to 150 bytes on a UTF-8 boundary.
std::string keySegment(std::string_view fileName);
// The name with its last extension replaced by ".pdf" (appended when it has none).
std::string pdfName(std::string_view fileName);
// Lower-case hexadecimal SHA-256.
std::string sha256Hex(std::string_view data);

// The library document's key: owner, "/docs/", id, "/", keySegment(fileName).
std::string documentKey(std::string_view ownerID, std::string_view docID, std::string_view fileName);

// A generated PDF filed in the library, object first and row second: with no store, or when the
// store refuses, nothing is filed (logged under `feature`) and the feature goes on. The id is made
// by the caller beforehand (the letter prints it). Returns whether the row was written.
struct GeneratedPDF {
  std::string DocumentID;
  std::string OwnerID;
  std::optional<std::string> PropertyID;
  std::optional<std::string> TenancyID;
  std::string Filename;
  std::string DocType;
  std::string Description;
  std::string Bytes;
  bool SharedWithTenant = false;
  // The owner's document of this id is replaced (its file, name, size, hash and description; its
  // type, links and signatures stay) instead of a new one added.
  bool Replace = false;
};
bool archiveGeneratedPDF(Handler& h, std::string_view feature, const GeneratedPDF& pdf);

// A signature made at signedAt on the owner's document: retention_until raised to at least
// signedAt + 7 years (never shortened), then the store asked to retain the object until the
// stored date (only when the row has a key). A store refusal is a warning under `feature`.
// Throws store::Error when the update fails.
// The retention date of a signature made at signedAt: 7 calendar years later (29 February to
// 1 March in a year without one).
runtime::TimePoint retentionUntil(runtime::TimePoint signedAt);
void applySigningRetention(Handler& h, std::string_view ownerID, std::string_view documentID,
                           runtime::TimePoint signedAt, std::string_view feature);

// A filter chip of the library as a request names it: "general" (linked to nothing), "signed",
// "esigned", "property:<id>" or "tenancy:<id>" (the id lower-cased); nullopt when it reads as none.
std::optional<std::string> libraryFilterChip(std::string_view text);

// One page of the owner's documents joined for the library, newest first: those matching one of
// the chosen places (general, a property, a tenancy) when any is chosen, and one of the chosen
// signing states (signed, e-signed) when any is; page (from 1) cut to the last. The counts are of
// the documents the chips match and of all the owner's. Two statements.
struct LibraryPage {
  std::vector<Document> Docs;
  std::int64_t Matched = 0, All = 0;
  int Page = 1;
};
LibraryPage listLibraryDocuments(store::Querier& q, const std::vector<std::string>& chips, int page, int pageSize);

// The places the owner's documents are linked to, one statement: each property and tenancy with a
// document ("property"/"tenancy", id, label), and ("general", "", "") when a document is linked to
// nothing.
struct LibraryPlace {
  std::string Kind, ID, Label;
};
std::vector<LibraryPlace> libraryPlaces(store::Querier& q);

// Whether each of the ids that is set names a row of the owner (property, tenant, tenancy).
bool linksBelongToOwner(store::Querier& q, const std::optional<std::string>& propertyID,
                        const std::optional<std::string>& tenantID, const std::optional<std::string>& tenancyID);

// Removes upload rows never completed (a key, size 0, no digest) created before `before`, with
// their objects; returns how many rows went. For the daily clean-up job.
int removeAbandonedUploads(Handler& h, runtime::TimePoint before);

// The library's id check: 36 characters, hyphens at 9, 14, 19, 24, hexadecimal elsewhere.
bool validDocID(std::string_view id);

// A document's file name as an archive entry name: the nine characters " * / : < > ? \ | become
// "_", control characters are dropped and bytes that are not UTF-8 become U+FFFD.
std::string exportSafeFilename(std::string_view name);

// Pages and the JSON API.
void UIDocumentsList(Handler& h, http::Request& req, http::Response& res);
void UIDocumentUploadPage(Handler& h, http::Request& req, http::Response& res);
void UIDocumentUpload(Handler& h, http::Request& req, http::Response& res);
void InitiateUpload(Handler& h, http::Request& req, http::Response& res);
void ConfirmUpload(Handler& h, http::Request& req, http::Response& res);
void ListDocuments(Handler& h, http::Request& req, http::Response& res);
void DeleteDocument(Handler& h, http::Request& req, http::Response& res);
void UIDownloadAccount(Handler& h, http::Request& req, http::Response& res);
// The account archive's two statements of the latest rows ($1 the owner): its 2,000 latest bank
// lines, and its 2,000 latest communications, newest first.
std::string accountArchiveLinesSQL();
std::string accountArchiveCommunicationsSQL();

// The request body cap of the upload form: 11 MiB, so a file of the full 10 MiB fits with its
// multipart framing.
inline constexpr std::size_t kUploadFormBodyBytes = 11u << 20;
inline constexpr std::int64_t kMaxUploadFileBytes = 10 * 1024 * 1024;
inline constexpr std::int64_t kMaxAPIUploadBytes = 50 * 1024 * 1024;

}  // namespace handler
