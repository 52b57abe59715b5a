// Tenant pages and posts: the list, the add and edit form, and the delete, deactivate and
// reactivate actions; with the rules they share with the JSON API.
#include "handler/tenants/tenants.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/search.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/todays.h"
#include "model/tenant.h"
#include "model/text.h"
#include "money/record_counts.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/tenants/tenants.h"
#include "tenancy/current.h"

namespace handler {
namespace {

// Thrown inside the WithOwner callback of UITenantDeactivate to leave it before the update, and
// caught there to answer with a redirect. As it derives from std::runtime_error, its handler has
// to stand before the one for std::exception, or a blocked deactivation would answer 500.
struct ActiveTenancy : std::runtime_error {
  ActiveTenancy() : std::runtime_error("tenant has active tenancy") {}
};

std::optional<std::string> nonEmpty(std::string v) {
  if (v.empty()) return std::nullopt;
  return v;
}

// The path id lower-cased; empty (after answering 404) when it is not a UUID.
std::string pathID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

// The decimal value of an all-digit text; -1 for anything else.
int digits(std::string_view s) {
  // An empty text is refused rather than read as 0, so a date with a missing part does not pass as
  // a number.
  if (s.empty()) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    // Nothing here guards against overflow, so callers must bound the length first. dayFirst
    // checks the widths before it calls, which keeps the value at 9999 or less.
    v = v * 10 + (c - '0');
  }
  return v;
}

// Day-first "D/M/YYYY" with the separator and the widths allowed for the day and month.
std::optional<std::string> dayFirst(std::string_view s, char sep, bool twoDigitsOnly) {
  // With '/' and single digits allowed, "5/3/1990" splits at 1 and 3 into "5", "3" and "1990" and
  // gives "1990-03-05". A third separator ends up in the year part, where the length check or
  // digits refuses it.
  size_t a = s.find(sep);
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = s.find(sep, a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  std::string_view d = s.substr(0, a), m = s.substr(a + 1, b - a - 1), y = s.substr(b + 1);
  auto width = [&](std::string_view p) { return twoDigitsOnly ? p.size() == 2 : (p.size() == 1 || p.size() == 2); };
  if (!width(d) || !width(m) || y.size() != 4) return std::nullopt;
  int dd = digits(d), mm = digits(m), yy = digits(y);
  if (dd < 0 || mm < 0 || yy < 0) return std::nullopt;
  // The ranges of day and month are not checked above: 31/13/1990 is written as 1990-13-31 and it
  // is left to rent::ParseDate to refuse it.
  std::string iso = fmt::format("{:04d}-{:02d}-{:02d}", yy, mm, dd);
  if (!rent::ParseDate(iso)) return std::nullopt;
  return iso;
}

// The values are filled in even when refusal is set, so that the form can be shown again with
// them. Callers must look at refusal before they write t to the database.
struct FormTenant {
  model::Tenant t;
  std::optional<input::Refusal> refusal;
};

// The tenant fields of the form, each checked by its field's rule; the e-mail trimmed and
// lower-cased. The first refusal is kept with the values as typed.
FormTenant readForm(const http::Request& req, runtime::TimePoint now) {
  using namespace tenantfields;
  FormTenant f;
  input::Form in(req);
  f.t.FullName = in.Text(kFullName);
  // A name of nothing but spaces counts as missing. The in.ok() test comes first so that a refusal
  // already made for this field keeps its own message.
  if (in.ok() && model::TrimSpace(f.t.FullName).empty()) in.Refuse(kFullName.name, "Full name is required");
  f.t.Email = in.Email(kEmail);
  if (!in.ok() && in.refusal()->field == kEmail.name) f.t.Email = req.FormValue(kEmail.name);  // shown as typed
  f.t.Phone = in.OptText(kPhone);
  f.t.EmergencyContactName = in.OptText(kEmergencyName);
  f.t.EmergencyContactPhone = in.OptText(kEmergencyPhone);
  f.t.Notes = in.OptText(kNotes);
  std::string dob = in.Text(kDateOfBirth);
  bool bad = false;
  // The date is parsed only while nothing has been refused, so bad stays false after an earlier
  // refusal and the message for the date cannot take the place of the first one.
  if (in.ok()) f.t.DateOfBirth = parseDOB(dob, bad);
  if (bad) in.Refuse(kDateOfBirth.name, "Date of birth must be a date (YYYY-MM-DD)");
  if (in.ok()) in.BirthDate(kDateOfBirth, f.t.DateOfBirth, now);
  // A refusal of any field puts the date back as typed. After an earlier refusal it was never
  // parsed and would otherwise be lost, and after a later one "5/3/1990" would come back as
  // "1990-03-05". A blank date becomes null.
  if (!in.ok()) f.t.DateOfBirth = nonEmpty(dob);
  f.refusal = in.refusal();
  return f;
}

bool hasCRLF(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The edit page of a tenant with its flag; throws store::NotFound for a tenant not the owner's.
void loadForEdit(Handler& h, const std::string& owner, const std::string& id, model::Tenant& t, bool& active) {
  const auto today = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    auto row = q.QueryRow("SELECT " + std::string(model::tenantColumns) +
                              " FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid",
                          {id, q.OwnerID()});
    // A tenant that is missing or another account's ends the read here with the exception, so
    // active is set only for a tenant of this owner.
    model::scanTenant(t, row);
    active = tenantOnCurrentTenancy(q, id, today);
  });
}

}  // namespace

