// The public Xero page: the country's two texts, the same title everywhere, the accountants' form
// with its fields in order and a fresh token per rendering (while the site takes the form), the
// box without a form otherwise, and components that escape what they are given.
#include "handler/public/integrations_xero.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "jurisdiction/detect_testing.h"
#include "runtime/config.h"
#include "templates/public/integrations_xero.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Renders the page through the real handler. Only Cfg is set on it, since the page needs no
// database. A null routes stands for a request outside a router, and a null jurisdictionCode
// leaves the host empty.
std::string page(const char* path, const char* jurisdictionCode, const http::RouteLookup* routes = nullptr,
                 const char* locale = "en") {
  runtime::Config cfg;
  cfg.SecretKey = "integrations-test-secret";
  handler::Handler h;
  h.Cfg = &cfg;
  http::Request req;
  req.method = "GET";
  req.path = path;
  req.ctx.locale = locale;
  req.ctx.csrfToken = std::string(64, 'c');
  req.ctx.routes = routes;
  // The host must be set before the detection on the next line, which works out the jurisdiction
  // that selects the country's texts.
  if (jurisdictionCode) req.host = jurisdiction::SiteHostOf(jurisdictionCode);
  jurisdiction::DetectAsTheChainDoes(req);
  http::Response res;
  handler::UIIntegrationsXero(h, req, res);
  EXPECT_EQ(res.status, 200);
  return res.body;
}

