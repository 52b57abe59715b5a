/*
 * Drives the internal endpoint handlers by calling them directly with hand-built requests, with no
 * server or socket involved. Fixture wires a Handler to a temporary document store, a fake clock
 * and one secret key, so links signed by its helpers verify inside the handlers under the same key
 * and clock. The upload and download tests change one thing at a time (method, key, signature,
 * expiry, size) and check the status, then the store or headers. Type sniffing and the update
 * status are tested without the fixture.
 */
#include "handler/selfhosted/internal.h"

#include <gtest/gtest.h>

#include "handler/selfhosted/updater.h"
#include "http/url.h"
#include "runtime/buildinfo.h"
#include "runtime/files.h"
#include "runtime/runtime_testing.h"
#include "store/localdocs/localdocs.h"
#include "store/localdocs/signed_link.h"

using namespace handler;
using localdocs::LinkMethod;

namespace {

const runtime::TimePoint kNow = runtime::TimePoint(std::chrono::seconds(1740787200));

// Member order matters: docs and h hold pointers to members declared above them, and members are
// destroyed in reverse, so the store and handler go before the clock, the config and the temporary
// folder.
struct Fixture {
  runtime::testutil::TempDir tmp;
  runtime::Config cfg;
  runtime::FakeClock clock{kNow};
  std::unique_ptr<localdocs::Store> docs;
  Handler h;

  Fixture() {
    // Set before the store is built, because the same key goes into its options; sig() and the
    // handlers' link check read it from cfg.
    cfg.SecretKey = std::string(64, 'k');
    docs =
        localdocs::Store::New(tmp / "documents", "https://tallowbrook", {cfg.SecretKey, std::chrono::hours(2), &clock});
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = docs.get();
  }
  // The default expiry is counted from kNow, not from the fake clock, so advancing the clock past
  // one hour expires even a link signed afterwards.
  std::string sig(LinkMethod m, const std::string& key, runtime::TimePoint exp = kNow + std::chrono::hours(1)) {
    return localdocs::SignLink(cfg.SecretKey, m, key, exp);
  }
  http::Response upload(const std::string& method, const std::string& query, std::string body = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, "/internal/upload?" + query);
    req.body = std::move(body);
    http::Response res;
    uploadHandler(h, req, res);
    return res;
  }
  http::Response download(const std::string& target) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    http::Response res;
    docHandler(h, req, res);
    return res;
  }
  // Signs the plain key but puts its escaped form in the path. docHandler verifies against what
  // follows the prefix in req.path, so a 200 also shows that slashes and spaces survive the round
  // trip.
  std::string docTarget(const std::string& key, const std::string& query) {
    return "/internal/docs/" + http::PathEscape(key) + "?" + query + "&sig=" + sig(LinkMethod::Get, key);
  }
};

class FixedUpdater : public Updater {
 public:
  UpdateState st;
  UpdateState State() const override { return st; }
  void Apply(const std::string&) override {}
};

}  // namespace

TEST(InternalEndpoints, UploadChecksMethodKeySignatureAndSize) {
  Fixture f;
  const std::string key = "owner-1/docs/doc-1/a.pdf";
  const std::string q = "key=" + http::QueryEscape(key) + "&sig=";

  // Correctly signed for upload, so the 405 can come from nothing but the method. The next request
  // has no signature either, yet gets 400: the key is checked before the link.
  EXPECT_EQ(f.upload("GET", q + f.sig(LinkMethod::Put, key)).status, 405);
  auto noKey = f.upload("PUT", "content_type=application%2Fpdf", "%PDF-1");
  EXPECT_EQ(noKey.status, 400);
  EXPECT_EQ(noKey.body, "missing key\n");
  EXPECT_EQ(f.upload("PUT", "key=" + http::QueryEscape(key), "%PDF-1").status, 403) << "unsigned";
  EXPECT_EQ(f.upload("PUT", q + f.sig(LinkMethod::Put, key, kNow - std::chrono::seconds(1)), "%PDF-1").status, 403)
      << "expired";
  EXPECT_EQ(f.upload("PUT", q + f.sig(LinkMethod::Get, key), "%PDF-1").status, 403) << "a download link";
  EXPECT_EQ(f.upload("PUT", q + f.sig(LinkMethod::Put, "owner-1/docs/doc-2/b.pdf"), "%PDF-1").status, 403)
      << "another key's link";
  // None of the refused requests above may have left an object behind.
  EXPECT_THROW(f.docs->GetObject(key), store::DocumentNotFound);

  // The limit is inclusive: 50 MiB is 52,428,800 bytes, so 52,428,801 gives 413 and, below,
  // exactly 52,428,800 is stored.
  auto big = f.upload("PUT", q + f.sig(LinkMethod::Put, key), std::string(kMaxUploadBytes + 1, 'x'));
  EXPECT_EQ(big.status, 413);
  EXPECT_THROW(f.docs->GetObject(key), store::DocumentNotFound);

  auto ok = f.upload("POST", q + f.sig(LinkMethod::Put, key), std::string(kMaxUploadBytes, 'x'));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "");
  EXPECT_EQ(f.docs->GetObject(key).size(), kMaxUploadBytes);

  // The signature is valid for this key, so the request passes linkValid and the refusal comes
  // from PutObject throwing. The store's root is tmp/documents, so an escaping write would land at
  // tmp/escape.pdf.
  const std::string bad = "../escape.pdf";
  auto refused = f.upload("PUT", "key=" + http::QueryEscape(bad) + "&sig=" + f.sig(LinkMethod::Put, bad), "x");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, "storage error\n");
  EXPECT_FALSE(runtime::fileExists(f.tmp / "escape.pdf"));
}

