// The viewing diary and the enquiry pipeline on each database: times read and shown in the
// manager's zone, the form's refusals, the upcoming/past split, the status rule, the pipeline's
// contact stamp and chips, and 404 for another manager's or a malformed id.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "handler/pm/contacts.h"
#include "handler/pm/enquiries.h"
#include "handler/pm/pm_properties.h"
#include "handler/pm/viewings.h"
#include "handler/properties/properties.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/search_picker.h"

namespace handler::diarycases {

using ::testing::HasSubstr;
using ::testing::Not;
using Fields = std::vector<std::pair<std::string, std::string>>;
using Fn = void (*)(Handler&, http::Request&, http::Response&);

// Runs a handler directly, without the router, so nothing fills the route parameters from the
// path: a test passes them in `params`, and a target such as "/x" will do where the handler takes
// its id from there. An empty `owner` leaves the request signed out. The response is returned as
// the handler left it, and a handler that sets no status can leave 0, which some callers read as
// 200.
inline http::Response call(Handler& h, Fn fn, const std::string& owner, const std::string& method,
                           const std::string& target, const Fields& params = {}, const Fields& form = {}) {
  http::Request r;
  http::SetTarget(r, target);
  r.method = method;
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
  }
  // Set after the account is loaded so that English is what the handler sees; the cases compare
  // English wording and dates.
  r.ctx.locale = "en";
  for (const auto& p : params) r.params.push_back({p.first, p.second});
  // An empty form leaves the request with no body and no content type, as for a GET or a POST that
  // is just a button.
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

// A property of the manager that is in its reach (flagged managed).
inline std::string managed(store::Store& db, const std::string& owner, const std::string& address,
                           bool archived = false) {
  std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    // Written straight to the table, so the page's own checks don't run. `is_pm_managed` puts the
    // property in reach without a landlord contact, and an archived one differs from it just in
    // `archived_at`, so a test that misses it is testing the archive rule.
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, property_type, country, is_pm_managed, archived_at) "
        "VALUES ($1::uuid, $2::uuid, $3, 'Auckland', 'house', 'NZ', $4, $5)",
        {id, owner, address, true, archived ? store::Arg(std::string("2025-01-01 00:00:00")) : store::Arg(nullptr)});
  });
  return id;
}

// A property the manager adds through its own pages and puts in its reach by naming its landlord.
inline std::string managedThroughPages(Handler& h, store::Store& db, const std::string& owner,
                                       const std::string& address, const std::string& country,
                                       const std::string& state) {
  // The country and state go through the create page because the viewing's zone follows the
  // property: "AU" with "VIC" gives Melbourne time, while the rows of `managed` are "NZ".
  auto made = call(h, UIPropertyCreate, owner, "POST", "/app/properties", {},
                   {{"address_line1", address},
                    {"city", "Melbourne"},
                    {"postcode", "3000"},
                    {"country", country},
                    {"state", state}});
  EXPECT_EQ(made.status, 303) << made.body.substr(0, 300);
  auto contact = call(h, UIPMContactCreate, owner, "POST", "/app/pm/contacts/new", {},
                      {{"name", "Lee Landlord"}, {"email", "lee@example.com"}});
  EXPECT_EQ(contact.status, 303) << contact.body.substr(0, 300);
  // The new contact's id is read from the redirect: the 36 characters of UUID text after the path
  // prefix, leaving out any query that follows.
  const std::string contactID = contact.headers.Get("Location").substr(std::string("/app/pm/contacts/").size(), 36);
  std::string id;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    // The property is found again by its address, so the address must be unique among this owner's
    // properties for the right id to come back.
    q.QueryRow("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2", {owner, address})
        .Scan(id);
  });
  id = store::NormalizeID(id);
  // Naming the landlord is the step that brings the property into reach; until then the viewing
  // form would refuse it, as nothing here sets the managed flag.
  EXPECT_EQ(call(h, UIPMAssignContact, owner, "POST", "/x", {{"id", id}}, {{"contact_id", contactID}}).status, 303);
  return id;
}

// Reads the stored instant past the owner's scope, so a test can check the zone conversion on its
// own, apart from how a page formats the time.
inline runtime::TimePoint scheduledAt(store::Store& db, const std::string& id) {
  runtime::TimePoint t{};
  db.WithAdmin(
      [&](store::Querier& q) { q.QueryRow("SELECT scheduled_at FROM viewings WHERE id = $1::uuid", {id}).Scan(t); });
  return t;
}

