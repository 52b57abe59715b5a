// The landlord's task pickers (the end-tenancy wizard's page and the bond-lodgement list) through the
// whole router on a fixed clock: an account in New Zealand with properties in Napier and Perth,
// made through the forms, read at instants when the two places are on different dates; and each
// picker against the rule worked out afresh from every tenancy of the owner, after each kind of
// write (a tenancy made, its dates edited, its bond lodged, one ended, a property deleted, the
// account purged).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arrears/keep_figures.h"
#include "handler/bond/bond_lodge.h"
#include "handler/settings/settings.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "kept/kept.h"
#include "runtime/ids.h"
#include "server/property_zones_cases.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"
#include "templates/search_picker.h"

namespace taskpickers {

using propertyzones::Site;
using propertyzones::utc;

// Each of the owner's tenancies as the rule reads it.
struct Row {
  std::string id, start;
  std::optional<std::string> end;
  std::int64_t bond = 0, lodged = 0, place = 0;
  std::string submission, country;
  bool hasProperty = false, hasTenant = false;
};

inline std::vector<Row> everyTenancy(store::Store& db, const std::string& owner) {
  std::vector<Row> out;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT t.id::text, t.start_date::text, t.end_date::text, t.bond_amount_cents, CASE WHEN t.bond_lodged THEN 1 "
        "ELSE 0 END, COALESCE(t.bond_submission_status, ''), COALESCE(p.country, 'NZ'), " +
            jurisdiction::PropertyPlaceSQL("p") +
            ", CASE WHEN p.id IS NULL THEN 0 ELSE 1 END, CASE WHEN tn.id IS NULL THEN 0 ELSE 1 END FROM tenancies t "
            "LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
            "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.owner_id = $1::uuid",
        {q.OwnerID()});
    while (rows.Next()) {
      Row r;
      std::int64_t p = 0, tn = 0;
      rows.Scan(r.id, r.start, r.end, r.bond, r.lodged, r.submission, r.country, r.place, p, tn);
      r.id = store::NormalizeID(r.id);
      r.hasProperty = p != 0;
      r.hasTenant = tn != 0;
      out.push_back(std::move(r));
    }
  });
  return out;
}

// The ids the rule gives, newest start first: open past its own property's today (no end date, or
// one after that today), with its property and tenant; for the bond list, also a bond above 0
// neither lodged nor submitted, on a property outside Australia.
inline std::vector<std::string> computed(store::Store& db, const std::string& owner, runtime::TimePoint now,
                                         bool bondList) {
  const auto todays = jurisdiction::Todays::At(now, jurisdiction::ForAccountID(db, owner));
  auto rows = everyTenancy(db, owner);
  std::erase_if(rows, [&](const Row& r) {
    const bool open = !r.end || *r.end > todays.Of(r.place);
    const bool toLodge = r.bond > 0 && r.lodged == 0 && r.submission.empty() && r.country != "AU";
    return !open || !r.hasProperty || !r.hasTenant || (bondList && !toLodge);
  });
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.start != b.start ? a.start > b.start : a.id < b.id; });
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// What the end-tenancy page offers: its rows' ids in order, or, for a list too long to show, the
// count alone; "redirect" and the checklist's tenancy id for a single candidate.
struct Offered {
  std::vector<std::string> ids;
  long count = -1;
};

inline Offered endTenancyPage(Site& s) {
  const auto res = s.call("GET", "/end-tenancy");
  Offered o;
  if (res.status == 303) {
    const std::string to = res.headers.Get("Location");
    const std::string prefix = "/app/tenancies/";
    EXPECT_TRUE(to.starts_with(prefix) && to.ends_with("/end-of-tenancy")) << to;
    o.ids.push_back(to.substr(prefix.size(), 36));
    o.count = 1;
    return o;
  }
  EXPECT_EQ(res.status, 200);
  const std::string body(res.Body());
  const std::string marker = "name=\"tenancy_id\" required value=\"";
  for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1))
    o.ids.push_back(body.substr(at + marker.size(), 36));
  const size_t n = body.find(" active tenancies");
  if (n != std::string::npos) {
    size_t b = n;
    while (b > 0 && std::isdigit(static_cast<unsigned char>(body[b - 1]))) --b;
    o.count = std::stol(body.substr(b, n - b));
  } else if (body.find("No active tenancies") != std::string::npos) {
    o.count = 0;
  }
  return o;
}

