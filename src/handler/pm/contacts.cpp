// Client landlords: every statement names the manager; an id from a request that is not one of the
// manager's contacts answers 404.
#include "handler/pm/contacts.h"

#include <limits>

#include "handler/pm/owner_portal.h"
#include "handler/pm/statements.h"

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/json.h"
#include "handler/search.h"
#include "jurisdiction/todays.h"
#include "model/property.h"
#include "model/text.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"

namespace handler {
namespace {

using html::T;

// The contact columns and figures; $1 is the manager, $2 the earliest of the todays, $3 on each
// place's today (contactArgs). The current tenancies are counted as two ranges of each property's
// tenancies by end date (none, or after the earliest today, each then held to its property's own),
// so the ended ones are not read.
constexpr std::string_view kContactSelect =
    "SELECT c.id::text, c.name, c.email, c.phone, c.company_name, c.bank_account, c.bank_account_name, c.tax_id, "
    "c.gst_registered, c.notes, "
    "(SELECT COUNT(*) FROM properties p WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = c.id), "
    "(SELECT COUNT(*) FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
    "WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = c.id AND t.end_date IS NULL) + "
    "(SELECT COUNT(*) FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
    "WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = c.id AND t.end_date > $2::date AND t.end_date > "
    "PROPERTY_TODAY), TRUST_BALANCE FROM landlord_contacts c WHERE c.owner_id = $1::uuid";
// The first parameter after those of kContactSelect.
constexpr int kContactNextParam = 3 + static_cast<int>(jurisdiction::kAccountPlace) + 1;

// The contact columns with the trust balance of the one ledger rule.
std::string contactSelect() {
  // Built on the first call and shared afterwards. It holds parameter numbers rather than values,
  // so one text serves every manager.
  static const std::string sql = [] {
    std::string s(kContactSelect);
    // 14 and 13 are the lengths of the two markers. Only the first occurrence is replaced, and
    // replace throws std::out_of_range if a marker is gone from the text. The 3 is where the
    // todays start, after the manager and the earliest today.
    s.replace(s.find("PROPERTY_TODAY"), 14, jurisdiction::TodaySQL("p", 3));
    return s.replace(s.find("TRUST_BALANCE"), 13, statements::trustBalanceSQL("c.id", 1) + " ");
  }();
  return sql;
}

// The parameters of kContactSelect.
std::vector<store::Arg> contactArgs(Handler& h, const std::string& manager) {
  // The order here is the numbering in the SQL: manager $1, earliest today $2, then the todays
  // from $3. A caller's own parameters go after these, from kContactNextParam.
  const auto todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, manager));
  std::vector<store::Arg> args{manager, todays.Earliest()};
  jurisdiction::AppendTodayArgs(args, todays);
  return args;
}

// Reads the thirteen columns of contactSelect by position, so a column added or moved there must
// be added or moved here too. The two tenancy counts arrive already summed as one column.
html::LandlordContact scanContact(store::Rows& rows) {
  html::LandlordContact c;
  rows.Scan(c.ID, c.Name, c.Email, c.Phone, c.CompanyName, c.BankAccount, c.BankAccountName, c.TaxID, c.GSTRegistered,
            c.Notes, c.PropertyCount, c.ActiveTenancies, c.TrustBalanceCents);
  c.ID = store::NormalizeID(c.ID);
  return c;
}

// Keeps "not given" apart from text: "  " becomes nullopt and " Acme " becomes "Acme", so a blank
// field is never kept as an empty string.
std::optional<std::string> optional(const std::string& s) {
  std::string t = model::TrimSpace(s);
  if (t.empty()) return std::nullopt;
  return t;
}

// A bank account number as New Zealand and Australian banks write them: digits in groups split
// by single hyphens or spaces ("12-3456-7890123-00", "062-000 12345678"), 8 to 18 digits in all.
bool bankAccountNumber(std::string_view s) {
  int digits = 0;
  // Starting as if a separator came before makes a leading hyphen or space fail by the same test
  // that refuses doubled ones.
  char prev = '-';
  for (char c : s) {
    if (c >= '0' && c <= '9') ++digits;
    else if ((c != '-' && c != ' ') || prev == '-' || prev == ' ') return false;
    prev = c;
  }
  // "12-3456-7890123-00" has 2 + 4 + 7 + 2 = 15 digits and ends in a digit, so it passes.
  // "1234567" fails with 7 digits, and "12345678-" fails on its trailing hyphen.
  return digits >= 8 && digits <= 18 && prev != '-' && prev != ' ';
}

