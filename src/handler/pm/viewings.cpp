// The viewing diary. Every statement names the manager; viewings are booked only on non-archived
// properties in the manager's reach, and times are read and shown in the property's own zone.
#include "handler/pm/viewings.h"

#include <cstdio>
#include <unordered_set>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/json.h"
#include "handler/pm/reach.h"
#include "handler/search.h"
#include "model/property.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/pm/viewings.h"
#include "templates/search_picker.h"

namespace handler {
namespace {

using html::T;

// The columns of a viewing and its property's street (with its unit) and city.
const std::string& columnsSQL() {
  // The text ends after the join with a space, so a caller appends its own WHERE clause to it. The
  // columns are in the order scanViewing reads them; a column added or moved here must be added or
  // moved there too. The last two, country and state, are there for working out the property's
  // time zone.
  static const std::string sql =
      "SELECT v.id::text, v.owner_id::text, v.property_id::text, " + model::StreetLabelSQL("p") +
      " || ', ' || p.city, v.viewing_type, "
      "v.scheduled_at, v.duration_minutes, v.contact_name, v.contact_email, v.contact_phone, v.status, v.notes, "
      "COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM viewings v JOIN properties p ON p.id = v.property_id ";
  return sql;
}

// Reads one row of columnsSQL by position. Country and state are held in locals because a viewing
// keeps the zone derived from them, not the two values; IsUpcoming needs no zone, but the display
// of ScheduledAt does.
Viewing scanViewing(store::Row& r) {
  Viewing v;
  std::string country, state;
  r.Scan(v.ID, v.OwnerID, v.PropertyID, v.PropertyAddress, v.ViewingType, v.ScheduledAt, v.DurationMinutes,
         v.ContactName, v.ContactEmail, v.ContactPhone, v.Status, v.Notes, country, state);
  v.Zone = jurisdiction::ForProperty(country, state).Location();
  return v;
}

// The viewing's id from the path, or nothing (answered 404) when it is not UUID text.
std::optional<std::string> viewingID(http::Request& req, http::Response& res) {
  // The statements cast this id with ::uuid, which PostgreSQL refuses with an error on malformed
  // text, so the check here turns a bad link into a 404 instead of a database failure. A request
  // without an owner id gets the same answer. The response is already written when nothing is
  // returned, so the caller must simply return.
  std::string id = req.Param("id");
  if (!runtime::Valid(id) || req.ctx.ownerID.empty()) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

// The names serve twice: to read the posted value and to tell, by comparison with
// refusal()->field, which field was refused. 16 is the exact length of "YYYY-MM-DDTHH:MM", the one
// form parseViewingTime takes, and 36 is the length of a UUID written with hyphens. kViewingNotes
// is shared by the new form and the later notes save, so both have the same bound.
constexpr input::Field kViewingProperty{"property_id", "Property", 36},
    kViewingWhen{"scheduled_at", "Date and time", 16}, kViewingType{"viewing_type", "Type", 20},
    kViewingDuration{"duration_minutes", "Duration (minutes)", 3},
    kViewingName{"contact_name", "Applicant name", input::kNameChars},
    kViewingEmail{"contact_email", "Applicant email", input::kEmailChars},
    kViewingPhone{"contact_phone", "Applicant phone", input::kPhoneChars}, kViewingNotes{"notes", "Notes", 2000};
constexpr std::string_view kViewingTypeList[] = {"private", "open_home"};
constexpr std::span<const std::string_view> kViewingTypes{kViewingTypeList};

// Optional text is stored trimmed, and blank text becomes SQL NULL rather than an empty string: "
// Ann " gives "Ann", while "   " gives nothing.
std::optional<std::string> orNull(std::string s) {
  s = model::TrimSpace(s);
  if (s.empty()) return std::nullopt;
  return s;
}

// The non-archived properties in the manager's reach, by city and address: at most `limit` of
// them (0: all), or the one of id `only` when it is set.
std::vector<html::ViewingPropertyOption> propertyOptions(Handler& h, const std::string& manager, std::int64_t limit = 0,
                                                         const std::string& only = "") {
  std::vector<html::ViewingPropertyOption> out;
  h.DB->WithAdmin([&](store::Querier& q) {
    // One property is tested against the reach on its own; the list reads the reach's id list.
    std::string sql = "SELECT p.id::text, " + model::StreetLabelSQL("p") +
                      " || ', ' || p.city, COALESCE(p.country, 'NZ'), "
                      "COALESCE(p.state, '') FROM properties p WHERE p.archived_at IS NULL AND " +
                      (only.empty() ? pmReachSQL("p", 1) : pmReachEachSQL("p", 1));
    // $1 is the manager, the parameter number handed to the reach condition above. Further
    // arguments must be appended in the order in which their placeholders are written.
    std::vector<store::Arg> args = {store::Arg(manager)};
    if (!only.empty()) {
      args.emplace_back(only);
      sql += " AND p.id = $2::uuid";
    }
    // The id settles ties between properties of the same city and address, so the order is the
    // same on every load.
    sql += " ORDER BY p.city, p.address_line1, p.id";
    // The placeholder takes its number from the list's size after the limit is added: $2 when
    // `only` is empty, $3 when it is set.
    if (limit > 0) {
      args.emplace_back(limit);
      sql += " LIMIT $" + std::to_string(args.size());
    }
    auto r = q.Query(sql, store::Args(args));
    while (r.Next()) {
      html::ViewingPropertyOption o;
      std::string country, state;
      r.Scan(o.ID, o.Address, country, state);
      o.ID = store::NormalizeID(o.ID);
      // The option carries the zone as its name; UIPMViewingNew turns it back into a zone with
      // Zone::Named to read or show the time.
      o.Zone = std::string(jurisdiction::ForProperty(country, state).Location().Name());
      out.push_back(std::move(o));
    }
  });
  return out;
}

// The flash text is escaped because it is translated text placed in a query string. The id goes in
// as it is, so it must be UUID text already. For a failure the caller puts "ERR:" in front of the
// message.
std::string seeViewing(const std::string& id, const std::string& flash) {
  return "/app/pm/viewings/" + id + "?flash=" + http::QueryEscape(flash);
}

}  // namespace

// The comparison is strict and ignores the duration: a viewing of 30 minutes at 10:00 stops being
// upcoming at 10:00, not at 10:30. A cancelled, completed or missed viewing is not upcoming even
// when its time lies ahead; any other status leaves the decision to the time.
bool Viewing::IsUpcoming(runtime::TimePoint now) const {
  return ScheduledAt > now && Status != "cancelled" && Status != "completed" && Status != "no_show";
}

// The latest time comes first, and the list page keeps that order inside both of its groups.
// Database errors are left to the caller.
std::vector<Viewing> loadViewings(Handler& h, std::string_view ownerID) {
  std::vector<Viewing> out;
  h.DB->WithAdminRead([&](store::Querier& q) {
    auto r = q.Query(columnsSQL() + "WHERE v.owner_id = $1::uuid ORDER BY v.scheduled_at DESC",
                     {store::NormalizeID(ownerID)});
    while (r.Next()) out.push_back(scanViewing(r));
  });
  return out;
}

// The owner is part of the condition, so another manager's viewing gives nothing, just as an id
// that does not exist does, and the caller answers both alike.
std::optional<Viewing> loadViewingByID(Handler& h, std::string_view ownerID, std::string_view id) {
  std::optional<Viewing> out;
  h.DB->WithAdminRead([&](store::Querier& q) {
    auto r = q.Query(columnsSQL() + "WHERE v.id = $1::uuid AND v.owner_id = $2::uuid",
                     {store::NormalizeID(id), store::NormalizeID(ownerID)});
    if (r.Next()) out = scanViewing(r);
  });
  return out;
}

std::optional<runtime::TimePoint> parseViewingTime(std::string_view s, const jurisdiction::Zone& zone) {
  // The length is tested first, which makes each fixed index below valid. Text with seconds or a
  // zone suffix is refused, as is text with spaces around it, so the caller trims first.
  if (s.size() != 16 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':') return std::nullopt;
  // These are the twelve digit positions left between the four separators. With them checked, num
  // can subtract '0' without meeting a sign or a letter.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  // Reads n digits starting at `at`: in "2025-03-09T14:05", num(0, 4) is 2025, num(5, 2) is 3 and
  // num(11, 2) is 14. At most four digits are read, so the int cannot overflow.
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  std::chrono::year_month_day day{std::chrono::year{num(0, 4)}, std::chrono::month{static_cast<unsigned>(num(5, 2))},
                                  std::chrono::day{static_cast<unsigned>(num(8, 2))}};
  const int hour = num(11, 2), minute = num(14, 2);
  // ok() knows the length of each month, so 2025-02-30 is refused, as is month 00. Midnight has to
  // be written 00:00 of the next day, since hour 24 is out of range.
  if (!day.ok() || hour > 23 || minute > 59) return std::nullopt;
  // This is still a wall-clock value with no offset applied. The zone makes it an instant in the
  // next step, including for times near a clock change.
  jurisdiction::LocalTime local{std::chrono::local_days{day}.time_since_epoch() + std::chrono::hours{hour} +
                                std::chrono::minutes{minute}};
  return zone.FromLocal(local);
}

std::string fmtDatetime(runtime::TimePoint t, const jurisdiction::Zone& zone) {
  // c_encoding() numbers the days from Sunday as 0, so the list has to start with "Sun".
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  auto local = zone.ToLocal(t);
  // Rounding down, not towards zero, keeps the time left over for the day between 0 and 24 hours,
  // also for dates before 1970.
  auto days = std::chrono::floor<std::chrono::days>(local);
  std::chrono::year_month_day ymd{days};
  std::chrono::weekday wd{days};
  std::chrono::hh_mm_ss<std::chrono::minutes> hms{std::chrono::floor<std::chrono::minutes>(local - days)};
  int hour = static_cast<int>(hms.hours().count());
  // The half of the day is taken before the hour is reduced to twelve. 0:05 becomes 12:05am, 12:05
  // stays 12:05pm and 14:05 becomes 2:05pm; without the step from 0 to 12, midnight and noon would
  // show as hour 0.
  const bool pm = hour >= 12;
  hour %= 12;
  if (hour == 0) hour = 12;
  char out[64];
  // %s needs text that ends in a zero byte, hence the std::string made from the month's name; the
  // temporary lives until the call has finished.
  std::snprintf(out, sizeof out, "%s %u %s %d, %d:%02d%s", kDays[wd.c_encoding()], static_cast<unsigned>(ymd.day()),
                std::string(html::monthShortName(static_cast<unsigned>(ymd.month()))).c_str(),
                static_cast<int>(ymd.year()), hour, static_cast<int>(hms.minutes().count()), pm ? "pm" : "am");
  return out;
}

namespace {

// Whether more than `most` non-archived properties are in the manager's reach, from the first rows
// of the reach's two index halves: a property comes at most twice (the manager's own, also
// assigned), so 2 * most + 2 rows hold more than `most` properties, and fewer rows are the whole reach.
bool reachHasMoreThan(Handler& h, const std::string& manager, std::int64_t most) {
  // The two halves are joined without removing duplicates, and archived properties are dropped
  // before the limit counts, so the limit applies to live rows alone.
  static const std::string sql = "SELECT r.id FROM (" +
                                 pmReachRowsSQL("SELECT p.id::text AS id, p.archived_at AS archived_at", "p", "", 1) +
                                 ") r WHERE r.archived_at IS NULL LIMIT $2";
  // With most = 3 the cap is 8. Eight rows, each property at most twice, hold at least 4 different
  // ones, which is more than 3. With 7 rows or fewer the limit did not cut anything off, and the
  // number of different ids gives the exact answer.
  const std::int64_t cap = 2 * most + 2;
  std::int64_t read = 0;
  std::unordered_set<std::string> seen;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    auto rows = q.Query(sql, {manager, cap});
    std::string id;
    while (rows.Next()) {
      rows.Scan(id);
      ++read;
      // Ids are brought to one form before they are compared, so a property found in both halves
      // counts once.
      seen.insert(store::NormalizeID(id));
    }
  });
  return read >= cap || static_cast<std::int64_t>(seen.size()) > most;
}

}  // namespace

