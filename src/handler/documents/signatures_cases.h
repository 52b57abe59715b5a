// The landlord's signature and the public verification pages on a store of either database:
// signatures_test.cpp runs these on SQLite, signatures_pg_test.cpp on PostgreSQL.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "handler/documents/documents.h"
#include "handler/documents/signatures.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "runtime/signer.h"
#include "store/documents.h"
#include "store/store.h"

namespace sigtest {

// The document store in memory, remembering retention asks.
struct MemDocs final : store::DocumentStore {
  // Object bytes by key, filled by PutObject or directly by Harness::document.
  std::map<std::string, std::string> objects;
  // The last date asked for each key. It is a record for the tests to read: Delete and PutObject
  // do not consult it.
  std::map<std::string, runtime::TimePoint> retained;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override {
    // A missing key throws the store's own exception type, so handlers meet the same kind of
    // failure as with a real store.
    auto it = objects.find(std::string(key));
    if (it == objects.end()) throw store::DocumentNotFound("mem: missing");
    return it->second;
  }
  // The three presign methods return fixed addresses that differ in their prefix, so a test can
  // tell which one was called. They do not check that the object exists.
  std::string PresignGet(std::string_view key, std::string_view) override {
    return "https://docs.test/" + std::string(key);
  }
  std::string PresignGetInline(std::string_view key, std::string_view) override {
    return "https://docs.test/i/" + std::string(key);
  }
  std::string PresignPut(std::string_view key, std::string_view) override {
    return "https://docs.test/p/" + std::string(key);
  }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = data;
  }
  void SetRetention(std::string_view key, runtime::TimePoint until) override { retained[std::string(key)] = until; }
};

// A fixed 32-byte seed of consecutive values, so each run gets the same key: seed(1) holds 1 to 32
// and seed(40) holds 40 to 71, which gives two different signers.
inline std::string seed(char first) {
  std::string s;
  for (int i = 0; i < 32; ++i) s += char(first + i);
  return s;
}

// 2025-03-05T01:07:09.123456Z: 14:07:09 in Wellington (NZDT), 11:07:09 in Brisbane (AEST).
inline runtime::TimePoint kSignTime = runtime::TimePoint(std::chrono::duration_cast<runtime::TimePoint::duration>(
    std::chrono::seconds(1741136829) + std::chrono::microseconds(123456)));
// The SHA-256 of zero bytes, which is what a document created from an empty string must show.
inline const std::string kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Joins a real store to a fake clock, an in-memory document store and a fixed signing key, and
// calls the handlers directly without a router. The handler points at the other members, so a
// Harness must not be copied or moved, and the store passed in must outlive it.
struct Harness {
  store::Store& db;
  std::string A, B;
  runtime::FakeClock clock{kSignTime};
  runtime::Config cfg;
  MemDocs docs;
  handler::Handler h;

  Harness(store::Store& d, std::string a, std::string b) : db(d), A(std::move(a)), B(std::move(b)) {
    // The cases expect the cloud edition's behaviour: the signature is made with h.Signer and its
    // row is written to this store.
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
    h.Signer = runtime::Signer::FromSeed(seed(1));
  }

