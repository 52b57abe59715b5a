// The contractor address book.
#include "handler/tradies/tradies.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/json.h"
#include "handler/search.h"
#include "handler/tradies/tradie_invite.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/tradies/tradies.h"

namespace handler {
namespace {

constexpr std::string_view kList = "/app/tradies";
// Also a marker: showForm compares its message with this text to tell a failed save from refused
// input.
constexpr std::string_view kSaveFailed = "Could not save the contractor. Please try again.";
constexpr std::string_view kHasQuotes = "This contractor has quotes or invoices and cannot be deleted.";
// The order must match scanTradie, which reads by position, and the query has to name the table
// "t".
constexpr std::string_view kColumns =
    "t.id::text, t.owner_id::text, t.contact_type, t.company_name, t.full_name, t.email, t.phone, t.website, "
    "t.address, t.gst_number, t.gst_registered, t.notes, t.created_at, t.updated_at";

void scanTradie(store::Row& row, model::Tradie& t) {
  row.Scan(t.ID, t.OwnerID, t.ContactType, t.CompanyName, t.FullName, t.Email, t.Phone, t.Website, t.Address,
           t.GSTNumber, t.GSTRegistered, t.Notes, t.CreatedAt, t.UpdatedAt);
}

// A blank or whitespace-only field becomes nullopt and is stored as NULL, not as an empty string.
std::optional<std::string> optionalText(const http::Request& req, std::string_view name) {
  std::string v = model::TrimSpace(req.FormValue(name));
  if (v.empty()) return std::nullopt;
  return v;
}

// One plain address: local part, "@", a dotted domain; no blanks, control characters or list marks.
bool plainEmail(std::string_view s) {
  size_t at = s.find('@');
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos) return false;
  std::string_view domain = s.substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.')
    return false;
  // Read as unsigned char so that bytes of 0x80 and above do not turn negative where char is
  // signed and get refused as control characters.
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"' || c == '(' || c == ')' ||
        c == '[' || c == ']' || c == '\\')
      return false;
  return true;
}

// On a malformed id the 404 is already written and the result is empty, so the caller must return
// at once. A valid id comes back normalised.
std::string pathID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

// The owner's properties as "address_line1, city", archived ones too, in byte order.
// The form's properties: every one of the owner's, by label, up to a list's worth; past it none, the
// form's properties then a type-ahead search whose chosen ones are `linked` (ids), with their labels.
void formProperties(store::Querier& q, html::TradieFormData& d, const std::vector<std::string>& linked) {
  // Asks for one row more than the list may hold: a full list and one that is too long then differ
  // in the row count, without a separate COUNT.
  auto rows = q.Query(
      "SELECT id::text, address_line1 || ', ' || city FROM properties WHERE owner_id = $1::uuid "
      "ORDER BY address_line1, id LIMIT $2",
      {q.OwnerID(), static_cast<std::int64_t>(html::kPickerListMax + 1)});
  std::vector<html::IDName> out;
  while (rows.Next()) {
    html::IDName p;
    rows.Scan(p.ID, p.Name);
    out.push_back(std::move(p));
  }
  if (static_cast<long>(out.size()) <= html::kPickerListMax) {
    // Sorted again here because the database's order may follow its collation; the id settles
    // equal labels.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return std::tie(a.Name, a.ID) < std::tie(b.Name, b.ID); });
    d.Properties = std::move(out);
    return;
  }
  // The rows read so far are dropped and d.Properties stays empty; from here only the linked
  // properties are looked up, one query each, so that the form can still show them by label.
  d.PropertySearch = true;
  for (const auto& raw : linked) {
    // These ids can come from a posted form, and a malformed one would make the uuid cast fail on
    // PostgreSQL.
    if (!runtime::Valid(raw)) continue;
    auto one = q.Query(
        "SELECT id::text, address_line1 || ', ' || city FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
        {store::NormalizeID(raw), q.OwnerID()});
    // An id that is not one of this owner's properties gives no row and is left out of the form.
    if (!one.Next()) continue;
    html::PickerChoice c;
    one.Scan(c.ID, c.Name);
    c.ID = store::NormalizeID(c.ID);
    // Compared after normalising, so one property posted twice in different spellings is shown
    // once.
    if (std::none_of(d.ChosenProperties.begin(), d.ChosenProperties.end(), [&](const auto& x) { return x.ID == c.ID; }))
      d.ChosenProperties.push_back(std::move(c));
  }
}

