// The calendar seen from outside: an account with a property in New Zealand and one in New South
// Wales, made through the forms, each property's events counted from the today of its own zone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;

namespace {

const std::string kCalendarSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kCalendarOwner = "4b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c44";

// The rows of one query on the server's database, each row's columns joined by "|".
std::vector<std::string> calendarRows(const Instance& in, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db) != SQLITE_OK) return out;
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(
      db, sql.c_str(),
      [](void* rows, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
        static_cast<std::vector<std::string>*>(rows)->push_back(row);
        return 0;
      },
      &out, nullptr);
  sqlite3_close(db);
  return out;
}

// Today's date in a zone of the system's time-zone database, read by the C library.
std::string calendarToday(const char* zone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", zone, 1);
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char out[16];
  std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  return out;
}

// The page's events as "label: days label".
std::vector<std::string> calendarEvents(const std::string& page) {
  std::vector<std::string> out;
  const std::string open = "font-medium text-gray-900 truncate\">";
  for (size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
    const size_t s = p + open.size();
    const std::string label = page.substr(s, page.find('<', s) - s);
    const size_t l = page.find("\">", page.find("block text-xs font-medium", s)) + 2;
    out.push_back(label + ": " + page.substr(l, page.find('<', l) - l));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// One account's events, on the days of the zones when it starts; false when a day turned in either
// zone while it ran (the events were then made on days that are no longer today).
bool calendarScenario() {
  Options o;
  // Its database starts migrated: the test is about the running server.
  o.migrated = true;
  o.env["TALLOWBROOK_SECRET_KEY"] = kCalendarSecret;
  Instance in(o);
  in.Start();
  // The account itself, as sign-up leaves it: the rest is made through the pages and the API.
  calendarRows(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kCalendarOwner +
                       "', 'zones@example.com', 'Zones', 'NZ')");
  const auto csrfs = in.Get("/login").Headers("Set-Cookie");
  std::string csrf;
  for (const auto& v : csrfs)
    if (v.rfind("tb_csrf=", 0) == 0) csrf = v.substr(8, v.find(';') - 8);
  EXPECT_EQ(csrf.size(), 64u);
  if (csrf.empty()) return true;
  const std::string cookie = "tb_session=" + auth::SignToken(kCalendarOwner, kCalendarSecret) + "; tb_csrf=" + csrf;
  auto post = [&](const std::string& path, const std::string& form) {
    return in.Request("POST", path, {{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}},
                      form + "&_csrf=" + csrf);
  };
  auto json = [&](const std::string& path, const std::string& body) {
    return in.Request("POST", path, {{"Cookie", cookie}, {"Content-Type", "application/json"}, {"X-CSRF-Token", csrf}},
                      body);
  };
  EXPECT_EQ(post("/app/properties", "address_line1=9+Kowhai+Road&city=Napier&postcode=4110").status, 303);
  EXPECT_EQ(
      post("/app/properties", "address_line1=5+George+Street&city=Sydney&postcode=2000&country=AU&state=NSW").status,
      303);
  std::map<std::string, std::string> id;
  for (const auto& row : calendarRows(in, "SELECT city, id FROM properties WHERE owner_id = '" + kCalendarOwner + "'"))
    id[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
  EXPECT_EQ(id.size(), 2u);
  if (id.size() != 2u) return true;

  // Sydney's today is Auckland's, or the day before it from midnight in Auckland to midnight in
  // Sydney: each property's events are read against its own.
  const std::string auckland = calendarToday("Pacific/Auckland"), sydney = calendarToday("Australia/Sydney");
  for (const char* city : {"Napier", "Sydney"})
    EXPECT_EQ(post("/app/inspections",
                   "property_id=" + id[city] + "&inspection_date=" + auckland + "&inspection_type=routine")
                  .status,
              303)
        << city;
  for (const char* city : {"Napier", "Sydney"})
    EXPECT_EQ(json("/reminders", R"({"title": ")" + std::string(city) + R"( reminder", "due_date": ")" + sydney +
                                     R"(", "property_id": ")" + id[city] + "\"}")
                  .status,
              201)
        << city;
  // The day they fall on may have turned between the two readings; read them again after the page.
  auto page = in.Request("GET", "/app/calendar", {{"Cookie", cookie}});
  EXPECT_EQ(page.status, 200);
  if (calendarToday("Pacific/Auckland") != auckland || calendarToday("Australia/Sydney") != sydney) return false;
  std::vector<std::string> want = {"5 George Street, Sydney: " + std::string(sydney == auckland ? "Today" : "Tomorrow"),
                                   "9 Kowhai Road, Napier: Today", "Sydney reminder: Today"};
  // Auckland's yesterday is past for the Napier property.
  if (sydney == auckland) want.push_back("Napier reminder: Today");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(calendarEvents(page.body), want) << "Auckland " << auckland << ", Sydney " << sydney;
  return true;
}

TEST(CalendarPage, EachPropertyOnTheDaysOfItsZone) {
  // A second run starts after the midnight the first one met.
  if (!calendarScenario()) {
    EXPECT_TRUE(calendarScenario()) << "a day turned in both runs";
  }
}