  // Creates an unsigned document: the row sets no retention date and no signature names it. The
  // object and the row share one key, and sha256 is taken from the same bytes, which matters
  // because signing uses the stored hash and does not read the object again.
  std::string document(const std::string& owner, const std::string& bytes, const std::string& name = "lease.pdf") {
    std::string id = runtime::New();
    std::string key = handler::documentKey(owner, id, name);
    docs.objects[key] = bytes;
    db.WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes, doc_type, sha256) "
          "VALUES ($1::uuid, $2::uuid, $3, $4, 'application/pdf', $5, 'other', $6)",
          {id, owner, key, name, static_cast<long long>(bytes.size()), handler::sha256Hex(bytes)});
    });
    return id;
  }

  std::string one(const std::string& sql, store::Args args = {}) {
    std::string out = "<none>";
    db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).TryScan(out); });
    return out;
  }

  http::Request request(const std::string& owner, const std::string& method, const std::string& target) {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    // An empty owner stands for a visitor who is not logged in, as on the public verification
    // pages.
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    // This address must come back in the signature row's signer_ip, which the signing case checks.
    r.ctx.clientIP = "203.0.113.9";
    r.headers.Set("User-Agent", "TestAgent/1");
    return r;
  }

  using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      const std::string& id = "", const std::string& form = "") {
    auto r = request(owner, method, target);
    // No router fills in the path parameters, so the id is supplied here. That is why many cases
    // can pass "/x" as the target; the target's query still counts where a flash is tested.
    if (!id.empty()) r.params.emplace_back("id", id);
    if (!form.empty()) {
      r.body = form;
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    http::Response res;
    fn(h, r, res);
    return res;
  }

  http::Response upload(const std::string& data, const std::string& name = "lease.pdf") {
    auto r = request("", "POST", "/verify/document");
    const std::string b = "bNdRy77";
    // The blank line ends the part's headers, and the CRLF before the closing boundary belongs to
    // the boundary, not to the data. An empty string therefore arrives as a file of exactly zero
    // bytes, and the size test below counts only the file's own bytes.
    r.body = "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
             "\"\r\nContent-Type: application/pdf\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
    r.headers.Set("Content-Type", "multipart/form-data; boundary=" + b);
    http::Response res;
    handler::VerifyDocumentUpload(h, r, res);
    return res;
  }
};

// Searches the raw HTML, so expected text must be written as rendered, entities such as &middot;
// included.
inline bool has(const http::Response& res, const std::string& text) { return res.body.find(text) != std::string::npos; }

