// The contractor address book, written once and run on SQLite (tradies_test.cpp) and PostgreSQL
// (tradies_pg_test.cpp): the form's messages, create with its links, update, the list's order,
// delete and owner isolation.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "handler/maintenance/maintenance_cases.h"
#include "handler/tradies/tradies.h"
#include "templates/search_picker.h"

namespace mainttest {

// Two groups of cases drive the contractor handlers through an Env already started on a database
// holding owners kA and kB, so the same checks run on either engine. Each posts forms as an owner,
// then reads the status, body or Location header and queries the tables behind it. The steps
// within a group build on one another: ids, links and contacts made early are updated, listed and
// deleted later, so moving a step can change what a later count means. The string helper here
// repeats whole byte sequences, which lets the length cases build text of a known number of
// characters.
inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline void contractorCases(Env& e) {
  const std::string p1 = e.property(kA, "1 Kauri Rd"), p2 = e.property(kA, "2 Rimu Rd"), theirs = e.property(kB);
  auto create = [&](const std::string& owner, const Fields& f) {
    return e.call(handler::UITradieCreate, owner, "POST", f);
  };
  // The count before any post is the baseline, so the later comparison holds even if the database
  // starts with contacts in it.
  const long long none = e.count("SELECT COUNT(*) FROM tradies");
  const struct {
    Fields f;
    const char* msg;
  } refused[] = {
      {{}, "Contact type is required"},
      {{{"contact_type_select", "__custom__"}, {"contact_type", "   "}}, "Custom contact type must not be empty"},
      {{{"contact_type_select", "__custom__"}, {"contact_type", repeat("\xC3\xA9", 31)}, {"full_name", "X"}},
       "Custom contact type must be 30 characters or fewer"},
      {{{"contact_type_select", "Plumber"}, {"full_name", "   "}}, "Full name is required"},
      {{{"contact_type_select", "Plumber"}, {"full_name", "Bob Ng"}, {"email", "bob@x.nz\r\nBcc: a@b.nz"}},
       "Enter a valid email address"},
      {{{"contact_type_select", "Plumber"}, {"full_name", "Bob Ng"}, {"email", "a@b.nz, c@d.nz"}},
       "Enter a valid email address"},
      {{{"contact_type_select", "Plumber"}, {"full_name", "Bob Ng"}, {"phone", repeat("1", 31)}},
       "Phone must be 30 characters or fewer"},
      {{{"contact_type_select", "Plumber"}, {"full_name", "Bob \xFF Ng"}},
       "Full name: holds characters that could not be read. Please type it again."},
      {{{"contact_type_select", "Plumber\xFF"}, {"full_name", "Bob Ng"}},
       "Contact type: holds characters that could not be read. Please type it again."},
  };
  // Each refusal must be a 422 showing its own message. The byte 0xFF can never occur in valid
  // UTF-8, so finding it in any of these pages would mean that unreadable input had been echoed.
  for (const auto& c : refused) {
    auto res = create(kA, c.f);
    EXPECT_EQ(res.status, 422) << c.msg;
    EXPECT_THAT(res.body, HasSubstr(c.msg));
    EXPECT_EQ(res.body.find('\xFF'), std::string::npos) << c.msg << ": bytes that are not UTF-8 are not sent back";
  }
  // An empty form breaks both the contact type and the full name rule, yet only the first message
  // is shown.
  EXPECT_THAT(create(kA, {}).body, Not(HasSubstr("Full name is required")));
  // ESC, BEL and NUL in any text field: refused with that field's message, nothing stored.
  const std::pair<std::string, std::string> texts[] = {{"contact_type", "Contact type"},
                                                       {"full_name", "Full name"},
                                                       {"company_name", "Company"},
                                                       {"email", "Email"},
                                                       {"phone", "Phone"},
                                                       {"website", "Website"},
                                                       {"address", "Address"},
                                                       {"gst_number", "GST number"},
                                                       {"notes", "Notes"}};
  // Nine fields times three control characters gives 27 posts. NUL is built with the
  // count-and-character constructor because a plain "\0" literal would become an empty string and
  // test nothing.
  for (const auto& [name, label] : texts)
    for (const std::string& control : {std::string("\x1b[2J"), std::string("\a"), std::string(1, '\0')}) {
      Fields f = {{"contact_type_select", name == "contact_type" ? "__custom__" : "Plumber"},
                  {"contact_type", "Tiler"},
                  {"full_name", "Bob Ng"}};
      std::erase_if(f, [&](const auto& kv) { return kv.first == name; });
      f.emplace_back(name, name == "email" ? "bob" + control + "@x.nz" : "Bo" + control + "b");
      auto res = create(kA, f);
      EXPECT_EQ(res.status, 422) << name << " " << int(control[0]);
      EXPECT_THAT(res.body, HasSubstr(label + ": holds a control character that cannot be stored. Please type it "
                                              "again without it."))
          << name << " " << int(control[0]);
    }
  // Nine table cases, the empty form and the 27 control character posts make 37 refusals, and none
  // of them may leave a row.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tradies"), none);

  // Thirty three-byte characters are 90 bytes and must be accepted, while 31 two-byte ones, only
  // 62 bytes, were refused above. Together they pin the limit to characters, not bytes.
  const std::string water = repeat("\xE6\xB0\xB4", 30);
  auto made = create(kA, {{"contact_type_select", "__custom__"},
                          {"contact_type", water},
                          {"full_name", "Bob Ng"},
                          {"email", "Bob@Example.test"},
                          {"phone", "  "},
                          {"property_ids", p1},
                          {"property_ids", p2},
                          {"property_ids", theirs},
                          {"property_ids", p1}});
  // Everything below works on this contact, so a failed create stops the test here and prints the
  // page.
  ASSERT_EQ(made.status, 303) << made.body;
  EXPECT_EQ(location(made), "/app/tradies?flash=flash.contact_added");
  const std::string bob = e.text("SELECT id::text FROM tradies WHERE full_name = 'Bob Ng'");
  EXPECT_EQ(e.text("SELECT contact_type || '|' || COALESCE(phone, 'null') || '|' || email FROM tradies WHERE id = "
                   "$1::uuid",
                   {bob}),
            water + "|null|Bob@Example.test");
  // Four ids were posted: p1 twice, p2, and one of owner B's. The repeat collapses and the foreign
  // id is dropped without failing the post, leaving two links.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tradie_properties WHERE tradie_id = $1::uuid", {bob}), 2);

  // A refused update shows what was typed and ticked; nothing changes.
  auto longName =
      e.call(handler::UITradieUpdate, kA, "POST",
             {{"contact_type_select", "Plumber"}, {"full_name", repeat("n", 201)}, {"property_ids", p2}}, bob);
  // The page must come from the posted form, not the stored contact: the 201-character name comes
  // back uncut, and p1 is unticked although it is still linked in the database. The form's action
  // still names the contact, so posting again updates it instead of adding another.
  EXPECT_EQ(longName.status, 422);
  EXPECT_THAT(longName.body, HasSubstr("Full name must be 200 characters or fewer"));
  EXPECT_THAT(longName.body, HasSubstr("value=\"" + repeat("n", 201) + "\""));
  EXPECT_THAT(longName.body, HasSubstr("value=\"" + p2 + "\" checked"));
  EXPECT_THAT(longName.body, Not(HasSubstr("value=\"" + p1 + "\" checked")));
  EXPECT_THAT(longName.body, HasSubstr("action=\"/app/tradies/" + bob + "\""));
  // Only p2 was posted, so a count of one here would mean the links were replaced despite the
  // refusal.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tradie_properties WHERE tradie_id = $1::uuid", {bob}), 2);

  const Fields valid{{"contact_type_select", "Plumber"}, {"full_name", "Bob Ng"}, {"property_ids", p2}};
  // A request marked by htmx gets a 200 with HX-Redirect instead of a 303, because the browser
  // would follow a 303 inside the background request and the page itself would not move.
  auto hx = e.call(handler::UITradieUpdate, kA, "POST", valid, bob, {{"HX-Request", "true"}});
  EXPECT_EQ(hx.status, 200);
  EXPECT_EQ(hx.headers.Get("HX-Redirect"), "/app/tradies?flash=flash.contact_updated");
  // The valid form has no email field, and the update clears the stored address: an omitted field
  // is saved as empty, not left as it was.
  EXPECT_EQ(e.text("SELECT contact_type || '|' || COALESCE(email, 'null') FROM tradies WHERE id = $1::uuid", {bob}),
            "Plumber|null");
  EXPECT_EQ(e.text("SELECT property_id::text FROM tradie_properties WHERE tradie_id = $1::uuid", {bob}), p2);
  Fields ret = valid;
  // This return path already has a query, so the flash must be joined with "&" rather than a
  // second "?".
  ret.emplace_back("return", "/app/properties/" + p1 + "?tab=x");
  EXPECT_EQ(location(e.call(handler::UITradieUpdate, kA, "POST", ret, bob)),
            "/app/properties/" + p1 + "?tab=x&flash=flash.contact_updated");
  // The return entry was added last, so back() changes it in place. The value "/app" is not used
  // as the destination, and the redirect falls back to the contact list.
  ret.back().second = "/app";
  EXPECT_EQ(location(e.call(handler::UITradieUpdate, kA, "POST", ret, bob)),
            "/app/tradies?flash=flash.contact_updated");
  auto edit = e.call(handler::UITradieEdit, kA, "GET", {}, bob);
  EXPECT_THAT(edit.body, HasSubstr("value=\"Plumber\" selected"));
  EXPECT_THAT(edit.body, HasSubstr("id=\"custom_type_group\" class=\"hidden\""));

  // The list: contact type, then full name, in byte order on both databases.
  for (const char* type : {"plumber", "Solar Installer", "Gardener", "Electrician"})
    ASSERT_EQ(create(kA, {{"contact_type_select", "__custom__"},
                          {"contact_type", type},
                          {"full_name", std::string("Of ") + type}})
                  .status,
              303);
  auto list = e.call(handler::UITradiesList, kA, "GET");
  ASSERT_EQ(list.status, 200);
  // Bob Ng is a "Plumber", so his place between Gardener and Solar Installer shows that type sorts
  // before name. Lowercase "plumber" comes last because 'p' (0x70) follows 'S' (0x53); an order
  // ignoring case would put it right after Bob.
  EXPECT_EQ(titlesIn(list.body, {"Of Electrician", "Of Gardener", "Bob Ng", "Of Solar Installer", "Of plumber"}),
            (std::vector<std::string>{"Of Electrician", "Of Gardener", "Bob Ng", "Of Solar Installer", "Of plumber"}));
  EXPECT_THAT(rowOf(list.body, "Bob Ng"), HasSubstr("2 Rimu Rd, Napier"));

  // Owner isolation: B reaches none of A's contacts and links none of A's properties.
  EXPECT_EQ(e.call(handler::UITradieEdit, kB, "GET", {}, bob).status, 404);
  EXPECT_EQ(e.call(handler::UITradieUpdate, kB, "POST", valid, bob).status, 404);
  EXPECT_EQ(e.call(handler::UITradieDelete, kB, "DELETE", {}, bob).status, 404);
  ASSERT_EQ(create(kB, {{"contact_type_select", "Roofer"}, {"full_name", "Ray"}, {"property_ids", p1}}).status, 303);
  // A's update already dropped Bob's link to p1, so zero here proves that B's post, though
  // accepted, linked nothing.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tradie_properties WHERE property_id = $1::uuid", {p1}), 0);
  EXPECT_THAT(e.call(handler::UITradiesList, kB, "GET").body, Not(HasSubstr("Bob Ng")));

  // Delete: the requests unassigned, the links gone; a contact with a quote is kept.
  ASSERT_EQ(e.create(kA, {{"title", "Tap"}, {"property_id", p2}, {"tradie_id", bob}}).status, 303);
  auto gone = e.call(handler::UITradieDelete, kA, "DELETE", {}, bob);
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.body, "");
  EXPECT_EQ(e.text("SELECT COALESCE(assigned_tradie_id::text, 'null') FROM maintenance_requests WHERE title = 'Tap'"),
            "null");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tradie_properties WHERE tradie_id = $1::uuid", {bob}), 0);
  EXPECT_EQ(e.call(handler::UITradieDelete, kA, "DELETE", {}, bob).status, 404);
  // An id that is not a UUID gets the same 404 as a missing contact, not a database error.
  EXPECT_EQ(e.call(handler::UITradieDelete, kA, "DELETE", {}, "abc").status, 404);
  const std::string quoted = e.text("SELECT id::text FROM tradies WHERE full_name = 'Of Gardener'");
  const std::string request = e.idOf("Tap"), profile = runtime::New();
  // The quote is inserted directly, after the profile whose id it carries. It hangs on the "Tap"
  // request, which outlived the deletion of its contractor.
  e.db->WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1::uuid, 'g@example.com', 'G')", {profile});
    q.Exec(
        "INSERT INTO tradie_quotes (id, owner_id, maintenance_request_id, tradie_id, uploader_profile_id, "
        "amount_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, 5000)",
        {runtime::New(), kA, request, quoted, profile});
  });
  EXPECT_EQ(e.call(handler::UITradieDelete, kA, "DELETE", {}, quoted).status, 409);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tradies WHERE id = $1::uuid", {quoted}), 1);
}