inline std::vector<std::string> bondList(Site& s) {
  std::vector<std::string> out;
  for (const auto& c : handler::loadTenanciesNeedingBondLodge(s.h, jurisdiction::ForAccountID(s.db, s.owner), s.owner))
    out.push_back(store::NormalizeID(c.TenancyID));
  return out;
}

// Both pickers against the rule at the clock's instant.
inline void ExpectPickersAsComputed(Site& s, const std::string& step) {
  const auto want = computed(s.db, s.owner, s.clock.Now(), false);
  const auto page = endTenancyPage(s);
  EXPECT_EQ(page.count, static_cast<long>(want.size())) << step;
  if (want.size() <= static_cast<size_t>(html::kPickerListMax)) {
    EXPECT_EQ(page.ids, want) << step;
  } else {
    EXPECT_TRUE(page.ids.empty()) << step << ": a long list is a search";
  }
  EXPECT_EQ(bondList(s), computed(s.db, s.owner, s.clock.Now(), true)) << step;
}

inline std::string tenancyForm(const std::string& property, const std::string& tenant, const std::string& start,
                               const std::string& end, const std::string& bond, bool lodged) {
  return "property_id=" + property + "&tenant_id=" + tenant + "&start_date=" + start + "&end_date=" + end +
         "&weekly_rent=500&payment_frequency=weekly&tenancy_type=" + (end.empty() ? "periodic" : "fixed") +
         "&bond_amount=" + bond + (lodged ? "&bond_lodged=on" : "");
}

// A tenancy made through the form on a property that has none; its id.
inline std::string tenancy(Site& s, const std::string& property, const std::string& tenant, const std::string& start,
                           const std::string& end, const std::string& bond) {
  const auto res = s.call("POST", "/app/tenancies", tenancyForm(property, tenant, start, end, bond, false));
  EXPECT_EQ(res.status, 303) << res.Body();
  std::string id;
  s.db.WithOwnerRead(s.owner, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid",
               {q.OwnerID(), property})
        .TryScan(id);
  });
  EXPECT_FALSE(id.empty());
  return store::NormalizeID(id);
}

// The fixture: a fixed term ending on 11 January 2027 in Napier (a bond to lodge) and one in Perth
// (a bond too, never listed: Australian bonds go to the state's authority), a periodic tenancy in
// Napier with a bond to lodge, a fixed term ending in Napier on the 10th, and enough periodic
// tenancies besides (no bond, or one lodged) that the end-tenancy page's list is at the edge of
// becoming a search. Made at 10:00 on the 10th in New Zealand.
struct Portfolio {
  std::string napierTerm, perthTerm, napierPeriodic, napierProperty, ana;
  std::vector<std::string> others, otherProperties;
};

