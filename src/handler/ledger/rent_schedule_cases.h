// For the rent schedule API's tests on both databases: a row dated before the property's today
// that re-prices periods already due of its live tenancy is refused (422, saying what it would
// re-price) unless the request confirms it, as the tenancy's Edit form asks; the first rent of
// periods that had none, a row from today, one that re-prices nothing and one at a property with
// nothing due are written as before. The property, tenant and tenancy are made through the JSON API.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "handler/handler.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenants/tenants.h"
#include "http/request.h"
#include "http/response.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"

namespace rentscheduletest {

// `clock` is the handler's. Today is Monday 2 March 2026 in New Zealand; the tenancy pays weekly
// from Monday 5 January, so eight periods are due.
inline void CheckPastDatedRowAsksForConfirmation(handler::Handler& h, runtime::FakeClock& clock,
                                                 const std::string& owner, const std::string& other) {
  using nlohmann::json;
  clock.Set(std::chrono::sys_days{std::chrono::year{2026} / 3 / 2});  // 13:00 in New Zealand
  // Sends a POST straight to a handler with the account loaded into the request. No router fills
  // the path parameters, so a call for a property names it in `prop`.
  auto call = [&](void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& who,
                  const std::string& path, const json& body, const std::string& prop = "") {
    http::Request r;
    r.method = "POST";
    r.path = path;
    if (!who.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, who)) << who;
    }
    r.ctx.locale = "en";
    r.body = body.is_string() ? body.get<std::string>() : body.dump();
    r.headers.Set("Content-Type", "application/json");
    if (!prop.empty()) r.params.emplace_back("propertyID", prop);
    http::Response res;
    fn(h, r, res);
    return res;
  };
  auto made = [&](void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& path,
                  const json& body) {
    auto res = call(fn, owner, path, body);
    EXPECT_EQ(res.status, 201) << path << ": " << res.body;
    // An answer without an id gives an empty string, which the ASSERT after the set-up catches.
    // The check waits until then because ASSERT cannot return from a lambda that has a result.
    return json::parse(res.body, nullptr, false).value("id", std::string());
  };
  const std::string prop = made(handler::CreateProperty, "/api/v1/properties",
                                {{"address_line1", "5 Past St"}, {"city", "Napier"}, {"postcode", "4110"}});
  // This property gets no tenancy, so no period is ever due there.
  const std::string empty = made(handler::CreateProperty, "/api/v1/properties",
                                 {{"address_line1", "6 Empty St"}, {"city", "Napier"}, {"postcode", "4110"}});
  const std::string ann = made(handler::CreateTenant, "/api/v1/tenants", {{"full_name", "Ann"}});
  // The tenancy is made before its property has any rent row, so its periods have no rent yet and
  // the first case can set one without asking.
  made(handler::CreateTenancy, "/api/v1/tenancies",
       {{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-01-05"}, {"tenancy_type", "periodic"}});
  ASSERT_FALSE(prop.empty() || empty.empty() || ann.empty());

  // The property id goes into the path and into the parameter, and the parameter is the one the
  // handler reads.
  auto row = [&](const std::string& at, const std::string& who, json body) {
    return call(handler::CreateRentScheduleEntry, who, "/api/v1/rent-schedule/" + at, body, at);
  };
  // Reads the rows back through the API as the owner and joins them into one string, newest first,
  // such as "2026-02-02 55000;2026-01-05 50000;", so a comparison covers dates, rents, order and
  // number at once.
  auto rows = [&](const std::string& at) {
    http::Request r;
    r.method = "GET";
    r.path = "/api/v1/rent-schedule/" + at;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    r.params.emplace_back("propertyID", at);
    http::Response res;
    handler::GetRentSchedule(h, r, res);
    std::string out;
    for (const auto& e : json::parse(res.body))
      out += e["effective_date"].get<std::string>().substr(0, 10) + " " +
             std::to_string(e["weekly_rent_cents"].get<int>()) + ";";
    return out;
  };

  // The cases build on each other: each starts from the rows the one before it left, so they
  // cannot be reordered or run alone.
  struct Case {
    const char* what;
    // The property the row is posted to: `prop` with the weekly tenancy, or `empty`.
    std::string at;
    // Only a row that changes the rent of periods due before today needs confirming. 55000 from 9
    // February repeats the rent in force and is written at once, as is 56000 from 2 March, which
    // is today.
    json body;
    int status;
    // Left empty, the message is not compared. A re-pricing runs only up to the next row: 48000
    // from 19 January reaches 19 and 26 January, as the row of 2 February takes over after that,
    // so the tenant owes 2 * 2000 cents, or $40, less. The fall from 23 February touches one
    // period, 55000 to 45000, hence $100.
    std::string error;  // of a refusal
    // Compared after refusals too, where it must equal the rows before, proving that nothing was
    // written. A second row for 5 January gets 409 without any question about re-pricing, although
    // it would change past periods as well.
    std::string after;  // the property's rows afterwards, newest first
  } cases[] = {
      {"the opening rent from the start: it sets the rent of periods that had none",
       prop,
       {{"effective_date", "2026-01-05"}, {"weekly_rent_cents", 50000}},
       201,
       "",
       "2026-01-05 50000;"},
      {"a rise from four periods ago",
       prop,
       {{"effective_date", "2026-02-02"}, {"weekly_rent_cents", 55000}},
       422,
       "effective_date is before today and re-prices 4 periods already due (2026-02-02 to 2026-02-23): the tenant then "
       "owes $200 more in all; send \"confirm_reprice\": true to record it, or choose today or a later date",
       "2026-01-05 50000;"},
      {"a rise, not confirmed",
       prop,
       {{"effective_date", "2026-02-02"}, {"weekly_rent_cents", 55000}, {"confirm_reprice", false}},
       422,
       "",
       "2026-01-05 50000;"},
      {"a confirmation that is not true or false",
       prop,
       {{"effective_date", "2026-02-02"}, {"weekly_rent_cents", 55000}, {"confirm_reprice", "yes"}},
       400,
       "invalid JSON",
       "2026-01-05 50000;"},
      {"a rise, confirmed",
       prop,
       {{"effective_date", "2026-02-02"}, {"weekly_rent_cents", 55000}, {"confirm_reprice", true}},
       201,
       "",
       "2026-02-02 55000;2026-01-05 50000;"},
      {"a fall from last week",
       prop,
       {{"effective_date", "2026-02-23"}, {"weekly_rent_cents", 45000}},
       422,
       "effective_date is before today and re-prices 1 period already due (2026-02-23): the tenant then owes $100 "
       "less in all; send \"confirm_reprice\": true to record it, or choose today or a later date",
       "2026-02-02 55000;2026-01-05 50000;"},
      {"the opening rent corrected",
       prop,
       {{"effective_date", "2026-01-05"}, {"weekly_rent_cents", 48000}},
       409,
       "a rent schedule entry already exists for that date",
       "2026-02-02 55000;2026-01-05 50000;"},
      {"a row between, re-pricing",
       prop,
       {{"effective_date", "2026-01-19"}, {"weekly_rent_cents", 48000}},
       422,
       "effective_date is before today and re-prices 2 periods already due (2026-01-19 to 2026-01-26): the tenant then "
       "owes $40 less in all; send \"confirm_reprice\": true to record it, or choose today or a later date",
       "2026-02-02 55000;2026-01-05 50000;"},
      {"the rent in force again, from a past date",
       prop,
       {{"effective_date", "2026-02-09"}, {"weekly_rent_cents", 55000}},
       201,
       "",
       "2026-02-09 55000;2026-02-02 55000;2026-01-05 50000;"},
      {"a rise from today",
       prop,
       {{"effective_date", "2026-03-02"}, {"weekly_rent_cents", 56000}},
       201,
       "",
       "2026-03-02 56000;2026-02-09 55000;2026-02-02 55000;2026-01-05 50000;"},
      {"a past row where nothing is due",
       empty,
       {{"effective_date", "2025-06-02"}, {"weekly_rent_cents", 40000}},
       201,
       "",
       "2025-06-02 40000;"},
  };
  // The checks are EXPECTs, so one failing case does not stop the rest; as later cases rest on its
  // rows, look at the first failure first.
  for (const auto& c : cases) {
    auto res = row(c.at, owner, c.body);
    EXPECT_EQ(res.status, c.status) << c.what << ": " << res.body;
    if (!c.error.empty()) {
      EXPECT_EQ(json::parse(res.body).value("error", ""), c.error) << c.what;
    }
    EXPECT_EQ(rows(c.at), c.after) << c.what;
  }
  // Another account's property is not found, confirmed or not.
  EXPECT_EQ(
      row(prop, other, {{"effective_date", "2026-02-02"}, {"weekly_rent_cents", 1}, {"confirm_reprice", true}}).status,
      404);
  // The other account's row carried 1 cent for 2 February with the confirmation set; the owner's
  // 55000 for that date is still there.
  EXPECT_EQ(rows(prop), "2026-03-02 56000;2026-02-09 55000;2026-02-02 55000;2026-01-05 50000;");
}

}  // namespace rentscheduletest
