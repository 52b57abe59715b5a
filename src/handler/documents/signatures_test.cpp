// Signing and verification on SQLite; fileSizeStr; the notary's relay against a fake cloud.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "handler/documents/notary.h"
#include "handler/documents/signatures_cases.h"
#include "http/server.h"
#include "runtime/log.h"
#include "store/testing/testdb.h"

namespace {

// The order of the members matters: the two owners are added through db, and the harness then
// takes the open store and both ids.
struct SignaturesLite {
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  sigtest::Harness f{db.db(), a, b};
};

TEST(SignaturesSQLite, SignAndVerify) {
  SignaturesLite l;
  sigtest::signAndVerifyCases(l.f);
}
TEST(SignaturesSQLite, OwnerZone) {
  SignaturesLite l;
  sigtest::zoneCases(l.f);
}
TEST(SignaturesSQLite, OwnerIsolation) {
  SignaturesLite l;
  sigtest::isolationCases(l.f);
}

TEST(Signatures, PublicKeyAndUnconfigured) {
  SignaturesLite l;
  auto pk = l.f.call(handler::VerifyPublicKey, "", "GET", "/verify/pubkey");
  EXPECT_EQ(pk.body,
            "Ed25519 Public Key (base64): ebVWLo/mVPlAeLES6KmLp5AfhTrmlb7X4OORC60ElmQ=\n"
            "Fingerprint (SHA-256): 65b60673d6ed884bf01c2c222d82ada0740f29ac3355d6a925c81f17f47a27b8\n");
  EXPECT_EQ(pk.headers.Get("Content-Type"), "text/plain");
  // From here on there is no signing key. Pages that need one must answer 503 instead of using the
  // null pointer, while the upload form in the last check never touches the signer and stays at
  // 200.
  l.f.h.Signer.reset();
  auto none = l.f.call(handler::VerifyPublicKey, "", "GET", "/verify/pubkey");
  EXPECT_EQ(none.status, 503);
  EXPECT_EQ(none.body, "not configured\n");
  std::string id = runtime::New();
  EXPECT_EQ(l.f.call(handler::VerifySignature, "", "GET", "/x", id).status, 503);
  EXPECT_EQ(l.f.call(handler::VerifySignature, "", "GET", "/x", "abc").status, 404) << "the id is checked first";
  EXPECT_EQ(l.f.call(handler::UIDocumentSign, l.a, "GET", "/x", id).status, 503);
  EXPECT_EQ(l.f.call(handler::VerifyDocumentForm, "", "GET", "/verify/document").status, 200);
}

TEST(Signatures, FileSizeText) {
  // The cases sit on the edges of the rounding. 1536 / 1024 is 1.5 and 2560 / 1024 is 2.5, and
  // both give "2 KB", because halves go to the even number. The unit is picked from the byte count
  // before rounding, so 1048575 is still in KB and reads "1024 KB", one byte short of "1.0 MB".
  std::vector<std::pair<long long, std::string>> cases = {{0, "0 bytes"},      {1023, "1023 bytes"},
                                                          {1024, "1 KB"},      {1536, "2 KB"},
                                                          {2560, "2 KB"},      {1048575, "1024 KB"},
                                                          {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
  for (const auto& [n, want] : cases) EXPECT_EQ(handler::fileSizeStr(n), want) << n;
}

// A fake cloud notary on loopback: records requests and answers as told.
struct FakeNotary {
  struct Seen {
    std::string auth, body;
  };
  // Guards seen, which the server's worker threads append to while the test thread calls count().
  // The tests read seen directly only after Notarize has returned.
  std::mutex mu;
  std::vector<Seen> seen;
  std::function<void(http::Request&, http::Response&)> answer;
  std::unique_ptr<http::Server> srv;
  std::thread loop;
  FakeNotary() {
    http::ServerOptions o;
    o.address = "127.0.0.1";
    // Port 0 lets the system pick a free port, so parallel test runs do not collide; url() asks
    // the server which one it got.
    o.port = 0;
    o.tls = false;
    o.ioThreads = 1;
    o.workerThreads = 2;
    srv = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back({req.Header("Authorization"), req.body});
      }
      // Called after the lock is released, so an answer that sleeps does not block count() or the
      // recording of another request.
      answer(req, res);
    });
    // Listening happens on the constructing thread, before Serve starts on its own, so the port is
    // already known when Relay's constructor calls url().
    srv->Listen();
    loop = std::thread([this] { srv->Serve(); });
  }
  // Shutdown lets Serve return, and only then can the join finish. Without the join, destroying a
  // running std::thread would end the whole test program.
  ~FakeNotary() {
    srv->Shutdown(std::chrono::milliseconds(500));
    loop.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(srv->Port()) + "/"; }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return seen.size();
  }
};

