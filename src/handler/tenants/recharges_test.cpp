// Utility recharges on SQLite: create with the house money reader, the pages, a send that mails the
// tenant once through a loopback SMTP server, the failures that leave a draft, and other owners.
#include "handler/tenants/recharges.h"

#include <gtest/gtest.h>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"

using namespace handler;

namespace {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Lines = std::vector<std::array<std::string, 4>>;

// A fixture with one tenancy of a tenant named Ann, plus helpers that call the handlers directly,
// without routing. Passing an empty email gives a tenant who cannot be mailed.
struct R : tenancytest::Fixture {
  std::string tenancy;
  R(const std::string& email = "ann@example.com") {
    std::string prop = property(), ann = tenant(owner, "Ann", email);
    tenancy = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1,$2,$3,$4,'2025-01-01')",
        {tenancy, owner, prop, ann});
  }
  // Empty arguments mean the usual case: the fixture's owner and its tenancy. Tests override one
  // at a time to act as another owner or to use another tenancy's path.
  http::Response call(Fn fn, const std::string& method, const std::string& rid = "", tenancytest::Fields fields = {},
                      const std::string& who = "", const std::string& tenancyID = "") {
    // The path parameters are supplied by hand because no router fills them in; "rid" is passed
    // even to pages that do not read it.
    auto req = tenancytest::request(who.empty() ? owner : who, method, "/", fields,
                                    {{"id", tenancyID.empty() ? tenancy : tenancyID}, {"rid", rid}});
    http::Response res;
    fn(h, req, res);
    return res;
  }
  http::Response create(const std::string& start, const std::string& end, const Lines& lines) {
    auto req =
        tenancytest::request(owner, "POST", "/", {{"period_start", start}, {"period_end", end}}, {{"id", tenancy}});
    // The body is taken apart and encoded again so that the same field name can be added once for
    // each line.
    http::Values v = http::ParseQuery(req.body);
    // All four fields are added even when blank, since the handler pairs them by position and a
    // missing one would shift the later lines.
    for (const auto& l : lines) {
      v.Add("vendor", l[0]);
      v.Add("bill_kind", l[1]);
      v.Add("description", l[2]);
      v.Add("amount", l[3]);
    }
    req.body = v.Encode();
    http::Response res;
    UITenancyRechargeCreate(h, req, res);
    return res;
  }
  // Has no filter, so it is meant for tests that have created exactly one recharge.
  std::string onlyRecharge() {
    std::string id;
    t->QueryRowNoRLS("SELECT id FROM tenant_recharges").Scan(id);
    return id;
  }
};

// The decoded text of every base64 part of a raw message.
std::string decodedParts(const std::string& raw) {
  std::string out;
  const std::string marker = "Content-Transfer-Encoding: base64\r\n";
  // Finds each part by its encoding header and goes on searching after it; parts in another
  // encoding are passed over.
  for (size_t at = raw.find(marker); at != std::string::npos; at = raw.find(marker, at + 1)) {
    // The content starts after the blank line that ends the part's headers, hence the 4 for its
    // two line breaks. It stops at the next boundary, and since standard base64 has no hyphen,
    // "\r\n--" cannot occur inside it.
    size_t body = raw.find("\r\n\r\n", at) + 4, end = raw.find("\r\n--", body);
    if (auto text = runtime::base64Decode(raw.substr(body, end - body))) out += *text;
  }
  return out;
}

// Three lines count and three are dropped: an amount without a vendor, a vendor without an amount,
// and a blank row. The total is 1000 + 2050 + 5 = 3055 cents.
const Lines kLines = {{"Watercare", "cold_water", "", "10.00"},
                      {"Gas", "gas", "Q1", "20.50"},
                      {"X", "", "", "0.05"},
                      {"", "", "", "5"},
                      {"Z", "", "", ""},
                      {"", "", "", ""}};

}  // namespace