// The viewing's id from a booking's redirect, cut to the 36 characters of a UUID so that the
// "?flash=" part is dropped. Any other redirect, or none, gives an empty string.
inline std::string idFrom(const http::Response& res) {
  std::string loc = res.headers.Get("Location");
  const std::string prefix = "/app/pm/viewings/";
  if (loc.rfind(prefix, 0) != 0) return "";
  return loc.substr(prefix.size(), 36);
}

// The form's property past a list's worth of properties in reach: a type-ahead search of them (the
// archived one and another manager's never found), the page listing none; a property named by the
// link is the search's chosen one, and a booking posts as before.
inline void viewingPicker(Handler& h, runtime::FakeClock& clock, store::Store& db, const std::string& a,
                          const std::string& b) {
  using namespace std::chrono;
  // Fixes today at 20 June 2025, so that the bookings for 1 July lie ahead whatever the real date.
  clock.Set(sys_days{year{2025} / 6 / 20});
  std::vector<std::string> props;
  // Fills the list exactly to its limit. Addresses count up from 100, so the 40th property is 139
  // Kauri Rd, the one looked for below.
  for (long i = 0; i < html::kPickerListMax; ++i)
    props.push_back(managed(db, a, std::to_string(100 + i) + " Kauri Rd"));
  // Both are added before the first page is read: if either the archived property or the other
  // manager's were counted, the total would pass the limit and the plain list would already be
  // gone.
  const std::string gone = managed(db, a, "7 Kauri Gone Rd", true), theirs = managed(db, b, "8 Kauri Their Rd");
  auto form = call(h, UIPMViewingNew, a, "GET", "/app/pm/viewings/new");
  EXPECT_THAT(form.body, HasSubstr("<select id=\"v-property\""));
  EXPECT_THAT(form.body, HasSubstr(">139 Kauri Rd, Auckland</option>"));
  // One property over the limit is what switches the form from the list to the search.
  props.push_back(managed(db, a, "200 Kauri Rd"));
  // props[3] is 103 Kauri Rd; its neighbour 104 is then used to show that the chosen property is
  // the one thing the page names.
  form = call(h, UIPMViewingNew, a, "GET", "/app/pm/viewings/new?property_id=" + props[3]);
  ASSERT_EQ(form.status, 200);
  EXPECT_THAT(form.body, Not(HasSubstr("<select id=\"v-property\"")));
  EXPECT_THAT(form.body, HasSubstr("data-search-url=\"/app/pm/viewings/properties\""));
  EXPECT_THAT(form.body, HasSubstr("/static/search-picker.js"));
  EXPECT_THAT(form.body, HasSubstr("name=\"property_id\" value=\"" + props[3] + "\""));  // the chosen chip
  EXPECT_THAT(form.body, Not(HasSubstr("104 Kauri Rd")));                                // no other listed
  // Another manager's property named by the link is not chosen.
  EXPECT_THAT(call(h, UIPMViewingNew, a, "GET", "/app/pm/viewings/new?property_id=" + theirs).body,
              Not(HasSubstr(theirs)));

  // Returns the ids in the order the search gives them. The text is escaped for the query string
  // because it may hold a space, and a search without hits must still answer with a JSON array for
  // the parse to succeed.
  const auto search = [&](const std::string& who, const std::string& q) {
    auto res = call(h, UIPMViewingPropertySearch, who, "GET", "/app/pm/viewings/properties?q=" + http::QueryEscape(q));
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    std::vector<std::string> ids;
    for (const auto& hit : nlohmann::json::parse(res.body)) ids.push_back(hit["id"]);
    return ids;
  };
  // The lower-case "kauri" finds "Kauri", so matching ignores case, and the number narrows it to
  // the one property added last.
  EXPECT_EQ(search(a, "200 kauri"), std::vector<std::string>{props.back()});
  EXPECT_TRUE(search(a, "Gone").empty());
  EXPECT_TRUE(search(a, "Their").empty());
  // Blank text finds nothing rather than everything.
  EXPECT_TRUE(search(a, "").empty());
  // More than 40 of the manager's properties match, yet ten come back: the search has its own cap,
  // well under the list's.
  EXPECT_EQ(search(a, "Kauri").size(), 10u);
  EXPECT_EQ(search(b, "Kauri"), std::vector<std::string>{theirs});

  auto post = [&](Fields f) { return call(h, UIPMViewingNew, a, "POST", "/app/pm/viewings/new", {}, f); };
  EXPECT_EQ(post({{"property_id", props.back()}, {"scheduled_at", "2025-07-01T10:00"}}).status, 303);
  // Archived, another manager's, malformed and empty ids get the same answer, a 422 with an alert,
  // so the reply doesn't tell which of them exists.
  for (const std::string& bad : {gone, theirs, std::string("not-an-id"), std::string()}) {
    auto refused = post({{"property_id", bad}, {"scheduled_at", "2025-07-01T10:00"}});
    EXPECT_EQ(refused.status, 422) << bad;
    EXPECT_THAT(refused.body, HasSubstr("role=\"alert\"")) << bad;
  }
  // Counted in the table: one row for the one good booking shows that the four refusals stored
  // nothing.
  long long n = 0;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM viewings WHERE owner_id = $1::uuid", {store::NormalizeID(a)}).Scan(n);
  });
  EXPECT_EQ(n, 1);
}