// Shows the form again after refused input or a failed save. Takes the contact by value because it
// rewrites the fields for display and then moves them into the page's data.
void showForm(Handler& h, http::Request& req, http::Response& res, model::Tradie t, std::string_view msg) {
  html::TradieFormData d;
  try {
    // Needs t.PropertyIDs, so it runs before t is moved into d. If the read fails the form is
    // still shown with what was typed, just without the property choices.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) { formProperties(q, d, t.PropertyIDs); });
  } catch (const std::exception& e) {
    logging::Warn("tradies: properties", {{"err", e.what()}});
  }
  // The form again as typed, less any bytes that are not UTF-8; a refusal of the input is 422.
  t.ContactType = input::Shown(t.ContactType);
  t.FullName = input::Shown(t.FullName);
  // Walks the optional fields by pointer to change them in place; unset ones stay unset.
  for (auto* v : {&t.CompanyName, &t.Email, &t.Phone, &t.Website, &t.Address, &t.GSTNumber, &t.Notes})
    if (*v) *v = input::Shown(**v);
  d.Tradie = std::move(t);
  d.ErrMsg = std::string(msg);
  // A failed save keeps the response's status as it was, since the input itself was not refused.
  if (!msg.empty() && msg != kSaveFailed) res.status = 422;
  render(res, req, [&](html::Html& b) { html::TradieFormPage(b, req.ctx, d); });
}

// Links the posted properties that are well-formed ids of the owner's properties; a repeat links once.
void linkProperties(store::Querier& q, const std::string& tradieID, const std::vector<std::string>& ids) {
  for (const auto& raw : ids) {
    if (!runtime::Valid(raw)) continue;
    // The SELECT does the ownership check: a property of another owner yields no row, so nothing
    // is inserted and no error is raised. ON CONFLICT lets a repeated id pass without effect.
    q.Exec(
        "INSERT INTO tradie_properties (tradie_id, property_id, owner_id) SELECT $1::uuid, p.id, p.owner_id "
        "FROM properties p WHERE p.id = $2::uuid AND p.owner_id = $3::uuid ON CONFLICT DO NOTHING",
        {tradieID, store::NormalizeID(raw), q.OwnerID()});
  }
}

// The ten values follow the placeholders $3 to $12 of both the INSERT in createTradieTx and the
// UPDATE in UITradieUpdate; both callers put the id and owner in front as $1 and $2. A new column
// must be added at the same place in all three.
std::vector<store::Arg> rowArgs(const model::Tradie& t) {
  return {t.ContactType, t.CompanyName, t.FullName,  t.Email,         t.Phone,
          t.Website,     t.Address,     t.GSTNumber, t.GSTRegistered, t.Notes};
}

}  // namespace

