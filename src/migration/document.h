// The migration export document: one owner's rows as one JSON object, every row a canonical object
// kept as the bytes it was written as (or received as), with the signed integrity manifest. Built
// by the instance from its database and by the cloud from the owner's rows; read by either side
// with each row's exact bytes, which are hashed and imported as they stand.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "migration/manifest.h"
#include "runtime/clock.h"

namespace store {
class Store;
}

namespace migration {

// One table of the document: its key, the table it comes from, its columns, and what the cloud's
// rows add or convert (columns only the cloud has, times as YYYY-MM-DDTHH:MM:SSZ, casts to text).
struct DocumentTable {
  std::string_view key;
  std::string_view table;
  std::vector<std::string_view> columns;
  std::vector<std::string_view> cloudOnly;
  std::vector<std::string_view> cloudTimes;
  std::vector<std::string_view> cloudText;
  // The form of the document that first carried the table: a document of an older form lacks it,
  // and its manifest (and so its signature) covers only the tables that form had.
  int since = 1;
};
// "owner" first, then the lists, in the document's order: the 15 of the first form, then those
// added since.
const std::vector<DocumentTable>& DocumentTables();

// A document being built or received. Rows point into `text` for a received document and into
// `own` for a built one.
struct ExportDocument {
  ExportDocument() = default;
  ExportDocument(const ExportDocument&) = delete;  // the views would point into the original
  ExportDocument& operator=(const ExportDocument&) = delete;
  ExportDocument(ExportDocument&&) = default;
  ExportDocument& operator=(ExportDocument&&) = default;

  std::int64_t Version = 1;
  std::string ExportedAt;
  std::string Source;
  std::string_view Owner;                            // one row object, or empty for none
  std::vector<std::vector<std::string_view>> Lists;  // the lists, in DocumentTables() order after "owner"
  // Per list, whether the document carries it (a received document of an older form lacks the
  // newer lists; a built one carries every list).
  std::vector<bool> Present;
  std::optional<Manifest> Signed;
  std::string ManifestSig;
  // Storage of the bytes the views above point into.
  std::vector<std::string> own;
  std::string text;
  std::shared_ptr<const void> kept;  // a received document's text held elsewhere (ParseView)
};

// The tables handed to the manifest: "owner" (its row unless none) and the lists the document
// carries, in DocumentTables() order.
std::vector<Table> migrationTables(const ExportDocument& doc);
// Whether the document carries DocumentTables()[table] (always, for the tables of the first form).
bool Carries(const ExportDocument& doc, size_t table);
// Adds the manifest and its signature; sign gets the message and gives the 64-byte signature.
void signExport(ExportDocument& doc, const std::function<std::string(std::string_view)>& sign);
// The document's JSON text (lists without rows as null, "manifest" and "manifest_sig" only when signed).
std::string Serialize(const ExportDocument& doc);
// Reads a received document; each row keeps its exact bytes. Throws FormatError on malformed text.
ExportDocument Parse(std::string text);
// As Parse, for text that lies elsewhere (an upload mapped from disk): keep holds it for as long as
// the document lives.
ExportDocument ParseView(std::string_view text, std::shared_ptr<const void> keep);

// The instance's document: every row of each table (the instance holds one account), read table by
// table in one read transaction, signed with the 64-byte machine key when it is one.
// Errors "<key> query: ...", "owner: ...".
ExportDocument BuildInstanceExport(store::Store& db, runtime::TimePoint now, std::string_view machinePrivKey);

// The cloud's document of one owner: the profile and the 15 lists with the cloud's extra columns,
// times as YYYY-MM-DDTHH:MM:SSZ and a null `accessibility` as "{}", read in one read transaction of
// the owner's scope; signed by sign (message to 64-byte signature) when given.
// Errors "owner: ...", "<key>: ...".
ExportDocument BuildCloudExport(store::Store& db, const std::string& ownerID, runtime::TimePoint now,
                                const std::function<std::string(std::string_view)>& sign);

// An Ed25519 signature (64 bytes) of a message by a 32-byte seed or 64-byte seed-and-public key.
std::string SignEd25519(std::string_view privKey, std::string_view message);

}  // namespace migration