void UIPMViewingsList(Handler& h, http::Request& req, http::Response& res) {
  std::vector<Viewing> all;
  try {
    all = loadViewings(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("pm viewings list", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  html::ViewingsListData d;
  d.Any = !all.empty();
  // The clock is read once, so all rows are split against the same instant.
  const auto now = h.clock().Now();
  for (const auto& v : all) {
    // The fields are filled by position, and a missing contact name becomes empty text. Each time
    // is written in its own property's zone, so two rows with the same clock time may be different
    // instants.
    html::ViewingRow row{
        v.ID,    fmtDatetime(v.ScheduledAt, v.Zone), v.PropertyAddress, v.ContactName.value_or(""), v.ViewingType,
        v.Status};
    (v.IsUpcoming(now) ? d.Upcoming : d.Past).push_back(std::move(row));
  }
  render(res, req, [&](html::Html& out) { html::PMViewingsList(out, req.ctx, d); });
}

namespace {

// "YYYY-MM-DDTHH:MM": the instant's wall-clock time in zone, as the form's field takes it.
std::string localInput(runtime::TimePoint t, const jurisdiction::Zone& zone) {
  // This is the reverse of parseViewingTime and must keep its exact shape: zero-padded parts, 16
  // characters, no seconds. A prefilled time posted back unchanged is thereby accepted; seconds in
  // the instant are dropped.
  const auto local = zone.ToLocal(t);
  const auto days = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss<std::chrono::minutes> hms{std::chrono::floor<std::chrono::minutes>(local - days)};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()));
  return out;
}

// A viewing request of the manager's enquiries that the form starts from (the link's enquiry id).
struct EnquiryPrefill {
  // PropertyID and Phone are empty text when the enquiry has none, because the query replaces
  // NULL. At stays empty when no time was asked for.
  std::string PropertyID, Name, Email, Phone;
  std::optional<runtime::TimePoint> At;
};
std::optional<EnquiryPrefill> enquiryPrefill(Handler& h, const std::string& manager, const std::string& id) {
  // A malformed id is treated like an unknown one: no query is run and the form opens without a
  // prefill, rather than failing.
  if (!runtime::Valid(id)) return std::nullopt;
  EnquiryPrefill e;
  bool found = false;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    // Besides the id, the row must belong to this manager and be a booking request from a listing;
    // any other lead counts as not found.
    found =
        q.QueryRow(
             "SELECT COALESCE(property_id::text, ''), name, email, COALESCE(phone, ''), preferred_viewing_at "
             "FROM pm_directory_leads WHERE id = $1::uuid AND pm_owner_id = $2::uuid AND source = 'listing_booking'",
             {store::NormalizeID(id), manager})
            .TryScan(e.PropertyID, e.Name, e.Email, e.Phone, e.At);
  });
  if (!found) return std::nullopt;
  return e;
}

}  // namespace

