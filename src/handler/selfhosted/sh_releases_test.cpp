/*
 * Calls the three release handlers directly, with no router or server, and compares what they
 * answer with files the test has just written. A Releases fixture owns a temporary folder, a
 * configuration and a fixed clock; put writes a file there and get builds a request and picks the
 * handler by the target's ending. Digests and signatures come from small files beside the builds,
 * so a test changes the manifest by rewriting or removing one between two requests. The
 * configuration starts unset, and a test that needs the folder must set SHReleasesDir before its
 * first get.
 */
#include "handler/selfhosted/sh_releases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "http/url.h"
#include "runtime/buildinfo.h"
#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/release.h"
#include "runtime/runtime_testing.h"

using namespace handler;

namespace {

const std::string kVersion(buildinfo::kVersion);
// Well formed at 64 hex characters. The manifest takes it from the digest file, so it need not be
// the hash of the bytes written as the build.
const std::string kDigest = "a3f1c2d4e5b6a7980112233445566778899aabbccddeeff00112233445566778";

// Without TB_SOURCE_DIR the path starts at ".", so the tests must then run from the source root.
std::string testKey(const char* file) {
  const char* src = std::getenv("TB_SOURCE_DIR");
  return runtime::readFile(std::string(src ? src : ".") + "/tests/keys/" + file);
}

// The handler keeps pointers to cfg and clock inside the same object, so a fixture must stay where
// it was built and not be copied.
struct Releases {
  runtime::testutil::TempDir dir;
  runtime::Config cfg;
  // 2025-03-01T00:00:00Z, the moment the manifest test expects under "published".
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1740787200))};
  Handler h;
  Releases() {
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  void put(const std::string& name, const std::string& data) { runtime::writeFile(dir / name, data); }
  http::Response get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    for (auto& [k, v] : headers) req.headers.Set(k, v);
    http::Response res;
    // The raw target is compared, so one with a query after latest.json would go to SHReleasesFile
    // instead.
    if (target.ends_with("/latest.json")) SHUpdateManifest(h, req, res);
    else if (target.ends_with("/latest.txt")) SHUpdateManifestVersion(h, req, res);
    else SHReleasesFile(h, req, res);
    return res;
  }
};

}  // namespace

TEST(Releases, VersionText) {
  Releases r;
  auto res = r.get("/self-hosted/releases/latest.txt");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, kVersion + "\n");
  EXPECT_EQ(res.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(res.headers.Get("Cache-Control"), "public, max-age=1800");
}