inline void diary(Handler& h, runtime::FakeClock& clock, store::Store& db, const std::string& a, const std::string& b) {
  using namespace std::chrono;
  // The date decides the upcoming and past split below, so it is set before anything is booked for
  // 1 July.
  clock.Set(sys_days{year{2025} / 6 / 20});
  std::string p = managed(db, a, "12 Queen St"), gone = managed(db, a, "9 Old Rd", true),
              theirs = managed(db, b, "1 Other St");

  // A property named by the link comes preselected in the list, while the archived and unreachable
  // ones are absent even as options.
  auto form = call(h, UIPMViewingNew, a, "GET", "/app/pm/viewings/new?property_id=" + p);
  ASSERT_EQ(form.status, 200);
  EXPECT_THAT(form.body, HasSubstr("value=\"" + p + "\" selected"));
  EXPECT_THAT(form.body, Not(HasSubstr(gone)));    // archived
  EXPECT_THAT(form.body, Not(HasSubstr(theirs)));  // not in reach

  auto post = [&](const std::string& owner, Fields f) {
    return call(h, UIPMViewingNew, owner, "POST", "/app/pm/viewings/new", {}, f);
  };
  auto nz = post(a, {{"property_id", p}, {"scheduled_at", "2025-07-01T10:00"}, {"contact_name", " Ana "}});
  ASSERT_EQ(nz.status, 303) << nz.body.substr(0, 400);
  EXPECT_THAT(nz.headers.Get("Location"), HasSubstr("?flash=Viewing+scheduled"));
  std::string v = idFrom(nz);
  // 10:00 on 1 July in New Zealand is winter time, UTC+12, so the stored instant is 22:00 UTC the
  // day before.
  EXPECT_EQ(scheduledAt(db, v), sys_days{year{2025} / 6 / 30} + hours{22});
  // A Victorian property's viewing at 10:00 is 10:00 in Melbourne (00:00 UTC), whatever the manager's zone.
  const std::string melbourne = managedThroughPages(h, db, a, "5 Collins St", "AU", "VIC");
  auto vic = post(a, {{"property_id", melbourne}, {"scheduled_at", "2025-07-01T10:00"}});
  ASSERT_EQ(vic.status, 303) << vic.body.substr(0, 400);
  EXPECT_EQ(scheduledAt(db, idFrom(vic)), sys_days{year{2025} / 7 / 1});
  // Shown in the property's zone too: in the manager's own zone the same instant would read
  // 12:00pm.
  auto vicPage = call(h, UIPMViewingDetail, a, "GET", "/x", {{"id", idFrom(vic)}});
  EXPECT_THAT(vicPage.body, HasSubstr("Tue 1 Jul 2025, 10:00am"));

  // Refusals: nothing stored, the property kept where the property was fine.
  struct Refusal {
    // The rows cover a time with seconds, one with an offset, a day that isn't in the calendar,
    // durations of 0 and 181 just outside or below the 15 to 180 range, an unknown type, and two
    // properties the manager can't book.
    Fields form;
    std::string message;
    // Whether the page shown again still has `p` selected. It is false where the form named a
    // different property, since that choice is refused and must not be replaced by another.
    bool kept;
  } refusals[] = {
      {{{"property_id", p}, {"scheduled_at", "2025-07-01T10:00:00"}}, "Please enter a valid date and time.", true},
      {{{"property_id", p}, {"scheduled_at", "2025-07-01T10:00+12:00"}}, "Please enter a valid date and time.", true},
      {{{"property_id", p}, {"scheduled_at", "2025-02-30T10:00"}}, "Please enter a valid date and time.", true},
      {{{"property_id", p}, {"scheduled_at", "2025-07-01T10:00"}, {"duration_minutes", "0"}},
       "between 15 and 180",
       true},
      {{{"property_id", p}, {"scheduled_at", "2025-07-01T10:00"}, {"duration_minutes", "181"}},
       "between 15 and 180",
       true},
      {{{"property_id", p}, {"scheduled_at", "2025-07-01T10:00"}, {"viewing_type", "party"}},
       "Choose Private or Open home.",
       true},
      {{{"property_id", theirs}, {"scheduled_at", "2025-07-01T10:00"}}, "Please select a property.", false},
      {{{"property_id", gone}, {"scheduled_at", "2025-07-01T10:00"}}, "Please select a property.", false},
  };
  for (const auto& r : refusals) {
    auto res = post(a, r.form);
    EXPECT_EQ(res.status, 422) << r.message;
    EXPECT_THAT(res.body, HasSubstr(r.message));
    // Compares both ways, so a row fails if the selection is lost and also if it appears where it
    // shouldn't.
    EXPECT_EQ(res.body.find("value=\"" + p + "\" selected") != std::string::npos, r.kept) << r.message;
  }

  // Two upcoming viewings are the New Zealand and the Melbourne one; a refused form that had been
  // stored would raise the count.
  auto list = call(h, UIPMViewingsList, a, "GET", "/app/pm/viewings");
  ASSERT_EQ(list.status, 200);
  EXPECT_THAT(list.body, HasSubstr("Tue 1 Jul 2025, 10:00am"));
  EXPECT_THAT(list.body, HasSubstr("Upcoming (2)"));
  EXPECT_THAT(list.body, HasSubstr("Past (0)"));
  auto detail = call(h, UIPMViewingDetail, a, "GET", "/app/pm/viewings/" + v, {{"id", v}});
  ASSERT_EQ(detail.status, 200);
  // The booking named no duration, so this is the default of 30 minutes.
  EXPECT_THAT(detail.body, HasSubstr("30 min"));
  EXPECT_THAT(detail.body, HasSubstr("/status/confirmed"));

  // Status: only the four targets; a cancelled viewing next week is past.
  auto status = [&](const std::string& owner, const std::string& id, const std::string& s) {
    return call(h, UIPMViewingUpdateStatus, owner, "POST", "/x", {{"id", id}, {"status", s}});
  };
  // "scheduled" is the state a booking starts in, not one it can be moved to, and the match is
  // case-sensitive, so "Confirmed" is refused as well.
  EXPECT_EQ(status(a, v, "scheduled").status, 400);
  EXPECT_EQ(status(a, v, "Confirmed").status, 400);
  EXPECT_EQ(status(a, v, "cancelled").status, 303);
  // The clock still stands at 20 June, so it is the cancellation and not the date that moves the
  // viewing to the past group.
  list = call(h, UIPMViewingsList, a, "GET", "/app/pm/viewings");
  EXPECT_THAT(list.body, HasSubstr("Upcoming (1)"));
  EXPECT_THAT(list.body, HasSubstr("Past (1)"));

  // Another manager, an unknown id and an id that is not UUID text: 404, nothing changed.
  for (const auto& [owner, id] :
       std::vector<std::pair<std::string, std::string>>{{b, v}, {a, runtime::New()}, {a, "not-a-uuid"}}) {
    EXPECT_EQ(call(h, UIPMViewingDetail, owner, "GET", "/x", {{"id", id}}).status, 404) << id;
    EXPECT_EQ(status(owner, id, "confirmed").status, 404) << id;
    EXPECT_EQ(call(h, UIPMViewingSaveNotes, owner, "POST", "/x", {{"id", id}}, {{"notes", "x"}}).status, 404) << id;
    EXPECT_EQ(call(h, UIPMViewingDelete, owner, "POST", "/x", {{"id", id}}).status, 404) << id;
  }
  // The other manager asked for "confirmed" in the loop above; the viewing still reading Cancelled
  // shows that the 404 came without a write.
  EXPECT_THAT(call(h, UIPMViewingDetail, a, "GET", "/x", {{"id", v}}).body, HasSubstr("Cancelled"));
  // Notes of nothing but spaces are accepted, so a manager can clear them.
  EXPECT_EQ(call(h, UIPMViewingSaveNotes, a, "POST", "/x", {{"id", v}}, {{"notes", "  "}}).status, 303);
  EXPECT_EQ(call(h, UIPMViewingDelete, a, "POST", "/x", {{"id", v}}).headers.Get("Location"),
            "/app/pm/viewings?flash=Viewing+deleted");
  // A second delete finds no row and answers 404, the same as for an id that never existed.
  EXPECT_EQ(call(h, UIPMViewingDelete, a, "POST", "/x", {{"id", v}}).status, 404);
}