void UIPMViewingNew(Handler& h, http::Request& req, http::Response& res) {
  // Both the blank form and its submission are handled here. They share the property lookup, since
  // each needs to know which property is meant and whether it is in reach.
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  html::ViewingFormData d;
  // On a link from a viewing request, the form starts from it: its property, contact and time.
  std::optional<EnquiryPrefill> enquiry;
  // A posted form carries its own values, so the enquiry is read only when the form is first
  // opened.
  if (req.method != "POST" && !req.Query("enquiry").empty()) {
    try {
      enquiry = enquiryPrefill(h, manager, req.Query("enquiry"));
    } catch (const std::exception& e) {
      logging::Error("pm viewing form: enquiry", {{"owner", manager}, {"err", e.what()}});
      return res.Error("database error", 500);
    }
  }
  // The property asked for (the link's property_id or its enquiry's, the form's posted one), if it
  // is in reach.
  std::string asked = req.method == "POST" ? model::TrimSpace(req.FormValue("property_id")) : req.Query("property_id");
  // A property named in the link itself goes before the enquiry's. On a POST there is no enquiry,
  // so a missing property stays missing.
  if (asked.empty() && enquiry) asked = enquiry->PropertyID;
  std::optional<html::ViewingPropertyOption> offered;
  try {
    // Up to a list's worth of properties the form is a select of them; past it a type-ahead search.
    if (reachHasMoreThan(h, manager, html::kPickerListMax)) d.PropertySearch = true;
    else d.Properties = propertyOptions(h, manager);
    // The property is looked up on its own, not picked from d.Properties, because that list stays
    // empty when the form uses the search. The lookup also brings the address shown as the choice
    // and the zone needed for the time. A malformed id is skipped so that the ::uuid cast is not
    // reached.
    if (runtime::Valid(asked))
      if (auto one = propertyOptions(h, manager, 1, store::NormalizeID(asked)); !one.empty()) offered = one.front();
  } catch (const std::exception& e) {
    logging::Error("pm viewing form: properties", {{"owner", manager}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (offered) d.Chosen = html::PickerChoice{offered->ID, offered->Address};
  // The data is captured by reference, so whatever is set on `d` before the call appears on the
  // page, including an error set by refuse.
  auto show = [&] { render(res, req, [&](html::Html& out) { html::PMViewingForm(out, req.ctx, d); }); };
  if (req.method != "POST") {
    d.Selected = offered ? offered->ID : asked;
    // The contact is filled in even when the property is not in reach. The time needs the
    // property: without its zone the instant has no wall-clock time to show.
    if (enquiry) {
      d.ContactName = enquiry->Name;
      d.ContactEmail = enquiry->Email;
      d.ContactPhone = enquiry->Phone;
      // The time asked for, as the property's wall-clock time (the zone the form reads it in).
      if (enquiry->At && offered) d.ScheduledAt = localInput(*enquiry->At, jurisdiction::Zone::Named(offered->Zone));
    }
    return show();
  }
  // Every field is read and checked before anything is stored; a refusal shows the form as typed.
  input::Form in(req);
  // The typed texts are copied before any check runs, so a refusal at any later step can show them
  // again.
  d.ScheduledAt = in.Typed("scheduled_at");
  d.Type = in.Typed("viewing_type");
  d.Duration = in.Typed("duration_minutes");
  d.ContactName = in.Typed("contact_name");
  d.ContactEmail = in.Typed("contact_email");
  d.ContactPhone = in.Typed("contact_phone");
  d.Notes = in.Typed("notes");
  // The status is set before the page is rendered. The caller must return straight after, or the
  // request would go on to the insert.
  auto refuse = [&](std::string message) {
    d.Error = std::move(message);
    res.status = 422;
    show();
  };
  // The property id is read through the form too, so a malformed one is refused like any field;
  // the one in reach was looked up above.
  (void)in.ID(kViewingProperty);
  const std::string when = model::TrimSpace(in.Text(kViewingWhen));
  const std::string type = in.OneOf(kViewingType, kViewingTypes, "private");
  const auto minutes = in.Whole(kViewingDuration, kViewingMinMinutes, kViewingMaxMinutes);
  const auto name = orNull(in.Text(kViewingName));
  const auto email = in.Email(kViewingEmail);
  const auto phone = orNull(in.Text(kViewingPhone));
  const auto notes = orNull(in.Text(kViewingNotes));
  // A refused property id clears the one found earlier, so a malformed id and a property out of
  // reach both end in the same message just below.
  if (in.refusal() && in.refusal()->field == kViewingProperty.name) offered.reset();
  if (!offered) return refuse(T(req.ctx, "pm.viewings.err_property"));
  const std::string property = offered->ID;
  d.Selected = property;
  // The type and the duration have messages of their own, and other fields use the form's. A
  // refused date is deliberately let through here: it skips the parsing below and ends in the same
  // message as a well-shaped but impossible date such as 2025-02-30T10:00.
  if (in.refusal()) {
    const std::string& field = in.refusal()->field;
    if (field == kViewingType.name) return refuse(T(req.ctx, "pm.viewings.err_type"));
    if (field == kViewingDuration.name) return refuse(T(req.ctx, "pm.viewings.err_duration"));
    if (field != kViewingWhen.name) return refuse(in.refusal()->message);
  }
  // The time typed is the property's wall-clock time.
  auto at = in.refusal() ? std::nullopt : parseViewingTime(when, jurisdiction::Zone::Named(offered->Zone));
  if (!at) return refuse(T(req.ctx, "pm.viewings.err_datetime"));
  // Refusals have all been answered by now, so a missing value means that no duration was given,
  // and 30 minutes are stored.
  const int duration = static_cast<int>(minutes.value_or(30));
  std::string id;
  try {
    // The property is checked again inside the insert: in reach and not archived.
    h.DB->WithAdmin([&](store::Querier& q) {
      // The row is selected from the property itself, so if it was archived or left the reach
      // since the lookup, nothing is inserted. $1 serves both as the viewing's owner and in the
      // reach condition; the new id comes last in the list, as $10. The status is not named, which
      // leaves it to the table's default.
      q.QueryRow(
           "INSERT INTO viewings (id, owner_id, property_id, viewing_type, scheduled_at, duration_minutes, contact_name, "
           "contact_email, contact_phone, notes) SELECT $10::uuid, $1::uuid, p.id, $3, $4, $5, $6, $7, $8, $9 "
           "FROM properties p WHERE p.id = $2::uuid AND p.archived_at IS NULL AND " +
               pmReachEachSQL("p", 1) + " RETURNING id::text",
           {manager, property, type, *at, duration, name, email, phone, notes, runtime::New()})
          .Scan(id);
    });
  } catch (const std::exception& e) {
    logging::Error("pm viewing create", {{"owner", manager}, {"err", e.what()}});
    d.Error = T(req.ctx, "pm.viewings.err_save");
    return show();
  }
  // A 303 makes the browser fetch the viewing's page with GET, so reloading that page does not
  // book a second viewing.
  res.Redirect(seeViewing(id, T(req.ctx, "pm.viewings.flash_added")), 303);
}

namespace {

// The viewing's page; a refused notes save shows its message and the notes as typed (422).
void showViewingDetail(Handler& h, http::Request& req, http::Response& res, const std::string& id,
                       const std::string& error = "", const std::optional<std::string>& typedNotes = std::nullopt) {
  std::optional<Viewing> v;
  try {
    v = loadViewingByID(h, req.ctx.ownerID, id);
  } catch (const std::exception& e) {
    logging::Error("pm viewing detail", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!v) return res.Error(kNotFound, 404);
  html::ViewingDetailData d;
  d.ID = v->ID;
  d.PropertyAddress = v->PropertyAddress;
  d.When = fmtDatetime(v->ScheduledAt, v->Zone);
  d.DurationMinutes = v->DurationMinutes;
  d.ViewingType = v->ViewingType;
  d.Status = v->Status;
  d.ContactName = v->ContactName;
  d.ContactEmail = v->ContactEmail;
  d.ContactPhone = v->ContactPhone;
  // Typed notes win over the stored ones even when they are empty text; the stored notes are used
  // only when no typed text was passed.
  d.Notes = typedNotes.value_or(v->Notes.value_or(""));
  d.Error = error;
  if (!error.empty()) res.status = 422;
  render(res, req, [&](html::Html& out) { html::PMViewingDetail(out, req.ctx, d); });
}

}  // namespace

void UIPMViewingDetail(Handler& h, http::Request& req, http::Response& res) {
  auto id = viewingID(req, res);
  if (!id) return;
  showViewingDetail(h, req, res, *id);
}

void UIPMViewingUpdateStatus(Handler& h, http::Request& req, http::Response& res) {
  const std::string status = req.Param("status");
  // The status comes from the path, so it is held to this list before it can reach the table. It
  // is checked before the id: a bad status gives 400 even when the id is bad too. The present
  // status is not looked at, so a cancelled viewing can be confirmed again.
  if (status != "confirmed" && status != "completed" && status != "no_show" && status != "cancelled")
    return res.Error("invalid status", 400);
  auto id = viewingID(req, res);
  if (!id) return;
  long long changed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      changed = q.Exec("UPDATE viewings SET status = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
                       {*id, store::NormalizeID(req.ctx.ownerID), status});
    });
  } catch (const std::exception& e) {
    logging::Error("pm viewing status update", {{"owner", req.ctx.ownerID}, {"viewing", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // No row changed means that the viewing is missing or another manager's. PostgreSQL also counts
  // a row set to the value it already had, so sending the same status twice does not end in a 404.
  if (changed == 0) return res.Error(kNotFound, 404);
  res.Redirect(seeViewing(*id, T(req.ctx, "pm.viewings.flash_updated")), 303);
}

void UIPMViewingSaveNotes(Handler& h, http::Request& req, http::Response& res) {
  auto id = viewingID(req, res);
  if (!id) return;
  input::Form in(req);
  // Blank notes become NULL, so saving an empty field clears the stored notes.
  const auto notes = orNull(in.Text(kViewingNotes));
  // The detail page is loaded afresh for the refusal, with the typed text laid over the stored
  // notes, so the manager can correct it.
  if (in.refusal()) return showViewingDetail(h, req, res, *id, in.refusal()->message, in.Typed(kViewingNotes.name));
  long long changed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      changed = q.Exec("UPDATE viewings SET notes = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
                       {*id, store::NormalizeID(req.ctx.ownerID), notes});
    });
  } catch (const std::exception& e) {
    logging::Error("pm viewing notes", {{"owner", req.ctx.ownerID}, {"viewing", *id}, {"err", e.what()}});
    return res.Redirect(seeViewing(*id, "ERR:" + T(req.ctx, "flash.generic_db_error")), 303);
  }
  if (changed == 0) return res.Error(kNotFound, 404);
  res.Redirect(seeViewing(*id, T(req.ctx, "pm.viewings.notes_saved")), 303);
}

void UIPMViewingDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = viewingID(req, res);
  if (!id) return;
  long long changed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      const std::string owner = store::NormalizeID(req.ctx.ownerID);
      changed = q.Exec("DELETE FROM viewings WHERE id = $1::uuid AND owner_id = $2::uuid", {*id, owner});
    });
  } catch (const std::exception& e) {
    logging::Error("pm viewing delete", {{"owner", req.ctx.ownerID}, {"viewing", *id}, {"err", e.what()}});
    return res.Redirect("/app/pm/viewings?flash=" + http::QueryEscape("ERR:" + T(req.ctx, "flash.generic_db_error")),
                        303);
  }
  // Deleting the same viewing a second time finds no row and ends here. After a success the
  // redirect goes to the list, since the viewing's own page no longer exists.
  if (changed == 0) return res.Error(kNotFound, 404);
  res.Redirect("/app/pm/viewings?flash=" + http::QueryEscape(T(req.ctx, "pm.viewings.flash_deleted")), 303);
}