// The form's contact as typed; error holds the refusal's text when it cannot be saved.
html::LandlordContact readContactForm(http::Request& req, std::string& error) {
  // The caller passes an empty error and tests it afterwards: the text is only ever set here,
  // never cleared. The contact is returned in both cases, so that a refused form can be filled in
  // again with what was typed.
  html::LandlordContact c;
  c.Name = model::TrimSpace(req.FormValue("name"));
  c.Email = optional(req.FormValue("email"));
  c.Phone = optional(req.FormValue("phone"));
  c.CompanyName = optional(req.FormValue("company_name"));
  c.BankAccount = optional(req.FormValue("bank_account"));
  c.BankAccountName = optional(req.FormValue("bank_account_name"));
  c.TaxID = optional(req.FormValue("tax_id"));
  c.Notes = optional(req.FormValue("notes"));
  // A browser leaves an unticked checkbox out of the form, so a missing field reads as false.
  c.GSTRegistered = req.FormValue("gst_registered") == "on";
  input::Check check;
  check.Text({"name", "Name", input::kNameChars}, c.Name)
      .Email({"email", "E-mail", input::kEmailChars}, c.Email)
      .Text({"phone", "Phone", input::kPhoneChars}, c.Phone)
      .Text({"company_name", "Company name", input::kNameChars}, c.CompanyName)
      .Text({"bank_account", "Bank account", 50}, c.BankAccount)
      .Text({"bank_account_name", "Bank account name", input::kNameChars}, c.BankAccountName)
      .Text({"tax_id", "Tax number", 50}, c.TaxID)
      .Text({"notes", "Notes", input::kNotesChars}, c.Notes);
  // The format is looked at only when the checks above passed and an account was given; a blank
  // account is accepted.
  if (check.ok() && c.BankAccount && !bankAccountNumber(*c.BankAccount))
    check.Refuse("bank_account", "Bank account: enter the account number in digits, such as 12-1234-1234567-00.");
  // One message is shown at a time: a field's refusal first, then a missing name, then a missing
  // e-mail. The other fields may be left blank.
  if (check.refusal()) error = check.refusal()->message;
  else if (c.Name.empty()) error = T(req.ctx, "pm.contact.err_name_required");
  else if (!c.Email) error = T(req.ctx, "pm.contact.err_email_required");
  if (!error.empty()) {
    // Shown again as typed, less any bytes that are not UTF-8.
    c.Name = input::Shown(c.Name);
    // Blank fields stay nullopt. This runs only for a refused form, so values that go on to be
    // saved are not altered here.
    for (auto* v : {&c.Email, &c.Phone, &c.CompanyName, &c.BankAccount, &c.BankAccountName, &c.TaxID, &c.Notes})
      if (*v) *v = input::Shown(**v);
  }
  return c;
}

// The path's contact id, lower-cased; nullopt (404 answered) when it is not an id.
std::optional<std::string> contactID(http::Request& req, http::Response& res) {
  // On nullopt the response is already written, so the caller must return at once. The check comes
  // before any query because the id is later cast to uuid in SQL.
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

// This overload gives the values to write, not those of the select. The nine follow the column
// order of the INSERT and the UPDATE, whose callers put their own leading parameters in front;
// changing the order here means changing both statements.
std::vector<store::Arg> contactArgs(const html::LandlordContact& c) {
  return {c.Name, c.Email, c.Phone, c.CompanyName, c.BankAccount, c.BankAccountName, c.TaxID, c.GSTRegistered, c.Notes};
}

}  // namespace

// Reads all of the manager's contacts with their figures, without a limit. Errors are not caught
// here, so the caller has to handle them.
std::vector<html::LandlordContact> loadLandlordContacts(Handler& h, std::string_view managerID) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const auto args = contactArgs(h, manager);
  std::vector<html::LandlordContact> out;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    // The id settles the order of contacts that share a name, so the list comes out the same each
    // time.
    auto rows = q.Query(contactSelect() + " ORDER BY c.name, c.id", args);
    while (rows.Next()) out.push_back(scanContact(rows));
  });
  return out;
}