// A viewing request for a Melbourne property, asked for 10:00 there (00:00 UTC): the pipeline shows
// it at that time whatever the manager's zone, and its link starts the diary's form from it; another
// manager's link starts nothing.
inline void viewingRequest(Handler& h, store::Store& db, const std::string& a, const std::string& b) {
  using namespace std::chrono;
  const std::string melbourne = managedThroughPages(h, db, a, "5 Collins St", "AU", "VIC");
  const std::string id = runtime::New();
  db.WithOwner(a, [&](store::Querier& q) {
    // The preferred time goes in as an instant, midnight UTC on 1 July, which is 10:00 in
    // Melbourne but 12:00 in New Zealand, so a page using the wrong zone shows a different hour.
    q.Exec(
        "INSERT INTO pm_directory_leads (id, owner_id, pm_owner_id, name, email, phone, source, property_id, "
        "preferred_viewing_at) VALUES ($1::uuid, $2::uuid, $2::uuid, 'Ana', 'ana@example.com', '021 5', "
        "'listing_booking', $3::uuid, $4)",
        {id, a, melbourne, runtime::TimePoint{sys_days{year{2025} / 7 / 1}}});
  });
  auto list = call(h, UIPMEnquiriesList, a, "GET", "/app/pm/enquiries");
  ASSERT_EQ(list.status == 0 ? 200 : list.status, 200);
  EXPECT_THAT(list.body, HasSubstr("Preferred viewing: Tue 1 Jul 2025, 10:00am"));
  EXPECT_THAT(list.body, HasSubstr("href=\"/app/pm/viewings/new?enquiry=" + id + "\""));
  // The form's time field has no zone, so it must be filled with the property's wall-clock time:
  // booking reads it back in that same zone, and 10:00 stays 10:00.
  auto form = call(h, UIPMViewingNew, a, "GET", "/app/pm/viewings/new?enquiry=" + id);
  ASSERT_EQ(form.status == 0 ? 200 : form.status, 200);
  EXPECT_THAT(form.body, HasSubstr("value=\"2025-07-01T10:00\""));
  EXPECT_THAT(form.body, HasSubstr("value=\"" + melbourne + "\" selected"));
  EXPECT_THAT(form.body, HasSubstr("value=\"ana@example.com\""));
  // An enquiry that isn't the manager's leaves the form unfilled, so neither the person's e-mail
  // nor the time leaks through the link.
  auto theirs = call(h, UIPMViewingNew, b, "GET", "/app/pm/viewings/new?enquiry=" + id);
  EXPECT_THAT(theirs.body, Not(HasSubstr("ana@example.com")));
  EXPECT_THAT(theirs.body, Not(HasSubstr("2025-07-01T10:00")));
}