inline Portfolio makePortfolio(Site& s) {
  s.clock.Set(utc(2027, 1, 9, 21, 0));
  Portfolio p;
  p.ana = s.tenant("Ana Lee");
  p.napierProperty = s.property("1 Kowhai Road", "Napier", "NZ", "");
  // Entered first as a New Zealand address, then corrected to Western Australia: the account, which
  // follows the state of an Australian property only as one is added, stays in New Zealand.
  const std::string perth = s.property("8 Hay Street", "Perth", "NZ", "");
  EXPECT_EQ(s.call("POST", "/app/properties/" + perth,
                   "address_line1=8+Hay+Street&city=Perth&postcode=6000&country=AU&state=WA")
                .status,
            303);
  const std::string napier2 = s.property("2 Rata Street", "Napier", "NZ", "");
  p.napierTerm = tenancy(s, p.napierProperty, p.ana, "2026-01-05", "2027-01-11", "1500");
  p.perthTerm = tenancy(s, perth, p.ana, "2026-01-06", "2027-01-11", "1500");
  p.napierPeriodic = tenancy(s, napier2, p.ana, "2025-11-01", "", "1200");
  // Ends on the 10th in Napier: open on no day of the cases, although current on the first.
  tenancy(s, s.property("4 Miro Street", "Napier", "NZ", ""), p.ana, "2026-02-01", "2027-01-10", "1500");
  // html::kPickerListMax - 2 more: one past the list's length open while both places are on the 10th.
  for (long i = 0; i + 2 < html::kPickerListMax; ++i) {
    const std::string prop = s.property(std::to_string(10 + i) + " Totara Street", "Napier", "NZ", "");
    p.otherProperties.push_back(prop);
    p.others.push_back(tenancy(s, prop, p.ana, "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10), "",
                               i % 3 == 0 ? "1000" : "0"));
    if (i % 6 == 0) {
      const auto lodged =
          s.call("POST", "/app/tenancies/" + p.others.back(), tenancyForm(prop, p.ana, "", "", "1000", true));
      EXPECT_EQ(lodged.status, 303);
    }
  }
  std::string account;
  s.db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT COALESCE(jurisdiction, '') FROM owners WHERE id = $1::uuid", {s.owner}).Scan(account);
  });
  EXPECT_TRUE(account.empty() || account == "NZ") << "the account stays in New Zealand: " << account;
  return p;
}

// Each row on its own property's today: the instants run from both places on the 10th, through
// Napier on the 11th while Perth is still on the 10th, to both on the 11th, and on to Napier on the
// 12th while Perth is on the 11th.
inline void RunPickersReadEachRowOnItsOwnToday(store::Store& db, runtime::FakeClock& clock, const std::string& owner,
                                               bool selfHosted) {
  Site s(db, clock, owner, selfHosted);
  const Portfolio p = makePortfolio(s);
  const auto has = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  struct Case {
    const char* when;
    runtime::TimePoint at;
    long open;                       // the end-tenancy page's count
    bool napierListed, perthListed;  // on its list, when short enough to be shown
    bool napierToLodge;
  };
  const Case cases[] = {
      // 21:00 in Napier, 16:00 in Perth, on the 10th.
      {"both on the 10th", utc(2027, 1, 10, 8, 0), html::kPickerListMax + 1, false, false, true},
      // 01:00 on the 11th in Napier, 20:00 on the 10th in Perth: Napier's term ends today.
      {"Napier on the 11th, Perth on the 10th", utc(2027, 1, 10, 12, 0), html::kPickerListMax, false, true, false},
      // 06:00 in Napier, 01:00 in Perth, on the 11th.
      {"both on the 11th", utc(2027, 1, 10, 17, 0), html::kPickerListMax - 1, false, false, false},
  };
  for (const Case& c : cases) {
    clock.Set(c.at);
    const auto page = endTenancyPage(s);
    EXPECT_EQ(page.count, c.open) << c.when;
    EXPECT_EQ(has(page.ids, p.napierTerm), c.napierListed) << c.when;
    EXPECT_EQ(has(page.ids, p.perthTerm), c.perthListed) << c.when;
    EXPECT_TRUE(page.count > html::kPickerListMax || has(page.ids, p.napierPeriodic)) << c.when;
    const auto bonds = bondList(s);
    EXPECT_EQ(has(bonds, p.napierTerm), c.napierToLodge) << c.when;
    EXPECT_FALSE(has(bonds, p.perthTerm)) << c.when;
    EXPECT_TRUE(has(bonds, p.napierPeriodic)) << c.when;
    ExpectPickersAsComputed(s, c.when);
  }

  // The pick of a tenancy ended before its own property's today: 01:00 on the 12th in Napier, 22:00
  // on the 11th in Perth, both terms ending on the 11th.
  clock.Set(utc(2027, 1, 11, 12, 0));
  struct Pick {
    std::string id, to;
  };
  for (const Pick& k : {Pick{p.napierTerm, "/app/tenancies/" + p.napierTerm + "?flash=flash.tenancy_already_ended"},
                        Pick{p.perthTerm, "/app/tenancies/" + p.perthTerm + "/end-of-tenancy"}}) {
    const auto res = s.call("POST", "/end-tenancy/tenancy", "tenancy_id=" + k.id);
    EXPECT_EQ(res.status, 303);
    EXPECT_EQ(res.headers.Get("Location"), k.to);
  }
}