// An empty result has two meanings, told apart by invalid: blank input is no date and leaves it
// false, while text that cannot be read sets it to true. Callers have to check the flag before
// they store the result.
std::optional<std::string> parseDOB(std::string_view raw, bool& invalid) {
  invalid = false;
  std::string s = model::TrimSpace(raw);
  if (s.empty()) return std::nullopt;
  if (rent::ParseDate(s)) return s;
  // Every form tried here is day first, so 03/04/1990 is 3 April and gives 1990-04-03. Both
  // separators must be the same: 3/4-1990 matches none of the four and is invalid.
  for (auto [sep, two] : std::array<std::pair<char, bool>, 4>{{{'/', true}, {'-', true}, {'/', false}, {'-', false}}})
    if (auto iso = dayFirst(s, sep, two)) return iso;
  invalid = true;
  return std::nullopt;
}

bool tenantOnCurrentTenancy(store::Querier& q, std::string_view tenantID, const jurisdiction::Todays& todays) {
  // From the tenant's own rows: as primary tenant, then through the co-tenancy links; each tenancy
  // current on its property's today.
  static const std::string sql =
      "SELECT EXISTS (SELECT 1 FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "WHERE t.tenant_id = $2::uuid AND t.owner_id = $1::uuid AND " +
      tenancy::CurrentOnPropertyTodaySQL("t", "p", 3) +
      ") OR EXISTS (SELECT 1 FROM tenancy_tenants tt JOIN tenancies t ON t.id = tt.tenancy_id AND t.owner_id = "
      "tt.owner_id JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id WHERE tt.tenant_id = $2::uuid "
      "AND tt.owner_id = $1::uuid AND " +
      tenancy::CurrentOnPropertyTodaySQL("t", "p", 3) + ")";
  // The order of the arguments is fixed by the SQL: $1 the owner, $2 the tenant, and the todays
  // from $3 on, the number given to CurrentOnPropertyTodaySQL. Both halves of the query use the
  // same numbers, so the todays are appended once. An argument added before them would shift both.
  std::vector<store::Arg> args{q.OwnerID(), tenantID};
  jurisdiction::AppendTodayArgs(args, todays);
  bool on = false;
  q.QueryRow(sql, args).Scan(on);
  return on;
}

