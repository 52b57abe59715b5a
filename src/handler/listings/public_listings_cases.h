// The public side of a vacancy on each database: the listings board's selection and order, the
// listing page (title, amenities, flash values it knows, the redirect once leased) and the viewing
// request (anti-spam, required and capped fields, the enquiry stored before the mail); the board's
// pages.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "antispam/antispam.h"
#include "handler/input.h"
#include "handler/listings/public_listings.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "store/testing/write_scopes.h"

namespace handler::publiccases {

using ::testing::HasSubstr;
using ::testing::Not;

struct Owners {
  std::string acme;  // a property manager with the subdomain "acme"
  std::string acmeEmail;
  std::string bare;      // a property manager without a subdomain
  std::string landlord;  // a landlord with a subdomain
};

inline void account(store::Store& db, const std::string& id, const std::string& type,
                    const std::optional<std::string>& sub, const std::string& company) {
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE owners SET account_type = $2, subdomain = $3, pm_company_name = $4 WHERE id = $1::uuid",
           {id, type, sub, company});
  });
}

struct Listed {
  std::string address, suburb, city, slug;
  std::optional<std::string> available;
  long long rent = 0;
  long long amenities = 0;
  std::string status = "listed";
};

inline std::string listed(store::Store& db, const std::string& owner, const Listed& l) {
  std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, suburb, city, property_type, country, bedrooms, bathrooms, "
        "carparks, listing_status, listing_slug, listing_available_date, listing_asking_rent_cents, amenities_bitmask, "
        "listing_description) VALUES ($1::uuid, $2::uuid, $3, $4, $5, 'apartment', 'NZ', 2, 1, 0, $6, $7, $8, $9, $10, "
        "'Sunny <b>flat</b>')",
        {id, owner, l.address, l.suburb.empty() ? store::Arg(nullptr) : store::Arg(l.suburb), l.city, l.status, l.slug,
         l.available, l.rent, l.amenities});
  });
  return id;
}

inline http::Response call(Handler& h, void (*fn)(Handler&, http::Request&, http::Response&), const std::string& method,
                           const std::string& host, const std::string& target, const std::string& slug,
                           const std::vector<std::pair<std::string, std::string>>& form = {}) {
  http::Request r;
  http::SetTarget(r, target);
  r.method = method;
  r.host = host;
  r.ctx.locale = "en";
  r.ctx.clientIP = "203.0.113.9";
  if (!slug.empty()) r.params.push_back({"slug", slug});
  if (!form.empty()) {
    http::Values v;
    for (const auto& [k, val] : form) v.Add(k, val);
    r.body = v.Encode();
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  }
  http::Response res;
  fn(h, r, res);
  return res;
}

// The anti-spam fields of a freshly issued token, with its proof of work solved.
inline std::vector<std::pair<std::string, std::string>> solved(Handler& h) {
  std::string tok = antispam::Challenge(h.cfg().SecretKey, h.clock());
  for (int i = 0;; ++i)
    if (antispam::verifyPoW(tok, std::to_string(i))) return {{"_tok", tok}, {"_pow", std::to_string(i)}, {"hp", ""}};
}

inline std::string count(store::Store& db, const std::string& sql) {
  long long n = 0;
  db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, {}).Scan(n); });
  return std::to_string(n);
}

