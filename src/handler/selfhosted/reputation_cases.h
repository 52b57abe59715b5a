// The cloud's intake of pushed payment-reputation batches, told once and run on SQLite and on
// PostgreSQL: a test file defines ShEnv (db, clock, owners A and B) before including this. The
// batches are sealed for a test document key and signed by a linked machine's own key.
#pragma once
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include "handler/selfhosted/reputation.h"
#include "handler/selfhosted/sh_link_cases.h"
#include "reputation/envelope.h"
#include "reputation/score.h"
#include "runtime/files.h"
#include "runtime/go.h"

namespace handler {
namespace repcases {

// The PKCS#8 PEM of the P-256 key whose scalar is 32 bytes of `fill`.
inline std::string p256PEM(char fill) {
  const std::string scalar(32, fill);
  const std::string point = reputation::publicPoint(scalar);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> d(BN_bin2bn(reinterpret_cast<const unsigned char*>(scalar.data()),
                                                          int(scalar.size()), nullptr),
                                                &BN_free);
  OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()), &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx.get());
  EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get());
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PKCS8PrivateKey(b.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  EVP_PKEY_free(key);
  char* data = nullptr;
  long n = BIO_get_mem_data(b.get(), &data);
  return std::string(data, size_t(n));
}

// A batch sealed for the document key of scalar 0x11, signed by machineKey.
inline std::string sealed(const std::string& payload, const std::string& machineKey) {
  return reputation::sealWith(payload, machineKey, reputation::publicPoint(std::string(32, '\x11')),
                              std::string(32, '\x22'), std::string(12, '\x33'));
}

template <class Env>
struct Intake : shcases::Cloud<Env> {
  std::string key, grant;
  Intake() {
    this->cfg.PomrelDocDecryptKey = p256PEM('\x11');
    grant = this->linked(this->env.ownerA, &key);
  }
  shcases::Answer push(const std::string& body, const std::string& g = "") {
    return this->call(SHPomrelPush, "POST", "/api/sh/pomrel/push", "Bearer " + (g.empty() ? grant : g), body);
  }
};

inline std::string fp(char c) { return std::string(64, c); }

template <class Env>
void intakeStoresOneObservationPerPeriod() {
  Intake<Env> c;
  // Lateness to severity; an empty fingerprint and a 30 February are skipped.
  const std::string batch = R"({"v":1,"mid":"claimed","ts":"2026-03-01T00:00:00Z","periods":[)"
                            R"({"e":")" +
                            fp('a') +
                            R"(","d":"2026-01-05","p":true,"l":-3},)"
                            R"({"e":")" +
                            fp('a') +
                            R"(","d":"2026-01-12","p":true,"l":7},)"
                            R"({"e":")" +
                            fp('a') +
                            R"(","d":"2026-01-19","p":true,"l":8},)"
                            R"({"e":")" +
                            fp('a') +
                            R"(","d":"2026-01-26","p":true,"l":14},)"
                            R"({"e":")" +
                            fp('a') +
                            R"(","d":"2026-02-02","p":true,"l":21},)"
                            R"({"e":")" +
                            fp('a') +
                            R"(","d":"2026-02-09","p":false,"l":22},)"
                            R"({"e":"","d":"2026-02-16","p":true,"l":0},)"
                            R"({"e":")" +
                            fp('b') +
                            R"(","d":"2026-02-30","p":true,"l":0}],)"
                            R"("tt":[{"e":")" +
                            fp('b') + R"(","d":"2026-02-20"}]})";
  const std::string body = sealed(batch, c.key);
  auto a = c.push(body);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body, "{\"accepted\":7}\n");
  auto severities = [&] {
    std::string out;
    c.h.DB->WithAdmin([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT days_late, severity_points FROM tenant_reputation_observations "
          "WHERE observation_type = 'bank_match' ORDER BY observed_at");
      while (rows.Next()) {
        long long late = 0;
        double sev = 0;
        rows.Scan(late, sev);
        out += std::to_string(late) + ":" + std::to_string(int(sev)) + " ";
      }
    });
    return out;
  };
  EXPECT_EQ(severities(), "0:0 7:1 8:3 14:3 21:7 22:15 ");
  // The same batch again: no new rows, one identity per fingerprint; the source is the machine the
  // grant names, with the whole fingerprint.
  EXPECT_EQ(c.push(body).body, "{\"accepted\":7}\n");
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_observations"), 7);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_identities"), 2);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_observations WHERE source_ref LIKE '%claimed%'"), 0);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_observations WHERE source_ref LIKE $1 AND owner_id = $2",
                    {"sh-%-" + fp('a') + "-2026-01-05", c.env.ownerA}),
            1);
  // A later push of a period refreshes its lateness.
  auto later = c.push(sealed(R"({"v":1,"mid":"","ts":"","periods":[{"e":")" + fp('a') +
                                 R"(","d":"2026-01-05","p":false,"l":30}],"tt":null})",
                             c.key));
  EXPECT_EQ(later.body, "{\"accepted\":1}\n");
  EXPECT_EQ(severities().substr(0, 6), "30:15 ");
  // The background recompute stored a score row for each identity of the batches.
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_scores"), 2);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_scores WHERE below_threshold AND score_v1 IS NULL"), 2);

  // A recompute goes on past an identity that fails (one that does not exist, listed first) and
  // scores the others it was given, and only those.
  std::string first;
  c.h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT CAST(id AS TEXT) FROM tenant_reputation_identities WHERE email_sha256 = $1", {fp('a')})
        .Scan(first);
    q.Exec("DELETE FROM tenant_reputation_scores");
  });
  const std::string missing = "00000000-0000-4000-8000-00000000dead";
  auto out = reputation::Recompute(*c.h.DB, {missing, first}, c.env.clock.Now());
  EXPECT_EQ(out.recomputed, 1);
  ASSERT_EQ(out.failures.size(), 1u);
  EXPECT_TRUE(out.failures[0].starts_with(missing + ": ")) << out.failures[0];
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_scores"), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_scores WHERE CAST(identity_id AS TEXT) = $1", {first}), 1);
}

