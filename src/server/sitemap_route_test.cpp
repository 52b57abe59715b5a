// The sitemap through the whole landlord router: the cloud serves it (and the parts of an index
// only when there is one), the self-hosted edition does not.
#include <gtest/gtest.h>

#include "server/router.h"
#include "store/testing/testdb.h"

namespace {

http::Response get(bool selfHosted, const std::string& path) {
  runtime::Config cfg;
  cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
  cfg.AppDomain = selfHosted ? "tallowbrook" : "example.test";
  cfg.SecretKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071";
  storetest::TestDB db;
  db.AddOwner("first@example.com");
  handler::Handler h;
  h.DB = &db.db();
  h.Cfg = &cfg;
  auto site = server::buildRouter(cfg, h);
  http::Request req;
  req.method = "GET";
  http::SetTarget(req, path);
  req.host = cfg.AppDomain;
  req.remoteAddr = "127.0.0.1:50000";
  req.tls = true;
  http::Response res;
  site(req, res);
  return res;
}

TEST(SitemapRoute, CloudOnly) {
  auto cloud = get(false, "/sitemap.xml");
  EXPECT_EQ(cloud.status, 200);
  EXPECT_EQ(cloud.headers.Get("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(cloud.headers.Get("Cache-Control"), "public, max-age=3600");
  EXPECT_TRUE(cloud.body.find("<loc>https://example.test/nz/</loc>") != std::string::npos);
  EXPECT_EQ(get(false, "/sitemap-1.xml").status, 404);  // no index at this size
  EXPECT_EQ(get(true, "/sitemap.xml").status, 404);
  // The file the build once carried is gone.
  EXPECT_EQ(get(false, "/static/sitemap.xml").status, 404);
}

}  // namespace
