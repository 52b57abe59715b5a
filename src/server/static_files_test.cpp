/*
 * Calls serveEmbedded directly, with no router or caching wrapper, and compares its answers with
 * the files the build really embeds. The tests therefore need manifest.json, tailwind.min.css and
 * logo.png in the build, the stylesheet in brotli and gzip forms too. They cover tags and byte
 * ranges, then the choice of coding, then the listing and the type lookup.
 */
#include "server/static_files.h"

#include <gtest/gtest.h>

#include "static/static.h"

using server::serveEmbedded;

namespace {
// Sets no path, since serveEmbedded takes the name as an argument. GET is the default because tags
// and ranges are honoured only for GET and HEAD.
http::Response staticFilesGet(const char* name, std::vector<std::pair<std::string, std::string>> headers = {},
                              const char* method = "GET") {
  http::Request req;
  req.method = method;
  for (auto& [k, v] : headers) req.headers.Add(k, v);
  http::Response res;
  serveEmbedded(req, res, name);
  return res;
}
}  // namespace

TEST(StaticFiles, TypesValidatorsAndRanges) {
  const std::string manifest(staticfiles::Find("manifest.json")->data);
  auto full = staticFilesGet("manifest.json");
  EXPECT_EQ(full.status, 200);
  EXPECT_EQ(full.Body(), manifest);
  EXPECT_EQ(full.headers.Get("Content-Type"), "application/json");
  std::string etag = full.headers.Get("ETag");
  // Sixteen hex digits and two quotes; with no Accept-Encoding the tag has no coding suffix.
  ASSERT_EQ(etag.size(), 18u);

  // The matching tag stands second, after a comma and a space, so both the splitting and the
  // trimming are exercised.
  auto notModified = staticFilesGet("manifest.json", {{"If-None-Match", "\"x\", " + etag}});
  EXPECT_EQ(notModified.status, 304);
  EXPECT_EQ(notModified.headers.Get("ETag"), etag);
  EXPECT_EQ(notModified.headers.Get("Content-Type"), "");
  EXPECT_EQ(staticFilesGet("manifest.json", {{"If-None-Match", "\"other\""}}).status, 200);

  struct Case {
    const char* range;
    const char* ifRange;
    int status;
    // The slice of the manifest the body must equal.
    size_t from, len;
  };
  const size_t n = manifest.size();
  // An end past the file is cut to its last byte. The last three cases, a list of ranges, a stale
  // If-Range and an unknown unit, fall back to the whole file with 200. The first case needs a
  // manifest of at least ten bytes.
  for (auto c :
       {Case{"bytes=0-9", "", 206, 0, 10}, Case{"bytes=5-", "", 206, 5, n - 5}, Case{"bytes=-4", "", 206, n - 4, 4},
        Case{"bytes=0-99999", "", 206, 0, n}, Case{"bytes=0-1,4-5", "", 200, 0, n},
        Case{"bytes=0-9", "\"stale\"", 200, 0, n}, Case{"items=0-9", "", 200, 0, n}}) {
    // An empty If-Range counts as none, so the range still applies.
    auto r = staticFilesGet("manifest.json", {{"Range", c.range}, {"If-Range", c.ifRange}});
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.Body(), manifest.substr(c.from, c.len)) << c.range;
    if (c.status == 206) {
      EXPECT_EQ(r.headers.Get("Content-Range"),
                "bytes " + std::to_string(c.from) + "-" + std::to_string(c.from + c.len - 1) + "/" + std::to_string(n));
    }
  }
  // A start past the last byte leaves nothing to send, unlike an end past it.
  auto past = staticFilesGet("manifest.json", {{"Range", "bytes=99999-"}});
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.headers.Get("Content-Range"), "bytes */" + std::to_string(n));

  EXPECT_EQ(staticFilesGet("nope.js").status, 404);
  // Names are matched exactly against the table and never resolved as paths, so this is just an
  // unknown name.
  EXPECT_EQ(staticFilesGet("../manifest.json").status, 404);
}