namespace {

// A contact for a picker ($1 the manager): id, name and linked properties.
constexpr std::string_view kChoiceSelect =
    "SELECT c.id::text, c.name, (SELECT COUNT(*) FROM properties p WHERE p.owner_id = $1::uuid AND "
    "p.landlord_contact_id = c.id) FROM landlord_contacts c WHERE c.owner_id = $1::uuid";

// Fills only the id, the name and the property count. The other fields keep their defaults, so a
// contact read this way must not be used to fill the edit form.
html::LandlordContact scanChoice(store::Rows& rows) {
  html::LandlordContact c;
  rows.Scan(c.ID, c.Name, c.PropertyCount);
  c.ID = store::NormalizeID(c.ID);
  return c;
}

}  // namespace

// The light counterpart of loadLandlordContacts: it counts linked properties but reads no
// tenancies and no trust balance, and returns at most limit contacts in name order.
std::vector<html::LandlordContact> loadLandlordContactChoices(Handler& h, std::string_view managerID, long limit) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  std::vector<html::LandlordContact> out;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    // The name index gives the order, so only the rows asked for are read.
    auto rows = q.Query(std::string(kChoiceSelect) + " ORDER BY c.name, c.id LIMIT $2", {manager, std::int64_t{limit}});
    while (rows.Next()) out.push_back(scanChoice(rows));
  });
  return out;
}

// A malformed id, an unknown one and another manager's contact all give nullopt, so a caller
// cannot tell them apart and can treat each as not found.
std::optional<html::LandlordContact> loadLandlordContactChoice(Handler& h, std::string_view managerID,
                                                               std::string_view contactID) {
  // Tested before the query, since PostgreSQL raises an error when text that is not a uuid is cast
  // to one.
  if (!runtime::Valid(std::string(contactID))) return std::nullopt;
  const std::string manager = store::NormalizeID(std::string(managerID));
  std::optional<html::LandlordContact> out;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    auto rows = q.Query(std::string(kChoiceSelect) + " AND c.id = $2::uuid",
                        {manager, store::NormalizeID(std::string(contactID))});
    if (rows.Next()) out = scanChoice(rows);
  });
  return out;
}

// Like loadLandlordContactChoice, but with every column and figure, as the detail page and the
// edit form need.
std::optional<html::LandlordContact> loadLandlordContactByID(Handler& h, std::string_view managerID,
                                                             std::string_view contactID) {
  if (!runtime::Valid(std::string(contactID))) return std::nullopt;
  const std::string manager = store::NormalizeID(std::string(managerID));
  auto args = contactArgs(h, manager);
  // Must come straight after the select's own parameters: the condition below refers to it as
  // kContactNextParam.
  args.emplace_back(store::NormalizeID(std::string(contactID)));
  std::optional<html::LandlordContact> out;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    auto rows = q.Query(contactSelect() + " AND c.id = $" + std::to_string(kContactNextParam) + "::uuid", args);
    if (rows.Next()) out = scanContact(rows);
  });
  return out;
}