// Both pickers equal the rule after each kind of write.
inline void RunPickersFollowEveryWrite(store::Store& db, runtime::FakeClock& clock, const std::string& owner,
                                       bool selfHosted) {
  Site s(db, clock, owner, selfHosted);
  Portfolio p = makePortfolio(s);
  clock.Set(utc(2027, 1, 10, 12, 0));  // Napier on the 11th, Perth on the 10th
  ExpectPickersAsComputed(s, "made through the forms");

  struct Write {
    const char* what;
    std::string method, target, form;
  };
  const std::string bob = s.tenant("Bob Ng");
  const std::string fresh = s.property("3 Matai Street", "Napier", "NZ", "");
  const Write writes[] = {
      {"a tenancy made", "POST", "/app/tenancies", tenancyForm(fresh, bob, "2026-12-01", "", "1800", false)},
      {"its dates edited: the Napier term runs on", "POST", "/app/tenancies/" + p.napierTerm,
       tenancyForm(p.napierProperty, p.ana, "2026-01-05", "2027-03-01", "1500", false)},
      {"its bond lodged", "POST", "/app/tenancies/" + p.napierTerm,
       tenancyForm(p.napierProperty, p.ana, "2026-01-05", "2027-03-01", "1500", true)},
      {"a periodic tenancy ended", "POST", "/app/tenancies/" + p.others[0],
       tenancyForm(p.otherProperties[0], p.ana, "", "2027-01-05", "1000", false)},
      {"a bond amount taken off", "POST", "/app/tenancies/" + p.napierPeriodic,
       tenancyForm("", p.ana, "2025-11-01", "", "0", false)},
      {"the ended tenancy's property deleted", "POST", "/app/properties/" + p.otherProperties[0] + "/delete", ""},
  };
  for (const Write& w : writes) {
    const auto res = s.call(w.method, w.target, w.form);
    EXPECT_EQ(res.status, 303) << w.what << ": " << res.Body();
    ExpectPickersAsComputed(s, w.what);
  }
  EXPECT_EQ(endTenancyPage(s).count, html::kPickerListMax + 1) << "the new one and the Napier term running on";
  EXPECT_TRUE(bondList(s).size() >= 2);

  ASSERT_TRUE(handler::purgeAccount(s.h, owner, clock.Now(), {.requireMark = false, .extract = false}));
  EXPECT_TRUE(computed(db, owner, clock.Now(), false).empty());
  EXPECT_TRUE(bondList(s).empty());
}