// The landlord signs the empty document at the fixed time; every public page judges it.
inline void signAndVerifyCases(Harness& f) {
  // The steps build on one another: this document is signed once, then read through each public
  // page, and its row is altered near the end. A new check that needs a valid signature belongs
  // before the nonce is changed.
  const std::string doc = f.document(f.A, "");
  auto page = f.call(handler::UIDocumentSign, f.A, "GET", "/app/documents/" + doc + "/sign", doc);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_TRUE(has(page, kEmptyHash));
  EXPECT_FALSE(has(page, "already-signed"));

  // The handler accepts nothing but "on", so "yes" counts as no consent and sends the user back to
  // the form without signing.
  auto noConsent = f.call(handler::UIDocumentSignConfirm, f.A, "POST", "/x", doc, "consent=yes");
  EXPECT_EQ(noConsent.headers.Get("Location"), "/app/documents/" + doc + "/sign?flash=flash.must_agree_to_sign");

  auto done = f.call(handler::UIDocumentSignConfirm, f.A, "POST", "/x", doc, "consent=on");
  ASSERT_EQ(done.status, 303) << done.body;
  std::string loc = done.headers.Get("Location");
  ASSERT_EQ(loc.substr(0, 8), "/verify/");
  // "/verify/" is 8 characters and the id 36, so the flash begins at position 44.
  std::string sig = loc.substr(8, 36);
  EXPECT_EQ(loc.substr(44), "?flash=flash.doc_signed");
  // The 'null' shows that the empty SigningRequestID was stored as NULL.
  EXPECT_EQ(f.one("SELECT signer_role || '|' || signer_ip || '|' || COALESCE(signing_request_id::text, 'null') FROM "
                  "document_signatures WHERE id = $1::uuid",
                  {sig}),
            "landlord|203.0.113.9|null");
  // The match depends on dump() writing no space after the colon.
  EXPECT_NE(f.one("SELECT metadata FROM document_signatures WHERE id = $1::uuid", {sig}).find("\"method\":\"web_ui\""),
            std::string::npos);
  // Retained 7 calendar years from the signing time, in the row and in the store.
  auto until = store::ParseTime(f.one("SELECT retention_until FROM documents WHERE id = $1::uuid", {doc}));
  // Asserted before it is dereferenced below; an unset retention date would end the case here.
  ASSERT_TRUE(until);
  // Only the year moves, from 2025 to 2032; the microseconds survive the trip through the
  // database.
  EXPECT_EQ(store::FormatTime(*until), "2032-03-05 01:07:09.123456");
  EXPECT_EQ(f.docs.retained.size(), 1u);
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'document.sign'", {f.A}),
            "1");

  // A second confirmation finds the signature instead of signing again.
  auto again = f.call(handler::UIDocumentSignConfirm, f.A, "POST", "/x", doc, "consent=on");
  // An exact match: the same signature id, and no success flash because nothing new was signed.
  EXPECT_EQ(again.headers.Get("Location"), "/verify/" + sig);
  EXPECT_TRUE(has(f.call(handler::UIDocumentSign, f.A, "GET", "/x", doc), "already-signed"));

  // The single signature: valid, in the owner's zone, never the signer's name, e-mail or consent.
  auto v = f.call(handler::VerifySignature, "", "GET", "/verify/" + sig + "?flash=flash.doc_signed", sig);
  ASSERT_EQ(v.status, 200);
  EXPECT_TRUE(has(v, "Valid Signature"));
  EXPECT_TRUE(has(v, "5 Mar 2025 14:07:09 NZDT"));
  // The page shortens the hash to its first 16 characters.
  EXPECT_TRUE(has(v, "e3b0c44298fc1c14..."));
  EXPECT_TRUE(has(v, "Document signed successfully"));
  for (std::string secret : {"a@example.com", "confirm that I have reviewed"}) EXPECT_FALSE(has(v, secret)) << secret;
  // Only the signing notices show on a trust page.
  auto forged = f.call(handler::VerifySignature, "", "GET", "/verify/" + sig + "?flash=Your+bank+details+changed", sig);
  EXPECT_FALSE(has(forged, "Your bank details changed"));
  // Notices from tenant signing arrive as ready text with a number in it, not as a flash key, and
  // these must still be shown. Each "+" in the query stands for a space.
  auto tenantText = f.call(handler::VerifySignature, "", "GET",
                           "/verify/" + sig + "?flash=Signed+successfully+-+awaiting+2+more+signatures", sig);
  EXPECT_TRUE(has(tenantText, "Signed successfully - awaiting 2 more signatures"));

  // The page for a whole document shows times to the minute, while the single signature's page
  // above includes seconds.
  auto d = f.call(handler::VerifyDocument, "", "GET", "/verify/doc/" + doc, doc);
  EXPECT_TRUE(has(d, "1 Valid Signatures"));
  EXPECT_TRUE(has(d, "Landlord &middot; 5 Mar 2025 14:07 NZDT"));

  // The upload check: the signed bytes name the signer, one changed byte finds nothing.
  auto good = f.upload("");
  EXPECT_TRUE(has(good, "This document is authentic and unmodified"));
  EXPECT_TRUE(has(good, "a@example.com"));
  auto changed = f.upload("x");
  EXPECT_TRUE(has(changed, "No Signatures Found"));
  // 10 MB is 10 x 1,048,576 = 10,485,760 bytes, so this file is one byte over the limit.
  auto big = f.upload(std::string(10'485'761, 'x'));
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(big.body, "File too large - maximum upload size is 10 MB\n");

  // A key replaced later: the old signatures stay valid once its public key is listed as retired.
  auto oldKey = f.h.Signer;
  auto rotated = runtime::Signer::FromSeed(seed(40));
  f.h.Signer = std::shared_ptr<const runtime::Signer>(std::move(rotated));
  EXPECT_TRUE(has(f.call(handler::VerifySignature, "", "GET", "/x", sig), "Invalid Signature"));
  // Built afresh from the same seed because AddRetiredKeys changes the signer, while h.Signer
  // holds it as const.
  auto withRetired = runtime::Signer::FromSeed(seed(40));
  withRetired->AddRetiredKeys(oldKey->PublicKeyBase64());
  f.h.Signer = std::shared_ptr<const runtime::Signer>(std::move(withRetired));
  EXPECT_TRUE(has(f.call(handler::VerifySignature, "", "GET", "/x", sig), "Valid Signature"));
  // The original key has to return before the tampering check, otherwise "Invalid Signature" would
  // appear because of the key and prove nothing about the nonce.
  f.h.Signer = oldKey;

  // Tampering: one nonce digit changed.
  f.db.WithAdmin([&](store::Querier& q) {
    // The CASE guarantees a real change whatever the first digit is: "1a..." becomes "2a...", and
    // "7a..." becomes "1a...". The nonce keeps its length and stays hexadecimal.
    q.Exec(
        "UPDATE document_signatures SET nonce = CASE WHEN SUBSTR(nonce, 1, 1) = '1' THEN '2' ELSE '1' END || "
        "SUBSTR(nonce, 2) WHERE id = $1::uuid",
        {sig});
  });
  EXPECT_TRUE(has(f.call(handler::VerifySignature, "", "GET", "/x", sig), "Invalid Signature"));
  EXPECT_TRUE(has(f.call(handler::VerifyDocument, "", "GET", "/x", doc), "Signature Verification Issue"));

  // An unknown document and malformed ids.
  std::string unknown = runtime::New();
  // A well-formed but unknown id gets an ordinary page here, while the single signature's page
  // answers 404 for the same id.
  EXPECT_TRUE(has(f.call(handler::VerifyDocument, "", "GET", "/x", unknown), "No Signatures Found"));
  EXPECT_EQ(f.call(handler::VerifySignature, "", "GET", "/x", "abc").status, 404);
  EXPECT_EQ(f.call(handler::VerifySignature, "", "GET", "/x", unknown).status, 404);
  // 35 valid characters plus "g" have the right length but are not hexadecimal, so this tests more
  // than a length check.
  EXPECT_EQ(f.call(handler::VerifyDocument, "", "GET", "/x", unknown.substr(0, 35) + "g").status, 404);
}

