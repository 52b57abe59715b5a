// Bad input on the forms of the property manager's console and the agent's workspace, posted
// through the whole router (cloud edition) as accounts made the way people make them: a manager
// signs up on the managers' site, adds an agent to the team and delegates a property. Each case
// answers 422 with the field's message, changes no row, never answers 500 and never sends invalid
// UTF-8 back; where the form comes back, it holds what was typed. And a listing saved unchanged
// keeps its rent. Told once, run on SQLite and PostgreSQL.
#pragma once
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "handler/input.h"
#include "mailer/smtp_server_testing.h"
#include "server/demo_account_cases.h"
#include "templates/html.h"

namespace consolerefusals {

using overlordtest::form;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Builds a manager, an agent and a property through the site's own forms, then posts tables of
// forms with one field spoilt at a time and compares the database before and after. Site carries
// the ids and sessions that setUp fills in, and the cases' paths and fields are made from them, so
// setUp has to succeed first. A second run saves a listing's rent, reads it back from the page and
// posts what it read.
inline const std::string kPassword = "Abcdefgh12!";
// The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. With them dropped, the spaces on either
// side remain, hence the two spaces in the expected text. The space after \xfe also ends the
// escape: a hex digit there would be read as part of it.
inline const std::string kBadBytes = "Bad \xff\xfe name";  // not UTF-8; shown again as "Bad  name"

// The page's first alert, for failure messages.
inline std::string alertOf(const std::string& body) {
  // A page without an alert gives its first 300 bytes instead, so a failure message still shows
  // what came back.
  auto at = body.find("role=\"alert\"");
  return at == std::string::npos ? body.substr(0, 300) : body.substr(at, 300);
}

// The console with a mail server of its own. The ids and session cookies stay empty until setUp
// fills them. The base is built before smtp and outlives it, and the destructor's body runs before
// either goes, which is why the wait for background work stands there.
struct Site : overlordtest::Console {
  mailtest::SMTPServer smtp;
  std::string pm, agent, pmSession, agentSession, property;

  explicit Site(store::Store& db) : Console(db) {
    // The clock is set before anything is posted, so the dates the cases use in January 2027 lie
    // ahead of it.
    clock.Set(overlordtest::at(2026, 12, 1, 1));  // 14:00 on 1 December in New Zealand
    cfg.RegistrationsEnabled = true;
    cfg.SMTPHost = "127.0.0.1";
    // The port is known only once the smtp member exists, so it is read here in the body, after
    // the base and the members are built.
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
  }
  // The sign-ups' mails and the sign-ins' records are sent before the mail server and store go.
  ~Site() { runtime::WaitForBackgroundTasks(std::chrono::seconds(20)); }