inline std::string lead(store::Store& db, const std::string& owner, const std::string& name) {
  std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO pm_directory_leads (id, owner_id, pm_owner_id, name, email, source) VALUES ($1::uuid, $2::uuid, "
        "$2::uuid, $3, $4, 'listing_booking')",
        {id, owner, name, name + "+x@example.com"});
  });
  return id;
}

inline void pipeline(Handler& h, store::Store& db, const std::string& a, const std::string& b) {
  std::string l = lead(db, a, "Ana");
  // Optional so that NULL, not contacted, can be told from a time. The text form is enough, as the
  // stamps are just compared for being equal.
  auto contacted = [&] {
    std::optional<std::string> t;
    db.WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT contacted_at::text FROM pm_directory_leads WHERE id = $1::uuid", {l}).Scan(t);
    });
    return t;
  };
  auto stage = [&](const std::string& owner, const std::string& id, const std::string& s) {
    return call(h, UIPMEnquirySetStage, owner, "POST", "/x", {{"id", id}}, {{"stage", s}});
  };
  EXPECT_EQ(stage(a, l, "contacted").headers.Get("Location"), "/app/pm/enquiries?flash=flash.pm_stage_updated");
  auto first = contacted();
  ASSERT_TRUE(first);
  // Moving further along keeps the first stamp, so it records when contact was first made and not
  // the latest change.
  EXPECT_EQ(stage(a, l, "viewing").status, 303);
  EXPECT_EQ(contacted(), first);
  // Going back to "new" clears the stamp; the enquiry counts as not contacted again.
  EXPECT_EQ(stage(a, l, "new").status, 303);
  EXPECT_FALSE(contacted());
  EXPECT_EQ(stage(a, l, "Contacted").status, 422);
  for (const auto& [owner, id] :
       std::vector<std::pair<std::string, std::string>>{{b, l}, {a, runtime::New()}, {a, "nope"}}) {
    EXPECT_EQ(stage(owner, id, "viewing").status, 404) << id;
    EXPECT_EQ(call(h, UIPMEnquiryMarkContacted, owner, "POST", "/x", {{"id", id}}).status, 404) << id;
    EXPECT_EQ(call(h, UIPMEnquiryDelete, owner, "POST", "/x", {{"id", id}}).status, 404) << id;
  }
  // This stamps the enquiry but leaves its stage at "new", which the chip counts below rely on.
  EXPECT_EQ(call(h, UIPMEnquiryMarkContacted, a, "POST", "/x", {{"id", l}}).status, 303);
  EXPECT_TRUE(contacted());

  // 250 leads: the 200 newest shown, the chips still count all of them.
  db.WithOwner(a, [&](store::Querier& q) {
    // Even numbers from 0 to 248 make 125 new leads and the odd ones 124 in viewing. Their fixed
    // date is older than Ana's default one, so she stays among the newest 200 that the page shows.
    for (int i = 0; i < 249; ++i)
      q.Exec(
          "INSERT INTO pm_directory_leads (id, owner_id, pm_owner_id, name, email, stage, created_at) VALUES ($1::uuid, "
          "$2::uuid, $2::uuid, 'Lead', 'lead@example.com', $3, $4)",
          {runtime::New(), a, i % 2 ? std::string("viewing") : std::string("new"), std::string("2025-01-01 00:00:00")});
  });
  auto page = call(h, UIPMEnquiriesList, a, "GET", "/app/pm/enquiries");
  ASSERT_EQ(page.status, 200);
  std::size_t cards = 0;
  // Each enquiry is drawn as one article element, so counting the opening tags counts the cards.
  for (std::size_t at = page.body.find("<article"); at != std::string::npos; at = page.body.find("<article", at + 1))
    ++cards;
  EXPECT_EQ(cards, 200u);
  // 125 new leads plus Ana make 126. With the 124 in viewing that is 250, more than the 200 cards,
  // so the chips are counted apart from the page's rows.
  EXPECT_THAT(page.body, HasSubstr("New (126)"));
  EXPECT_THAT(page.body, HasSubstr("Viewing (124)"));
  EXPECT_THAT(page.body, HasSubstr("Contacted (0)"));
  // Each enquiry's time is the account's (New Zealand) wall-clock time: 00:00 UTC is 13:00.
  EXPECT_THAT(page.body, HasSubstr("1 Jan 13:00"));
  EXPECT_THAT(page.body, Not(HasSubstr("1 Jan 00:00")));
  EXPECT_THAT(page.body, HasSubstr("href=\"mailto:Ana%2Bx@example.com?subject="));
  // Ana's stage is "new", so the filter must drop her card.
  auto filtered = call(h, UIPMEnquiriesList, a, "GET", "/app/pm/enquiries?stage=viewing");
  EXPECT_THAT(filtered.body, Not(HasSubstr(">Ana<")));
  // Another manager sees none of them.
  EXPECT_THAT(call(h, UIPMEnquiriesList, b, "GET", "/app/pm/enquiries").body, HasSubstr("No enquiries yet"));
  EXPECT_EQ(call(h, UIPMEnquiryDelete, a, "POST", "/x", {{"id", l}}).status, 303);
}

}  // namespace handler::diarycases