// Runs in a fixed order inside one read: find the search's matches, count, settle the page number
// from the counts, then read that page's contacts with their figures.
void UIPMContactsList(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::vector<html::LandlordContact> contacts;
  html::ListPageView view;
  view.Path = "/app/pm/contacts";
  view.Query = searchText(req);
  // Only what the request asked for. The page shown is settled by listPagesFor once the counts are
  // known.
  const int asked = html::listPageNumber(req.Query("page"));
  try {
    const auto contactParams = contactArgs(h, manager);
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // The counts and the search are SQL's; the figures are read for the page's contacts only. A
      // search's matches are read through the search index when its rarest piece is held by few
      // contacts (listSearchMatches); a text many hold is matched in the list's order, its matches
      // counted up to a bound (periodCountSQL), which it soon reaches.
      // matches(col, n): the search's condition over the columns `col` names, the text being $n.
      const auto matches = [](const std::string& col, int like) {
        // With ESCAPE '!' an exclamation mark in the pattern makes the next % or _ an ordinary
        // character. A contact without a company or phone gives NULL for that term, which does not
        // stop another term from matching.
        const std::string p = " ILIKE $" + std::to_string(like) + " ESCAPE '!'";
        // The outer brackets matter: the condition is joined by AND to the owner's, and without
        // them the ORs would let in other managers' contacts.
        return "(" + col + "name" + p + " OR " + col + "company_name" + p + " OR " + col + "email" + p + " OR " + col +
               "phone" + p + ")";
      };
      // (The manager's contacts are counted with the matches below: the index is read whatever their
      // number.)
      std::optional<std::vector<std::string>> found;
      // Nullopt and an empty list mean different things below: nullopt falls back to matching the
      // text with ILIKE, while an empty list means the search ran and nothing matched.
      if (!view.Query.empty())
        found = listSearchMatches(q, kContactGrams, "landlord_contacts", "lc", matches("", 2), view.Query,
                                  std::numeric_limits<std::int64_t>::max());
      // search(n): the search's condition, its text or the ids found being parameter $n.
      const auto search = [&](int n) {
        // The three cases must stay in step with searched below: no condition and no argument
        // without a search, otherwise one condition and exactly one argument, either the ids found
        // or the pattern. A mismatch would shift the numbers of the parameters after it.
        if (view.Query.empty()) return std::string();
        if (found) return " AND c.id = ANY($" + std::to_string(n) + "::uuid[])";
        return " AND " + matches("c.", n);
      };
      const auto searched = [&](std::vector<store::Arg>& args) {
        if (found) args.emplace_back(*found);
        else if (!view.Query.empty()) args.emplace_back(likeContains(view.Query));
      };
      // The counting statement has its own numbering: the manager is $1 and the search, if there
      // is one, $2.
      std::vector<store::Arg> args{manager};
      searched(args);
      q.QueryRow(periodCountSQL("SELECT 1 FROM landlord_contacts c WHERE c.owner_id = $1::uuid" + search(2),
                                "COUNT(*), (SELECT COUNT(*) FROM landlord_contacts WHERE owner_id = $1::uuid)"),
                 args)
          .Scan(view.Matched, view.All);
      // Without a search every contact matches, so the full count replaces the one that
      // periodCountSQL bounds.
      if (view.Query.empty()) view.Matched = view.All;
      // Needs both counts, and must come before listPageOffset, which works from the view it
      // settles.
      html::listPagesFor(view, asked);
      // Starts again from the select's parameters. The search argument is now number
      // kContactNextParam instead of 2, which is why search takes the number.
      args = contactParams;
      searched(args);
      args.emplace_back(std::int64_t{html::kListPageSize});
      args.emplace_back(html::listPageOffset(view));
      // The limit and offset are numbered from the end of the list, so the text is right with or
      // without a search. Without one, the limit is $kContactNextParam itself; with one, it is the
      // next number up.
      auto rows = q.Query(contactSelect() + search(kContactNextParam) + " ORDER BY c.name, c.id LIMIT $" +
                              std::to_string(args.size() - 1) + " OFFSET $" + std::to_string(args.size()),
                          args);
      while (rows.Next()) contacts.push_back(scanContact(rows));
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMContactsList", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::PMContactsPage(b, req.ctx, contacts, view, req.Query("flash")); });
}

void UIPMContactNew(Handler&, http::Request& req, http::Response& res) {
  // The empty last argument marks a new contact; the edit form passes the contact's id there.
  render(res, req, [&](html::Html& b) { html::PMContactForm(b, req.ctx, {}, "", ""); });
}

void UIPMContactCreate(Handler& h, http::Request& req, http::Response& res) {
  std::string error;
  auto c = readContactForm(req, error);
  if (!error.empty()) {
    // The refused form comes back with the typed values and the reason, and nothing has been
    // written yet.
    res.status = 422;
    return render(res, req, [&](html::Html& b) { html::PMContactForm(b, req.ctx, c, error, ""); });
  }
  // The id is made here rather than by the database, so the redirect after the insert can name the
  // new contact without reading it back.
  const std::string manager = store::NormalizeID(req.ctx.ownerID), id = runtime::New();
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      auto args = contactArgs(c);
      // The id and the manager become $1 and $2, which moves the nine form values to $3 through
      // $11.
      args.insert(args.begin(), {store::Arg(id), store::Arg(manager)});
      q.Exec(
          "INSERT INTO landlord_contacts (id, owner_id, name, email, phone, company_name, bank_account, bank_account_name, "
          "tax_id, gst_registered, notes) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
          args);
    });
  } catch (const std::exception& e) {
    logging::Error("pm contact create", {{"owner", manager}, {"err", e.what()}});
    return render(res, req,
                  [&](html::Html& b) { html::PMContactForm(b, req.ctx, c, T(req.ctx, "pm.contact.err_save"), ""); });
  }
  uiRedirect(res, req, "/app/pm/contacts/" + id + "?flash=flash.contact_added");
}

