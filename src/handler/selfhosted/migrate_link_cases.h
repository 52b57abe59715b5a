// The cloud's ends of the signed migration, told once and run on SQLite and on PostgreSQL: a test
// file defines ShEnv (db, clock, owners A and B) before including this.
#pragma once
#include <gtest/gtest.h>

#include "handler/selfhosted/migrate.h"
#include "handler/selfhosted/sh_link_cases.h"
#include "migration/document.h"
#include "migration/manifest.h"
#include "runtime/buildinfo.h"
#include "runtime/release.h"

namespace handler {
namespace migratelink {

template <class Env>
void cloudEndsAnswer() {
  shcases::Cloud<Env> c;
  std::string key;
  const std::string grant = c.linked(c.env.ownerA, &key);
  auto call = [&](void (*f)(Handler&, http::Request&, http::Response&), const char* method, const std::string& path,
                  const std::string& body) { return c.call(f, method, path, "Bearer " + grant, body); };

  // The export: refused without the cloud's export key; signed with it, verifiable with the key
  // the build carries, ending with a line feed.
  auto nokey = call(SHDataExport, "GET", "/api/sh/data-export", "");
  EXPECT_EQ(nokey.status, 503);
  const char* src = std::getenv("TB_SOURCE_DIR");
  c.cfg.SHExportSigningKeyPath = std::string(src ? src : ".") + "/tests/keys/cloud-export-test.key";
  // The tests' key, whose private half is public, signs nothing unless the test setting is on.
  auto testKey = call(SHDataExport, "GET", "/api/sh/data-export", "");
  EXPECT_EQ(testKey.status, 503);
  EXPECT_EQ(testKey.error(), "Migration export signing key is the tests' key");
  c.cfg.TrustTestKeys = true;
  auto exported = call(SHDataExport, "GET", "/api/sh/data-export", "");
  ASSERT_EQ(exported.status, 200) << exported.body;
  ASSERT_TRUE(exported.body.ends_with("}\n"));
  auto doc = migration::Parse(exported.body.substr(0, exported.body.size() - 1));
  EXPECT_EQ(doc.Source, "cloud");
  ASSERT_TRUE(doc.Signed);
  auto pub = runtime::Ed25519PublicKeyFromPEM(buildinfo::kCloudExportPublicKey);
  ASSERT_TRUE(pub);
  EXPECT_NO_THROW(migration::VerifyAgainst(*pub, doc.ManifestSig, migration::migrationTables(doc), *doc.Signed));

  // The import refuses before writing anything.
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"not JSON", "{", 400, "Invalid or oversized JSON body"},
      {"version 2", R"({"version":2,"source":"self_hosted","owner":null})", 400, "Unsupported export version: 2"},
      {"unsigned", R"({"version":1,"source":"self_hosted","owner":null})", 403,
       "Unsigned migration export. Update your self-hosted binary to a version that signs migrations, then retry."},
      {"signed by the cloud, not by a machine of the account", exported.body.substr(0, exported.body.size() - 1), 403,
       "The export failed signature and integrity verification; nothing was imported."},
  };
  for (const auto& k : cases) {
    auto a = call(SHDataImport, "POST", "/api/sh/data-import", k.body);
    EXPECT_EQ(a.status, k.status) << k.name << ": " << a.body;
    EXPECT_EQ(a.error(), k.error) << k.name;
  }

  // The count check: equal counts pass, any difference is named with the cloud's count.
  const std::string zero = R"({"documents":0,"properties":0,"tenancies":0,"tenants":0,"transactions":0})";
  auto same = call(SHMigrationComplete, "POST", "/api/sh/migration-complete", zero);
  EXPECT_EQ(same.status, 200) << same.body;
  EXPECT_EQ(same.j()["ok"], true);
  auto differ = call(SHMigrationComplete, "POST", "/api/sh/migration-complete", R"({"properties":3})");
  EXPECT_EQ(differ.status, 409);
  EXPECT_EQ(differ.j()["mismatches"], nlohmann::json({{"properties", 0}}));
  auto big = call(SHMigrationComplete, "POST", "/api/sh/migration-complete", zero + std::string(65536, ' '));
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(big.error(), "invalid or oversized JSON body");
}

}  // namespace migratelink
}  // namespace handler