// Stopping each half at the limit loses nothing: a property among the first $3 of the merged list
// is also among the first $3 of its own half. The plain id is selected again as sort_id because
// PostgreSQL lets SELECT DISTINCT sort only by selected expressions. The match covers "address,
// city" as one text, so typing across the comma works, and '!' must be the escape character
// likeContains writes.
const std::string& viewingPropertySearchSQL() {
  // Each half of the reach in the order shown, matched and stopped at the limit (the manager's own
  // from idx_properties_owner_live_city), then the two merged and a property in both kept once.
  static const std::string sql =
      "SELECT DISTINCT r.id::text AS property_id, r.label, r.city, r.address_line1, r.id AS sort_id FROM (" +
      pmReachRowsEachSQL("SELECT p.id, " + model::StreetLabelSQL("p") +
                             " || ', ' || p.city AS label, p.city, "
                             "p.address_line1",
                         "p", " AND p.archived_at IS NULL AND (p.address_line1 || ', ' || p.city) ILIKE $2 ESCAPE '!'",
                         " ORDER BY p.city, p.address_line1, p.id LIMIT $3", 1) +
      ") r ORDER BY city, address_line1, sort_id LIMIT $3";
  return sql;
}

namespace {
// The most of the manager's own properties holding a text's piece that the search sorts (a text
// more of them hold is read in the order shown from the index of the reach).
constexpr std::int64_t kViewingHoldersSorted = 200;
}  // namespace