// The send-arrears-notice picker's rows, every page in turn, and its count against the arrears
// engine's figures worked out in full for every current tenancy (loadOwnerArrears): those that owe,
// by their property's street, then by tenancy id, each with what it owes, its days and its tenants'
// names.
inline void expectArrearsNoticePickerAsWorkedOut(Site& s, const std::map<std::string, std::string>& streets,
                                                 const std::map<std::string, std::string>& names,
                                                 const std::string& when, bool someByFigures = false) {
  SCOPED_TRACE(when);
  std::vector<std::pair<std::string, std::string>> want;  // (street, id) of those that owe
  const auto owed = handler::loadOwnerArrears(s.h, s.owner);
  for (const auto& [id, r] : owed)
    if (r.ArrearsCents > 0) want.emplace_back(streets.at(id), id);
  std::sort(want.begin(), want.end());
  ASSERT_GT(want.size(), static_cast<size_t>(html::kListPageSize)) << "more than a page owe";
  std::vector<std::string> got;
  for (int page = 1; page <= 2; ++page) {
    const auto res = s.call("GET", "/send-arrears-notice?page=" + std::to_string(page));
    ASSERT_EQ(res.status, 200);
    const std::string body(res.Body());
    EXPECT_NE(body.find("Showing " + std::to_string((page - 1) * html::kListPageSize + 1) + "-" +
                        std::to_string(std::min<size_t>(want.size(), page * html::kListPageSize)) + " of " +
                        std::to_string(want.size())),
              std::string::npos)
        << "page " << page;
    for (size_t at = body.find("value=\""); at != std::string::npos;) {
      const std::string id = body.substr(at + 7, 36);
      const size_t next = body.find("value=\"", at + 7);
      const std::string row = body.substr(at, next == std::string::npos ? std::string::npos : next - at);
      at = next;
      if (!runtime::Valid(id)) continue;
      got.push_back(id);
      const auto it = owed.find(id);
      ASSERT_NE(it, owed.end()) << id;
      EXPECT_NE(row.find(">" + html::centsToNZD(it->second.ArrearsCents) + "</span>"), std::string::npos) << row;
      EXPECT_NE(row.find(">" + std::to_string(it->second.DaysInArrears) + " days overdue</span>"), std::string::npos)
          << row;
      EXPECT_NE(row.find("text-gray-700\">" + names.at(id) + "</span>"), std::string::npos) << row;
    }
  }
  std::vector<std::string> ids;
  for (const auto& w : want) ids.push_back(w.second);
  EXPECT_EQ(got, ids);
  // Rows shown by their kept figures: current for every today, with the day they count from.
  const auto todays = jurisdiction::Todays::At(s.clock.Now(), jurisdiction::ForAccountID(s.db, s.owner));
  std::int64_t kept = 0;
  s.db.WithOwnerRead(s.owner, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT COUNT(*)::bigint FROM tenancy_arrears_watch WHERE owner_id = $1::uuid AND kept_arrears_cents > 0 "
         "AND kept_overdue_since IS NOT NULL AND kept_until >= $2::date AND kept_on <= $3::date",
         {q.OwnerID(), todays.Latest(), todays.Earliest()})
        .Scan(kept);
  });
  EXPECT_EQ(kept > 0, someByFigures) << kept << " owe by their kept figures";
}

