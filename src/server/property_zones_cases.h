// Dates of several properties read each against its own property's today, through the whole
// router on a fixed clock: an account signed up in New Zealand adds a property in Napier and one in
// Sydney through the forms (the account then follows the Australian state, so its own today is
// Sydney's and the Napier rows are the ones on another place's date), read at instants when the two
// places are on different dates; and the kept jurisdiction of each property against the rule, after
// the forms' inserts and edits.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "auth/token.h"
#include "handler/handler.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/tenancies/tenancies.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "middleware/ratelimit.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "server/router.h"
#include "store/store.h"
#include "tenancy/arrears_reminder.h"

namespace propertyzones {

inline const std::string kSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071";
inline const std::string kCSRF(64, 'c');

inline runtime::TimePoint utc(int y, unsigned m, unsigned d, int hh, int mm) {
  using namespace std::chrono;
  return sys_days(year_month_day(year(y), month(m), day(d))) + hours(hh) + minutes(mm);
}

// The landlord's site of one signed-in owner on the given clock.
struct Site {
  store::Store& db;
  runtime::FakeClock& clock;
  runtime::Config cfg;
  handler::Handler h;
  http::HandlerFunc site;
  std::string owner;

  Site(store::Store& store, runtime::FakeClock& c, const std::string& ownerID, bool selfHosted)
      : db(store), clock(c), owner(ownerID) {
    cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
    cfg.AppDomain = selfHosted ? "tallowbrook" : "tallowbrook.nz";
    cfg.SecretKey = kSecret;
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &clock;
    site = server::buildRouter(cfg, h);
  }

  // A request to the site at its app domain over TLS, signed in at the clock's time.
  http::Request signedIn(const std::string& method, const std::string& target) {
    middleware::ResetRateLimiters();
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = cfg.AppDomain;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    req.headers.Add("Cookie", "tb_csrf=" + kCSRF + "; tb_session=" + auth::SignToken(owner, kSecret, 0, clock));
    return req;
  }

  http::Response call(const std::string& method, const std::string& target, const std::string& form = "") {
    http::Request req = signedIn(method, target);
    req.headers.Add("X-CSRF-Token", kCSRF);
    req.headers.Add("Accept-Language", "en-NZ");
    req.headers.Add("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36");
    if (method == "POST") {
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = "_csrf=" + kCSRF + (form.empty() ? "" : "&" + form);
    }
    http::Response res;
    site(req, res);
    return res;
  }

  // A JSON request to the API, signed in as call() is.
  http::Response callJSON(const std::string& method, const std::string& target, const std::string& body) {
    http::Request req = signedIn(method, target);
    req.headers.Add("Content-Type", "application/json");
    req.body = body;
    http::Response res;
    site(req, res);
    return res;
  }

  // A property made through the form; its id.
  std::string property(const std::string& street, const std::string& city, const std::string& country,
                       const std::string& state) {
    const std::string form = "address_line1=" + http::QueryEscape(street) + "&city=" + http::QueryEscape(city) +
                             "&postcode=2000&country=" + http::QueryEscape(country) +
                             "&state=" + http::QueryEscape(state);
    EXPECT_EQ(call("POST", "/app/properties", form).status, 303) << street;
    std::string id;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT CAST(id AS TEXT) FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2",
                 {q.OwnerID(), street})
          .TryScan(id);
    });
    EXPECT_FALSE(id.empty()) << street;
    return store::NormalizeID(id);
  }

  // A tenant made through the form; its id.
  std::string tenant(const std::string& name, const std::string& email = "") {
    EXPECT_EQ(call("POST", "/app/tenants",
                   "full_name=" + http::QueryEscape(name) + "&phone=021555000" +
                       (email.empty() ? "" : "&email=" + http::QueryEscape(email)))
                  .status,
              303)
        << name;
    std::string id;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT CAST(id AS TEXT) FROM tenants WHERE owner_id = $1::uuid AND full_name = $2",
                 {q.OwnerID(), name})
          .TryScan(id);
    });
    EXPECT_FALSE(id.empty()) << name;
    return store::NormalizeID(id);
  }

  // A tenancy made through the form; its id.
  std::string tenancy(const std::string& property, const std::string& tenant, const std::string& start,
                      const std::string& end) {
    const auto res = call("POST", "/app/tenancies",
                          "property_id=" + property + "&tenant_id=" + tenant + "&start_date=" + start +
                              "&end_date=" + end + "&weekly_rent=500&payment_frequency=weekly&tenancy_type=fixed");
    EXPECT_EQ(res.status, 303) << res.Body();
    std::string id;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT CAST(id AS TEXT) FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                 {q.OwnerID(), property})
          .TryScan(id);
    });
    EXPECT_FALSE(id.empty());
    return store::NormalizeID(id);
  }
};