// Past a list's worth of properties the form's properties are a type-ahead search: none listed,
// the contractor's linked ones its chosen chips (posted as before), on the new and edit forms and
// on a refused post.
inline void contractorPropertyPickerCases(Env& e) {
  std::vector<std::string> props;
  // The inclusive bound makes one property more than the list limit, the smallest number that
  // switches the form to searching. Later steps index up to props[9], so the limit must stay at 9
  // or above.
  for (long i = 0; i <= html::kPickerListMax; ++i)
    props.push_back(e.property(kA, std::to_string(100 + i) + " Totara St"));
  const std::string theirs = e.property(kB, "9 Their St");
  auto made = e.call(handler::UITradieCreate, kA, "POST",
                     {{"contact_type_select", "Plumber"},
                      {"full_name", "Ana Pipe"},
                      {"property_ids", props[3]},
                      {"property_ids", props[7]},
                      {"property_ids", theirs}});
  ASSERT_EQ(made.status, 303) << made.body;
  const std::string ana = e.text("SELECT id::text FROM tradies WHERE full_name = 'Ana Pipe'");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tradie_properties WHERE tradie_id = $1::uuid", {ana}), 2);
  // Matches the name and value attributes without the input's type, so it shows that an id would
  // be posted whatever element carries it.
  const auto chip = [](const std::string& id) { return "name=\"property_ids\" value=\"" + id + "\""; };
  auto fresh = e.call(handler::UITradieNew, kA, "GET");
  EXPECT_THAT(fresh.body, HasSubstr("data-search-url=\"/app/properties/search\""));
  EXPECT_THAT(fresh.body, Not(HasSubstr("Totara St")));
  auto edit = e.call(handler::UITradieEdit, kA, "GET", {}, ana);
  ASSERT_EQ(edit.status, 200);
  EXPECT_THAT(edit.body, HasSubstr(chip(props[3])));
  EXPECT_THAT(edit.body, HasSubstr(chip(props[7])));
  // Addresses start at 100, so props[3] is 103 Totara St. Its unlinked neighbour 104 must be
  // absent, which shows that only linked properties are written into the page.
  EXPECT_THAT(edit.body, HasSubstr(">103 Totara St, Napier<"));
  EXPECT_THAT(edit.body, Not(HasSubstr("104 Totara St")));
  EXPECT_THAT(edit.body, Not(HasSubstr("type=\"checkbox\" name=\"property_ids\"")));
  EXPECT_THAT(edit.body, HasSubstr("/static/search-picker.js"));
  auto refused = e.call(
      handler::UITradieUpdate, kA, "POST",
      {{"contact_type_select", "Plumber"}, {"full_name", "   "}, {"property_ids", props[9]}, {"property_ids", theirs}},
      ana);
  EXPECT_EQ(refused.status, 422);
  // The chip comes from the refused post, and B's id, posted beside it, must not appear anywhere
  // in the page.
  EXPECT_THAT(refused.body, HasSubstr(chip(props[9])));
  EXPECT_THAT(refused.body, Not(HasSubstr(theirs)));
  auto saved = e.call(handler::UITradieUpdate, kA, "POST",
                      {{"contact_type_select", "Plumber"}, {"full_name", "Ana Pipe"}, {"property_ids", props[9]}}, ana);
  EXPECT_EQ(saved.status, 303);
  // Saving with props[9] alone replaces the earlier links to props[3] and props[7].
  EXPECT_EQ(e.text("SELECT property_id::text FROM tradie_properties WHERE tradie_id = $1::uuid", {ana}), props[9]);
}

}  // namespace mainttest