// deleteTenant relies on this to refuse a tenant that is still referred to. Each table is asked
// separately and a single row in one of them is enough, so a further table that points at tenants
// needs its own EXISTS here to count as a link.
bool tenantHasReferences(store::Querier& q, std::string_view tenantID) {
  bool any = false;
  q.QueryRow(
       "SELECT EXISTS (SELECT 1 FROM tenancies WHERE tenant_id = $1::uuid AND owner_id = $2::uuid) "
       "OR EXISTS (SELECT 1 FROM tenancy_tenants WHERE tenant_id = $1::uuid AND owner_id = $2::uuid) "
       "OR EXISTS (SELECT 1 FROM documents WHERE tenant_id = $1::uuid AND owner_id = $2::uuid) "
       "OR EXISTS (SELECT 1 FROM crm_log WHERE owner_id = $2::uuid AND tenant_id = $1::uuid) "
       "OR EXISTS (SELECT 1 FROM reminders WHERE tenant_id = $1::uuid AND owner_id = $2::uuid) "
       "OR EXISTS (SELECT 1 FROM inbound_emails WHERE tenant_id = $1::uuid AND owner_id = $2::uuid)",
       {tenantID, q.OwnerID()})
      .Scan(any);
  return any;
}

// UITenantsList uses this count for the total and, without a search, to place the pages it reads
// from the end. A count that differs from the real number of rows would shift those pages, so
// every write that adds or removes a tenant has to keep it in step.
std::int64_t ownerTenantCount(store::Querier& q) { return money::tenantCount(q); }

// ---- list ----