// The text between `open` and the next `close` from the first `open`; empty without it.
inline std::string between(const std::string& page, const std::string& open, const std::string& close) {
  const size_t s = page.find(open);
  if (s == std::string::npos) return {};
  const size_t e = page.find(close, s);
  return page.substr(s, e == std::string::npos ? std::string::npos : e - s);
}

// The status badge of a tenancy's row on the list (its last cell).
inline std::string tenancyStatus(const std::string& page, const std::string& tenancyID) {
  const std::string row = between(page, "<tr id=\"tenancy-" + tenancyID + "\"", "</tr>");
  const size_t cell = row.rfind("<td");
  if (cell == std::string::npos) return "(no row)";
  std::string text;
  bool tag = false;
  for (char c : row.substr(cell)) {
    if (c == '<') tag = true;
    else if (c == '>') tag = false;
    else if (!tag) text += c;
  }
  return text;
}

// Each of the owner's properties: its kept jurisdiction and the record the rule gives its country
// and state, as "street: kept / rule".
inline std::vector<std::string> keptPlaces(store::Store& db, const std::string& owner) {
  std::vector<std::string> out;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT address_line1, country, state, jurisdiction_place FROM properties WHERE owner_id = $1::uuid ORDER BY "
        "address_line1",
        {q.OwnerID()});
    while (rows.Next()) {
      std::string street;
      std::optional<std::string> country, state;
      std::int64_t kept = -1;
      rows.Scan(street, country, state, kept);
      const auto all = jurisdiction::All();
      const std::string keptCode =
          kept >= 0 && kept < static_cast<std::int64_t>(all.size()) ? all[static_cast<size_t>(kept)]->Code : "none";
      out.push_back(street + ": " + keptCode + " / " +
                    jurisdiction::ForProperty(country.value_or("NZ"), state.value_or("")).Code);
    }
  });
  return out;
}

inline void ExpectKeptEqualsRule(store::Store& db, const std::string& owner, const std::string& step) {
  for (const auto& line : keptPlaces(db, owner)) {
    const size_t colon = line.find(": ");
    const std::string kept = line.substr(colon + 2, line.find(" / ") - colon - 2);
    EXPECT_EQ(kept, line.substr(line.find(" / ") + 3)) << step << ": " << line;
  }
}