// An owner's zone: a Queensland account's signing time reads in Brisbane.
inline void zoneCases(Harness& f) {
  // Set before the page is read, since the zone comes from the owner's jurisdiction. With New
  // Zealand's zone the same instant would read 14:07:09 NZDT, so the expected text shows that the
  // lookup took place.
  f.db.WithAdmin(
      [&](store::Querier& q) { q.Exec("UPDATE owners SET jurisdiction = 'QLD' WHERE id = $1::uuid", {f.B}); });
  const std::string doc = f.document(f.B, "qld");
  auto done = f.call(handler::UIDocumentSignConfirm, f.B, "POST", "/x", doc, "consent=on");
  std::string sig = done.headers.Get("Location").substr(8, 36);
  EXPECT_TRUE(has(f.call(handler::VerifySignature, "", "GET", "/x", sig), "5 Mar 2025 11:07:09 AEST"));
}

// Another owner's document is not there for B, and B's posts change nothing.
inline void isolationCases(Harness& f) {
  const std::string doc = f.document(f.A, "mine");
  EXPECT_EQ(f.call(handler::UIDocumentSign, f.B, "GET", "/x", doc).status, 404);
  // Consent is given so that the request passes that check and the 404 comes from the ownership
  // lookup.
  EXPECT_EQ(f.call(handler::UIDocumentSignConfirm, f.B, "POST", "/x", doc, "consent=on").status, 404);
  // Both counts cover the whole table and not just this document, so this case needs a store in
  // which nothing has been signed or retained yet.
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM document_signatures"), "0");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM documents WHERE retention_until IS NOT NULL"), "0");
}

}  // namespace sigtest
