// The compliance checklist. Every statement names the manager; an item id that is not the
// manager's answers 404.
#include "handler/pm/compliance.h"

#include <charconv>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

using html::T;

// The handlers append a text key, so a saved toggle redirects to
// /app/pm/compliance?flash=pm.compliance.flash_saved, and showCompliance reads that key back from
// the query. The key is joined on without escaping, so it must hold only characters that can stand
// in a URL as they are.
constexpr std::string_view kBack = "/app/pm/compliance?flash=";

struct Default {
  const char* title;
  const char* category;
};
// The position in this array becomes the sort_order of the seeded row, 0 for the first and 6 for
// the last. The title is what seeding compares to detect a row that is already there.
constexpr Default kDefaults[] = {
    {"NZQA Level 4 Certificate in Residential Property Management", "qualification"},
    {"Professional Indemnity Insurance", "insurance"},
    {"Public Liability Insurance", "insurance"},
    {"REINZ / Property Management Industry Association membership", "membership"},
    {"REA licence (if also doing sales/commercial leasing)", "registration"},
    {"Privacy Act 2020 compliance training", "qualification"},
    {"Fit and proper person declaration", "registration"},
};

// On a malformed id this writes the 404 itself and returns nothing, so the caller must return at
// once without touching the response. Checking here keeps such an id away from the $1::uuid casts,
// where it would fail as a database error and answer 500.
std::optional<std::string> itemID(http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

// One write on the manager's item; 404 when no row of the manager's changed.
template <class Fn>
void itemWrite(Handler& h, http::Request& req, http::Response& res, const char* what, std::string_view flash,
               Fn&& write) {
  auto id = itemID(req, res);
  if (!id) return;
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::int64_t changed = 0;
  try {
    // The callback returns the number of rows its statement changed. Its WHERE clause must match
    // both the id and the manager, because the 404 below rests on that count alone: a deleted item
    // and another manager's item both give 0.
    h.DB->WithOwner(manager, [&](store::Querier& q) { changed = write(q, *id, manager); });
  } catch (const std::exception& e) {
    logging::Error(what, {{"owner", manager}, {"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (changed == 0) return res.Error(kNotFound, 404);
  uiRedirect(res, req, std::string(kBack) + std::string(flash));
}

}  // namespace

// Lets database errors through to the caller, which decides between an error page and a warning.
// The manager's current day is read once, before the query, so the expiry state of every item is
// judged against the same date.
std::vector<html::PMComplianceItem> loadComplianceItems(Handler& h, std::string_view managerID) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const std::string today = ownerToday(h, manager);
  std::vector<html::PMComplianceItem> out;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT id::text, title, category, checked, notes, expiry_date::text, reminder_days FROM pm_compliance_items "
        "WHERE owner_id = $1::uuid ORDER BY sort_order, title",
        {manager});
    while (rows.Next()) {
      html::PMComplianceItem i;
      std::int64_t days = 30;
      rows.Scan(i.ID, i.Title, i.Category, i.Checked, i.Notes, i.ExpiryDate, days);
      i.ID = store::NormalizeID(i.ID);
      i.ReminderDays = static_cast<int>(days);
      // Keeps only the YYYY-MM-DD part when the text carries a time as well: "2025-03-01 00:00:00"
      // becomes "2025-03-01".
      if (i.ExpiryDate && i.ExpiryDate->size() > 10) i.ExpiryDate->resize(10);
      i.ExpiryState = html::pmComplianceExpiryState(i.ExpiryDate, i.ReminderDays, today);
      out.push_back(std::move(i));
    }
  });
  return out;
}

// Safe to repeat: a title the manager already has is skipped by the conflict clause and its row
// stays untouched. The order counter advances for skipped titles too, so each default keeps its
// place from the array.
void seedComplianceDefaults(Handler& h, std::string_view managerID) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  h.DB->WithOwner(manager, [&](store::Querier& q) {
    int order = 0;
    for (const auto& d : kDefaults)
      q.Exec(
          "INSERT INTO pm_compliance_items (id, owner_id, title, category, sort_order) VALUES ($1::uuid, $2::uuid, $3, $4, $5) "
          "ON CONFLICT (owner_id, title) DO NOTHING",
          {runtime::New(), manager, d.title, d.category, order++});
  });
}