// Returns the contact together with a message; an empty message means the input is accepted. The
// contact comes back on refusal too, so that showForm can show what was typed. Nothing is read
// from the database here, so ownership of the properties is left to linkProperties.
std::pair<model::Tradie, std::string> tradieFromForm(const http::Request& req) {
  model::Tradie t;
  const std::string select = req.FormValue("contact_type_select");
  // The free-text field counts only when the select holds "__custom__"; otherwise the select's
  // value is taken as posted.
  t.ContactType = select == "__custom__" ? model::TrimSpace(req.FormValue("contact_type")) : select;
  t.FullName = model::TrimSpace(req.FormValue("full_name"));
  t.GSTRegistered = req.FormValue("gst_registered") == "on";
  t.CompanyName = optionalText(req, "company_name");
  t.Email = optionalText(req, "email");
  t.Phone = optionalText(req, "phone");
  t.Website = optionalText(req, "website");
  t.Address = optionalText(req, "address");
  t.GSTNumber = optionalText(req, "gst_number");
  t.Notes = optionalText(req, "notes");
  // Malformed property ids are dropped without a message.
  for (const auto& v : req.PostForm().All("property_ids"))
    if (runtime::Valid(v)) t.PropertyIDs.push_back(store::NormalizeID(v));

  std::string msg;
  // The first rule that fails gives the message. A custom type is held to 30 characters here,
  // while a type posted through the select meets only the limit of 60 below.
  if (select == "__custom__" && t.ContactType.empty()) msg = "Custom contact type must not be empty";
  else if (select == "__custom__" && model::CodePointCount(t.ContactType) > 30)
    msg = "Custom contact type must be 30 characters or fewer";
  else if (t.ContactType.empty()) msg = "Contact type is required";
  else if (t.FullName.empty()) msg = "Full name is required";
  if (!msg.empty()) return {std::move(t), std::move(msg)};
  // The pointers lead into t, so t must not be moved or its fields reassigned until the checks are
  // done. An unset optional field has a null pointer and is skipped.
  const struct {
    const char* label;
    const std::string* value;
    size_t max;
  } limits[] = {{"Contact type", &t.ContactType, 60},
                {"Full name", &t.FullName, 200},
                {"Company", t.CompanyName ? &*t.CompanyName : nullptr, 200},
                {"Email", t.Email ? &*t.Email : nullptr, 200},
                {"Phone", t.Phone ? &*t.Phone : nullptr, 30},
                {"Website", t.Website ? &*t.Website : nullptr, 300},
                {"Address", t.Address ? &*t.Address : nullptr, 300},
                {"GST number", t.GSTNumber ? &*t.GSTNumber : nullptr, 20},
                {"Notes", t.Notes ? &*t.Notes : nullptr, 1000}};
  // Lengths count code points, not bytes: "Māori" counts as 5 although it takes 6 bytes in UTF-8.
  // This loop covers the whole table before the next one starts, so a length message comes before
  // one about unreadable text.
  for (const auto& l : limits)
    if (l.value && model::CodePointCount(*l.value) > l.max)
      return {std::move(t), fmt::format("{} must be {} characters or fewer", l.label, l.max)};
  for (const auto& l : limits) {
    if (!l.value) continue;
    if (!input::ValidUTF8(*l.value)) return {std::move(t), input::UnreadableMessage({"", l.label})};
    if (input::HasControlChar(*l.value)) return {std::move(t), input::ControlCharMessage({"", l.label})};
  }
  // Runs last, on an address already known to be within its length and valid UTF-8; a contact
  // without an address passes.
  if (t.Email && !plainEmail(*t.Email)) return {std::move(t), "Enter a valid email address"};
  return {std::move(t), ""};
}

