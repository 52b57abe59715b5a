// Health and key-set endpoints: GET /healthz and GET /.well-known/jwks.json.
#pragma once
#include <optional>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void Health(Handler& h, http::Request& req, http::Response& res);
void JWKS(Handler& h, http::Request& req, http::Response& res);

// The schema version in use: PostgreSQL's schema_migrations, else SQLite's schema_version,
// else the build's required migration number.
long long currentSchemaVersion(Handler& h);
// The build's required migration number: the decimal value of its digits.
long long requiredMigration();
// Dials the SMTP server, reads its greeting, upgrades with STARTTLS when offered (certificate
// verified), and quits. Returns the failure's message, or nothing when the server answered.
std::optional<std::string> checkSMTP(const std::string& host, const std::string& port);
// HEADs the bucket's address (virtual-hosted at AWS, or endpoint/bucket) within 3 seconds; only a
// 404 or no answer fails ("bucket not found (404)", or the transport's message).
std::optional<std::string> checkS3(const std::string& bucket, const std::string& region, const std::string& endpoint = {});
// The key-set document for a PEM private key (or a path to one); nothing when unusable.
std::optional<std::string> buildJWKS(const std::string& source, const std::string& keyID);

}  // namespace handler
