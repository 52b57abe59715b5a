// The tenancy pages and posts (list, form, create, update, bond top-up request), the loaders of
// current tenancies with their arrears, and the tenancy JSON API.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arrears/arrears.h"
#include "arrears/tenancy.h"
#include "handler/handler.h"
#include "handler/input.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/tenancies/tenancies.h"

namespace html {
struct ListPageView;
}

namespace handler {

// The tenancy's text and enumerated fields, read alike by the form and the JSON API.
namespace tenancyfields {
inline constexpr input::Field kBondReference{"bond_reference", "Bond reference", 100};
inline constexpr input::Field kPetBondReference{"pet_bond_reference", "Pet bond reference", 100};
inline constexpr input::Field kInsuranceProvider{"tenant_insurance_provider", "Insurance provider", 200};
inline constexpr input::Field kInsurancePolicy{"tenant_insurance_policy", "Insurance policy", 200};
inline constexpr input::Field kNotes{"notes", "Notes", input::kNotesChars};
inline constexpr input::Field kTribunalCaseRef{"tribunal_case_ref", "Tribunal case reference", 100};
inline constexpr input::Field kTexts[] = {kBondReference, kPetBondReference, kInsuranceProvider, kInsurancePolicy,
                                          kNotes};
inline constexpr input::Field kPaymentFrequency{"payment_frequency", "Payment frequency", 20};
inline constexpr input::Field kTenancyType{"tenancy_type", "Tenancy type", 20};
inline constexpr std::string_view kFrequencies[] = {"weekly", "fortnightly", "monthly"};
inline constexpr std::string_view kTenancyTypes[] = {"periodic", "fixed"};
inline constexpr input::Field kStartDate{"start_date", "Start date", 10};
inline constexpr input::Field kEndDate{"end_date", "End date", 10};
inline constexpr input::Field kArrearsFrom{"arrears_from", "Arrears from", 10};
inline constexpr input::Field kNoticeDate{"notice_given_date", "Notice date", 10};
inline constexpr input::Field kBondCents{"bond_amount_cents", "Bond", 0};
// Bonds: the most the form and the API take.
inline constexpr std::int64_t kMaxBondCents = 1'000'000'00;  // $1,000,000
}  // namespace tenancyfields

// GET /app/tenancies
void UITenanciesList(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/new
void UITenancyNew(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/{id}/edit
void UITenancyEdit(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies
void UITenancyCreate(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}
void UITenancyUpdate(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}/bond-topup-notify: asks the tenant by mail to top the bond up to the
// maximum of the owner's jurisdiction; logged in the communications log and reported as sent only
// when the mail went out.
void UIBondTopupNotify(Handler& h, http::Request& req, http::Response& res);

// The owner's current tenancies with rent in force, by address, with their arrears. Fills of the
// embedded tenancy only ID, PropertyID, StartDate, EndDate and ArrearsFrom. Without names,
// AllTenantNames is left empty and no tenant row is read (fillTenantNames fills the rows shown).
// Two statements whatever the number of tenancies (the tenancies with their payment totals; their
// properties' rent schedules). Throws the store's errors (no rows are returned then).
std::vector<html::TenancyRow> loadActiveTenancyRows(Handler& h, std::string_view ownerID, bool withNames = true);

// The arrears page's figures over every tenancy loadActiveTenancyRows gives, and the rows of one
// page of them (page from 1, cut to the last; Page is the page shown) with their tenant names, the
// same rows and figures. Only the tenancies that may owe (arrears::MayOwe on the kept rows: not yet known to
// be settled up to today, or with a rent change after today) and the page's rows are read in full;
// the others are counted from the kept rows. Throws the store's errors.
struct ArrearsOverview {
  std::int64_t Active = 0, InArrears = 0, ArrearsCents = 0;
  int Page = 1;
  std::vector<html::TenancyRow> Rows;
};
ArrearsOverview loadArrearsOverview(Handler& h, std::string_view ownerID, int page);

// One page (from 1, cut to the last) of the rows of loadActiveTenancyRows with arrears above 0, in
// its order, with the same figures and their tenant names; list gets their number and the page
// (html::listPageRange). Only the tenancies that may owe without a kept figure for every today and
// the page's rows are worked out in full; the others that owe are counted and ordered by their
// kept figures. Throws the store's errors.
std::vector<html::TenancyRow> loadTenanciesInArrearsPage(Handler& h, std::string_view ownerID, html::ListPageView& list,
                                                         int page);

// Sets AllTenantNames (tenancy::kTenantNamesSQL) of the given rows of the owner's tenancies, in one statement.
// Throws the store's errors.
void fillTenantNames(Handler& h, std::string_view ownerID, std::span<html::TenancyRow> rows);
// The same inside the caller's owner-scope transaction.
void fillTenantNames(store::Querier& q, std::span<html::TenancyRow> rows);

// Fills ArrearsCents and DaysInArrears of the rows that are current and have rent, as of today in
// the owner's jurisdiction, each period charged at the rent in force for it. Other rows keep their
// values. The payments that count are the tenancy's matched credits on or after its arrears-from
// date when it has one, else all of them (rent paid ahead of the start counts), as in the rent
// ledger; they are read as the totals the money module keeps (money::paymentTotalsJoinSQL). Two statements whatever the
// number of rows (totals; rent schedules); none for no rows. Throws the store's errors
// ("arrears: ...") before any row is changed.
void loadTenanciesArrears(Handler& h, std::string_view ownerID, std::vector<html::TenancyRow>& rows);

// The arrears of every current tenancy of the owner (end date today or later, as TenancyIsActive
// has it) whose rent in force on the later of today and its start is above 0, keyed by the
// tenancy id in lower case: the same figures as loadTenanciesArrears, from two statements (over
// the kept payment totals (paid_cents); over the rent schedules). Tenancies without rent or with an
// unreadable start are left out. Throws the store's errors ("arrears: ...").
std::unordered_map<std::string, arrears::ArrearsResult> loadOwnerArrears(Handler& h, std::string_view ownerID);

// A tenancy's arrears figures (src/arrears/tenancy.h), by the names the handlers use.
using arrears::currentTenancyArrears;
using arrears::currentTenancyRent;
using arrears::RentInForce;
using arrears::TenancyArrearsBasis;

// The same figures for one tenancy of the owner, from two statements: nullopt when it is not the
// owner's, a draft, not current, without rent or with an unreadable start. Throws the store's errors.
std::optional<arrears::ArrearsResult> loadTenancyArrears(Handler& h, std::string_view ownerID,
                                                         std::string_view tenancyID);

// JSON API mounted at /tenancies: GET /, POST /, GET /{id}, PUT /{id}.
// GET / answers one page, newest start first: `limit` rows (default kTenancyPageDefault, at most
// kTenancyPageMax), after `cursor`; when more rows follow, the X-Next-Cursor header holds the
// cursor of the next page.
inline constexpr int kTenancyPageDefault = 100;
// Rows a page of the tenancies list page shows (GET /app/tenancies?after=<cursor>).
inline constexpr int kTenancyListPage = 50;
inline constexpr int kTenancyPageMax = 500;
void ListTenancies(Handler& h, http::Request& req, http::Response& res);
void CreateTenancy(Handler& h, http::Request& req, http::Response& res);
void GetTenancy(Handler& h, http::Request& req, http::Response& res);
void UpdateTenancy(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