TEST(IntegrationsXero, CountryTextsAndTitle) {
  constexpr const char* kTitle = "<title>Xero Integration for NZ Landlords - TallowBrook</title>";
  struct Case {
    const char* path;
    const char* code;  // nullptr: no sign of a country
    bool au;
  };
  // The Australian case expects the same title, NZ included, as the other two.
  for (auto c : {Case{"/integrations/xero", nullptr, false}, Case{"/nz/integrations/xero", "NZ", false},
                 Case{"/au/integrations/xero", "NSW", true}}) {
    const std::string b = page(c.path, c.code);
    EXPECT_THAT(b, HasSubstr(kTitle)) << c.path;
    EXPECT_THAT(b, HasSubstr("TallowBrook syncs rent payments, expenses and tenant contacts straight into Xero."))
        << c.path;
    EXPECT_THAT(b, HasSubstr(">TallowBrook talks to Xero</h1>")) << c.path;
    // Each phrase is looked up once and compared with c.au, so the checks demand the right
    // country's text and also forbid the other's. For NSW, ir3r and ird must be false while ato
    // and inputTaxed are true.
    const bool ir3r = b.find("kept intact for your IR3R.") != std::string::npos;
    const bool ato = b.find("kept intact for your ATO rental schedule.") != std::string::npos;
    const bool ird = b.find("GST-free, which is how the IRD treats it.") != std::string::npos;
    const bool inputTaxed = b.find("the ATO treats residential rent as input-taxed") != std::string::npos;
    EXPECT_EQ(ir3r, !c.au) << c.path;
    EXPECT_EQ(ird, !c.au) << c.path;
    EXPECT_EQ(ato, c.au) << c.path;
    EXPECT_EQ(inputTaxed, c.au) << c.path;
    // The hero's and the closing call to sign up go to /register, without a country prefix.
    EXPECT_THAT(b, HasSubstr(R"(<a href="/register" class="inline-block rounded-lg bg-indigo-600)")) << c.path;
    EXPECT_THAT(b, HasSubstr(R"(<a href="/register" class="inline-block rounded-lg bg-white)")) << c.path;
    // The copy promises no paid invoice.
    EXPECT_THAT(b, Not(HasSubstr("paid sales invoice")));
    EXPECT_THAT(b, HasSubstr("becomes an approved sales invoice in Xero"));
    // The five moments, in order.
    size_t at = 0;
    for (const char* when :
         {"A bank payment is matched to a tenancy", "You record or match a rent payment by hand", "You add an expense",
          "You complete a maintenance job that has a cost", "You add a new tenant"}) {
      // Each search starts at the previous match, so an item placed before its predecessor is not
      // found and the test fails. That is how the order is checked, and why a miss has to stop the
      // test: at would no longer be a usable position.
      size_t found = b.find(std::string("<span>") + when + "</span>", at);
      ASSERT_NE(found, std::string::npos) << when;
      at = found;
    }
  }
}

TEST(IntegrationsXero, MaoriAndChinese) {
  struct Case {
    const char* locale;
    const char* code;
    std::vector<std::string> want;
  };
  // The language and the country vary separately: without a code the texts name the IR3R, and with
  // QLD or VIC they name the ATO in the same language.
  for (const auto& c :
       {Case{"mi", nullptr, {">Ka kōrero a TallowBrook ki a Xero</h1>", "mō tō IR3R.", "koinā te tikanga a te IRD."}},
        Case{"mi", "QLD", {"mō tō rārangi rēti ATO.", "he input-taxed te rēti noho kāinga"}},
        Case{"zh-cn",
             nullptr,
             {">TallowBrook 与 Xero 互通</h1>", "<title>面向新西兰房东的 Xero 集成 - TallowBrook</title>",
              "方便填写您的 IR3R。", "您添加一位新租客时"}},
        Case{"zh-cn", "VIC", {"方便填写您的 ATO 出租物业明细表。", "ATO 将住宅租金视为进项课税"}}}) {
    const std::string b = page("/integrations/xero", c.code, nullptr, c.locale);
    for (const auto& w : c.want) EXPECT_THAT(b, HasSubstr(w)) << c.locale;
    // Looks at the page as a whole, so an English heading left in fails even when all the wanted
    // texts are present.
    EXPECT_THAT(b, Not(HasSubstr("TallowBrook talks to Xero"))) << c.locale;
    EXPECT_THAT(b, Not(HasSubstr("pub.xero."))) << c.locale;
  }
}

TEST(IntegrationsXero, AccountantsFormWhileTheSiteTakesIt) {
  // Outside a router every route counts as served: the form is drawn.
  const std::string b = page("/integrations/xero", nullptr);
  // The dot does not match a line break in this regex syntax, so the form must be rendered on one
  // line, with action directly after method. The lazy group ends at the first closing tag.
  const std::regex form(R"re(<form method="POST" action="/demo/request"[^>]*>(.*?)</form>)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(b, m, form));
  // Copied out, since m only refers into b and the later searches work on the form alone.
  const std::string f = m[1];
  std::vector<std::string> names;
  const std::regex name(R"re(name="([^"]+)")re");
  for (std::sregex_iterator it(f.begin(), f.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
  // Demands exactly these names in this order, so a field added to the form or to the anti-spam
  // block has to be added here too.
  EXPECT_THAT(names, ::testing::ElementsAre("_csrf", "source", "email", "hp", "_tok", "_pow", "_ts"));
  EXPECT_THAT(f, HasSubstr(R"(name="source" value="xero_accountant")"));
  EXPECT_THAT(f, HasSubstr(R"(<input type="email" id="xero-acct-email" name="email" required)"));
  EXPECT_THAT(f, HasSubstr(R"(<label for="xero-acct-email")"));
  EXPECT_THAT(f, HasSubstr(R"(<button type="submit" id="antispam-submit" disabled)"));
  EXPECT_LT(f.find("</button>"), f.find(R"(name="hp")"));  // the anti-spam block follows the button
  EXPECT_THAT(b, HasSubstr("One email, no account needed."));

  // Each rendering carries a token of its own.
  auto token = [](const std::string& body) {
    std::smatch t;
    EXPECT_TRUE(std::regex_search(body, t, std::regex(R"re(name="_tok" id="antispam-tok" value="([^"]+)")re")));
    // A failed EXPECT_TRUE does not stop the lambda, so the size is checked before the group is
    // read. The result is a copy, because t refers into body, which can be a temporary.
    return t.size() > 1 ? t[1].str() : "";
  };
  EXPECT_NE(token(b), token(page("/integrations/xero", nullptr)));

  // A site without the demo form's handler shows how an accountant gets access instead.
  struct NoDemo : http::RouteLookup {
    // Reports every path as served except /demo/request, whatever the method, so the form's route
    // is the only difference from the rendering above.
    bool Has(std::string_view, std::string_view path) const override { return path != "/demo/request"; }
  } noDemo;
  const std::string without = page("/integrations/xero", nullptr, &noDemo);
  EXPECT_THAT(without, Not(HasSubstr("<form")));
  EXPECT_THAT(without, Not(HasSubstr("antispam")));
  EXPECT_THAT(without, HasSubstr("Are you an accountant?"));
  EXPECT_THAT(without, HasSubstr("they invite you by email from Accounting, Team Access"));
}

TEST(IntegrationsXero, ComponentsEscapeEveryArgument) {
  html::Html h;
  // The quote in the first argument would close the d attribute and let the script tag through if
  // it were written as it stands. The next two arguments test ordinary text.
  html::xeroSyncCard(h, "M0 0\"/><script>", "<b>", "a & b");
  html::xeroStepCard(h, "<1>", "'h'", "\"b\"");
  html::xeroWhenItem(h, "<i>x</i>");
  // All three components write to the same buffer, so each argument has its own marker (b, 1, h,
  // i) to show which one was escaped. Quotes are expected as the numeric forms &#34; and &#39;, so
  // another valid spelling would fail too.
  const std::string out = h.str();
  EXPECT_THAT(out, HasSubstr(R"(d="M0 0&#34;/&gt;&lt;script&gt;")"));
  EXPECT_THAT(out, HasSubstr("&lt;b&gt;"));
  EXPECT_THAT(out, HasSubstr("a &amp; b"));
  EXPECT_THAT(out, HasSubstr("&lt;1&gt;"));
  EXPECT_THAT(out, HasSubstr("&#39;h&#39;"));
  EXPECT_THAT(out, HasSubstr("&#34;b&#34;"));
  EXPECT_THAT(out, HasSubstr("<span>&lt;i&gt;x&lt;/i&gt;</span>"));
  EXPECT_THAT(out, Not(HasSubstr("<script>")));
}

}  // namespace