TEST(InternalEndpoints, DownloadServesSignedObjectsWithDisposition) {
  Fixture f;
  const std::string key = "owner-1/docs/doc-1/a b.pdf";
  f.docs->PutObject(key, "application/pdf", "%PDF-1");

  // The parameter decodes to a, a double quote, a line feed and b.pdf; cleanFileName drops the
  // quote and the line feed, which leaves ab.pdf.
  auto dl = f.download(f.docTarget(key, "dl=a%22%0Ab.pdf"));
  EXPECT_EQ(dl.status, 200);
  EXPECT_EQ(dl.body, "%PDF-1");
  EXPECT_EQ(dl.headers.Get("Content-Type"), "application/pdf");
  EXPECT_EQ(dl.headers.Get("Content-Disposition"), "attachment; filename=\"ab.pdf\"");

  EXPECT_EQ(f.download(f.docTarget(key, "inline=1&dl=x.pdf")).headers.Get("Content-Disposition"), "inline");
  // Only the exact value 1 asks for inline, so "true" falls back to a download.
  EXPECT_EQ(f.download(f.docTarget(key, "inline=true&dl=x.pdf")).headers.Get("Content-Disposition"),
            "attachment; filename=\"x.pdf\"");
  // Without a name the object is still a download, never a page; markup arrives as plain text.
  auto bare = f.download(f.docTarget(key, "x=1"));
  EXPECT_EQ(bare.headers.Get("Content-Disposition"), "attachment");
  EXPECT_EQ(bare.headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(bare.headers.Get("Content-Security-Policy"), "sandbox");
  const std::string page = "owner-1/docs/doc-2/p.txt";
  // Stored as text/plain but sniffed as HTML from its bytes. HTML is not showable, so inline=1 is
  // ignored and the file arrives as a plain text attachment.
  f.docs->PutObject(page, "text/plain", "<html><script>alert(1)</script>");
  auto shown = f.download(f.docTarget(page, "inline=1&dl=p.txt"));
  EXPECT_EQ(shown.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(shown.headers.Get("Content-Disposition"), "attachment; filename=\"p.txt\"");

  EXPECT_EQ(f.download("/internal/docs/" + http::PathEscape(key)).status, 403) << "unsigned";
  EXPECT_EQ(f.download("/internal/docs/" + http::PathEscape(key) + "?sig=" + f.sig(LinkMethod::Put, key)).status, 403);
  // Links from docTarget expire at kNow plus one hour; the clock now stands one second past that.
  f.clock.Advance(std::chrono::hours(1) + std::chrono::seconds(1));
  EXPECT_EQ(f.download(f.docTarget(key, "x=1")).status, 403) << "expired";
}

TEST(InternalEndpoints, DownloadOfUnreadableKeysIsNotFound) {
  Fixture f;
  // This file really exists, one level above the store's root. The key naming it gets the same 404
  // as a missing object, although both links are correctly signed.
  runtime::writeFile(f.tmp / "secret.key", "secret");
  for (std::string key : {"owner-1/docs/doc-1/missing.pdf", "../secret.key"}) {
    auto res = f.download(f.docTarget(key, "dl=x"));
    EXPECT_EQ(res.status, 404) << key;
    EXPECT_EQ(res.body, "404 page not found\n");
  }
}

TEST(InternalEndpoints, ContentTypeBySniffing) {
  // The length checks are strict: the four bytes %PDF alone are not enough and a fifth makes it a
  // PDF, just as FF D8 needs a third byte to count as JPEG.
  const std::pair<std::string, std::string> cases[] = {
      {"%PDF", "application/octet-stream"},     {"%PDF-", "application/pdf"}, {"\xFF\xD8\xFF", "image/jpeg"},
      {"\xFF\xD8", "application/octet-stream"}, {"\x89PNG\r", "image/png"},   {"GIF89a", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [data, want] : cases) EXPECT_EQ(detectContentType(data), want) << data;
}

TEST(InternalEndpoints, UpdateStatus) {
  Handler h;
  http::Request req;
  http::Response res;
  // With no updater set, the handler reports a default UpdateState. The whole body can be compared
  // as text because ordered_json keeps the fields in insertion order.
  updateStatusHandler(h, req, res);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.Get("Content-Type"), "application/json");
  EXPECT_EQ(res.body, "{\"current_version\":\"" + std::string(buildinfo::kVersion) +
                          "\",\"latest_version\":\"\",\"update_ready\":false,\"release_notes\":\"\",\"error\":\"\"}");

  FixedUpdater up;
  up.st.LatestVersion = "v9.9.9";
  up.st.UpdateReady = true;
  up.st.ReleaseNotes = "Fixes \"quotes\"\nand lines";
  h.Updater = &up;
  http::Response res2;
  updateStatusHandler(h, req, res2);
  EXPECT_NE(res2.body.find("\"latest_version\":\"v9.9.9\",\"update_ready\":true,"
                           "\"release_notes\":\"Fixes \\\"quotes\\\"\\nand lines\""),
            std::string::npos)
      << res2.body;
}