inline void run(Handler& h, runtime::Config& cfg, store::Store& db, const Owners& o) {
  antispam::SetMinAge(std::chrono::milliseconds(0));
  cfg.AppDomain = "tallowbrook.test";
  cfg.SecretKey = std::string(32, 'k');
  account(db, o.acme, "pm", "acme", "Acme PM");
  db.WithAdmin(
      [&](store::Querier& q) { q.Exec("UPDATE owners SET full_name = 'Pita Ngata' WHERE id = $1::uuid", {o.acme}); });
  account(db, o.bare, "pm", std::nullopt, "Bare PM");
  account(db, o.landlord, "landlord", "lord", "Lord");
  listed(db, o.acme,
         {.address = "1 Cuba St",
          .suburb = "",
          .city = "Wellington",
          .slug = "p1",
          .available = "2025-03-01",
          .rent = 65000});
  listed(db, o.acme, {.address = "2 Nodate Rd", .suburb = "", .city = "Auckland", .slug = "p2"});
  listed(db, o.acme,
         {.address = "3 Queen St", .suburb = "CBD", .city = "Auckland", .slug = "p3", .available = "2025-02-01"});
  listed(db, o.acme,
         {.address = "4 Gone St",
          .suburb = "",
          .city = "Auckland",
          .slug = "p4",
          .available = "2025-01-01",
          .status = "leased"});
  listed(db, o.bare,
         {.address = "5 Bare St", .suburb = "", .city = "Auckland", .slug = "p5", .available = "2025-01-01"});
  listed(db, o.landlord,
         {.address = "6 Lord St", .suburb = "", .city = "Auckland", .slug = "p6", .available = "2025-01-01"});

  auto board = call(h, UIPublicListingsBoard, "GET", "listings.tallowbrook.test", "/", "");
  ASSERT_EQ(board.status, 200);
  const std::string& b = board.body;
  // Every listed property with a public page: the manager's, the manager without a subdomain's and
  // the landlord's (whose own subdomain is no listing host); the leased one is gone.
  EXPECT_THAT(b, HasSubstr("5 properties available"));
  auto at = [&](const std::string& s) { return b.find(s); };
  EXPECT_LT(at("5 Bare St"), at("6 Lord St"));  // 1 January, by address
  EXPECT_LT(at("6 Lord St"), at("3 Queen St"));
  EXPECT_LT(at("3 Queen St"), at("1 Cuba St"));
  EXPECT_LT(at("1 Cuba St"), at("2 Nodate Rd"));
  EXPECT_NE(at("2 Nodate Rd"), std::string::npos);
  EXPECT_EQ(at("4 Gone St"), std::string::npos);
  EXPECT_THAT(b, HasSubstr("href=\"https://acme.tallowbrook.test/rent/p1\""));
  EXPECT_THAT(b, HasSubstr("href=\"https://listings.tallowbrook.test/rent/p5\""));
  EXPECT_THAT(b, HasSubstr("href=\"https://listings.tallowbrook.test/rent/p6\""));
  // A landlord is not named on a public page.
  EXPECT_THAT(b, HasSubstr(">Private landlord<"));
  EXPECT_THAT(b, Not(HasSubstr(">Lord<")));
  EXPECT_THAT(b, HasSubstr(">Bare PM<"));
  EXPECT_THAT(b, HasSubstr("Available 1 Mar 2025"));
  EXPECT_THAT(b, HasSubstr("$650"));
  EXPECT_THAT(b, HasSubstr("CBD, Auckland"));
  EXPECT_THAT(b, HasSubstr("Sunny &lt;b&gt;flat&lt;/b&gt;"));
  EXPECT_THAT(b, Not(HasSubstr("0 car")));  // no car park: no tag
  // Each card its own date and place; the texts shared by cards on every card.
  EXPECT_THAT(b, HasSubstr("Available 1 Feb 2025"));
  EXPECT_THAT(b, HasSubstr("<p class=\"text-sm text-gray-700\">Wellington</p>"));
  auto occurrences = [&](const std::string& s) {
    int n = 0;
    for (size_t i = b.find(s); i != std::string::npos; i = b.find(s, i + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences(">2 bed<"), 5);
  EXPECT_EQ(occurrences(">1 bath<"), 5);
  EXPECT_EQ(occurrences(">Apartment<"), 5);
  EXPECT_EQ(occurrences(">$650<"), 1);

  // The listing page.
  std::string queen = listed(db, o.acme,
                             {.address = "12 Queen St",
                              .suburb = "",
                              .city = "Auckland",
                              .slug = "12-queen-st-auckland",
                              .rent = 45000,
                              .amenities = 5});
  auto page =
      call(h, UIPMPublicListing, "GET", "acme.tallowbrook.test", "/rent/12-queen-st-auckland", "12-queen-st-auckland");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_THAT(page.body, HasSubstr("<title>12 Queen St, Auckland - Acme PM</title>"));
  EXPECT_LT(page.body.find(">Furnished<"), page.body.find(">Refrigerator<"));
  EXPECT_THAT(page.body, HasSubstr("action=\"/rent/12-queen-st-auckland/book\""));
  EXPECT_THAT(page.body, HasSubstr("id=\"antispam-submit\" disabled"));
  EXPECT_THAT(page.body, HasSubstr("Other listings from this manager"));
  // On the listings host too the form posts to the host that shows it (which takes the request).
  auto onBoard = call(h, UIPMPublicListing, "GET", "listings.tallowbrook.test", "/rent/12-queen-st-auckland",
                      "12-queen-st-auckland");
  EXPECT_THAT(onBoard.body, HasSubstr("action=\"/rent/12-queen-st-auckland/book\""));
  // A landlord's page on the listings host: applications only (no viewing form: a landlord keeps
  // no enquiry pipeline), the lister unnamed, the way back to the board; a viewing request posted
  // anyway is refused and stores nothing.
  auto lord = call(h, UIPMPublicListing, "GET", "listings.tallowbrook.test", "/rent/p6", "p6");
  ASSERT_EQ(lord.status, 200) << lord.body;
  EXPECT_THAT(lord.body, HasSubstr("<title>6 Lord St, Auckland - Private landlord</title>"));
  EXPECT_THAT(lord.body, HasSubstr("href=\"https://apply.tallowbrook.test/apply/l/p6\""));
  EXPECT_THAT(lord.body, HasSubstr("href=\"https://listings.tallowbrook.test/\""));
  EXPECT_THAT(lord.body, Not(HasSubstr("/book\"")));
  EXPECT_THAT(lord.body, Not(HasSubstr("Lord</")));
  {
    std::vector<std::pair<std::string, std::string>> f{{"name", "Ana"}, {"email", "ana@example.com"}};
    for (auto& s : solved(h)) f.push_back(s);
    EXPECT_EQ(
        call(h, UIPMPublicBookViewing, "POST", "tallowbrook.test", "/rent/p6/book", "p6", f).headers.Get("Location"),
        "/rent/p6?flash=ERR:flash.error_property_not_found");
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM pm_directory_leads"), "0");
  }
  // Only the flash values the page knows are shown.
  auto flash = [&](const std::string& value) {
    return call(h, UIPMPublicListing, "GET", "acme.tallowbrook.test",
                "/rent/12-queen-st-auckland?flash=" + http::QueryEscape(value), "12-queen-st-auckland")
        .body;
  };
  EXPECT_THAT(flash("flash.viewing_request_sent"), HasSubstr("Your viewing request has been sent."));
  EXPECT_THAT(flash("ERR:flash.error_property_not_found"), HasSubstr("Property not found."));
  for (std::string odd : {"<script>", "Free money", "ERR:<b>x</b>"}) {
    std::string body = flash(odd);
    EXPECT_THAT(body, Not(HasSubstr("role=\"alert\""))) << odd;
    EXPECT_THAT(body, Not(HasSubstr("role=\"status\""))) << odd;
    EXPECT_THAT(body, Not(HasSubstr("<script>"))) << odd;
  }
  // Unknown, leased, wrong case: back to the vacancies, or to the board on its own host.
  for (std::string slug : {"nope", "p4", "12-Queen-St-Auckland"}) {
    auto r = call(h, UIPMPublicListing, "GET", "acme.tallowbrook.test", "/rent/" + slug, slug);
    EXPECT_EQ(r.status, 302) << slug;
    EXPECT_EQ(r.headers.Get("Location"), "/vacancies") << slug;
    EXPECT_EQ(
        call(h, UIPMPublicListing, "GET", "listings.tallowbrook.test", "/rent/" + slug, slug).headers.Get("Location"),
        "/")
        << slug;
  }

  // The viewing request.
  mailtest::SMTPServer smtp;
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = smtp.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  cfg.AppEnv = "prod";
  const std::string slug = "12-queen-st-auckland";
  auto bookRes = [&](std::vector<std::pair<std::string, std::string>> form, bool antispam = true) {
    if (antispam)
      for (auto& f : solved(h)) form.push_back(f);
    return call(h, UIPMPublicBookViewing, "POST", "acme.tallowbrook.test", "/rent/" + slug + "/book", slug, form);
  };
  auto book = [&](std::vector<std::pair<std::string, std::string>> form, bool antispam = true) {
    return bookRes(std::move(form), antispam).headers.Get("Location");
  };
  const std::string leads = "SELECT COUNT(*) FROM pm_directory_leads";
  EXPECT_EQ(book({{"name", "Ana"}, {"email", "ana@example.com"}}, false),
            "/rent/" + slug + "?flash=ERR:flash.viewing_request_failed");
  // Refused: 422, the page again with the field's message and the request as typed (valid UTF-8 only).
  auto noEmail = bookRes({{"name", "Ana"}});
  EXPECT_EQ(noEmail.status, 422);
  EXPECT_THAT(noEmail.body, HasSubstr("value=\"Ana\""));
  for (auto [field, value, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"name", std::string(101, 'a'), "Name: at most 100 characters, please."},
           {"name", "Ana \xff", "Name: holds characters that could not be read."},
           {"email", "ana@", "E-mail: enter an e-mail address such as name@example.com."},
           {"email", std::string(250, 'a') + "@x.nz", "E-mail: at most 254 characters, please."},
           {"phone", std::string(41, '1'), "Phone: at most 40 characters, please."},
           {"preferred_date", "soon", "Preferred date: enter a date as YYYY-MM-DD."},
           {"preferred_time", "25:00", "Preferred time: please enter a time such as 10:30."},
           {"preferred_time", "10:30", "Preferred date: please choose the day for the time you gave."},
           {"message", std::string(2001, 'm'), "Message: at most 2000 characters, please."}}) {
    std::vector<std::pair<std::string, std::string>> form{{"name", "Ana"}, {"email", "ana@example.com"}};
    bool replaced = false;
    for (auto& [k, v] : form)
      if (k == field) v = value, replaced = true;
    if (!replaced) form.push_back({field, value});
    auto refused = bookRes(form);
    EXPECT_EQ(refused.status, 422) << field;
    EXPECT_THAT(refused.body, HasSubstr(message)) << field;
    EXPECT_TRUE(input::ValidUTF8(refused.body)) << field;
  }
  EXPECT_EQ(count(db, leads), "0");
  EXPECT_EQ(book({{"name", "Ana"}, {"email", "ana@example.com"}}),
            "/rent/" + slug + "?flash=flash.viewing_request_sent");
  EXPECT_EQ(count(db, leads), "1");
  // The same request for a slug no longer listed stores nothing.
  EXPECT_EQ(call(h, UIPMPublicBookViewing, "POST", "acme.tallowbrook.test", "/rent/p4/book", "p4",
                 [&] {
                   std::vector<std::pair<std::string, std::string>> f{{"name", "Ana"}, {"email", "ana@example.com"}};
                   for (auto& s : solved(h)) f.push_back(s);
                   return f;
                 }())
                .headers.Get("Location"),
            "/rent/p4?flash=ERR:flash.error_property_not_found");
  EXPECT_EQ(
      book({{"name", " Ana "}, {"email", "ana+1@example.com"}, {"preferred_date", "2025-03-14"}, {"phone", "021 5"}}),
      "/rent/" + slug + "?flash=flash.viewing_request_sent");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(30));
  EXPECT_EQ(count(db, leads), "2");
  std::string row;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow(
         "SELECT name || '|' || email || '|' || source || '|' || source_slug || '|' || move_in_date::text || '|' || "
         "pm_owner_id::text || '|' || owner_id::text FROM pm_directory_leads WHERE email = 'ana+1@example.com'",
         {})
        .Scan(row);
  });
  EXPECT_EQ(row, "Ana|ana+1@example.com|listing_booking|" + slug + "|2025-03-14|" + o.acme + "|" + o.acme);
  // A time with the day: the instant of that wall-clock time at the property (Auckland, NZDT),
  // the enquiry naming the property.
  EXPECT_EQ(
      book(
          {{"name", "Bo"}, {"email", "bo@example.com"}, {"preferred_date", "2025-03-14"}, {"preferred_time", "10:30"}}),
      "/rent/" + slug + "?flash=flash.viewing_request_sent");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(30));
  runtime::TimePoint asked{};
  std::string askedProperty;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT preferred_viewing_at, property_id::text FROM pm_directory_leads WHERE email = 'bo@example.com'",
               {})
        .Scan(asked, askedProperty);
  });
  EXPECT_EQ(asked, std::chrono::sys_days{std::chrono::year{2025} / 3 / 13} + std::chrono::hours{21} +
                       std::chrono::minutes{30});
  EXPECT_EQ(store::NormalizeID(askedProperty), store::NormalizeID(queen));
  auto mails = smtp.messages(3);
  ASSERT_EQ(mails.size(), 3u);
  for (const auto& m : mails) {
    EXPECT_THAT(m, HasSubstr("\r\nSubject: Viewing request: 12 Queen St, Auckland\r\n"));
    // The mail greets the manager, not the company.
    EXPECT_THAT(mailtest::DecodedText(m), HasSubstr("Hi Pita Ngata,"));
    EXPECT_THAT(mailtest::DecodedText(m), Not(HasSubstr("Hi Acme PM")));
  }
  for (const auto& d : smtp.deliveries(3)) EXPECT_EQ(d.Rcpts, std::vector<std::string>{o.acmeEmail});
}

