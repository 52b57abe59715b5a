/*
 * Renders the layouts, the public-subdomain parts and the shared components into strings and
 * checks them by looking for exact pieces of markup. The fixture installs known process-wide
 * settings before a test and puts the old ones back after it, so a test can change them midway.
 * Each test fills in a RequestContext, passes a lambda to `render`, and searches the returned page
 * with `find` or `count`. Because the needles are literal HTML, a change of attribute order, class
 * names or English wording in the templates shows up here as a failure.
 */
#include "templates/layout.h"

#include <gtest/gtest.h>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/public/public_subdomain.h"

namespace {

// Restarts one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa". The needles used here cannot overlap themselves, which makes the result the plain number
// of occurrences.
size_t count(const std::string& s, std::string_view needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// Each call starts with a fresh Html, so nothing from an earlier page can satisfy a later search.
std::string render(const std::function<void(html::Html&)>& f) {
  html::Html h;
  f(h);
  return h.take();
}

class Layout : public ::testing::Test {
 protected:
  // The old settings must be read before SetSettings replaces them. AppDomain and PublicSiteDomain
  // differ on purpose of the checks: the navigation bar's links are expected on the first,
  // canonical links on the second.
  void SetUp() override {
    old_ = html::settings();
    html::SetSettings(
        {.AppEnv = "prod", .AppVersion = "v1.2.3", .AppDomain = "tallowbrook", .PublicSiteDomain = "tb.nz"});
  }
  // Settings outlive a test, so leaving this out would leak the domains and version, or the
  // self-hosted mode set below, into whatever runs next.
  void TearDown() override { html::SetSettings(old_); }
  html::Settings old_;
};

TEST_F(Layout, AppFlashBanner) {
  http::RequestContext ctx;
  ctx.flash = "flash.property_created";
  std::string page =
      render([&](html::Html& h) { html::App(h, ctx, {.title = "Properties", .active = "properties"}, {}); });
  // Counts instead of merely finding, so a banner drawn twice fails as well.
  EXPECT_EQ(count(page, "id=\"flash-banner\""), 1u);
  EXPECT_NE(page.find("role=\"status\" aria-live=\"polite\""), std::string::npos);
  EXPECT_NE(page.find("<span>Property created</span>"), std::string::npos);

  // An argument wins over the request's value.
  page = render([&](html::Html& h) { html::App(h, ctx, {.title = "x", .flash = "ERR:Boom"}, {}); });
  // The "ERR:" prefix is stripped from the shown text and turns the polite status into an
  // assertive alert with red colours.
  EXPECT_NE(page.find("role=\"alert\" aria-live=\"assertive\""), std::string::npos);
  EXPECT_NE(page.find("<span>Boom</span>"), std::string::npos);
  EXPECT_NE(page.find("bg-red-50 border-red-200 text-red-800"), std::string::npos);

  // The part after "|" is the value's argument. A count of 3 picks the plural and 1 the singular.
  // In "%n%s%x|a" only %s is replaced, by "a", and the other percent signs stay as text, giving
  // "%na%x". A value that is no known key is shown as it is, escaped.
  struct Case {
    const char* flash;
    const char* shown;
  } cases[] = {{"flash.txn_matched_count|3", "<span>3 transactions matched</span>"},
               {"flash.txn_matched_count|1", "<span>1 transaction matched</span>"},
               {"%n%s%x|a", "<span>%na%x</span>"},
               {"<script>x</script>", "<span>&lt;script&gt;x&lt;/script&gt;</span>"}};
  for (const auto& c : cases) {
    page = render([&](html::Html& h) { html::flashBanner(h, ctx, c.flash); });
    EXPECT_NE(page.find(c.shown), std::string::npos) << page;
  }
  // With neither an argument nor a request value, the shell must leave the banner out altogether.
  ctx.flash.clear();
  page = render([&](html::Html& h) { html::App(h, ctx, {.title = "x"}, {}); });
  EXPECT_EQ(page.find("flash-banner\""), std::string::npos);
}

TEST_F(Layout, AppBannersAndHead) {
  http::RequestContext ctx;
  // Impersonation and acting for another owner are set together, to check that both banners appear
  // and in which order.
  ctx.impersonating = true;
  ctx.impersonatingEmail = "a@b.nz";
  ctx.actingAsUser = "u1";
  ctx.ownerDisplayName = "Kiri";
  ctx.aclRole = "viewer";
  ctx.csrfToken = std::string(64, 'a');
  std::string page = render([&](html::Html& h) {
    html::App(h, ctx, {.title = "A<B", .active = "tenancies"}, [](html::Html& h) { h.Markup("<p id=\"child\"></p>"); });
  });
  EXPECT_NE(page.find("<html lang=\"en\" class=\"min-h-full bg-gray-100\">"), std::string::npos);
  EXPECT_NE(page.find("<title>A&lt;B - TallowBrook</title>"), std::string::npos);
  EXPECT_NE(page.find("/static/tailwind.min.css?v=v1.2.3"), std::string::npos);
  // Both positions are asserted before they are compared, because npos is the largest size_t and
  // would make the order check misleading.
  size_t imp = page.find("/app/auth/exit-impersonate"), acting = page.find("/app/switch-account/clear");
  ASSERT_NE(imp, std::string::npos);
  ASSERT_NE(acting, std::string::npos);
  EXPECT_LT(imp, acting);
  EXPECT_NE(page.find("Viewing Kiri&#39;s data as viewer"), std::string::npos);
  EXPECT_EQ(count(page, "<p id=\"child\"></p>"), 1u);
  // The count above has already shown that the child exists; without it a missing child (npos)
  // would pass as lying after <main>.
  EXPECT_GT(page.find("<p id=\"child\">"), page.find("<main id=\"main-content\""));
  // Forms of the shell carry the token: two banners, the sidebar's sign-out, the inactivity sign-out.
  EXPECT_EQ(count(page, "name=\"_csrf\" value=\"" + ctx.csrfToken + "\""), 4u);
  EXPECT_EQ(page.find("TEST ENVIRONMENT"), std::string::npos);
  EXPECT_EQ(page.find("sh-update-banner"), std::string::npos);

  // Works on a copy, since new settings take effect only through SetSettings. The emptied
  // AppVersion should drop the "?v=" suffix from the stylesheet's address.
  html::Settings s = html::settings();
  s.AppEnv = "test";
  s.selfHostedMode = true;
  s.AppVersion.clear();
  html::SetSettings(s);
  page = render([&](html::Html& h) { html::App(h, ctx, {.title = "x"}, {}); });
  EXPECT_NE(page.find("TEST ENVIRONMENT"), std::string::npos);
  EXPECT_NE(page.find("id=\"sh-update-banner\" hx-get=\"/internal/update-status\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/static/tailwind.min.css\""), std::string::npos);
  // The self-hosted footer names the instance, never the cloud's address.
  const std::string cloud = s.PublicSiteDomain;
  EXPECT_EQ(page.find("<strong>" + cloud + "</strong>"), std::string::npos) << cloud;
  EXPECT_EQ(page.find("href=\"https://" + cloud + "/\""), std::string::npos) << cloud;
  s.AppDomain = "rentals.example";
  html::SetSettings(s);
  page = render([&](html::Html& h) { html::App(h, ctx, {.title = "x"}, {}); });
  EXPECT_NE(page.find("Generated with <strong>rentals.example</strong>"), std::string::npos);
}

TEST_F(Layout, BaseDocument) {
  http::RequestContext ctx;
  // The default context has no locale and no path, which should give English and the site root as
  // canonical address. The empty description must drop both description tags, not write empty
  // ones.
  std::string page = render([&](html::Html& h) { html::Base(h, ctx, "A<B", "", {}); });
  EXPECT_NE(page.find("<title>A&lt;B - TallowBrook</title>"), std::string::npos);
  EXPECT_NE(page.find("<meta property=\"og:title\" content=\"A&lt;B - TallowBrook\">"), std::string::npos);
  EXPECT_EQ(page.find("name=\"description\""), std::string::npos);
  EXPECT_EQ(page.find("og:description"), std::string::npos);
  EXPECT_NE(page.find("<html lang=\"en\""), std::string::npos);
  EXPECT_NE(page.find("<link rel=\"canonical\" href=\"https://tb.nz/\">"), std::string::npos);
  EXPECT_NE(page.find("<footer"), std::string::npos);

  // A locale other than English adds "?lang=" to the canonical address, while the English and
  // x-default alternates keep the bare path. The site's "zh-cn" is announced to search engines as
  // "zh-Hans-NZ".
  ctx.locale = "mi";
  ctx.requestPath = "/blog";
  page = render([&](html::Html& h) { html::Base(h, ctx, "Blog", "Posts", {}); });
  EXPECT_NE(page.find("<html lang=\"mi\""), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"description\" content=\"Posts\">"), std::string::npos);
  EXPECT_NE(page.find("<link rel=\"canonical\" href=\"https://tb.nz/blog?lang=mi\">"), std::string::npos);
  for (const char* alt :
       {"hreflang=\"en-NZ\" href=\"https://tb.nz/blog\"",
        "hreflang=\"zh-Hans-NZ\" href=\"https://tb.nz/blog?lang=zh-cn\"",
        "hreflang=\"mi\" href=\"https://tb.nz/blog?lang=mi\"", "hreflang=\"x-default\" href=\"https://tb.nz/blog\""})
    EXPECT_NE(page.find(alt), std::string::npos) << alt;
}

TEST_F(Layout, LanguageSwitcher) {
  struct Case {
    const char* locale;
    const char* current;  // text of the current link, "" for none
  } cases[] = {{"", "English"}, {"zh-cn", "中文"}, {"mi", "Māori"}, {"pseudo", ""}};
  // An empty locale counts as English. "pseudo" is none of the three offered languages, so no link
  // is current and all three carry the plain class; otherwise one is current and two are plain.
  for (const auto& c : cases) {
    http::RequestContext ctx;
    ctx.locale = c.locale;
    std::string s = render([&](html::Html& h) { html::langSwitcher(h, ctx); });
    EXPECT_EQ(count(s, "aria-current=\"true\""), *c.current ? 1u : 0u) << c.locale;
    if (*c.current) {
      EXPECT_NE(s.find(std::string("aria-current=\"true\" class=\"hover:text-gray-600 font-semibold text-gray-700\">") +
                       c.current),
                std::string::npos);
    }
    EXPECT_EQ(count(s, "class=\"hover:text-gray-800 text-gray-600\""), *c.current ? 2u : 3u);
  }
}

TEST_F(Layout, PubNavCountryAndSubdomainParts) {
  http::RequestContext ctx;
  std::string s = render([&](html::Html& h) { html::pubNav(h, ctx); });
  EXPECT_NE(s.find("href=\"https://tallowbrook/#pricing\""), std::string::npos);
  EXPECT_NE(s.find("href=\"/login\""), std::string::npos);

  // An empty address for the back link must also remove the separator in front of it, so no lone
  // bar is left in the header.
  s = render([&](html::Html& h) { html::PublicSubdomainHeader(h, ctx, "tb.nz", "Back", ""); });
  EXPECT_EQ(s.find("<span class=\"text-gray-300\">|</span>"), std::string::npos);
  s = render([&](html::Html& h) { html::PublicSubdomainHeader(h, ctx, "tb.nz", "Back", "/find-a-pm"); });
  EXPECT_NE(s.find("<a href=\"/find-a-pm\""), std::string::npos);
  s = render([&](html::Html& h) { html::PublicSubdomainFooter(h, ctx, "tb.nz"); });
  EXPECT_NE(s.find("href=\"https://tb.nz/privacy\""), std::string::npos);
}

TEST_F(Layout, SharedComponents) {
  http::RequestContext ctx;
  // All five components go into one string, each with characters that need escaping in its own
  // place: element text, a link's query string, an id and a message. The context has no token, and
  // the hidden field is still written with an empty value.
  std::string s = render([&](html::Html& h) {
    html::PageHeader(h, "T<&>", {});
    html::BtnPrimary(h, "/app/inspections/new?a=1&b=2", "Add \"x\"");
    html::FormGroup(h, "f'1", "L", {});
    html::CSRFField(h, ctx);
    html::EmptyState(h, "Nothing 'here'");
  });
  EXPECT_NE(s.find(">T&lt;&amp;&gt;</h1></div></div>"), std::string::npos);
  EXPECT_NE(s.find("href=\"/app/inspections/new?a=1&amp;b=2\""), std::string::npos);
  EXPECT_NE(s.find(">Add &#34;x&#34;</a>"), std::string::npos);
  EXPECT_NE(s.find("for=\"f&#39;1\""), std::string::npos);
  EXPECT_NE(s.find("<input type=\"hidden\" name=\"_csrf\" value=\"\">"), std::string::npos);
  EXPECT_NE(s.find("Nothing &#39;here&#39;"), std::string::npos);

  s = render([&](html::Html& h) {
    html::FormHeader(h, ctx, "Edit", "/app/tenants", "Back", "tenant-form",
                     [](html::Html& h) { h.Markup("<i>x</i>"); });
  });
  // Only `save` needs an assertion: once it is a real position, the two comparisons fail by
  // themselves if `back` or `extra` is npos.
  size_t back = s.find("data-form-back"), extra = s.find("<i>x</i>"), save = s.find("form=\"tenant-form\"");
  ASSERT_NE(save, std::string::npos);
  EXPECT_LT(back, extra);
  EXPECT_LT(extra, save);
  EXPECT_NE(s.find("data-msg=\"You have unsaved changes. Leave without saving?\""), std::string::npos);
  EXPECT_NE(s.find("/static/form-guard.js"), std::string::npos);

  // The selector has to reach the data attribute unchanged, brackets included.
  s = render([&](html::Html& h) { html::DictateButton(h, ctx, "textarea[name=notes]"); });
  EXPECT_NE(s.find("data-dictate-target=\"textarea[name=notes]\""), std::string::npos);
  EXPECT_NE(s.find("<span data-dictate-label aria-live=\"polite\">Dictate</span>"), std::string::npos);
}

}  // namespace