namespace {

// The compliance page; with a refused add or expiry, the field's message (422).
void showCompliance(Handler& h, http::Request& req, http::Response& res, const std::string& error = "") {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::vector<html::PMComplianceItem> items;
  try {
    items = loadComplianceItems(h, manager);
  } catch (const std::exception& e) {
    logging::Error("pm compliance list", {{"owner", manager}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // A refusal stores nothing, the first list's defaults included.
  if (items.empty() && error.empty()) {
    // An empty list is what triggers seeding, so a manager who has deleted every item gets the
    // defaults back on the next plain visit. A failure here is only logged, and the page is still
    // shown with an empty list.
    try {
      seedComplianceDefaults(h, manager);
      items = loadComplianceItems(h, manager);
    } catch (const std::exception& e) {
      logging::Warn("pm compliance seed defaults", {{"owner", manager}, {"err", e.what()}});
    }
  }
  if (!error.empty()) res.status = 422;
  render(res, req, [&](html::Html& b) {
    // A refusal takes the place of any flash key in the query and is marked with the ERR: prefix.
    html::PMCompliancePage(b, req.ctx, items, error.empty() ? req.Query("flash") : "ERR:" + error);
  });
}

// Must contain every category used in kDefaults, as well as the fallback "other" that the add form
// passes.
constexpr std::string_view kCategoryList[] = {"qualification", "insurance", "membership", "registration", "other"};

}  // namespace

void UIPMComplianceList(Handler& h, http::Request& req, http::Response& res) { showCompliance(h, req, res); }

void UIPMComplianceAdd(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  input::Form in(req);
  const std::string title = model::TrimSpace(in.Text({"title", "Title", 200}));
  const std::string category = in.OneOf({"category", "Category", 30}, kCategoryList, "other");
  const std::string notes = model::TrimSpace(in.Text({"notes", "Notes", input::kNotesChars}));
  const std::string expiry = in.Date({"expiry_date", "Expiry date", 10}).value_or("");
  // One check after all four fields have been read covers a refusal of any of them. A title of
  // spaces only is trimmed to nothing and gets its own message on the next line.
  if (in.refusal()) return showCompliance(h, req, res, in.refusal()->message);
  if (title.empty()) return showCompliance(h, req, res, T(req.ctx, "pm.compliance.err_title"));
  try {
    // New items go last: after the seven defaults (0 to 6) the next gets 7. With no rows MAX is
    // NULL, which COALESCE turns into 0. There is no conflict clause here, so a title the manager
    // already has raises an error and ends in the err_save redirect.
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO pm_compliance_items (id, owner_id, title, category, notes, expiry_date, sort_order) VALUES ($1::uuid, "
          "$2::uuid, $3, $4, $5, $6::date, (SELECT COALESCE(MAX(sort_order) + 1, 0) FROM pm_compliance_items WHERE owner_id = $2::uuid))",
          {runtime::New(), manager, title, category, notes.empty() ? store::Arg(nullptr) : store::Arg(notes),
           expiry.empty() ? store::Arg(nullptr) : store::Arg(expiry)});
    });
  } catch (const std::exception& e) {
    logging::Error("pm compliance add", {{"owner", manager}, {"err", e.what()}});
    return uiRedirect(res, req, std::string(kBack) + "pm.compliance.err_save");
  }
  uiRedirect(res, req, std::string(kBack) + "pm.compliance.flash_added");
}

// The flip happens inside the UPDATE, with no earlier read, so submitting twice returns the item
// to its first state.
void UIPMComplianceToggle(Handler& h, http::Request& req, http::Response& res) {
  itemWrite(h, req, res, "pm compliance toggle", "pm.compliance.flash_saved",
            [&](store::Querier& q, const std::string& id, const std::string& manager) {
              return q.Exec(
                  "UPDATE pm_compliance_items SET checked = NOT checked, updated_at = $3 WHERE id = $1::uuid AND "
                  "owner_id = $2::uuid",
                  {id, manager, h.clock().Now()});
            });
}

void UIPMComplianceUpdateExpiry(Handler& h, http::Request& req, http::Response& res) {
  input::Form in(req);
  const std::string expiry = in.Date({"expiry_date", "Expiry date", 10}).value_or("");
  // Checked before the reminder is read, so that each field's refusal gets its own message. Both
  // checks come before itemWrite looks at the id, so a bad date on an unknown item answers 422,
  // not 404.
  if (in.refusal()) return showCompliance(h, req, res, T(req.ctx, "pm.compliance.err_date"));
  const auto reminder = in.Whole({"reminder_days", "Reminder days", 3}, 1, 365);
  if (in.refusal()) return showCompliance(h, req, res, T(req.ctx, "pm.compliance.err_reminder"));
  // A reminder left out is stored as 30 days, and an empty expiry as NULL, which clears the date
  // set before.
  const int days = static_cast<int>(reminder.value_or(30));
  itemWrite(h, req, res, "pm compliance expiry", "pm.compliance.flash_saved",
            [&](store::Querier& q, const std::string& id, const std::string& manager) {
              return q.Exec(
                  "UPDATE pm_compliance_items SET expiry_date = $3::date, reminder_days = $4, updated_at = $5 "
                  "WHERE id = $1::uuid AND owner_id = $2::uuid",
                  {id, manager, expiry.empty() ? store::Arg(nullptr) : store::Arg(expiry), days, h.clock().Now()});
            });
}

// Deleting the same item a second time matches no row and answers 404.
void UIPMComplianceDelete(Handler& h, http::Request& req, http::Response& res) {
  itemWrite(
      h, req, res, "pm compliance delete", "pm.compliance.flash_deleted",
      [&](store::Querier& q, const std::string& id, const std::string& manager) {
        return q.Exec("DELETE FROM pm_compliance_items WHERE id = $1::uuid AND owner_id = $2::uuid", {id, manager});
      });
}

}  // namespace handler
