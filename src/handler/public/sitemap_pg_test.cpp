// The sitemap's directory sections on PostgreSQL (the cases are told in sitemap_cases.h).
#include "handler/public/sitemap_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

TEST(SitemapPG, DirectorySections) {
  auto pg = pgtest::OpenWithTwoOwners("sitemap", "aaaaaaaa-0000-4000-8000-000000000001",
                                      "bbbbbbbb-0000-4000-8000-000000000002", nullptr);
  sitemapcases::DirectorySections(*pg);
}

}  // namespace