// The manager's own half starts from the search index rows for one piece of the text ($4) and
// looks up each property by id. Holding the piece does not prove that the whole text matches, so
// the full ILIKE is still applied. Index rows are read by owner, so the assigned properties, which
// belong to others, are matched directly. Columns and order equal those of
// viewingPropertySearchSQL, so one loop can read either result.
const std::string& viewingPropertySearchByPieceSQL() {
  // Wraps a column in a subquery for the property of the current index row, so properties are
  // fetched one by one through the index rows rather than by a join.
  const auto of = [](const std::string& column) {
    return "(SELECT " + column + " FROM properties p WHERE p.id = g.row_id AND p.owner_id = $1::uuid)";
  };
  // The text begins with AND because it continues a condition in both places: after the
  // own-and-managed test in the first half, and as the extra filter of the assigned half. When the
  // index row has no such property, the subquery holding it gives NULL and the row is dropped.
  const std::string match = " AND p.archived_at IS NULL AND (p.address_line1 || ', ' || p.city) ILIKE $2 ESCAPE '!'";
  static const std::string sql =
      "SELECT DISTINCT r.id::text AS property_id, r.label, r.city, r.address_line1, r.id AS sort_id FROM (SELECT * "
      "FROM (SELECT o.id, o.label, o.city, o.address_line1 FROM (SELECT g.row_id AS id, " +
      of(model::StreetLabelSQL("p") + " || ', ' || p.city") + " AS label, " + of("p.city") + " AS city, " +
      of("p.address_line1") + " AS address_line1 FROM search_grams g WHERE g.owner_id = $1::uuid AND g.kind = '" +
      std::string(kPropertyGrams) + "' AND g.gram = $4 AND (SELECT " + pmOwnManagedSQL("p", 1) + match +
      " FROM properties p WHERE p.id = g.row_id AND p.owner_id = $1::uuid)) o ORDER BY o.city, o.address_line1, o.id "
      "LIMIT $3) reach_own UNION ALL " +
      pmAssignedRowsEachSQL("SELECT p.id, " + model::StreetLabelSQL("p") +
                                " || ', ' || p.city AS label, p.city, p.address_line1",
                            "p", match, " ORDER BY p.city, p.address_line1, p.id LIMIT $3", 1) +
      ") r ORDER BY city, address_line1, sort_id LIMIT $3";
  return sql;
}

void UIPMViewingPropertySearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = searchText(req);
  std::vector<SearchHit> hits;
  // An empty search text is answered with an empty list before the database is touched; as a
  // pattern it would match every property.
  if (text.empty()) return writeSearchHits(res, hits);
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      const std::string manager = store::NormalizeID(req.ctx.ownerID);
      // A text few of the manager's own properties hold: those few, from the search index.
      const auto piece = searchGram(q, manager, kPropertyGrams, text);
      // The first three parameters mean the same in both statements, and only the one by piece
      // takes a fourth. A text without a usable piece, or one with more than 200 holders, goes to
      // the ordered search; exactly 200 still goes by piece.
      auto rows =
          piece && piece->holders <= kViewingHoldersSorted
              ? q.Query(viewingPropertySearchByPieceSQL(), {manager, likeContains(text), kSearchResults, piece->gram})
              : q.Query(viewingPropertySearchSQL(), {manager, likeContains(text), kSearchResults});
      while (rows.Next()) {
        SearchHit& hit = hits.emplace_back();
        // These three columns exist for the sorting in SQL. They are read and dropped because the
        // scan goes by position.
        std::string city, line1, sortID;
        rows.Scan(hit.id, hit.name, city, line1, sortID);
        hit.id = store::NormalizeID(hit.id);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMViewingPropertySearch", {{"err", e.what()}});
    // The answer is JSON on failure as well, like the hits on success. Hits gathered before the
    // error are not sent.
    return writeJSONError(res, 500, "database error");
  }
  writeSearchHits(res, hits);
}

}  // namespace handler