void UITenantsList(Handler& h, http::Request& req, http::Response& res) {
  std::vector<model::Tenant> tenants;
  html::ListPageView view;
  view.Path = "/app/tenants";
  view.Query = searchText(req, kSearchMaxText);
  // The number asked for may lie past the last page. It is settled by listPagesFor once the
  // matches are counted, so the offset has to be taken from view and not from this value.
  const int asked = html::listPageNumber(req.Query("page"));
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The search is applied in SQL, and so are the counts; only the page's rows are read. All of
      // the owner's tenants come from the kept count. A search's matches are read through the
      // search index when its rarest piece is held by few tenants (listSearchMatches); a text many
      // hold is matched in the list's order, its matches counted up to a bound (periodCountSQL),
      // which it soon reaches.
      std::string where = "owner_id = $1::uuid";
      std::vector<store::Arg> args{q.OwnerID()};
      view.All = ownerTenantCount(q);
      static const std::string match =
          "(full_name ILIKE $2 ESCAPE '!' OR email ILIKE $2 ESCAPE '!' OR phone ILIKE $2 ESCAPE '!')";
      if (view.Query.empty()) {
        view.Matched = view.All;
      } else if (auto found = listSearchMatches(q, kTenantGrams, "tenants", "tn", match, view.Query, view.All)) {
        // These ids are the whole set of matches, so their number is the exact count. It has to be
        // read before the list is moved into args below. A search that finds none still takes this
        // branch, with a count of 0.
        view.Matched = static_cast<std::int64_t>(found->size());
        where += " AND id = ANY($2::uuid[])";
        args.emplace_back(std::move(*found));
      } else {
        where += " AND " + match;
        args.emplace_back(likeContains(view.Query));
        // Runs while args holds just the owner and the pattern, the two values its SQL refers to;
        // the limit and offset are appended later.
        q.QueryRow(periodCountSQL("SELECT 1 FROM tenants WHERE " + where), args).Scan(view.Matched);
      }
      // Needs both All and Matched filled in. The offset and MatchedPast read below depend on what
      // it settles.
      html::listPagesFor(view, asked);
      if (view.Matched == 0) return;  // no page to read
      // The page's ids first, from the owner's index in the list's order (only the key of each row
      // skipped is read), then those rows in full by id. A page in the second half is read from
      // the end of the index backwards, so that the rows skipped are at most half the list (a count
      // cut short has no end to read from: its pages are read forwards, up to the bound).
      const std::int64_t offset = html::listPageOffset(view);
      // With 130 matches and 50 to a page, page 3 has offset 100, 30 rows and fromEnd 0, so it is
      // read backwards with nothing skipped. Page 2 has fromEnd 30 against offset 50 and is also
      // read backwards; page 1 has 80 against 0 and is read forwards. The last page's rows must be
      // cut to 30, since a backwards read of 50 would take in 20 tenants of page 2.
      const std::int64_t rows =
          view.MatchedPast() ? html::kListPageSize : std::min<std::int64_t>(html::kListPageSize, view.Matched - offset);
      // When the count was cut short, fromEnd is set equal to offset, which makes the comparison
      // below false and keeps the read forwards.
      const std::int64_t fromEnd = view.MatchedPast() ? offset : view.Matched - offset - rows;
      const bool backwards = fromEnd < offset;
      // The placeholders are numbered from the size of args, because a search adds a value and a
      // plain list does not: limit and offset are $2 and $3 without a search, $3 and $4 with one.
      // The limit must be appended before the offset.
      args.emplace_back(rows);
      args.emplace_back(backwards ? fromEnd : offset);
      const std::string n = std::to_string(args.size());
      // The first key parts the tenants whose deactivated_at is null from the others, so it makes
      // no difference whether a database sorts nulls first or last.
      static const std::string forwards = " ORDER BY (deactivated_at IS NOT NULL), deactivated_at, full_name, id";
      // Has to be the exact mirror of the order above, with every key turned round, id included.
      // If one kept its direction, tenants that tie on the keys before it could appear on two
      // pages or on none.
      static const std::string reversed =
          " ORDER BY (deactivated_at IS NOT NULL) DESC, deactivated_at DESC, full_name DESC, id DESC";
      std::vector<std::string> ids;
      {
        // The inner block ends this result before the next query starts on the same querier.
        auto page = q.Query("SELECT id::text FROM tenants WHERE " + where + (backwards ? reversed : forwards) +
                                " LIMIT $" + std::to_string(args.size() - 1) + " OFFSET $" + n,
                            args);
        while (page.Next()) page.Scan(ids.emplace_back());
      }
      if (ids.empty()) return;
      // Matching by a list of ids gives no order, and a backwards read collected them last to
      // first, so the rows are sorted forwards here. That puts both kinds of page in the list's
      // order.
      auto found = q.Query("SELECT " + std::string(model::tenantColumns) +
                               " FROM tenants WHERE owner_id = $1::uuid AND id = ANY($2::uuid[])" + forwards,
                           {q.OwnerID(), ids});
      while (found.Next()) {
        model::Tenant t;
        model::scanTenant(t, found);
        tenants.push_back(std::move(t));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenantsList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  const std::string flash = req.Query("flash");
  render(res, req, [&](html::Html& b) { html::TenantsPage(b, req.ctx, tenants, flash, view); });
}

// ---- form ----

void UITenantNew(Handler&, http::Request& req, http::Response& res) {
  html::TenantFormData d;
  render(res, req, [&](html::Html& b) { html::TenantFormPage(b, req.ctx, d); });
}

void UITenantCreate(Handler& h, http::Request& req, http::Response& res) {
  FormTenant f = readForm(req, h.clock().Now());
  html::TenantFormData d;
  d.Typed = f.t;
  // Shows the form with what was typed, held in d.Typed, and leaves the status alone, so a refused
  // new tenant answers 200 where UITenantUpdate answers 422.
  auto again = [&](std::string msg) {
    d.ErrMsg = std::move(msg);
    render(res, req, [&](html::Html& b) { html::TenantFormPage(b, req.ctx, d); });
  };
  if (f.refusal) return again(f.refusal->message);
  if (!f.t.Email && !f.t.Phone) return again("At least one contact method (email or phone) is required");
  const std::string& owner = req.ctx.ownerID;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The tenant and its activity entry are written through the same querier in one WithOwner
      // call. An exception from either shows the form again instead of the redirect.
      createTenantTx(q, f.t);
      logActivityTx(q, &req.ctx, owner, "", "", "tenant.create", "Created tenant: " + f.t.FullName);
    });
  } catch (const std::exception& e) {
    logging::Error("UITenantCreate", {{"err", e.what()}});
    return again("Database error");
  }
  uiRedirect(res, req, "/app/tenants?flash=flash.tenant_created");
}