// The picker over more tenancies that owe than a page shows, behind by different amounts (rents
// and starts apart; some start later and owe nothing), two of them on the same street in two
// towns, one with two co-tenants (named after its own tenant, by name) and one with no tenant
// listed (named by its own): with no kept arrears figures, once the scheduled job has kept them,
// after edits that leave some rows without one, and days later, before and after the job runs
// again.
inline void RunArrearsNoticePickerAsWorkedOut(store::Store& db, runtime::FakeClock& clock, const std::string& owner,
                                              bool selfHosted) {
  Site s(db, clock, owner, selfHosted);
  clock.Set(utc(2027, 1, 10, 2, 0));           // 15:00 on the 10th in Napier
  std::map<std::string, std::string> streets;  // by tenancy id
  std::vector<std::string> tenancies, properties;
  const auto form = [](const std::string& property, const std::string& tenant, const std::string& start, int weekly) {
    return "property_id=" + property + "&tenant_id=" + tenant + "&start_date=" + start +
           "&end_date=&weekly_rent=" + std::to_string(weekly) + "&payment_frequency=weekly&tenancy_type=periodic";
  };
  std::vector<std::string> tenants;
  std::map<std::string, std::string> names;  // by tenancy id
  const std::string coTenants = "&co_tenant_ids=" + s.tenant("Zoe Allan") + "&co_tenant_ids=" + s.tenant("Ari Moana");
  for (int i = 0; i < 62; ++i) {
    char street[32];
    std::snprintf(street, sizeof street, "%02d Rimu Street", i == 61 ? 37 * 7 % 62 : i * 37 % 62);
    const std::string town = i == 61 ? "Hastings" : "Napier";
    ASSERT_EQ(s.call("POST", "/app/properties",
                     "address_line1=" + http::QueryEscape(street) + "&city=" + town +
                         "&postcode=4110&country=NZ&state=")
                  .status,
              303);
    std::string property;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2 AND city = $3",
                 {q.OwnerID(), std::string(street), town})
          .Scan(property);
    });
    property = store::NormalizeID(property);
    const std::string tenant = s.tenant("Tenant " + std::to_string(i));
    // Nine in every ten started in December or January, each on its own day; the others start in February.
    char start[16];
    std::snprintf(start, sizeof start, i % 9 == 0 ? "2027-02-%02d" : "2026-12-%02d", 1 + i % 28);
    ASSERT_EQ(s.call("POST", "/app/tenancies", form(property, tenant, start, 300 + 15 * i) + (i == 7 ? coTenants : ""))
                  .status,
              303)
        << i;
    std::string id;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                 {q.OwnerID(), property})
          .Scan(id);
    });
    id = store::NormalizeID(id);
    streets[id] = street;
    names[id] = "Tenant " + std::to_string(i) + (i == 7 ? ", Ari Moana, Zoe Allan" : "");
    // Listed tenants removed, as an older account may hold a tenancy.
    if (i == 8)
      db.WithAdmin([&](store::Querier& q) { q.Exec("DELETE FROM tenancy_tenants WHERE tenancy_id = $1::uuid", {id}); });
    tenancies.push_back(id);
    properties.push_back(property);
    tenants.push_back(tenant);
  }
  expectArrearsNoticePickerAsWorkedOut(s, streets, names, "no figure kept");
  ASSERT_GT(arrears::KeepFigures(*s.h.DB, s.h.clock().Now()), 0);
  expectArrearsNoticePickerAsWorkedOut(s, streets, names, "every figure kept", true);
  // A rent lowered from the 13th, a start moved into February, one moved back to owe more: their
  // figures go.
  struct Edit {
    int i;
    std::string start;
    int weekly;
  };
  for (const Edit& e : {Edit{3, "2026-12-04", 200}, Edit{5, "2027-02-10", 375}, Edit{9, "2026-11-20", 435}}) {
    const auto res = s.call("POST", "/app/tenancies/" + tenancies[e.i],
                            form(properties[e.i], tenants[e.i], e.start, e.weekly) + "&rent_from=2027-01-13");
    ASSERT_EQ(res.status, 303) << e.i << ": " << propertyzones::between(std::string(res.Body()), "-error\">", "<");
  }
  expectArrearsNoticePickerAsWorkedOut(s, streets, names, "three edited since the figures were kept", true);
  clock.Set(utc(2027, 1, 16, 2, 0));  // the 16th in Napier: some figures' runs have ended
  expectArrearsNoticePickerAsWorkedOut(s, streets, names, "six days on", true);
  arrears::KeepFigures(*s.h.DB, s.h.clock().Now());
  expectArrearsNoticePickerAsWorkedOut(s, streets, names, "six days on, kept again", true);
  // Houses renamed under the kept figures, some onto one street (their rows then by tenancy id),
  // others to a street sorting before or after every other: the picker as worked out in full, the
  // kept rows as their definition gives them.
  for (size_t i = 2; i < properties.size(); i += 5) {
    const std::string street = i % 3 == 0 ? "05 Rimu Street" : i % 3 == 1 ? "00 Kauri Road" : "99 Totara Lane";
    const auto res =
        s.call("POST", "/app/properties/" + properties[i],
               "address_line1=" + http::QueryEscape(street) + "&city=Napier&postcode=4110&country=NZ&state=");
    ASSERT_EQ(res.status, 303) << i << ": " << propertyzones::between(std::string(res.Body()), "-error\">", "<");
    streets[tenancies[i]] = street;
  }
  expectArrearsNoticePickerAsWorkedOut(s, streets, names, "houses renamed", true);
  const kept::Figure* watch = kept::Find("tenancy_arrears_watch");
  ASSERT_NE(watch, nullptr);
  for (const auto& d : kept::Check(db, *watch, owner))
    ADD_FAILURE() << "houses renamed: " << d.key << " kept " << d.kept << ", worked out " << d.worked;
  arrears::KeepFigures(*s.h.DB, s.h.clock().Now());
  expectArrearsNoticePickerAsWorkedOut(s, streets, names, "houses renamed, kept again", true);
}

}  // namespace taskpickers