  // Takes the fields by value: the token is added to a copy, and a list such as viewing can be
  // posted again as it was. An empty session posts as a visitor who is not signed in.
  http::Response post(const std::string& session, const std::string& path, Fields fields) {
    fields.emplace_back("_csrf", overlordtest::kCSRF);
    return call("POST", path, session, form(fields));
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).TryScan(v); });
    return v.value_or("<none>");
  }
  // Signs the account in with its password (its address verified, as its mailed link would).
  std::string signIn(const std::string& email) {
    db.ExecNoRLS("UPDATE owners SET email_verified_at = created_at WHERE email = $1", {email});
    auto fields = demoaccount::solvedAntispam(clock);
    fields.emplace_back("email", email);
    fields.emplace_back("password", kPassword);
    // The clock moves between making the antispam fields and posting them, so the form appears to
    // have been open for five seconds. Advancing it earlier would leave no time between the two.
    clock.Advance(std::chrono::seconds(5));
    auto in = post("", "/app/auth/login", fields);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // the cookie.
    EXPECT_EQ(in.status, 303) << in.body.substr(0, 400);
    return demoaccount::sessionCookie(in);
  }

  // The manager's sign-up through the form, and its session.
  void signUpManager() {
    // The sign-up is posted to the managers' host, and the query below looks for an account of
    // type pm. The host is cleared afterwards, so the later sign-ins and console posts go to the
    // default one.
    host = "pm." + cfg.AppDomain;
    auto fields = demoaccount::solvedAntispam(clock);
    // The braced list holds a single Fields, so the loop runs once and appends the person's
    // answers after the antispam fields.
    for (Fields more : {Fields{{"email", "pat@example.nz"},
                               {"full_name", "Pat Manager"},
                               {"password", kPassword},
                               {"confirm_password", kPassword},
                               {"agree_terms", "on"}}})
      fields.insert(fields.end(), more.begin(), more.end());
    clock.Advance(std::chrono::seconds(5));  // a person takes a moment over the form
    auto signedUp = post("", "/register", fields);
    // A sign-up answers with a page, status 200, whereas a sign-in answers with a redirect, status
    // 303.
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.substr(0, 400);
    host.clear();
    pm = store::NormalizeID(one("SELECT id::text FROM owners WHERE email = 'pat@example.nz' AND account_type = 'pm'"));
    // A UUID as text has 36 characters, 32 hex digits and 4 hyphens, so this stops the setup when
    // no such account was stored.
    ASSERT_EQ(pm.size(), 36u);
    pmSession = signIn("pat@example.nz");
  }

  // The manager's sign-up, its property, its agent and the delegation.
  void setUp() {
    signUpManager();
    // A failed ASSERT leaves only the function it stands in. Without this check setUp would go on
    // with an empty pm and session after a failed sign-up.
    if (::testing::Test::HasFatalFailure()) return;

    auto made = post(pmSession, "/app/properties",
                     {{"address_line1", "12 Kauri Street"},
                      {"city", "Wellington"},
                      {"suburb", "Te Aro"},
                      {"postcode", "6011"},
                      {"country", "NZ"},
                      {"property_type", "residential"},
                      {"bedrooms", "3"},
                      {"bathrooms", "1"}});
    ASSERT_EQ(made.status, 303) << alertOf(made.body);
    // The form answers with a redirect, so the new id is looked up by its owner. The paths and
    // fields of later posts are built from it.
    property = store::NormalizeID(one("SELECT id::text FROM properties WHERE owner_id = $1::uuid", {pm}));
    ASSERT_EQ(property.size(), 36u);

    // The landlord whose property the manager manages.
    auto contact = post(pmSession, "/app/pm/contacts/new", {{"name", "Lee Landlord"}, {"email", "lee@example.nz"}});
    ASSERT_EQ(contact.status, 303) << alertOf(contact.body);
    const std::string lee =
        store::NormalizeID(one("SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid", {pm}));
    // Needs both ids, so the property and the contact have to be stored before this step.
    auto managed = post(pmSession, "/app/pm/properties/" + property + "/assign-contact", {{"contact_id", lee}});
    ASSERT_EQ(managed.status, 303) << alertOf(managed.body);

    // The agent gets the same password as the manager, which lets signIn serve both accounts.
    auto team = post(pmSession, "/app/pm/team/create",
                     {{"full_name", "Ana Agent"}, {"email", "ana@example.nz"}, {"password", kPassword}});
    ASSERT_EQ(team.status, 303) << alertOf(team.body);
    agent = store::NormalizeID(one("SELECT id::text FROM owners WHERE email = 'ana@example.nz'"));
    ASSERT_EQ(agent.size(), 36u);
    // The manager hands the property to the agent here, before the agent signs in. The agent's
    // maintenance and inspection forms are later posted with this same property id.
    auto assigned = post(pmSession, "/app/pm/team/" + agent + "/assign", {{"property_id", property}});
    ASSERT_EQ(assigned.status, 303) << assigned.body.substr(0, 400);
    agentSession = signIn("ana@example.nz");
  }

  // What the forms under test may change, row by row.
  std::string rows() {
    return one(
        "SELECT (SELECT COUNT(*) FROM viewings) || '|' || (SELECT COALESCE(string_agg(COALESCE(contact_name, '') || "
        "COALESCE(contact_email, '') || COALESCE(notes, '') || viewing_type || duration_minutes, ',' ORDER BY id), '') "
        "FROM viewings) || '|' || (SELECT COUNT(*) FROM trust_ledger_entries) || '|' || (SELECT "
        "COALESCE(listing_status, '') || COALESCE(listing_asking_rent_cents, -1) || COALESCE(listing_available_date::text, "
        "'') || COALESCE(listing_description, '') FROM properties WHERE id = $1::uuid) || '|' || (SELECT COUNT(*) FROM "
        "maintenance_requests) || '|' || (SELECT COUNT(*) FROM inspections) || '|' || (SELECT COUNT(*) FROM "
        "inspection_items) || '|' || (SELECT COUNT(*) FROM activity_log)",
        {property});
  }
};