void UITenantEdit(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  model::Tenant t;
  html::TenantFormData d;
  try {
    loadForEdit(h, req.ctx.ownerID, id, t, d.HasActiveTenancy);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenantEdit", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The page data holds a pointer to the local t, which therefore has to live until render has
  // returned.
  d.Tenant = &t;
  d.ReturnURL = req.Query("return");
  // Messages that UITenantUpdate and UITenantDeletePost send back in the flashErr parameter reach
  // the page through the context's flash, with ERR: in front.
  if (std::string err = req.Query("flashErr"); !err.empty()) req.ctx.flash = "ERR:" + err;
  render(res, req, [&](html::Html& b) { html::TenantFormPage(b, req.ctx, d); });
}

void UITenantUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  FormTenant f = readForm(req, h.clock().Now());
  // The id comes from the path and not from the form's fields, so it is set here for the page that
  // is shown again after a refusal.
  f.t.ID = id;
  const std::string& owner = req.ctx.ownerID;
  if (f.refusal) {
    // The form again with what was typed and the stored status; nothing is written.
    model::Tenant stored;
    html::TenantFormData d;
    try {
      loadForEdit(h, owner, id, stored, d.HasActiveTenancy);
    } catch (const store::NotFound&) {
      return res.Error(kNotFound, 404);
    } catch (const std::exception& e) {
      logging::Error("UITenantUpdate", {{"err", e.what()}});
      return res.Error("database error", 500);
    }
    // The form does not carry the deactivation time. Without this copy a deactivated tenant would
    // be shown as active after a refused edit.
    f.t.DeactivatedAt = stored.DeactivatedAt;
    d.Tenant = &f.t;
    d.ErrMsg = f.refusal->message;
    d.ReturnURL = req.FormValue("return");
    res.status = 422;
    return render(res, req, [&](html::Html& b) { html::TenantFormPage(b, req.ctx, d); });
  }
  // This rule spans two fields, so readForm does not check it. It is answered by a redirect, after
  // which UITenantEdit loads the stored values and not the ones typed.
  if (!f.t.Email && !f.t.Phone)
    return uiRedirect(res, req,
                      "/app/tenants/" + id + "/edit?flashErr=At+least+one+contact+method+(email+or+phone)+is+required");
  try {
    std::int64_t changed = 0;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The owner is part of the condition, so an id of another account changes no row, logs
      // nothing and answers 404 below. Each update also resets email_bounced and
      // email_bounce_reason, even when the address stays the same.
      changed = q.Exec(
          "UPDATE tenants SET full_name = $1, email = $2, phone = $3, date_of_birth = $4::date, "
          "emergency_contact_name = $5, emergency_contact_phone = $6, notes = $7, email_bounced = 0, "
          "email_bounce_reason = '', updated_at = NOW() WHERE id = $8::uuid AND owner_id = $9::uuid",
          {f.t.FullName, f.t.Email, f.t.Phone, f.t.DateOfBirth, f.t.EmergencyContactName, f.t.EmergencyContactPhone,
           f.t.Notes, id, q.OwnerID()});
      if (changed != 0) logActivityTx(q, &req.ctx, owner, "", "", "tenant.update", "Updated tenant: " + f.t.FullName);
    });
    if (changed == 0) return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenantUpdate", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::string target = req.FormValue("return");
  // The return target comes from the request, so only a path under /app/ is followed. Line breaks
  // are refused because the value goes into a redirect, where they could end a header line.
  // Anything else, a missing value included, leads to the list.
  if (!target.starts_with("/app/") || hasCRLF(target)) target = "/app/tenants";
  // A target that already has a query gets the flash added to it: "/app/tenants?page=2" becomes
  // "/app/tenants?page=2&flash=flash.tenant_updated".
  target += target.find('?') == std::string::npos ? "?flash=" : "&flash=";
  uiRedirect(res, req, target + "flash.tenant_updated");
}

// ---- delete, deactivate, reactivate ----