// Only the contact itself is required. If its properties or fee schedules cannot be read, the
// failure is logged as a warning and the page is still shown with that part empty.
void UIPMContactDetail(Handler& h, http::Request& req, http::Response& res) {
  auto id = contactID(req, res);
  if (!id) return;
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::optional<html::LandlordContact> c;
  std::vector<html::ContactPropertyRow> properties;
  try {
    c = loadLandlordContactByID(h, manager, *id);
  } catch (const std::exception& e) {
    logging::Error("UIPMContactDetail", {{"owner", manager}, {"id", *id}, {"err", e.what()}});
  }
  if (!c) return res.Error(kNotFound, 404);
  try {
    // Each property's lines on its own today.
    const auto todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, manager));
    // Manager $1, contact $2, todays from $3, matching the 3 given to TodaySQL below.
    std::vector<store::Arg> args{manager, *id};
    jurisdiction::AppendTodayArgs(args, todays);
    // The end-date test is in the join, not in WHERE, so a property with no current tenancy still
    // gives its one line. A tenancy that ends today no longer counts. With today 10 March and a
    // start of 1 April, the rent shown is the one in force on 1 April; a vacant property uses
    // today.
    static const std::string sql = [] {
      const std::string today = jurisdiction::TodaySQL("p", 3);
      // The rent of each line: in force on the later of today and the tenancy's start.
      return "SELECT p.id::text, " + model::StreetLabelSQL("p") + " || ', ' || p.city, " +
             rent::RentInForceColumnsSQL("rs") +
             ", t.id IS NOT NULL, COALESCE(tn.full_name, '') FROM properties p "
             "LEFT JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id AND (t.end_date IS NULL OR "
             "t.end_date > " +
             today + ") LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id " +
             rent::RentInForceJoinSQL("p.id", "p.owner_id",
                                      "GREATEST(" + today + ", COALESCE(t.start_date, " + today + "))", "rs") +
             " WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = $2::uuid ORDER BY p.address_line1, p.id, "
             "tn.full_name";
    }();
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // One line per current tenancy of each linked property, or one vacant line.
      auto rows = q.Query(sql, args);
      // A property with two current tenancies gives two rows with the same id and address. On a
      // vacant one HasActiveTenancy is false and the tenant's name is empty.
      while (rows.Next()) {
        html::ContactPropertyRow r;
        rows.Scan(r.ID, r.Address, r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency, r.HasActiveTenancy,
                  r.TenantName);
        r.ID = store::NormalizeID(r.ID);
        properties.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("UIPMContactDetail: properties", {{"owner", manager}, {"id", *id}, {"err", e.what()}});
    // Drops the rows read before the failure, so a partial list is not shown as if it were
    // complete.
    properties.clear();
  }
  std::vector<html::FeeSchedule> fees;
  try {
    fees = loadFeeSchedules(h, manager, *id);
  } catch (const std::exception& e) {
    logging::Warn("UIPMContactDetail: fees", {{"owner", manager}, {"id", *id}, {"err", e.what()}});
  }
  render(res, req, [&](html::Html& b) {
    // The page calls this inner function to write the fee and portal sections, through its own b,
    // which hides the outer one.
    html::PMContactDetail(b, req.ctx, *c, properties, req.Query("flash"), [&](html::Html& b) {
      // The date handed to the fee card is today in the manager's own jurisdiction, not in that of
      // a property.
      html::PMFeeScheduleCard(b, req.ctx, *id, fees, ownerJurisdiction(h, manager).Now(h.clock()).DateText());
      contactPortalSection(h, b, req.ctx, *c);
    });
  });
}