// A form, the fields every case posts, and its cases: one field changed, the message, and what the
// page must show again (empty: nothing asked).
struct Case {
  // The message is escaped for HTML before it is looked for, but shown is searched for exactly as
  // written. It can therefore hold markup such as value="1e3" and prove that the text came back
  // inside its field.
  std::string field, value, message, shown;
};
// The base fields have to be acceptable by themselves, or a 422 would say nothing about the
// changed field. A base may be empty, as for a viewing's notes; the case's field is then the only
// one posted besides the token.
struct FormCases {
  std::string who;  // "pm" or "agent"
  std::string path;
  Fields base;
  std::vector<Case> cases;
};

// Each character is one byte, so counting bytes or characters gives the same length: longText(201)
// is exactly one over a limit of 200.
inline std::string longText(size_t n) { return std::string(n, 'x'); }

// Posts every case in turn to the same site and checks the database once at the end. The postgres
// flag only tells tableNames which database it is listing.
inline void RunEveryFieldClassRefused(store::Store& db, bool postgres) {
  Site s(db);
  ASSERT_NO_FATAL_FAILURE(s.setUp());
  // One viewing and one inspection to post notes and items to.
  const Fields viewing{{"property_id", s.property}, {"scheduled_at", "2027-01-10T10:00"},
                       {"contact_name", "Ana"},     {"contact_email", "ana@example.nz"},
                       {"viewing_type", "private"}, {"duration_minutes", "30"}};
  // Booked before the database is recorded, so it does not count as a change. It also shows that
  // the base of the first form is accepted when no field is spoilt.
  auto booked = s.post(s.pmSession, "/app/pm/viewings/new", viewing);
  ASSERT_EQ(booked.status, 303) << alertOf(booked.body);
  const std::string viewingID = store::NormalizeID(s.one("SELECT id::text FROM viewings"));
  const Fields inspection{{"property_id", s.property},
                          {"inspection_date", "2027-01-10"},
                          {"inspection_type", "routine"}};
  ASSERT_EQ(s.post(s.agentSession, "/app/agent/inspections/new", inspection).status, 303);
  const std::string inspectionID = store::NormalizeID(s.one("SELECT id::text FROM inspections"));

  // Follows the field's label, so "Notes" + unread is the full message for unreadable notes.
  const std::string unread = ": holds characters that could not be read. Please type it again.";
  // The values are near misses where possible. Lengths go just over the limit, as 51 for 50 or
  // 2001 for 2000, and 1000000.01 is one cent too much. 2027-02-30 has the right shape but is no
  // real day, 1e3 and 1e9 are numbers only to a lenient parser, and LISTED and High differ from a
  // valid choice in case alone. Where the spoilt field is a choice, shown may name another field,
  // such as value="Ana", to prove that the rest of the form was kept.
  const std::vector<FormCases> forms = {
      {"pm",
       "/app/pm/viewings/new",
       viewing,
       {{"contact_name", longText(100'017), "Applicant name: at most 200 characters, please.", ""},
        {"contact_name", kBadBytes, "Applicant name" + unread, "value=\"Bad  name\""},
        {"contact_email", "not-an-email", "Applicant email: enter an e-mail address such as name@example.com.",
         "value=\"not-an-email\""},
        {"contact_phone", longText(51), "Applicant phone: at most 50 characters, please.", ""},
        {"notes", longText(2001), "Notes: at most 2000 characters, please.", ""},
        {"notes", kBadBytes, "Notes" + unread, ">Bad  name</textarea>"},
        {"viewing_type", "party", "Choose Private or Open home.", ""},
        {"duration_minutes", "1e3", "The duration must be between 15 and 180 minutes.", "value=\"1e3\""},
        {"scheduled_at", "2027-02-30T10:00", "Please enter a valid date and time.", "value=\"2027-02-30T10:00\""},
        {"property_id", "not-an-id", "Please select a property.", "value=\"Ana\""}}},
      {"pm",
       "/app/pm/viewings/" + viewingID + "/notes",
       {},
       {{"notes", kBadBytes, "Notes" + unread, ">Bad  name</textarea>"},
        {"notes", longText(2001), "Notes: at most 2000 characters, please.", ""}}},
      {"pm",
       "/app/pm/trust/ledger/adjust",
       {{"direction", "credit"},
        {"amount", "12.50"},
        {"description", "Fix"},
        {"notes", "Typo"},
        {"entry_date", "2027-01-05"}},
       {{"amount", "1e9", "Amount: enter an amount such as 550 or $1,250.50.", "value=\"1e9\""},
        {"amount", "-5", "Amount must be greater than zero.", ""},
        {"description", longText(256), "Description: at most 255 characters, please.", ""},
        {"description", kBadBytes, "Description" + unread, "value=\"Bad  name\""},
        {"notes", kBadBytes, "Reason / audit notes" + unread, ">Bad  name</textarea>"},
        {"entry_date", "2027-02-30", "Date: enter a date as YYYY-MM-DD.", "value=\"2027-02-30\""},
        {"direction", "sideways", "Direction: choose one of credit, debit.", ""},
        {"landlord_contact_id", "nope", "Landlord: choose one from the list.", "value=\"Fix\""}}},
      {"pm",
       "/app/pm/properties/" + s.property + "/listing",
       {{"listing_status", "listed"}, {"listing_asking_rent_cents", "650"}, {"listing_description", "Sunny"}},
       {{"listing_asking_rent_cents", "-5", "Asking rent cannot be negative.", "value=\"-5\""},
        {"listing_asking_rent_cents", "1e9", "Asking rent: enter an amount such as 550 or $1,250.50.", "value=\"1e9\""},
        {"listing_asking_rent_cents", "1000000.01", "Asking rent must be at most $1,000,000.", "value=\"1000000.01\""},
        {"listing_available_date", "soon", "Available from: enter a date as YYYY-MM-DD.", "value=\"soon\""},
        {"listing_description", kBadBytes, "Listing description" + unread, ">Bad  name</textarea>"},
        {"listing_description", longText(1501), "Listing description: at most 1500 characters, please.", ""},
        {"listing_status", "LISTED", "Listing status: choose one of unlisted, listed, leased.", ""}}},
      {"pm",
       "/app/pm/contacts/new",
       {{"name", "Kim Landlord"}, {"email", "kim@example.nz"}},
       {{"name", longText(201), "Name: at most 200 characters, please.", ""},
        {"name", kBadBytes, "Name" + unread, "value=\"Bad  name\""},
        {"email", "not-an-email", "E-mail: enter an e-mail address such as name@example.com.",
         "value=\"not-an-email\""},
        {"notes", kBadBytes, "Notes" + unread, ""}}},
      {"pm",
       "/app/pm/compliance",
       {{"title", "Trust audit"}, {"category", "other"}},
       {{"title", longText(201), "Title: at most 200 characters, please.", ""},
        {"category", "licence", "Category: choose one of qualification", ""},
        {"expiry_date", "2027-02-30", "Expiry date: enter a date as YYYY-MM-DD.", ""},
        {"notes", kBadBytes, "Notes" + unread, ""}}},
      {"pm",
       "/app/tradies",
       {{"contact_type_select", "Plumber"}, {"full_name", "Bob Ng"}},
       {{"full_name", kBadBytes, "Full name" + unread, "value=\"Bad  name\""},
        {"email", "not-an-email", "Enter a valid email address", "value=\"not-an-email\""},
        {"phone", longText(31), "Phone must be 30 characters or fewer", ""}}},
      {"agent",
       "/app/agent/maintenance/new",
       {{"property_id", s.property}, {"title", "Leaking tap"}, {"priority", "normal"}},
       {{"title", longText(201), "Title: at most 200 characters, please.", ""},
        {"title", kBadBytes, "Title" + unread, "value=\"Bad  name\""},
        {"description", kBadBytes, "Description" + unread, ">Bad  name</textarea>"},
        {"priority", "High", "Priority: choose one of urgent, high, normal, low.", "value=\"Leaking tap\""},
        {"property_id", "12", "Property: choose one from the list.", "value=\"Leaking tap\""}}},
      {"agent",
       "/app/agent/inspections/new",
       inspection,
       {{"inspection_date", "2027-13-01", "Date: enter a date as YYYY-MM-DD.", "value=\"2027-13-01\""},
        {"inspection_type", "party", "Type: choose one of routine, pre_tenancy, final, maintenance, other.", ""},
        {"overall_notes", kBadBytes, "Notes" + unread, ">Bad  name</textarea>"}}},
      {"agent",
       "/app/agent/inspections/" + inspectionID + "/items",
       {{"room", "Kitchen"}, {"condition", "good"}},
       {{"room", longText(201), "Room: at most 200 characters, please.", ""},
        {"condition", "na", "Condition: choose one of good, fair, poor, damaged.", "value=\"Kitchen\""},
        {"notes", kBadBytes, "Notes" + unread, "value=\"Bad  name\""}}},
  };

  // Recorded after all the setup posts, since those do add rows. The comparison comes after the
  // last case, so a difference tells that some case wrote, not which one. rows also counts
  // activity_log, so a refused form may not leave an entry there either.
  const std::string before = s.rows();
  const auto tables = demoaccount::tableNames(db, postgres);
  const auto counts = demoaccount::snapshot(db, tables);
  for (const auto& f : forms) {
    for (const auto& c : f.cases) {
      Fields fields;
      bool replaced = false;
      for (const auto& [k, v] : f.base) {
        // The bad value takes the place of the good one, so the field is sent once and in its
        // usual position.
        fields.emplace_back(k, k == c.field ? c.value : v);
        replaced = replaced || k == c.field;
      }
      // A field absent from the base is added at the end. For example, contact_phone is not among
      // the viewing's fields, so its 51 characters are appended.
      if (!replaced) fields.emplace_back(c.field, c.value);
      // Only the first 20 bytes of the value go into the failure text, as one of the names is
      // 100,017 characters long.
      const std::string what = f.path + " " + c.field + "=" + c.value.substr(0, 20);
      // Any who other than "pm" posts as the agent, so a misspelt name would go out with the wrong
      // session.
      auto res = s.post(f.who == "pm" ? s.pmSession : s.agentSession, f.path, fields);
      EXPECT_EQ(res.status, 422) << what << "\n" << alertOf(res.body);
      EXPECT_NE(res.body.find(html::Escape(c.message)), std::string::npos) << what << ": " << c.message;
      // Checks the whole page and not just the field, so raw bytes echoed anywhere, even within
      // the message, fail the case.
      EXPECT_TRUE(handler::input::ValidUTF8(res.body)) << what;
      if (!c.shown.empty()) {
        EXPECT_NE(res.body.find(c.shown), std::string::npos) << what << ": " << c.shown;
      }
    }
  }
  EXPECT_EQ(s.rows(), before);
  const auto after = demoaccount::snapshot(db, tables);
  // On a mismatch the failure prints the differences between the two snapshots.
  EXPECT_EQ(counts, after) << demoaccount::changes(counts, after);
}

// The listing form shows the stored rent in dollars, so saving it unchanged keeps the rent.
inline void RunListingSavedUnchangedKeepsItsRent(store::Store& db) {
  // Saves each rent twice, first as a person types it and then as the page shows it, and expects
  // the same cents in the row both times.
  Site s(db);
  ASSERT_NO_FATAL_FAILURE(s.setUp());
  const std::string listing = "/app/pm/properties/" + s.property + "/listing";
  const std::string summary = "/app/properties/" + s.property + "/summary";
  // [^>]* keeps the match inside one tag, so the value of a later field cannot be taken by
  // mistake. It also means that the input must carry its name before its value.
  static const std::regex rentField(R"re(name="listing_asking_rent_cents"[^>]*value="([^"]*)")re");
  // Each pair is the text typed and the cents it must become: $1,250.50 loses its sign and comma
  // and gives 125050. The last pair is the highest rent allowed, since the refusal cases turn down
  // 1000000.01.
  for (auto [typed, cents] : {std::pair{"650", "65000"}, {"$1,250.50", "125050"}, {"1000000", "100000000"}}) {
    ASSERT_EQ(s.post(s.pmSession, listing, {{"listing_status", "listed"}, {"listing_asking_rent_cents", typed}}).status,
              303);
    EXPECT_EQ(s.one("SELECT listing_asking_rent_cents::text FROM properties WHERE id = $1::uuid", {s.property}), cents);
    auto page = s.call("GET", summary, s.pmSession);
    ASSERT_EQ(page.status, 200);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page.body, m, rentField)) << typed;
    const std::string shown = m[1].str();
    // Posts back exactly what the page showed. If the field held the stored cents, 650 would come
    // back as 65000 and this save would store 6500000.
    ASSERT_EQ(s.post(s.pmSession, listing, {{"listing_status", "listed"}, {"listing_asking_rent_cents", shown}}).status,
              303);
    EXPECT_EQ(s.one("SELECT listing_asking_rent_cents::text FROM properties WHERE id = $1::uuid", {s.property}), cents)
        << typed << " shown as " << shown;
  }
}

}  // namespace consolerefusals