namespace {

enum class DeleteOutcome { Deleted, Missing, Linked };

// Shared by the two delete handlers, which turn the outcome into their own answers. The tenant is
// looked up before its links so that an unknown id is told apart from a linked one, and the delete
// is reached only when neither early return was taken. Database errors pass through to the caller.
DeleteOutcome deleteTenant(Handler& h, const std::string& owner, const std::string& id) {
  DeleteOutcome out = DeleteOutcome::Deleted;
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    long long mine = 0;
    q.QueryRow("SELECT COUNT(*) FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
        .Scan(mine);
    if (mine == 0) {
      out = DeleteOutcome::Missing;
      return;
    }
    if (tenantHasReferences(q, id)) {
      out = DeleteOutcome::Linked;
      return;
    }
    q.Exec("DELETE FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
  });
  return out;
}

}  // namespace

// Answers with bare statuses: 200 with no page, 404, 409 for a linked tenant or 500.
// UITenantDeletePost does the same delete but reports success, links and database errors by
// redirects.
void UITenantDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  // Has no value until deleteTenant returns. The handler below leaves the function, so out is
  // never read unset; a new catch has to do the same.
  DeleteOutcome out;
  try {
    out = deleteTenant(h, req.ctx.ownerID, id);
  } catch (const std::exception& e) {
    logging::Error("UITenantDelete", {{"id", id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (out == DeleteOutcome::Missing) return res.Error(kNotFound, 404);
  if (out == DeleteOutcome::Linked) return res.Error("tenant is linked to tenancies or records", 409);
  res.status = 200;
}

void UITenantDeletePost(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  DeleteOutcome out;
  try {
    out = deleteTenant(h, req.ctx.ownerID, id);
  } catch (const std::exception& e) {
    logging::Error("UITenantDeletePost", {{"id", id}, {"err", e.what()}});
    // The id can go into the path unescaped because pathID lets only a UUID through.
    return uiRedirect(res, req, "/app/tenants/" + id + "/edit?flashErr=Could+not+delete+tenant");
  }
  if (out == DeleteOutcome::Missing) return res.Error(kNotFound, 404);
  if (out == DeleteOutcome::Linked)
    return uiRedirect(res, req, "/app/tenants/" + id + "/edit?flashErr=flash.tenant_delete_linked");
  uiRedirect(res, req, "/app/tenants?flash=flash.tenant_deleted");
}

void UITenantDeactivate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string& owner = req.ctx.ownerID;
  const auto today = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      long long mine = 0;
      q.QueryRow("SELECT COUNT(*) FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
          .Scan(mine);
      // Both refusals are thrown so that they leave the callback before the update and carry the
      // reason out to the handlers below, which answer 404 for one and a redirect for the other.
      if (mine == 0) throw store::NotFound();
      if (tenantOnCurrentTenancy(q, id, today)) throw ActiveTenancy();
      // The test for null keeps the first deactivation time when the post is repeated. The list
      // sorts deactivated tenants by that time, so a new one would move the tenant within it.
      q.Exec(
          "UPDATE tenants SET deactivated_at = NOW(), updated_at = NOW() WHERE id = $1::uuid AND owner_id = $2::uuid "
          "AND deactivated_at IS NULL",
          {id, q.OwnerID()});
      logActivityTx(q, &req.ctx, owner, "", "", "tenant.deactivate", "Deactivated tenant");
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const ActiveTenancy&) {
    logging::Warn("UITenantDeactivate: blocked - active tenancy exists", {{"tenant_id", id}, {"owner_id", owner}});
    return uiRedirect(res, req, "/app/tenants?flash=flash.cannot_deactivate_active_tenant");
  } catch (const std::exception& e) {
    logging::Error("UITenantDeactivate", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  logging::Info("UITenantDeactivate: tenant deactivated", {{"tenant_id", id}, {"owner_id", owner}});
  uiRedirect(res, req, "/app/tenants?flash=flash.tenant_deactivated");
}

void UITenantReactivate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  std::int64_t changed = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // There is no condition on deactivated_at, so a tenant that is already active still counts
      // as changed and gets the usual redirect. Zero rows can then only mean that the owner has no
      // such tenant, which is answered with 404.
      changed = q.Exec(
          "UPDATE tenants SET deactivated_at = NULL, updated_at = NOW() WHERE id = $1::uuid AND "
          "owner_id = $2::uuid",
          {id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UITenantReactivate", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (changed == 0) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/tenants?flash=flash.tenant_reactivated");
}

}  // namespace handler