void UITradiesList(Handler& h, http::Request& req, http::Response& res) {
  std::vector<model::Tradie> list;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The contacts with their property labels in one statement: one row per link (or one for a
      // contact without links), grouped by contact and folded here; the list shows no times.
      auto rows = q.Query(
          "SELECT t.id::text, t.contact_type, t.company_name, t.full_name, t.phone, t.gst_registered, "
          "COALESCE(p.id::text, ''), COALESCE(p.address_line1 || ', ' || p.city, '') FROM tradies t "
          "LEFT JOIN tradie_properties tp ON tp.tradie_id = t.id AND tp.owner_id = t.owner_id "
          "LEFT JOIN properties p ON p.id = tp.property_id AND p.owner_id = t.owner_id "
          "WHERE t.owner_id = $1::uuid ORDER BY t.id",
          {q.OwnerID()});
      // The ORDER BY keeps one contact's rows next to each other, so comparing with the last entry
      // is enough to group them: rows for ids a, a, b give two contacts, the first with two
      // properties.
      while (rows.Next()) {
        std::string id, type, name, propID, label;
        std::optional<std::string> company, phone;
        bool gst = false;
        rows.Scan(id, type, company, name, phone, gst, propID, label);
        if (list.empty() || list.back().ID != id) {
          model::Tradie& t = list.emplace_back();
          t.ID = std::move(id);
          t.ContactType = std::move(type);
          t.CompanyName = std::move(company);
          t.FullName = std::move(name);
          t.Phone = std::move(phone);
          t.GSTRegistered = gst;
        }
        // An empty id is the COALESCE of a missing property, from a contact without links: it
        // stays in the list with no labels.
        if (!propID.empty()) {
          list.back().PropertyIDs.push_back(std::move(propID));
          list.back().PropertyAddresses.push_back(std::move(label));
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITradiesList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Byte order on both databases: contact type, then full name.
  std::sort(list.begin(), list.end(), [](const model::Tradie& a, const model::Tradie& b) {
    return std::tie(a.ContactType, a.FullName, a.ID) < std::tie(b.ContactType, b.FullName, b.ID);
  });
  // PropertyAddresses and PropertyIDs are parallel lists, where index i is the same property in
  // both. They are sorted as pairs and written back together, because sorting one alone would put
  // labels on the wrong ids.
  for (auto& t : list) {
    std::vector<std::pair<std::string, std::string>> links;
    for (size_t i = 0; i < t.PropertyIDs.size(); ++i) links.emplace_back(t.PropertyAddresses[i], t.PropertyIDs[i]);
    std::sort(links.begin(), links.end());
    t.PropertyIDs.clear();
    t.PropertyAddresses.clear();
    for (auto& [label, id] : links) {
      t.PropertyAddresses.push_back(label);
      t.PropertyIDs.push_back(id);
    }
  }
  render(res, req, [&](html::Html& b) { html::TradiesPage(b, req.ctx, list, req.Query("flash")); });
}

void UITradieNew(Handler& h, http::Request& req, http::Response& res) {
  html::TradieFormData d;
  try {
    // A new contact has no linked properties, so past the list limit the form opens with the
    // search and nothing chosen.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) { formProperties(q, d, {}); });
  } catch (const std::exception& e) {
    logging::Warn("UITradieNew", {{"err", e.what()}});
  }
  render(res, req, [&](html::Html& b) { html::TradieFormPage(b, req.ctx, d); });
}

void UITradieEdit(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  html::TradieFormData d;
  bool found = false;
  try {
    // The contact, its links and the property choices are read in one scope; the responses are
    // written after it ends.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      model::Tradie t;
      auto row = q.QueryRow("SELECT " + std::string(kColumns) +
                                " FROM tradies t WHERE t.id = $1::uuid AND "
                                "t.owner_id = $2::uuid",
                            {id, q.OwnerID()});
      // Caught inside the scope so that found stays false and the 404 below answers, instead of
      // the missing row being handled as a database error.
      try {
        scanTradie(row, t);
      } catch (const store::NotFound&) {
        return;
      }
      found = true;
      auto links = q.Query(
          "SELECT property_id::text FROM tradie_properties WHERE tradie_id = $1::uuid AND "
          "owner_id = $2::uuid",
          {id, q.OwnerID()});
      while (links.Next()) links.Scan(t.PropertyIDs.emplace_back());
      // Has to come before the move on the next line, which empties t.
      formProperties(q, d, t.PropertyIDs);
      d.Tradie = std::move(t);
    });
  } catch (const std::exception& e) {
    logging::Error("UITradieEdit", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::TradieFormPage(b, req.ctx, d); });
}

// Opens no scope of its own: the contact and its links are written through the caller's q, and a
// failure in either is thrown to the caller. The caller is expected to have checked t with
// tradieFromForm; no rule is checked again here.
std::string createTradieTx(store::Querier& q, const model::Tradie& t) {
  const std::string id = runtime::New();
  std::vector<store::Arg> args = {id, q.OwnerID()};
  // The id and owner plus the ten values of rowArgs make the twelve placeholders; the two times
  // come from NOW().
  for (auto& a : rowArgs(t)) args.push_back(std::move(a));
  q.Exec(
      "INSERT INTO tradies (id, owner_id, contact_type, company_name, full_name, email, phone, website, address, "
      "gst_number, gst_registered, notes, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, "
      "$8, $9, $10, $11, $12, NOW(), NOW())",
      store::Args(args));
  linkProperties(q, id, t.PropertyIDs);
  return id;
}

void UITradieCreate(Handler& h, http::Request& req, http::Response& res) {
  auto [t, msg] = tradieFromForm(req);
  // Refused input never reaches the database for writing; showForm answers it with 422.
  if (!msg.empty()) return showForm(h, req, res, std::move(t), msg);
  try {
    // The invitation comes after this scope has returned, so a failed save sends no mail.
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) { createTradieTx(q, t); });
  } catch (const std::exception& e) {
    logging::Error("UITradieCreate", {{"err", e.what()}});
    return showForm(h, req, res, std::move(t), kSaveFailed);
  }
  // A contact with an address is invited to the job portal.
  if (t.Email && !t.Email->empty()) sendTradieInviteEmail(h, req.ctx, req.ctx.ownerID, *t.Email, t.FullName);
  uiRedirect(res, req, appReturnTarget(req.FormValue("return"), kList, "flash.contact_added"));
}