// A self-hosted installation with a complete request, pointed at the fake cloud. No grant is
// stored yet; each test sets one when it wants the request to leave the machine.
struct Relay {
  SignaturesLite l;
  FakeNotary cloud;
  handler::NotaryRequest req;
  Relay() {
    l.f.cfg.AppEnv = "self-hosted";
    // url() already ends in a slash, so this base URL ends in three. The relay has to cope with
    // them; the fake server does not record the path.
    l.f.cfg.CloudBaseURL = cloud.url() + "//";
    req.DocumentID = runtime::New();
    req.DocumentHash = sigtest::kEmptyHash;
    req.SignerName = "Jo";
    req.SignerEmail = "jo@example.com";
    req.SignerRole = "landlord";
    req.SignerIP = "10.0.0.1";
    req.OwnerID = l.a;
  }
  // Turns the outcome into text that can be compared. Only NotaryError is caught, so an exception
  // of another type escapes and fails the test, and a call that succeeds returns a text that
  // matches no expected message.
  std::string failure() {
    try {
      handler::Notarize(l.f.h, req);
    } catch (const handler::NotaryError& e) {
      return e.what();
    }
    return "(no error)";
  }
};

TEST(NotaryRelay, SendsTheGrantAndNineMembersAndStoresNothing) {
  Relay r;
  cloudlink::tbConfigSet(r.l.db.db(), cloudlink::kGrantKey, "g1");
  r.cloud.answer = [](http::Request&, http::Response& res) {
    res.status = 200;
    // The reply carries a member the relay does not know ("extra"), which must not make the
    // decoding fail.
    res.body =
        R"({"signature_id":"s1","document_id":"d","signature":"sig","nonce":"n","signed_at":"2026-03-15T09:15:02Z",)"
        R"("verification_url":"https://cloud.test/verify/doc/d","certificate_fingerprint":"fp","extra":1})";
  };
  auto res = handler::Notarize(r.l.f.h, r.req);
  EXPECT_EQ(res.SignatureID, "s1");
  EXPECT_EQ(res.VerificationURL, "https://cloud.test/verify/doc/d");
  EXPECT_EQ(store::FormatTime(res.SignedAt), "2026-03-15 09:15:02.000000");
  ASSERT_EQ(r.cloud.count(), 1u);
  EXPECT_EQ(r.cloud.seen[0].auth, "Bearer g1");
  auto body = nlohmann::json::parse(r.cloud.seen[0].body);
  // The member count is pinned so that a field added to the request is noticed here. Metadata
  // counts even when there is none: it is sent as an explicit null. The signer's IP address is set
  // in the request but must stay out of the body.
  EXPECT_EQ(body.size(), 9u);
  EXPECT_TRUE(body["metadata"].is_null());
  EXPECT_EQ(body["signer_role"], "landlord");
  EXPECT_FALSE(body.contains("signer_ip"));
  EXPECT_EQ(r.l.f.one("SELECT COUNT(*) FROM document_signatures"), "0");
  r.req.Metadata = handler::MetadataMap{{"context", std::string("letter_email")}, {"has_comment", true}};
  handler::Notarize(r.l.f.h, r.req);
  auto withMeta = nlohmann::json::parse(r.cloud.seen[1].body);
  EXPECT_EQ(withMeta["metadata"], nlohmann::json({{"context", "letter_email"}, {"has_comment", true}}));
}