// The kept jurisdiction of each property follows its country and state through the forms' inserts
// and edits, and through writes of stored values as typed (blanks, either case).
inline void RunKeptJurisdictionFollowsCountryAndState(store::Store& db, runtime::FakeClock& clock,
                                                      const std::string& owner, bool selfHosted) {
  Site s(db, clock, owner, selfHosted);
  struct Made {
    std::string street, country, state;
  };
  const Made made[] = {
      {"1 Kowhai Road", "", ""},      {"2 Rata Street", "NZ", ""},  {"3 George Street", "AU", "NSW"},
      {"4 Hay Street", "au", " wa "}, {"5 Queen Street", "AU", ""}, {"6 Collins Street", "AU", "VIC"},
  };
  std::map<std::string, std::string> id;
  for (const auto& m : made) id[m.street] = s.property(m.street, "Town", m.country, m.state);
  ExpectKeptEqualsRule(db, owner, "made through the form");
  ASSERT_EQ(keptPlaces(db, owner).size(), std::size(made));
  EXPECT_EQ(keptPlaces(db, owner)[2], "3 George Street: NSW / NSW");

  // Edits through the form: out of Australia, into it, from one state to another.
  struct Edit {
    std::string street, country, state;
  };
  const Edit edits[] = {
      {"3 George Street", "NZ", ""},
      {"2 Rata Street", "AU", "WA"},
      {"6 Collins Street", "AU", "TAS"},
      {"5 Queen Street", "AU", "ACT"},
  };
  for (const auto& e : edits) {
    const auto res = s.call("POST", "/app/properties/" + id[e.street],
                            "address_line1=" + http::QueryEscape(e.street) +
                                "&city=Town&postcode=2000&country=" + e.country + "&state=" + e.state);
    EXPECT_EQ(res.status, 303) << e.street << " " << res.Body();
  }
  ExpectKeptEqualsRule(db, owner, "edited through the form");
  const auto afterEdits = keptPlaces(db, owner);
  EXPECT_EQ(afterEdits[1], "2 Rata Street: WA / WA");
  EXPECT_EQ(afterEdits[2], "3 George Street: NZ / NZ");

  // Values written as typed by other writers (an import, an older form): read without blanks and
  // in either case; a state alone changed, the country alone changed.
  struct Typed {
    std::string street;
    std::optional<std::string> country, state;
  };
  const Typed typed[] = {
      {"1 Kowhai Road", " au ", "nsw"},
      {"4 Hay Street", "AU", "NT"},
      {"5 Queen Street", "AU", std::nullopt},
      {"6 Collins Street", "US", "TAS"},
  };
  db.WithOwner(owner, [&](store::Querier& q) {
    for (const auto& t : typed)
      q.Exec("UPDATE properties SET country = $3, state = $4 WHERE id = $1::uuid AND owner_id = $2::uuid",
             {id[t.street], q.OwnerID(), t.country, t.state});
    q.Exec("UPDATE properties SET state = 'sa' WHERE id = $1::uuid AND owner_id = $2::uuid",
           {id["2 Rata Street"], q.OwnerID()});
    q.Exec("UPDATE properties SET country = 'NZ' WHERE id = $1::uuid AND owner_id = $2::uuid",
           {id["4 Hay Street"], q.OwnerID()});
  });
  ExpectKeptEqualsRule(db, owner, "written as typed");
  const auto typedPlaces = keptPlaces(db, owner);
  EXPECT_EQ(typedPlaces[0], "1 Kowhai Road: NSW / NSW");
  EXPECT_EQ(typedPlaces[1], "2 Rata Street: SA / SA");
  EXPECT_EQ(typedPlaces[3], "4 Hay Street: NZ / NZ");

  // The statements that read it: the missing side of an outer join reads the account's today.
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    std::int64_t place = -1;
    q.QueryRow("SELECT " + jurisdiction::PropertyPlaceSQL("p") +
                   " FROM owners o LEFT JOIN properties p ON p.id = o.id AND p.owner_id = o.id WHERE o.id = $1::uuid",
               {q.OwnerID()})
        .Scan(place);
    EXPECT_EQ(place, static_cast<std::int64_t>(jurisdiction::kAccountPlace));
  });
}

// The tenancy list: each row's status against its property's today. A fixed term ends on 10
// January 2027 in Napier and in Sydney; the instants run from both on the 10th, through Napier on
// the 11th while Sydney is still on the 10th, to both on the 11th.
inline void RunTenancyListReadsEachRowOnItsOwnToday(store::Store& db, runtime::FakeClock& clock,
                                                    const std::string& owner, bool selfHosted) {
  Site s(db, clock, owner, selfHosted);
  clock.Set(utc(2027, 1, 9, 21, 0));
  const std::string napier = s.property("9 Kowhai Road", "Napier", "NZ", "");
  const std::string sydney = s.property("5 George Street", "Sydney", "AU", "NSW");
  const std::string inNapier = s.tenancy(napier, s.tenant("Ana Lee"), "2026-01-05", "2027-01-10");
  const std::string inSydney = s.tenancy(sydney, s.tenant("Ben Ng"), "2026-01-05", "2027-01-10");
  std::string account;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT jurisdiction FROM owners WHERE id = $1::uuid", {owner}).Scan(account);
  });
  EXPECT_EQ(account, "NSW") << "the account follows its Australian property";

  struct Case {
    const char* when;
    runtime::TimePoint at;
    bool napierEnded, sydneyEnded;
  };
  const Case cases[] = {
      // 15:00 in Napier, 13:00 in Sydney, on the 10th.
      {"both on the 10th", utc(2027, 1, 10, 2, 0), false, false},
      // 00:30 on the 11th in Napier, 22:30 on the 10th in Sydney.
      {"Napier on the 11th, Sydney on the 10th", utc(2027, 1, 10, 11, 30), true, false},
      // 02:30 in Napier, 00:30 in Sydney, on the 11th.
      {"both on the 11th", utc(2027, 1, 10, 13, 30), true, true},
  };
  std::string sydneyOnTheTenth;
  for (const Case& c : cases) {
    clock.Set(c.at);
    const auto page = s.call("GET", "/app/tenancies");
    ASSERT_EQ(page.status, 200) << c.when;
    const std::string body(page.Body());
    const std::string n = tenancyStatus(body, inNapier), y = tenancyStatus(body, inSydney);
    EXPECT_EQ(n == "Ended", c.napierEnded) << c.when << ": Napier " << n;
    EXPECT_EQ(y == "Ended", c.sydneyEnded) << c.when << ": Sydney " << y;
    // A current row owes its rent up to its own today: Sydney's row reads the same on the 10th
    // whatever Napier's date.
    if (!c.sydneyEnded) {
      EXPECT_NE(y.find("arrears"), std::string::npos) << c.when << ": " << y;
      if (sydneyOnTheTenth.empty()) sydneyOnTheTenth = y;
      EXPECT_EQ(y, sydneyOnTheTenth) << c.when;
    }
  }
}