// Follows one recharge from creation through a send without transport, a real send, a repeated
// send and payment, then tries to reach it from outside. The steps build on each other's state, so
// their order matters.
TEST(Recharges, CreateViewSendOnce) {
  R f;
  auto made = f.create("2025-01-01", "2025-03-31", kLines);
  ASSERT_EQ(made.status, 303) << made.body;
  const std::string id = f.onlyRecharge();
  EXPECT_EQ(made.headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "/recharges/" + id + "?flash=flash.recharge_created");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharge_items"), 3);
  EXPECT_EQ(f.count("SELECT total_cents FROM tenant_recharges"), 3055);

  auto view = f.call(UITenancyRechargeView, "GET", id);
  ASSERT_EQ(view.status, 200);
  EXPECT_NE(view.body.find("id=\"recharge-total\" class=\"px-4 py-2 text-sm text-right\">$30.55"), std::string::npos);
  // The lines must appear in order of entry. The angle brackets make the search match a whole cell
  // rather than the word inside other text.
  EXPECT_LT(view.body.find("Watercare"), view.body.find(">Gas<"));
  // The send form is offered while the recharge is a draft; the matching check for the paid form
  // comes after sending.
  EXPECT_NE(view.body.find("/send\""), std::string::npos);
  EXPECT_NE(f.call(UITenancyRechargesList, "GET").body.find("2025-01-01 - 2025-03-31"), std::string::npos);

  // No mail transport: nothing claimed.
  EXPECT_EQ(f.call(UITenancyRechargeSend, "POST", id).headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "/recharges/" + id + "?flashErr=flash.recharge_send_failed");
  // The redirect alone would not show whether the draft had been claimed and left that way, so the
  // row is checked too.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharges WHERE status = 'draft' AND sent_at IS NULL"), 1);

  mailtest::SMTPServer srv;
  // Set only now, so the earlier send ran without a transport; the same handler uses the new
  // settings on its next call.
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(f.call(UITenancyRechargeSend, "POST", id).headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "/recharges/" + id + "?flash=flash.recharge_sent");
  auto mails = srv.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"ann@example.com"});
  EXPECT_NE(mails[0].Data.find("Subject: Utility recharge for 2025-01-01 - 1 Main St, Napier"), std::string::npos)
      << mails[0].Data;
  // The message parts are base64, so the amount and greeting can be found only after decoding,
  // unlike the subject above.
  const std::string text = decodedParts(mails[0].Data);
  EXPECT_NE(text.find("$30.55"), std::string::npos) << text;
  EXPECT_NE(text.find("Hi Ann,"), std::string::npos);
  // A second send is turned away by the status, and the server still holds a single mail
  // afterwards.
  EXPECT_EQ(f.call(UITenancyRechargeSend, "POST", id).headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "/recharges/" + id + "?flash=flash.recharge_not_draft");
  EXPECT_EQ(srv.deliveries().size(), 1u);
  EXPECT_NE(f.call(UITenancyRechargeView, "GET", id).body.find("/paid\""), std::string::npos);
  EXPECT_EQ(f.call(UITenancyRechargeMarkPaid, "POST", id).headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "/recharges/" + id + "?flash=flash.recharge_marked_paid");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharges WHERE status = 'paid' AND paid_at IS NOT NULL"), 1);

  // Another owner, another tenancy's path or an unknown id: 404 and nothing changes.
  std::string other = f.t.AddOwner("b@example.com");
  // The handlers share a signature, so one loop covers three ways to miss: another owner, an
  // unknown recharge, and a real recharge under an unknown tenancy.
  for (Fn fn : {UITenancyRechargeView, UITenancyRechargeSend, UITenancyRechargeMarkPaid}) {
    EXPECT_EQ(f.call(fn, "POST", id, {}, other).status, 404);
    EXPECT_EQ(f.call(fn, "POST", runtime::New()).status, 404);
    EXPECT_EQ(f.call(fn, "POST", id, {}, "", runtime::New()).status, 404);
  }
  EXPECT_EQ(f.call(UITenancyRechargesList, "GET", "", {}, other).status, 404);
  EXPECT_EQ(f.call(UITenancyRechargeNew, "GET", "", {}, other).status, 404);
  // The form itself is valid, so the 404 can come only from the owner check and not from
  // validation.
  EXPECT_EQ(f.call(UITenancyRechargeCreate, "POST", "",
                   {{"period_start", "2025-01-01"}, {"period_end", "2025-01-31"}, {"vendor", "V"}, {"amount", "1"}},
                   other)
                .status,
            404);
  // Still the one recharge from the start, so the refused create stored nothing.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharges"), 1);
}