// Replaces the whole contact with what the form holds: a field left blank is cleared, and
// properties not posted are unlinked. The stored address is read before the write because the
// invitation depends on whether there was one.
void UITradieUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  auto [t, msg] = tradieFromForm(req);
  // tradieFromForm does not set the id, and the form shown again on a refusal needs it.
  t.ID = id;
  bool missing = false;
  std::string before;  // the address stored before this save
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Doubles as the existence check: no row means the contact is missing or another owner's.
      // COALESCE makes a NULL address read as empty, so both count as having none.
      if (!q.QueryRow("SELECT COALESCE(email, '') FROM tradies WHERE id = $1::uuid AND owner_id = $2::uuid",
                      {id, q.OwnerID()})
               .TryScan(before))
        return void(missing = true);
      // Refused input is checked after the existence read, so a bad form for a contact that is not
      // there is answered with 404 rather than 422; nothing is written in either case.
      if (!msg.empty()) return;
      std::vector<store::Arg> args = {id, q.OwnerID()};
      for (auto& a : rowArgs(t)) args.push_back(std::move(a));
      q.Exec(
          "UPDATE tradies SET contact_type = $3, company_name = $4, full_name = $5, email = $6, phone = $7, "
          "website = $8, address = $9, gst_number = $10, gst_registered = $11, notes = $12, updated_at = NOW() "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          store::Args(args));
      // The old links go first and the posted ones are added after; the other way round, the
      // delete would remove the new links too.
      q.Exec("DELETE FROM tradie_properties WHERE tradie_id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
      linkProperties(q, id, t.PropertyIDs);
    });
  } catch (const std::exception& e) {
    logging::Error("UITradieUpdate", {{"err", e.what()}});
    return showForm(h, req, res, std::move(t), kSaveFailed);
  }
  // These answers wait until the scope has ended, and missing is tested first because msg may be
  // set as well.
  if (missing) return res.Error(kNotFound, 404);
  if (!msg.empty()) return showForm(h, req, res, std::move(t), msg);
  // A contact that gets its first address is invited; a changed address is not.
  if (before.empty() && t.Email && !t.Email->empty())
    sendTradieInviteEmail(h, req.ctx, req.ctx.ownerID, *t.Email, t.FullName);
  uiRedirect(res, req, appReturnTarget(req.FormValue("return"), kList, "flash.contact_updated"));
}

void UITradieDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  // Set inside the scope and turned into a response after it.
  enum { Deleted, Missing, HasQuotes } outcome = Deleted;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      long long linked = 0;
      // Quotes and invoices are added into one number: 2 quotes and 1 invoice give 3, and one of
      // either is enough to refuse the deletion.
      q.QueryRow(
           "SELECT (SELECT COUNT(*) FROM tradie_quotes WHERE tradie_id = $1::uuid AND owner_id = $2::uuid) + "
           "(SELECT COUNT(*) FROM tradie_invoices WHERE tradie_id = $1::uuid AND owner_id = $2::uuid)",
           {id, q.OwnerID()})
          .Scan(linked);
      // Returns before the first write, so a refused deletion leaves the assignments and property
      // links as they were.
      if (linked > 0) return void(outcome = HasQuotes);
      // Foreign keys are not relied on: the requests are unassigned and the links removed here.
      q.Exec(
          "UPDATE maintenance_requests SET assigned_tradie_id = NULL, updated_at = NOW() WHERE "
          "assigned_tradie_id = $1::uuid AND owner_id = $2::uuid",
          {id, q.OwnerID()});
      q.Exec("DELETE FROM tradie_properties WHERE tradie_id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
      // Zero deleted rows means the contact does not exist or belongs to another owner; the
      // exception carries that out of the scope to the handler that sets Missing.
      if (q.Exec("DELETE FROM tradies WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()}) == 0)
        throw store::NotFound();
    });
  } catch (const store::NotFound&) {
    outcome = Missing;
  } catch (const std::exception& e) {
    logging::Error("UITradieDelete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (outcome == Missing) return res.Error(kNotFound, 404);
  if (outcome == HasQuotes) return res.Error(kHasQuotes, 409);
  // Success is answered with 200 and an empty body, not with a redirect as the saves are.
  res.status = 200;
  res.body.clear();
}

// Built once, on the first call, and returned by reference. The pattern in $2 must escape its own
// wildcards with "!", as the ESCAPE clauses expect. A contact without a company is still found by
// name or type: the NULL comparison does not stop the other two from matching.
const std::string& tradieSearchSQL() {
  static const std::string sql =
      "SELECT id::text, full_name, contact_type FROM tradies WHERE owner_id = $1::uuid AND "
      "(full_name ILIKE $2 ESCAPE '!' OR company_name ILIKE $2 ESCAPE '!' OR contact_type ILIKE $2 ESCAPE '!') "
      "ORDER BY full_name, id LIMIT $3";
  return sql;
}

// Starts from the owner's index rows for one gram ($4) and then tests the full pattern against the
// contact itself, because sharing a gram does not prove that the whole text occurs. An index row
// whose contact is gone gives NULL there and is dropped. Placeholders $1 to $3 mean the same as in
// tradieSearchSQL, and the three result columns come in the same order.
const std::string& tradieGramSearchSQL() {
  static const std::string sql =
      "SELECT g.row_id::text, g.sort_key, (SELECT d.contact_type FROM tradies d WHERE d.id = g.row_id AND d.owner_id = "
      "$1::uuid) FROM search_grams g WHERE g.owner_id = $1::uuid AND g.kind = '" +
      std::string(kTradieGrams) +
      "' AND g.gram = $4 AND (SELECT d.full_name ILIKE $2 ESCAPE '!' OR d.company_name ILIKE $2 ESCAPE '!' OR "
      "d.contact_type ILIKE $2 ESCAPE '!' FROM tradies d WHERE d.id = g.row_id AND d.owner_id = $1::uuid) ORDER BY "
      "g.sort_key, g.row_id LIMIT $3";
  return sql;
}

void UITradieSearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = searchText(req);
  std::vector<SearchHit> hits;
  // An empty search gets an empty result without touching the database.
  if (text.empty()) return writeSearchHits(res, hits);
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // With no gram for the text, the plain search runs over the owner's contacts. A gram that
      // nobody holds means no match: the return leaves the scope alone, and the empty list is
      // still written below.
      const auto gram = searchGram(q, q.OwnerID(), kTradieGrams, text);
      if (gram && gram->holders == 0) return;
      auto rows = gram ? q.Query(tradieGramSearchSQL(), {q.OwnerID(), likeContains(text), kSearchResults, gram->gram})
                       : q.Query(tradieSearchSQL(), {q.OwnerID(), likeContains(text), kSearchResults});
      while (rows.Next()) {
        SearchHit& hit = hits.emplace_back();
        // Both statements give id, name and contact type in this order, so one loop serves either;
        // for the gram search the name is the index's sort_key.
        rows.Scan(hit.id, hit.name, hit.detail);
        hit.id = store::NormalizeID(hit.id);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITradieSearch", {{"err", e.what()}});
    // Hits gathered before the failure are not sent, so the caller cannot mistake a partial list
    // for the full one.
    return writeJSONError(res, 500, "database error");
  }
  writeSearchHits(res, hits);
}

}  // namespace handler