void UIPMContactEdit(Handler& h, http::Request& req, http::Response& res) {
  auto id = contactID(req, res);
  if (!id) return;
  std::optional<html::LandlordContact> c;
  try {
    // The owner's id is passed as it stands because the loader normalizes it.
    c = loadLandlordContactByID(h, req.ctx.ownerID, *id);
  } catch (const std::exception& e) {
    logging::Error("UIPMContactEdit", {{"owner", req.ctx.ownerID}, {"id", *id}, {"err", e.what()}});
  }
  if (!c) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::PMContactForm(b, req.ctx, *c, "", *id); });
}

void UIPMContactUpdate(Handler& h, http::Request& req, http::Response& res) {
  auto id = contactID(req, res);
  if (!id) return;
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::string error;
  auto c = readContactForm(req, error);
  if (!error.empty()) {
    res.status = 422;
    return render(res, req, [&](html::Html& b) { html::PMContactForm(b, req.ctx, c, error, *id); });
  }
  // Stays 0 unless the UPDATE matches a row, and is read after the transaction to tell a saved
  // contact from one that is not there.
  std::int64_t changed = 0;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      auto args = contactArgs(c);
      // Id, manager and time take $1 to $3, so the form values run from $4 to $12, one further
      // along than in the INSERT. The time comes from the handler's clock, not the database's.
      args.insert(args.begin(), {store::Arg(*id), store::Arg(manager), store::Arg(h.clock().Now())});
      changed = q.Exec(
          "UPDATE landlord_contacts SET name = $4, email = $5, phone = $6, company_name = $7, bank_account = $8, "
          "bank_account_name = $9, tax_id = $10, gst_registered = $11, notes = $12, updated_at = $3 "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          args);
    });
  } catch (const std::exception& e) {
    logging::Error("pm contact update", {{"owner", manager}, {"contact", *id}, {"err", e.what()}});
    return render(res, req,
                  [&](html::Html& b) { html::PMContactForm(b, req.ctx, c, T(req.ctx, "pm.contact.err_save"), *id); });
  }
  // Zero means an unknown id or another manager's contact. Saving a form without changes still
  // gets past this, because SQLite and PostgreSQL count the rows matched, not the rows whose
  // values differ.
  if (changed == 0) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/pm/contacts/" + *id + "?flash=flash.contact_saved");
}

void UIPMContactDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = contactID(req, res);
  if (!id) return;
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  const std::string back = "/app/pm/contacts/" + *id;
  // A return inside the transaction's function leaves only that function, so the result is carried
  // out in this variable and the response is written afterwards. It starts as Deleted, and each
  // refusal overwrites it before returning.
  enum class Outcome { Deleted, NotFound, HasProperties, HasMoney } outcome = Outcome::Deleted;
  try {
    // The checks and the delete in one transaction: nothing can link to the contact in between.
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      std::int64_t found = 0, properties = 0, money = 0;
      // COUNT without GROUP BY gives one row even when the contact does not exist, so Scan has a
      // row to read and found is 0. Money adds statements and ledger entries: 2 statements and 3
      // entries give 5, and any value above 0 blocks the delete.
      q.QueryRow(
           "SELECT COUNT(*), (SELECT COUNT(*) FROM properties WHERE owner_id = $2::uuid AND landlord_contact_id = $1::uuid), "
           "(SELECT COUNT(*) FROM owner_statements WHERE owner_id = $2::uuid AND landlord_contact_id = $1::uuid) + "
           "(SELECT COUNT(*) FROM trust_ledger_entries WHERE owner_id = $2::uuid AND landlord_contact_id = $1::uuid) "
           "FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid",
           {*id, manager})
          .Scan(found, properties, money);
      if (found == 0) {
        outcome = Outcome::NotFound;
        return;
      }
      // Tested before money, so a contact with both linked properties and money records is refused
      // on account of its properties.
      if (properties > 0) {
        outcome = Outcome::HasProperties;
        return;
      }
      if (money > 0) {
        outcome = Outcome::HasMoney;
        return;
      }
      // The contact's fee schedules go with it.
      q.Exec("DELETE FROM fee_schedules WHERE owner_id = $2::uuid AND landlord_contact_id = $1::uuid", {*id, manager});
      // Comes after the fee schedules, whose rows name this contact.
      q.Exec("DELETE FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid", {*id, manager});
    });
  } catch (const std::exception& e) {
    logging::Error("pm contact delete", {{"owner", manager}, {"contact", *id}, {"err", e.what()}});
    // A failure or refusal goes back to the contact's own page, with the flash key prefixed by
    // ERR:; success messages carry no prefix.
    return uiRedirect(res, req, back + "?flash=ERR:flash.contact_delete_failed");
  }
  // Deleted falls out of the switch to the redirect to the list, since the contact's own page is
  // gone by then.
  switch (outcome) {
    case Outcome::NotFound: return res.Error(kNotFound, 404);
    case Outcome::HasProperties: return uiRedirect(res, req, back + "?flash=ERR:flash.contact_delete_has_properties");
    case Outcome::HasMoney: return uiRedirect(res, req, back + "?flash=ERR:flash.contact_delete_has_money");
    case Outcome::Deleted: break;
  }
  uiRedirect(res, req, "/app/pm/contacts?flash=flash.contact_deleted");
}

