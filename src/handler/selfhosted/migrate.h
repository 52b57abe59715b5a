// Moving an instance's account to the cloud: the ZIP account export the instance writes and the
// cloud's page and route that import it into the signed-in account.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/account/export-cloud (self-hosted edition only): the archive as a download, sent from a
// file; 501 on a store other than the instance's SQLite store; 500 {"error":"export failed"}.
void UIExportToCloud(Handler& h, http::Request& req, http::Response& res);

// GET /app/account/import-self-hosted: the upload page (the cloud edition; 302 /app/account on an
// instance).
void UIImportFromSelfHostedPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/account/import-self-hosted: the archive as the multipart file `archive` or as the raw
// body, imported into the signed-in account; 200 with the summary, 422 {"error":"import failed: ..."},
// 400 for a form without the file, 501 on an instance.
void UIImportFromSelfHosted(Handler& h, http::Request& req, http::Response& res);

// Signed migration documents between an instance and its linked cloud account.
inline constexpr std::uint64_t kMigrationMaxBody = 500ull << 20;
inline constexpr std::chrono::minutes kMigrationTimeout{15};

// Cloud, grant token: GET /api/sh/data-export, the linked account's document signed with the
// cloud's export key (503 without it); POST /api/sh/data-import, an instance's document checked
// against the account's registered machine keys and imported (409 when the account's counts then
// differ from the document's); POST /api/sh/migration-complete, the instance's counts compared with
// the account's.
void SHDataExport(Handler& h, http::Request& req, http::Response& res);
void SHDataImport(Handler& h, http::Request& req, http::Response& res);
void SHMigrationComplete(Handler& h, http::Request& req, http::Response& res);

// Instance: POST /app/settings/migrate/from-cloud and /app/settings/migrate/to-cloud (the settings
// page's buttons, shown once the instance is linked); both answer with a redirect and a flash.
void SHMigrateFromCloud(Handler& h, http::Request& req, http::Response& res);
void SHMigrateToCloud(Handler& h, http::Request& req, http::Response& res);
// The instance's counts of the five counted tables (a failing count as 0).
std::map<std::string, std::int64_t> countSHRows(Handler& h);
// Reports the counts to the cloud; "" on success, else the failure.
std::string postSHMigrationComplete(Handler& h, const std::map<std::string, std::int64_t>& counts);

}  // namespace handler