TEST(NotaryRelay, Failures) {
  Relay r;
  // No grant: nothing is sent.
  EXPECT_EQ(r.failure().substr(0, 22), "notary: no grant token");
  EXPECT_EQ(r.cloud.count(), 0u);
  cloudlink::tbConfigSet(r.l.db.db(), cloudlink::kGrantKey, "g1");
  // A grant never goes over plain http to another machine.
  r.l.f.cfg.CloudBaseURL = "http://cloud.example.com";
  EXPECT_NE(r.failure().find("https"), std::string::npos);
  r.l.f.cfg.CloudBaseURL = "";
  EXPECT_EQ(r.failure(), "notary: TALLOWBROOK_CLOUD_URL unset");
  // All three refusals (no grant, plain http, empty URL) came before anything was sent.
  EXPECT_EQ(r.cloud.count(), 0u);
  r.l.f.cfg.CloudBaseURL = r.cloud.url();

  std::string logged;
  logging::SetCapture(&logged);
  r.cloud.answer = [](http::Request&, http::Response& res) {
    res.status = 429;
    res.body = R"({"error":"Notary daily limit reached"})";
  };
  EXPECT_EQ(r.failure(), R"(notary: cloud returned 429: {"error":"Notary daily limit reached"})");
  // Capture ends before the text is examined, because the logger was handed a pointer to this
  // local string.
  logging::SetCapture(nullptr);
  size_t at = logged.find("notary relay: non-200");
  EXPECT_NE(at, std::string::npos);
  // A second search, starting just past the first hit, must find nothing: one refused call writes
  // the line exactly once.
  EXPECT_EQ(logged.find("notary relay: non-200", at + 1), std::string::npos);

  r.cloud.answer = [](http::Request&, http::Response& res) {
    res.status = 200;
    res.body = "{\"signature_id\":\"" + std::string(40000, 'x') + "\"}";
  };
  // Only the first 31 characters are compared; what follows is the JSON library's own wording,
  // which begins with "[json.exception".
  EXPECT_EQ(r.failure().substr(0, 31), "notary: decode response: [json.");

  // A cloud that never answers: the call ends at its time limit (15 seconds, shortened here so
  // that the test does not wait it out).
  EXPECT_EQ(handler::notaryRelayTimeout(), std::chrono::seconds(15));
  handler::setNotaryRelayTimeoutForTesting(std::chrono::seconds(1));
  std::atomic<bool> release{false};
  r.cloud.answer = [&release](http::Request&, http::Response& res) {
    // 170 waits of 100 ms make 17 seconds, longer than even the full 15 second limit, so the
    // client has to give up first.
    for (int i = 0; i < 170 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    res.status = 200;
  };
  EXPECT_EQ(r.failure().substr(0, 13), "notary: http:");
  release = true;
  // The limit is shared by the whole process, so it must be put back for later tests. Zero
  // restores the default, as the next check shows.
  handler::setNotaryRelayTimeoutForTesting(std::chrono::milliseconds(0));
  EXPECT_EQ(handler::notaryRelayTimeout(), std::chrono::seconds(15));
}

// AppEnv is left as the harness sets it, so Notarize signs here with the local key and writes a
// row, unlike the relay tests. The request starts without an owner, which must be refused even
// though a signer exists.
TEST(NotaryLocal, NeedsSignerAndOwner) {
  SignaturesLite l;
  handler::NotaryRequest req;
  req.DocumentHash = sigtest::kEmptyHash;
  req.SignerRole = "landlord";
  auto fail = [&] {
    try {
      handler::Notarize(l.f.h, req);
    } catch (const handler::NotaryError& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(fail(), "notary: OwnerID required in cloud mode");
  req.OwnerID = l.a;
  auto r = handler::Notarize(l.f.h, req);
  EXPECT_EQ(r.VerificationURL, "https://tallowbrook.test/verify/doc/" + r.SignatureID)
      << "no document: the signature's id";
  // A request without metadata or consent text gets the default sentence. The COALESCE makes a
  // NULL column readable as text, so this check cannot tell NULL from a stored JSON null.
  EXPECT_EQ(l.f.one("SELECT consent_text || '|' || COALESCE(metadata, 'null') FROM document_signatures"),
            "Auto-signed on send via TallowBrook|null");
  l.f.h.Signer.reset();
  EXPECT_EQ(fail(), "notary: signer not configured");
}

}  // namespace

namespace {

// Seven calendar years, never a day short: 29 February becomes 1 March.
TEST(Signatures, RetentionIsSevenCalendarYears) {
  using namespace std::chrono;
  // Builds 10:00:00.000007 on the given day, so the checks also fail if the hour or the
  // microseconds are lost when seven years are added.
  auto at = [](int y, unsigned m, unsigned d) {
    return sys_days{year{y} / month{m} / day{d}} + hours{10} + microseconds{7};
  };
  EXPECT_EQ(handler::retentionUntil(at(2024, 2, 29)), at(2031, 3, 1));
  EXPECT_EQ(handler::retentionUntil(at(2025, 3, 5)), at(2032, 3, 5));
  EXPECT_EQ(handler::retentionUntil(at(2021, 2, 28)), at(2028, 2, 28));
}

// A manager acting for the owner signs in the owner's name; the record names who clicked.
TEST(Signatures, ActingUserIsRecorded) {
  SignaturesLite l;
  std::string doc = l.f.document(l.a, "acting");
  auto r = l.f.request(l.a, "POST", "/x");
  r.params.emplace_back("id", doc);
  r.body = "consent=on";
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  // The manager's address differs from the owner's, so the two checks below can tell who clicked
  // (in the metadata) from whose name is signed (in signer_email).
  r.ctx.actingAsUser = "pm@agency.nz";
  http::Response res;
  handler::UIDocumentSignConfirm(l.f.h, r, res);
  // A success answers with a redirect. The test stops here otherwise, since the queries below need
  // the row that signing writes.
  ASSERT_EQ(res.status, 303) << res.body;
  std::string meta = l.f.one("SELECT metadata FROM document_signatures");
  EXPECT_NE(meta.find("\"acting_user\":\"pm@agency.nz\""), std::string::npos) << meta;
  EXPECT_EQ(l.f.one("SELECT signer_email FROM document_signatures"), "a@example.com");
}

}  // namespace