// Takes the manager as $1, the pattern as $2 and the limit as $3. The detail column is the company
// name, or the e-mail where there is none. Unlike the list's search, this one does not look at
// phone numbers.
const std::string& contactSearchSQL() {
  static const std::string sql =
      "SELECT c.id::text, c.name, COALESCE(c.company_name, c.email, '') FROM landlord_contacts c "
      "WHERE c.owner_id = $1::uuid AND (c.name ILIKE $2 ESCAPE '!' OR c.company_name ILIKE $2 ESCAPE '!' "
      "OR c.email ILIKE $2 ESCAPE '!') ORDER BY c.name, c.id LIMIT $3";
  return sql;
}

// Gives the same three columns for the same first three parameters, with the gram as $4. The gram
// only narrows the candidates, as it is just a piece of the text, so the full pattern is tested
// again on the contact. A gram row without a contact of this manager gives NULL in that test and
// drops out.
const std::string& contactGramSearchSQL() {
  static const std::string sql =
      "SELECT g.row_id::text, g.sort_key, (SELECT COALESCE(c.company_name, c.email, '') FROM landlord_contacts c "
      "WHERE c.id = g.row_id AND c.owner_id = $1::uuid) FROM search_grams g WHERE g.owner_id = $1::uuid AND g.kind = '" +
      std::string(kContactGrams) +
      "' AND g.gram = $4 AND (SELECT c.name ILIKE $2 ESCAPE '!' OR c.company_name ILIKE $2 ESCAPE '!' OR c.email ILIKE "
      "$2 ESCAPE '!' FROM landlord_contacts c WHERE c.id = g.row_id AND c.owner_id = $1::uuid) ORDER BY g.sort_key, "
      "g.row_id LIMIT $3";
  return sql;
}

void UIPMContactSearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = searchText(req);
  std::vector<SearchHit> hits;
  // An empty search answers with an empty list and does not touch the database.
  if (text.empty()) return writeSearchHits(res, hits);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      const auto gram = searchGram(q, manager, kContactGrams, text);
      // A piece that no contact holds means no contact can hold the whole text. This return leaves
      // only the function passed to WithOwnerRead, so the empty list is still written at the end.
      if (gram && gram->holders == 0) return;
      // Without a usable gram the contacts are matched directly. Both statements return id, name
      // and detail in that order, so one loop reads either.
      auto rows = gram ? q.Query(contactGramSearchSQL(),
                                 {manager, likeContains(text), std::int64_t{kSearchResults}, gram->gram})
                       : q.Query(contactSearchSQL(), {manager, likeContains(text), std::int64_t{kSearchResults}});
      while (rows.Next()) {
        SearchHit& hit = hits.emplace_back();
        rows.Scan(hit.id, hit.name, hit.detail);
        hit.id = store::NormalizeID(hit.id);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMContactSearch", {{"owner", manager}, {"err", e.what()}});
    // The caller expects JSON here, so the error is sent as JSON too, and returning now keeps a
    // partly filled list from being sent.
    return writeJSONError(res, 500, "database error");
  }
  writeSearchHits(res, hits);
}

}  // namespace handler