// The forms that offer the current tenancies (a transaction's manual entry) and the rule that a
// tenant on a current tenancy stays active: at 00:30 on the 11th in Napier, 22:30 on the 10th in
// Sydney, the Sydney tenancy ending on the 10th is current and the Napier one is not.
inline void RunCurrentTenanciesOnTheirOwnToday(store::Store& db, runtime::FakeClock& clock, const std::string& owner,
                                               bool selfHosted) {
  Site s(db, clock, owner, selfHosted);
  clock.Set(utc(2027, 1, 9, 21, 0));
  const std::string napier = s.property("9 Kowhai Road", "Napier", "NZ", "");
  const std::string sydney = s.property("5 George Street", "Sydney", "AU", "NSW");
  const std::string ana = s.tenant("Ana Lee"), ben = s.tenant("Ben Ng");
  const std::string inNapier = s.tenancy(napier, ana, "2026-01-05", "2027-01-10");
  const std::string inSydney = s.tenancy(sydney, ben, "2026-01-05", "2027-01-10");
  clock.Set(utc(2027, 1, 10, 11, 30));

  const auto form = s.call("GET", "/app/transactions/new");
  ASSERT_EQ(form.status, 200);
  EXPECT_NE(form.Body().find("value=\"" + inSydney + "\""), std::string::npos) << "the Sydney tenancy is current";
  EXPECT_EQ(form.Body().find("value=\"" + inNapier + "\""), std::string::npos) << "the Napier tenancy has ended";

  // Ben, on the Sydney tenancy, stays active; Ana's tenancy has ended.
  struct Case {
    std::string tenant;
    bool refused;
  };
  for (const Case& c : {Case{ben, true}, Case{ana, false}}) {
    const auto res = s.call("POST", "/app/tenants/" + c.tenant + "/deactivate");
    EXPECT_EQ(res.status, 303);
    EXPECT_EQ(res.headers.Get("Location").find("cannot_deactivate_active_tenant") != std::string::npos, c.refused)
        << c.tenant << " " << res.headers.Get("Location");
  }
}

// The row of a tenancy on the arrears page; empty without it.
inline std::string arrearsRow(const std::string& page, const std::string& tenancyID) {
  return between(page, "data-href=\"/app/tenancies/" + tenancyID + "\"", "</tr>");
}