// Each case breaks one rule and expects its message, status 422 and nothing stored. Several sit
// just past a limit: $21474837 is 2147483700 cents, 53 above the largest accepted amount, and the
// long vendor name has 201 characters against 200.
TEST(Recharges, RefusedCreatesKeepWhatWasTyped) {
  R f;
  struct Case {
    std::string start, end;
    Lines lines;
    std::string message;
  } cases[] = {
      {"", "2025-03-31", kLines, "Period start and end dates are required."},
      {"2025-02-30", "2025-03-31", kLines, "Period start and end must be dates (YYYY-MM-DD)."},
      {"2025-03-31", "2025-01-01", kLines, "The period cannot end before it starts."},
      {"2025-01-01", "2025-03-31", {{"Watercare", "", "", "1,20"}}, "The amount for Watercare is not a dollar amount"},
      {"2025-01-01", "2025-03-31", {{"Watercare", "", "", "1e300"}}, "The amount for Watercare is not a dollar amount"},
      {"2025-01-01",
       "2025-03-31",
       {{"Watercare", "", "", "21474837"}},
       "The amount for Watercare is not a dollar amount"},
      {"2025-01-01", "2025-03-31", {{"", "", "", "5"}}, "Add at least one line item"},
      {"2025-01-01", "2025-03-31", {{"Z", "", "", "0"}}, "The amount for Z must be more than $0"},
      {"2025-01-01", "2025-03-31", {{"Z", "", "", "-5"}}, "The amount for Z must be more than $0"},
      {"2025-01-01", "2025-03-31", {{std::string(201, 'v'), "", "", "5"}}, "Vendor: at most 200 characters, please."},
      {"2025-01-01",
       "2025-03-31",
       {{"Watercare", "", "Q1\xFF", "5"}},
       "Description: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases) {
    auto res = f.create(c.start, c.end, c.lines);
    EXPECT_EQ(res.status, 422) << c.message;
    EXPECT_NE(res.body.find(c.message), std::string::npos) << c.message;
    // The amount must come back exactly as typed, even when unreadable, such as "1,20". The case
    // whose first line has no vendor is left out of this check.
    if (!c.lines.empty() && !c.lines[0][0].empty()) {
      EXPECT_NE(res.body.find("value=\"" + c.lines[0][3] + "\""), std::string::npos) << c.message;
    }
  }
  // Counted before the valid create below, so it covers all refused cases together.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharges"), 0);
  // "1,200" is twelve hundred dollars, the largest amount is accepted.
  ASSERT_EQ(f.create("2025-01-01", "2025-03-31", {{"A", "", "", "1,200"}, {"B", "", "", "$21,474,836.47"}}).status,
            303);
  // 120000 + 2147483647 = 2147603647 cents, with the second line exactly at the limit.
  EXPECT_EQ(f.count("SELECT total_cents FROM tenant_recharges"), 120000LL + 2147483647LL);
}

TEST(Recharges, NoAddressOrRefusedMailLeavesADraft) {
  // Starts without an email address, so the first send stops before any mail is tried.
  R f("");
  ASSERT_EQ(f.create("2025-01-01", "2025-03-31", kLines).status, 303);
  const std::string id = f.onlyRecharge();
  // The server refuses this recipient, which makes the second send fail after the draft has been
  // claimed.
  mailtest::SMTPServer srv(mailtest::SMTPOptions{.RefuseRcpts = {"ann@example.com"}});
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(f.call(UITenancyRechargeSend, "POST", id).headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "/recharges/" + id + "?flashErr=flash.recharge_no_email");
  // The recharge already exists, but the address is read at the time of sending, so the next send
  // uses this one and reaches the server.
  f.t->ExecNoRLS("UPDATE tenants SET email = 'ann@example.com'");
  EXPECT_EQ(f.call(UITenancyRechargeSend, "POST", id).headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "/recharges/" + id + "?flashErr=flash.recharge_send_failed");
  // Both conditions matter: giving the claim back must restore the status and also clear the sent
  // time that the claim had set.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharges WHERE status = 'draft' AND sent_at IS NULL"), 1);
  EXPECT_TRUE(srv.deliveries().empty());
}