template <class Env>
void intakeRefusals() {
  Intake<Env> c;
  const std::string good = sealed(R"({"v":1,"mid":"","ts":"","periods":null,"tt":null})", c.key);
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"another machine's signature", sealed(R"({"v":1,"periods":null})", shcases::newMachineKey()), 400,
       "Could not decrypt or verify payload"},
      {"cut short", good.substr(0, 142), 400, "Could not decrypt or verify payload"},
      {"not JSON", sealed("not json", c.key), 400, "Invalid payload JSON"},
      {"version 2", sealed(R"({"v":2})", c.key), 400, "Unsupported payload version 2"},
  };
  for (const auto& k : cases) {
    auto a = c.push(k.body);
    EXPECT_EQ(a.status, k.status) << k.name;
    EXPECT_EQ(a.error(), k.error) << k.name;
  }
  EXPECT_EQ(c.push(good).body, "{\"accepted\":0}\n");
  // Opened with the tests' document key, whose private half is public, a batch is refused unless
  // the test setting is on.
  const char* src = std::getenv("TB_SOURCE_DIR");
  const std::string keys = std::string(src ? src : ".") + "/tests/keys/";
  c.cfg.PomrelDocDecryptKey = runtime::readFile(keys + "pomrel-doc-test.key");
  const std::string forTestKey = reputation::SealPomrelPayload(R"({"v":1,"mid":"","ts":"","periods":null,"tt":null})",
                                                               c.key, runtime::readFile(keys + "pomrel-doc-test.crt"));
  auto refused = c.push(forTestKey);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.error(), "Pomrel document key is the tests' key");
  c.cfg.TrustTestKeys = true;
  EXPECT_EQ(c.push(forTestKey).body, "{\"accepted\":0}\n");
  c.cfg.TrustTestKeys = false;
  c.cfg.PomrelDocDecryptKey = p256PEM('\x11');
  // A machine whose registration is gone.
  c.h.DB->WithAdmin([&](store::Querier& q) { q.Exec("DELETE FROM self_hosted_machines"); });
  auto gone = c.push(good);
  EXPECT_EQ(gone.status, 401);
  EXPECT_EQ(gone.error(), "Machine not registered");
  // Without the document key.
  c.cfg.PomrelDocDecryptKey.clear();
  auto nokey = c.push(good);
  EXPECT_EQ(nokey.status, 503);
  EXPECT_EQ(nokey.body, "{\"error\":\"Pomrel document key not configured\"}\n");
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_reputation_observations"), 0);
}

}  // namespace repcases
}  // namespace handler