TEST(StaticFiles, CompressedAtBuildTimeAndNegotiated) {
  const std::string css(staticfiles::Find("tailwind.min.css")->data);
  struct Case {
    const char* accept;
    const char* coding;  // what is served
  };
  // Brotli wins wherever it is accepted, whatever its place in the list, and "*" accepts it too. A
  // quality of 0 refuses a coding, and an empty header gets the plain file.
  const Case cases[] = {{"gzip, deflate, br", "br"},
                        {"br;q=0, gzip", "gzip"},
                        {"gzip;q=0.5", "gzip"},
                        {"*", "br"},
                        {"identity", ""},
                        {"", ""},
                        {"br;q=0, gzip;q=0", ""}};
  std::string plainTag;
  std::vector<std::string> tags;
  for (const auto& c : cases) {
    auto r = staticFilesGet("tailwind.min.css", {{"Accept-Encoding", c.accept}});
    EXPECT_EQ(r.status, 200) << c.accept;
    EXPECT_EQ(r.headers.Get("Content-Encoding"), c.coding) << c.accept;
    EXPECT_EQ(r.headers.Get("Vary"), "Accept-Encoding") << c.accept;
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/css; charset=utf-8");
    if (*c.coding) {
      EXPECT_LT(r.Body().size(), css.size() / 2) << c.accept;
      // The body must be the embedded compressed file byte for byte, which shows that nothing is
      // compressed per request.
      const embed::File* want = std::string(c.coding) == "br" ? staticfiles_br::Find("tailwind.min.css.br")
                                                              : staticfiles_gz::Find("tailwind.min.css.gz");
      ASSERT_NE(want, nullptr);
      EXPECT_EQ(r.Body(), want->data);
    } else {
      EXPECT_EQ(r.Body(), css) << c.accept;
      plainTag = r.headers.Get("ETag");
    }
    // Kept in the order of the cases: the first two must stay brotli and gzip, as their tags are
    // read by index below.
    tags.push_back(r.headers.Get("ETag"));
  }
  // Each encoding has its own validator, and a validator matches only its own encoding.
  std::string brTag = tags[0], gzTag = tags[1];
  EXPECT_NE(brTag, gzTag);
  EXPECT_NE(brTag, plainTag);
  EXPECT_EQ(staticFilesGet("tailwind.min.css", {{"Accept-Encoding", "br"}, {"If-None-Match", brTag}}).status, 304);
  // The client holds the brotli copy but now accepts only gzip, so "-br" does not match "-gzip"
  // and the body is sent again.
  EXPECT_EQ(staticFilesGet("tailwind.min.css", {{"Accept-Encoding", "gzip"}, {"If-None-Match", brTag}}).status, 200);
  // A byte range is of the file as it is.
  auto part = staticFilesGet("tailwind.min.css", {{"Accept-Encoding", "br"}, {"Range", "bytes=0-9"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.headers.Get("Content-Encoding"), "");
  EXPECT_EQ(part.Body(), css.substr(0, 10));
  // Images are not compressed again.
  auto png = staticFilesGet("logo.png", {{"Accept-Encoding", "br, gzip"}});
  // With no compressed form the answer is the same for every client, so Vary is absent as well.
  EXPECT_EQ(png.headers.Get("Content-Encoding"), "");
  EXPECT_EQ(png.headers.Get("Vary"), "");
}

TEST(StaticFiles, FolderListingAndContentTypes) {
  auto list = staticFilesGet("");
  EXPECT_EQ(list.headers.Get("Content-Type"), "text/html; charset=utf-8");
  // Looks for the link text between its tags, so one file name ending another cannot pass for it.
  for (const auto& f : staticfiles::All())
    EXPECT_NE(list.body.find(">" + std::string(f.name) + "</a>"), std::string::npos) << f.name;
  EXPECT_EQ(staticfiles::Find("sw.js"), nullptr) << "the service worker is served at /sw.js only";

  EXPECT_EQ(server::contentTypeFor("htmx.min.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(server::contentTypeFor("tailwind.min.css"), "text/css; charset=utf-8");
  EXPECT_EQ(server::contentTypeFor("realme-face.svg"), "image/svg+xml");
  // The extension is lower-cased before the lookup; a name with no dot, as in the next check, gets
  // the generic type.
  EXPECT_EQ(server::contentTypeFor("HERO.JPG"), "image/jpeg");
  EXPECT_EQ(server::contentTypeFor("README"), "application/octet-stream");
}