// The board a page at a time: 54 listed properties of two managers ("Lane 53" the one dated, so
// first; the rest by address, "Lane 49" twice, once for each manager, across the page break).
inline void pages(Handler& h, runtime::Config& cfg, store::Store& db, const Owners& o) {
  cfg.AppDomain = "tallowbrook.test";
  account(db, o.acme, "pm", "acme", "Acme PM");
  account(db, o.bare, "pm", "beta", "Beta PM");
  auto lane = [](int n) { return std::string("Lane ") + (n < 10 ? "0" : "") + std::to_string(n); };
  for (int n = 1; n <= 53; ++n)
    listed(db, o.acme,
           {.address = lane(n),
            .city = "Napier",
            .slug = "lane-" + std::to_string(n),
            .available = n == 53 ? std::optional<std::string>("2025-04-01") : std::nullopt});
  listed(db, o.bare, {.address = lane(49), .city = "Napier", .slug = "beta-lane-49"});

  // The board only reads: it opens no writing scope (on SQLite it reads beside the writer).
  auto board = [&](const std::string& target) {
    storetest::WriteScopeCounter counted(*h.DB);
    store::Store* const real = h.DB;
    h.DB = &counted;
    auto r = call(h, UIPublicListingsBoard, "GET", "listings.tallowbrook.test", target, "");
    h.DB = real;
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(counted.writes, 0) << target;
    return r.body;
  };
  // The card addresses of a page, in order.
  auto cards = [](const std::string& body) {
    std::vector<std::string> out;
    const std::string open = "<p class=\"truncate font-semibold text-gray-900\">";
    for (size_t i = body.find(open); i != std::string::npos; i = body.find(open, i + 1)) {
      size_t from = i + open.size();
      out.push_back(body.substr(from, body.find('<', from) - from));
    }
    return out;
  };
  std::vector<std::string> first{lane(53)}, second{lane(49), lane(50), lane(51), lane(52)};
  for (int n = 1; n <= 49; ++n) first.push_back(lane(n));
  struct Case {
    std::string target;
    std::vector<std::string> cards;
    std::string showing;
    std::vector<std::string> links, noLinks;
  };
  for (const Case& c : std::vector<Case>{
           {"/", first, "Showing 1-50 of 54", {"/?page=2"}, {"/?page=1"}},
           {"/?page=1", first, "Showing 1-50 of 54", {"/?page=2"}, {"/?page=1"}},
           {"/?page=2", second, "Showing 51-54 of 54", {"/?page=1"}, {"/?page=2", "/?page=3"}},
           {"/?page=9", second, "Showing 51-54 of 54", {"/?page=1"}, {"/?page=3"}},  // past the end: the last page
           {"/?page=0", first, "Showing 1-50 of 54", {"/?page=2"}, {}},
           {"/?page=x", first, "Showing 1-50 of 54", {"/?page=2"}, {}},
       }) {
    std::string b = board(c.target);
    EXPECT_THAT(b, HasSubstr("54 properties available")) << c.target;
    EXPECT_EQ(cards(b), c.cards) << c.target;
    EXPECT_THAT(b, HasSubstr(c.showing)) << c.target;
    EXPECT_THAT(b, HasSubstr("aria-current=\"page\"")) << c.target;
    for (const auto& l : c.links) EXPECT_THAT(b, HasSubstr("href=\"" + l + "\"")) << c.target << " " << l;
    for (const auto& l : c.noLinks) EXPECT_THAT(b, Not(HasSubstr("href=\"" + l + "\""))) << c.target << " " << l;
  }
  // The two "Lane 49" cards fall either side of the break, each on one page only.
  std::string one = board("/"), two = board("/?page=2");
  for (const std::string href :
       {"https://acme.tallowbrook.test/rent/lane-49", "https://beta.tallowbrook.test/rent/beta-lane-49"})
    EXPECT_EQ((one.find(href) != std::string::npos) + (two.find(href) != std::string::npos), 1) << href;

  // One page's worth shows no page links.
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE properties SET listing_status = 'leased' WHERE city = 'Napier' AND address_line1 > 'Lane 46'", {});
  });
  std::string few = board("/?page=2");
  EXPECT_THAT(few, HasSubstr("46 properties available"));
  EXPECT_EQ(cards(few).size(), 46u);
  EXPECT_THAT(few, Not(HasSubstr("Showing")));
  EXPECT_THAT(few, Not(HasSubstr("page=")));
}

}  // namespace handler::publiccases