TEST(Releases, ManifestEntriesFromDigestAndSignatureFiles) {
  Releases r;
  // The ampersand tests the JSON escape, and the two trailing slashes must shrink to one in the
  // URLs served.
  r.cfg.SHDownloadBaseURL = "https://dl.example/r&d//";
  r.cfg.SHReleasesDir = r.dir.path();
  // Linux: the two-column digest file and a signature made offline with the test key.
  r.put("tallowbrook-linux-amd64", "linux build");
  r.put("tallowbrook-linux-amd64.sha256", kDigest + "  tallowbrook-linux-amd64\n");
  std::string sig =
      runtime::base64Encode(runtime::Ed25519SignWithPEM(testKey("release-test.key"),
                                                        runtime::ReleaseMessage("linux-amd64", kVersion, kDigest)));
  // The line feed belongs to the file alone: the manifest is expected to hold sig without it.
  r.put("tallowbrook-linux-amd64.sig", sig + "\n");
  // Windows: a digest one character short; macOS: one character long.
  r.put("tallowbrook-windows-amd64.exe", "windows build");
  r.put("tallowbrook-windows-amd64.exe.sha256", kDigest.substr(1) + "\n");
  // This signature is well formed, yet the entry must show an empty sig, because its 63-character
  // digest is refused and a signature is served only beside a digest.
  r.put("tallowbrook-windows-amd64.exe.sig", sig);
  r.put("tallowbrook-darwin-arm64", "mac");
  // 65 characters before the space: the digest must be refused, not cut to 64.
  r.put("tallowbrook-darwin-arm64.sha256", kDigest + "0 tallowbrook-darwin-arm64");

  auto res = r.get("/self-hosted/releases/latest.json");
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.Get("Content-Type"), "application/json");
  EXPECT_EQ(res.headers.Get("Cache-Control"), "public, max-age=1800");
  // Members in alphabetical order at every level; "&" written as a Unicode escape; one line feed.
  EXPECT_EQ(
      res.body,
      "{\"darwin\":{\"sha256\":\"\",\"sig\":\"\",\"size\":3,\"url\":\"https://dl.example/r\\u0026d/tallowbrook-darwin-arm64\"},"
      "\"linux\":{\"sha256\":\"" +
          kDigest + "\",\"sig\":\"" + sig +
          "\",\"size\":11,\"url\":\"https://dl.example/r\\u0026d/tallowbrook-linux-amd64\"},"
          "\"min_version\":\"v0.59.0\",\"published\":\"2025-03-01T00:00:00Z\",\"release_notes\":\"\","
          "\"version\":\"" +
          kVersion +
          "\","
          "\"windows\":{\"sha256\":\"\",\"sig\":\"\",\"size\":13,\"url\":\"https://dl.example/r\\u0026d/tallowbrook-windows-amd64.exe\"}}\n");
  // The signature served is one an instance accepts: over this platform, version and digest.
  auto m = nlohmann::json::parse(res.body);
  auto pub = runtime::Ed25519PublicKeyFromPEM(testKey("release-test.pub"));
  // A fatal check, since pub is dereferenced below; the same holds for raw.
  ASSERT_TRUE(pub);
  auto raw = runtime::base64Decode(m["linux"]["sig"].get<std::string>());
  ASSERT_TRUE(raw);
  EXPECT_TRUE(runtime::Ed25519Verify(*pub,
                                     runtime::ReleaseMessage("linux-amd64", m["version"].get<std::string>(),
                                                             m["linux"]["sha256"].get<std::string>()),
                                     *raw));
  // The platform is part of the signed message, so a signature for one build does not pass for
  // another.
  EXPECT_FALSE(runtime::Ed25519Verify(*pub, runtime::ReleaseMessage("linux-arm64", kVersion, kDigest), *raw));

  // Without the digest file: url and size, no digest and no signature; a garbled signature is not served.
  std::filesystem::remove(r.dir / "tallowbrook-linux-amd64.sha256");
  m = nlohmann::json::parse(r.get("/self-hosted/releases/latest.json").body);
  EXPECT_EQ(m["linux"], nlohmann::json({{"url", "https://dl.example/r&d/tallowbrook-linux-amd64"},
                                        {"sha256", ""},
                                        {"size", 11},
                                        {"sig", ""}}));
  // A bare digest, with no name column and no line feed, is accepted too.
  r.put("tallowbrook-linux-amd64.sha256", kDigest);
  // Twenty base64 characters give at most 15 bytes, short of the 64 of a signature, so sig becomes
  // empty while the digest stays.
  r.put("tallowbrook-linux-amd64.sig", "bm90IGEgc2lnbmF0dXJl\n");
  m = nlohmann::json::parse(r.get("/self-hosted/releases/latest.json").body);
  EXPECT_EQ(m["linux"]["sha256"], kDigest);
  EXPECT_EQ(m["linux"]["sig"], "");
}

TEST(Releases, UnconfiguredServesEmptyEntriesAndNoFiles) {
  Releases r;  // the self-hosted edition: no base URL, no folder
  auto m = nlohmann::json::parse(r.get("/self-hosted/releases/latest.json").body);
  // The three entries keep all their members when nothing is configured, so a reader finds the
  // same shape with empty values.
  for (const char* p : {"windows", "linux", "darwin"})
    EXPECT_EQ(m[p], nlohmann::json({{"url", ""}, {"sha256", ""}, {"size", 0}, {"sig", ""}})) << p;
  auto res = r.get("/self-hosted/releases/SHA256SUMS");
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "404 page not found\n");
}

TEST(Releases, FilesOnlyByTheirTwelveNames) {
  Releases r;
  r.cfg.SHReleasesDir = r.dir.path();
  r.put("SHA256SUMS", "abcdefgh\n");
  r.put("other.exe", "MZ");
  EXPECT_EQ(r.get("/self-hosted/releases/other.exe").status, 404) << "present, but not a release file";
  EXPECT_EQ(r.get("/self-hosted/releases/tallowbrook-linux-amd64").status, 404) << "a release file not published";

  auto whole = r.get("/self-hosted/releases/SHA256SUMS");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "abcdefgh\n");
  EXPECT_EQ(whole.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  std::string modified = whole.headers.Get("Last-Modified");
  EXPECT_TRUE(modified.ends_with(" GMT")) << modified;

  // Both ends of a range count, so 0-3 is four of the file's nine bytes; a start at 20 lies past
  // the end and gives 416.
  auto part = r.get("/self-hosted/releases/SHA256SUMS", {{"Range", "bytes=0-3"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "abcd");
  EXPECT_EQ(part.headers.Get("Content-Range"), "bytes 0-3/9");
  EXPECT_EQ(r.get("/self-hosted/releases/SHA256SUMS", {{"Range", "bytes=20-"}}).status, 416);
  // Sending back the very Last-Modified value received means "not changed since", hence 304.
  EXPECT_EQ(r.get("/self-hosted/releases/SHA256SUMS", {{"If-Modified-Since", modified}}).status, 304);
}