// The tenancy reads that judge each tenancy current, ended or owing, on its property's today, in an
// account that stays in New Zealand with a house in Perth: the tenancy list, the API's refusal of a
// second current tenancy on a property, the arrears page, the send-arrears-notice picker and its
// pick, the edit form's date a new rent applies from, and one tenancy's and the owner's arrears as
// the automatic reminders read them. A fixed term in Perth and one in Napier
// end on 30 December 2026; a periodic tenancy in Napier runs on. Each started on Thursday 3
// December at $500 a week, nothing paid: four weeks are owed, 27 days in arrears on the 30th and 28
// on the 31st.
inline void RunTenancyReadsJudgeEachTenancyOnItsOwnToday(store::Store& db, runtime::FakeClock& clock,
                                                         const std::string& owner, bool selfHosted) {
  Site s(db, clock, owner, selfHosted);
  clock.Set(utc(2026, 12, 1, 21, 0));  // 10:00 on the 2nd in Napier
  const std::string napier = s.property("9 Kowhai Road", "Napier", "NZ", "");
  const std::string napier2 = s.property("2 Rata Street", "Napier", "NZ", "");
  // Entered as a New Zealand address, then corrected to Western Australia: the account, which
  // follows an Australian property's state only as one is added, stays in New Zealand.
  const std::string perth = s.property("8 Hay Street", "Perth", "NZ", "");
  ASSERT_EQ(s.call("POST", "/app/properties/" + perth,
                   "address_line1=8+Hay+Street&city=Perth&postcode=6000&country=AU&state=WA")
                .status,
            303);
  std::string account;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT COALESCE(jurisdiction, '') FROM owners WHERE id = $1::uuid", {owner}).Scan(account);
  });
  ASSERT_TRUE(account.empty() || account == "NZ") << "the account stays in New Zealand: " << account;
  const std::string inPerth = s.tenancy(perth, s.tenant("Ana Lee", "ana@example.com"), "2026-12-03", "2026-12-30");
  const std::string napierTerm = s.tenancy(napier, s.tenant("Ben Ng"), "2026-12-03", "2026-12-30");
  ASSERT_EQ(
      s.call("POST", "/app/tenancies",
             "property_id=" + napier2 + "&tenant_id=" + s.tenant("Cara Wu") +
                 "&start_date=2026-12-03&end_date=&weekly_rent=500&payment_frequency=weekly&tenancy_type=periodic")
          .status,
      303);
  std::string napierPeriodic;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid",
               {q.OwnerID(), napier2})
        .Scan(napierPeriodic);
  });
  napierPeriodic = store::NormalizeID(napierPeriodic);
  const std::string dave = s.tenant("Dave Ito");

  // Per tenancy: its days in arrears on that instant (0: ended, on no arrears read).
  struct Case {
    const char* when;
    runtime::TimePoint at;
    int perth, napierTerm, napierPeriodic;
    std::string perthRentFrom;                // the edit form's default date for a new rent
    bool reminderJob;                         // the automatic reminders job runs at this instant
    std::vector<std::string> perthReminders;  // the due dates of the Perth tenancy's overdue reminders by then
  };
  const Case cases[] = {
      // 15:00 in Napier, 10:00 in Perth, on the 30th.
      {"both on the 30th", utc(2026, 12, 30, 2, 0), 27, 27, 27, "2026-12-30", false, {}},
      // 01:00 on the 31st in Napier, 20:00 on the 30th in Perth.
      {"Napier on the 31st, Perth on the 30th",
       utc(2026, 12, 30, 12, 0),
       27,
       0,
       28,
       "2026-12-30",
       true,
       {"2026-12-30"}},
      // 06:00 in Napier, 01:00 in Perth, on the 31st.
      {"both on the 31st", utc(2026, 12, 30, 17, 0), 0, 0, 28, "", true, {"2026-12-30"}},
  };
  for (const Case& c : cases) {
    clock.Set(c.at);
    struct Owed {
      const char* name;
      std::string id;
      int days;
    };
    const Owed each[] = {{"Perth", inPerth, c.perth},
                         {"Napier term", napierTerm, c.napierTerm},
                         {"Napier periodic", napierPeriodic, c.napierPeriodic}};

    const auto list = s.call("GET", "/app/tenancies");
    ASSERT_EQ(list.status, 200) << c.when;
    const auto arrears = s.call("GET", "/app/arrears");
    ASSERT_EQ(arrears.status, 200) << c.when;
    // The picker: its rows, or for one the redirect to its notice.
    const auto picker = s.call("GET", "/send-arrears-notice");
    const std::string picks = picker.status == 303 ? "value=\"" + picker.headers.Get("Location").substr(15, 36) + "\""
                                                   : std::string(picker.Body());
    for (const Owed& o : each) {
      const std::string status = tenancyStatus(std::string(list.Body()), o.id);
      EXPECT_EQ(status == "Ended", o.days == 0) << c.when << ": " << o.name << " " << status;
      const std::string row = arrearsRow(std::string(arrears.Body()), o.id);
      if (o.days == 0) {
        EXPECT_EQ(row, "") << c.when << ": " << o.name << " has ended";
      } else {
        EXPECT_NE(row.find(">" + tenancy::formatCents(200000) + "</td>"), std::string::npos)
            << c.when << ": " << o.name;
        EXPECT_NE(row.find(">" + std::to_string(o.days) + " days</td>"), std::string::npos)
            << c.when << ": " << o.name << " is " << o.days << " days in arrears on its own today: " << row;
      }
      EXPECT_EQ(picks.find("value=\"" + o.id + "\"") != std::string::npos, o.days > 0) << c.when << ": " << o.name;
      const auto pick = s.call("POST", "/send-arrears-notice/tenancy", "tenancy_id=" + o.id);
      EXPECT_EQ(pick.headers.Get("Location"), o.days > 0 ? "/app/tenancies/" + o.id + "/arrears-notice"
                                                         : "/send-arrears-notice?flashErr=flash.tenancy_not_found")
          << c.when << ": " << o.name;
    }
    // One tenancy's arrears, and the owner's as the automatic reminders read them: each current,
    // and owing its four weeks, on its own property's today.
    const auto owners = handler::loadOwnerArrears(s.h, owner);
    for (const Owed& o : each) {
      const auto one = handler::loadTenancyArrears(s.h, owner, o.id);
      const auto inAll = owners.find(o.id);
      EXPECT_EQ(one.has_value(), o.days > 0) << c.when << ": " << o.name << " on its own arrears";
      EXPECT_EQ(inAll != owners.end(), o.days > 0) << c.when << ": " << o.name << " among the owner's arrears";
      for (const auto* r : {one ? &*one : nullptr, inAll != owners.end() ? &inAll->second : nullptr}) {
        if (!r) continue;
        EXPECT_EQ(r->ArrearsCents, 200000) << c.when << ": " << o.name;
        EXPECT_EQ(r->DaysInArrears, o.days) << c.when << ": " << o.name;
      }
    }

    // The automatic reminders job (Ana, the Perth tenant, the one with an e-mail address, its only
    // candidate), first run once Napier is on the 31st, files her overdue reminders while her term is
    // current on Perth's day, due that day; once it has ended there it files no more.
    if (c.reminderJob) handler::SendAutoReminders(s.h);
    std::vector<std::string> due;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT DISTINCT due_date::text FROM reminders WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid "
          "AND title LIKE 'Rent overdue%'",
          {q.OwnerID(), inPerth});
      std::string d;
      while (rows.Next()) {
        rows.Scan(d);
        due.push_back(d);
      }
    });
    EXPECT_EQ(due, c.perthReminders) << c.when;

    // The figures: every current tenancy owes its four weeks.
    const int owing = (c.perth > 0) + (c.napierTerm > 0) + (c.napierPeriodic > 0);
    EXPECT_NE(std::string(arrears.Body()).find(">" + tenancy::formatCents(200000 * owing) + "<"), std::string::npos)
        << c.when << ": the total of " << owing << " tenancies";

    // The form's default for a new rent: the later of the start and the property's today.
    if (!c.perthRentFrom.empty()) {
      const auto form = s.call("GET", "/app/tenancies/" + inPerth + "/edit");
      ASSERT_EQ(form.status, 200) << c.when;
      const std::string input = between(std::string(form.Body()), "name=\"rent_from\"", ">");
      EXPECT_NE(input.find("value=\"" + c.perthRentFrom + "\""), std::string::npos) << c.when << ": " << input;
    }

    // The API refuses a second current tenancy on the Perth property until its term has ended there.
    const auto created =
        s.callJSON("POST", "/tenancies",
                   R"({"property_id":")" + perth + R"(","tenant_id":")" + dave + R"(","start_date":"2026-12-31"})");
    EXPECT_EQ(created.status, c.perth > 0 ? 409 : 201) << c.when << ": " << created.Body();
  }
}

}  // namespace propertyzones
