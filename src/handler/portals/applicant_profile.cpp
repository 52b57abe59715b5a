// The applicant's profile page and save, earlier addresses, referees and the completeness panel.
// Every statement names the applicant's profile; ids from paths are checked before any query.
#include "handler/portals/applicant_profile.h"

#include <optional>
#include <tuple>

#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "model/applicant_profile.h"
#include "model/dates.h"
#include "model/money.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {
namespace {

// Shared by the profile's bio and a referee's notes. A bio of 2000 characters is accepted and one
// of 2001 is refused.
constexpr std::size_t kBioChars = 2000;
// The limit the text lambdas below apply when a field gives none of its own.
constexpr std::size_t kTextChars = 200;
// Amounts beyond any real income or rent are refused rather than stored.
constexpr std::int64_t kIncomeMaxCents = 100'000'000'00;
// Counted in cents; the digit grouping sets the last two digits apart, so this is $1,000,000 a
// week. The check uses >, so exactly this amount is still accepted.
constexpr std::int64_t kWeeklyRentMaxCents = 1'000'000'00;

// One message covers each way an income is refused: text that does not parse, a negative amount
// and one above kIncomeMaxCents.
const std::string kIncomeMessage = "Annual income must be an amount in dollars, e.g. 65000.";
const std::string kRentMessage = "Weekly rent must be an amount in dollars, e.g. 550.";

// deleteOwnRow answers with this for a malformed id, an unknown id and another applicant's row, so
// the three cannot be told apart from outside.
void applicantProfileNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// Ends a post that was carried out or that failed in the database. flash is a message key, with
// "ERR:" in front for a failure; the escaping turns that colon into %3A. The target has no country
// prefix, even when the post came in under /nz or /au.
void toProfile(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, "/apply/profile?flash=" + http::QueryEscape(flash));
}

// "YYYY-MM-DD" naming a real day.
bool realDate(std::string_view s) { return s.size() == 10 && model::ParseDate(s).has_value(); }

// A whole number with an optional sign, within [lo, hi].
std::optional<int> readCount(std::string_view s, int lo, int hi) {
  size_t i = 0;
  bool neg = false;
  // Steps past a sign and notes whether it was a minus: "+4" leaves i at 1 with neg false, "-1"
  // leaves i at 1 with neg true.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) neg = s[i++] == '-';
  // Refuses an empty text, a lone sign and more than four digits. With 9999 as the largest value,
  // the int below cannot overflow. Leading zeros count as digits, so "0003" reads as 3 but "00003"
  // is refused.
  if (i == s.size() || s.size() - i > 4) return std::nullopt;
  int v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (neg) v = -v;
  // The range is tested after the sign is applied, so "-1" fails a range that starts at 0, while
  // "-0" reads as 0 and passes.
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// Dollars as the income input shows them: "85000", or "85000.50" when there are cents.
std::string dollarsInput(std::optional<long long> cents) {
  // NULL shows as an empty input, which the save writes back as NULL; a stored 0 shows as "0".
  if (!cents) return "";
  const long long c = *cents;
  // The sign is written apart from the digits because -50 / 100 is 0 and would lose it. 8500050
  // gives "85000" here.
  std::string out = (c < 0 ? "-" : "") + std::to_string((c < 0 ? -c : c) / 100);
  // The remainder needs two digits: 50 gives ".50", while 5 needs the extra zero and gives ".05".
  // Saving the page unchanged therefore keeps the cents.
  if (long long rem = (c < 0 ? -c : c) % 100; rem != 0) out += (rem < 10 ? ".0" : ".") + std::to_string(rem);
  return out;
}

// found is false for an unknown id and for a failed read alike.
struct StoredProfile {
  html::ApplicantProfileData d;
  bool found = false;
};

StoredProfile loadStored(Handler& h, std::string_view profileID) {
  StoredProfile s;
  auto& d = s.d;
  // Columns that may be NULL are scanned into optionals and given their blank values after the
  // query, as the page's own fields cannot hold a NULL.
  std::optional<std::string> dob, addr, status, employer, job, start, bio, pets, move, since;
  std::optional<long long> income, vehicles, people;
  std::optional<bool> smoker;
  bool realme = false;
  try {
    // The targets of TryScan follow the select list by position, so a column added to one must be
    // added at the same place in the other. The WHERE on the id is what limits the read to this
    // profile.
    s.found =
        h.DB->QueryRowNoRLS(
                "SELECT full_name, COALESCE(phone, ''), COALESCE(email, ''), google_email IS NOT NULL, "
                "apple_email IS NOT NULL, email_verified_at IS NOT NULL, to_char(date_of_birth, 'YYYY-MM-DD'), "
                "current_address, employment_status, employer_name, job_title, annual_income_cents, "
                "to_char(employment_start_date, 'YYYY-MM-DD'), bio, pets, smoker, vehicle_count, "
                "to_char(preferred_move_date, 'YYYY-MM-DD'), people_count, current_address_since, "
                "realme_verified_at IS NOT NULL FROM tenant_profiles WHERE id = $1::uuid",
                {std::string(profileID)})
            .TryScan(d.FullName, d.Phone, d.Email, d.GoogleLinked, d.AppleLinked, d.EmailVerified, dob, addr, status,
                     employer, job, income, start, bio, pets, smoker, vehicles, move, people, since, realme);
  } catch (const std::exception& e) {
    // The error is logged here and goes no further. Callers only see found as false, so the page
    // answers a failed read with the same 404 as an absent profile.
    logging::Error("applicant profile: load failed", {{"err", e.what()}});
    s.found = false;
  }
  d.DateOfBirth = dob.value_or("");
  d.CurrentAddress = addr.value_or("");
  d.EmploymentStatus = status.value_or("");
  d.EmployerName = employer.value_or("");
  d.JobTitle = job.value_or("");
  d.AnnualIncomeDollars = dollarsInput(income);
  d.EmploymentStartDate = start.value_or("");
  d.Bio = bio.value_or("");
  d.Pets = pets.value_or("");
  d.Smoker = smoker.value_or(false);
  // NULL vehicles show as 0 and NULL people as 1, the same values the save stores when those boxes
  // are left blank.
  d.VehicleCount = std::to_string(vehicles.value_or(0));
  d.PeopleCount = std::to_string(people.value_or(1));
  d.PreferredMoveDate = move.value_or("");
  // Read and written as plain text, unlike the other dates, which go through to_char and a ::date
  // cast.
  d.CurrentAddressSince = since.value_or("");
  d.RealMeVerified = realme;
  return s;
}

// Keeps the order of the rows. A date the row lacks arrives as an empty string, because
// loadRentalHistory turns NULL into ''.
std::vector<model::AddressPeriod> periodsOf(const std::vector<html::RentalHistoryEntry>& rows) {
  std::vector<model::AddressPeriod> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back({r.StartDate, r.EndDate});
  return out;
}

// The lists and the figures computed from them.
void fillLists(Handler& h, std::string_view profileID, html::ApplicantProfileData& d) {
  // d.CurrentAddressSince must be set before this runs, as the gaps are worked out from it
  // together with the earlier addresses.
  d.RentalHistory = loadRentalHistory(h, profileID);
  d.References = loadReferences(h, profileID);
  const auto periods = periodsOf(d.RentalHistory);
  const std::string today = applicantToday(h);
  // The months come from a query of their own, while the gaps are computed from the rows loaded
  // above.
  d.AddressHistoryMonths = applicants::LoadAddressHistoryMonths(*h.DB, profileID, h.clock().Now());
  d.AddressGaps = model::detectAddressGaps(d.CurrentAddressSince, periods, today);
}

void renderProfile(http::Response& res, const http::Request& req, const html::ApplicantProfileData& d) {
  render(res, req, [&](html::Html& out) { html::ApplicantProfilePage(out, req.ctx, d); });
}

// The profile page again (422) with the message and what was typed; nothing was written. Bytes that
// are not UTF-8 are not drawn back.
void refuseProfile(Handler& h, const http::Request& req, http::Response& res, html::ApplicantProfileData typed,
                   const std::string& message) {
  // A text field added to the profile form must be added here as well, or its raw bytes would go
  // back into the page. The pointers let one loop rewrite typed in place.
  for (std::string* v : {&typed.FullName, &typed.Phone, &typed.DateOfBirth, &typed.CurrentAddress,
                         &typed.CurrentAddressSince, &typed.Bio, &typed.Pets, &typed.VehicleCount, &typed.PeopleCount,
                         &typed.PreferredMoveDate, &typed.EmploymentStatus, &typed.EmployerName, &typed.JobTitle,
                         &typed.AnnualIncomeDollars, &typed.EmploymentStartDate})
    *v = input::AsTyped(*v);
  // The callers set at most one of the two typed rows, and a refused profile save sets neither, so
  // these blocks often do nothing.
  if (auto& t = typed.TypedHistory)
    for (std::string* v : {&t->Address, &t->LandlordName, &t->LandlordEmail, &t->LandlordPhone, &t->StartDate,
                           &t->EndDate, &t->WeeklyRentDollars, &t->ReasonForLeaving})
      *v = input::AsTyped(*v);
  if (auto& t = typed.TypedReference)
    for (std::string* v : {&t->RefType, &t->Name, &t->Email, &t->Phone, &t->Relationship, &t->Notes})
      *v = input::AsTyped(*v);
  // The posted forms do not carry the lists, so they are read again for the page.
  fillLists(h, req.ctx.profileID, typed);
  typed.ErrMsg = message;
  res.status = 422;
  renderProfile(res, req, typed);
}

// Turns a blank box into SQL NULL, so clearing a field and saving removes the stored value instead
// of leaving ''.
std::optional<std::string> nullIfEmpty(std::string v) {
  if (v.empty()) return std::nullopt;
  return v;
}

}  // namespace

namespace {
// The applicant's date at an instant: New Zealand's.
std::string applicantDate(runtime::TimePoint t) {
  // Built on the first call and kept, so the zone is looked up once. The calendar day can differ
  // from UTC's: 12:30 UTC on 14 March 2025 is already 01:30 on 15 March in Auckland.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  return nz.DateText(t);
}
}  // namespace

std::string applicantToday(const Handler& h) { return applicantDate(h.clock().Now()); }

// Newest start date first, with undated rows last. A failed read is logged and the rows collected
// so far are returned, so the page can still be drawn.
std::vector<html::RentalHistoryEntry> loadRentalHistory(Handler& h, std::string_view profileID) {
  std::vector<html::RentalHistoryEntry> out;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT id::text, address, COALESCE(landlord_name, ''), COALESCE(landlord_email, ''), "
        "COALESCE(landlord_phone, ''), COALESCE(to_char(start_date, 'YYYY-MM-DD'), ''), "
        "COALESCE(to_char(end_date, 'YYYY-MM-DD'), ''), COALESCE(weekly_rent_cents, 0), "
        "COALESCE(reason_for_leaving, ''), to_char(created_at, 'DD Mon YYYY') FROM tenant_rental_history "
        "WHERE tenant_profile_id = $1::uuid ORDER BY start_date DESC NULLS LAST, created_at DESC",
        {std::string(profileID)});
    while (rows.Next()) {
      html::RentalHistoryEntry e;
      long long rent = 0;
      // A row that does not scan is skipped. The entry is local to this round, so nothing
      // half-filled reaches the list.
      try {
        rows.Scan(e.ID, e.Address, e.LandlordName, e.LandlordEmail, e.LandlordPhone, e.StartDate, e.EndDate, rent,
                  e.ReasonForLeaving, e.CreatedAt);
      } catch (const store::ScanError&) {
        continue;
      }
      // Whole dollars only: 55099 cents show as "550". NULL was read as 0, so an unknown rent and
      // a rent of 0 both leave the text empty.
      if (rent > 0) e.WeeklyRentDollars = std::to_string(rent / 100);
      out.push_back(std::move(e));
    }
  } catch (const std::exception& e) {
    logging::Warn("loadRentalHistory: read failed", {{"err", e.what()}});
  }
  return out;
}

// Newest first, with the id settling ties so that referees added at the same instant keep a steady
// order. Errors are handled as in loadRentalHistory.
std::vector<html::ReferenceEntry> loadReferences(Handler& h, std::string_view profileID) {
  std::vector<html::ReferenceEntry> out;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT id::text, ref_type, name, COALESCE(email, ''), COALESCE(phone, ''), COALESCE(relationship, ''), "
        "COALESCE(notes, ''), to_char(created_at, 'DD Mon YYYY') FROM tenant_references "
        "WHERE tenant_profile_id = $1::uuid ORDER BY created_at DESC, id",
        {std::string(profileID)});
    while (rows.Next()) {
      html::ReferenceEntry e;
      try {
        rows.Scan(e.ID, e.RefType, e.Name, e.Email, e.Phone, e.Relationship, e.Notes, e.CreatedAt);
      } catch (const store::ScanError&) {
        continue;
      }
      out.push_back(std::move(e));
    }
  } catch (const std::exception& e) {
    logging::Warn("loadReferences: read failed", {{"err", e.what()}});
  }
  return out;
}

model::Completeness loadProfileCompleteness(store::Querier& q, std::string_view profileID, runtime::TimePoint now) {
  model::CompletenessInput in;
  std::optional<std::string> name, phone, dob, addr, bio, status;
  std::optional<long long> income;
  // Bound as $3, the number handed to HasProofOfIncomeSQL below. In the same way
  // applicantDate(now) is $2 for AddressHistoryMonthsSQL, so the numbers and the argument list
  // must change together.
  const std::string bankSince = applicants::BankVerifiedSince(now);
  if (q.QueryRow("SELECT p.full_name, p.phone, to_char(p.date_of_birth, 'YYYY-MM-DD'), p.current_address, p.bio, "
                 "p.employment_status, p.annual_income_cents, p.email_verified_at IS NOT NULL, " +
                     applicants::AddressHistoryMonthsSQL("p", 2) +
                     ", (SELECT COUNT(*) FROM tenant_references r WHERE r.tenant_profile_id = p.id), " +
                     applicants::HasIdentityDocumentSQL("p") + ", " + applicants::HasProofOfIncomeSQL("p", 3) +
                     " FROM tenant_profiles p WHERE p.id = $1::uuid",
                 {std::string(profileID), applicantDate(now), bankSince})
          .TryScan(name, phone, dob, addr, bio, status, income, in.emailVerified, in.addressHistoryMonths,
                   in.referenceCount, in.hasIDDoc, in.hasIncomeProof)) {
    // A NULL column is handed on as '' or 0, so NULL and blank are judged alike. When no row is
    // found, the figure is that of an empty profile.
    in.fullName = name.value_or("");
    in.phone = phone.value_or("");
    in.dateOfBirth = dob.value_or("");
    in.currentAddress = addr.value_or("");
    in.bio = bio.value_or("");
    in.employmentStatus = status.value_or("");
    in.annualIncomeCents = income.value_or(0);
  }
  return model::calcProfileCompletenessDetails(in);
}

model::Completeness loadProfileCompleteness(Handler& h, std::string_view profileID) {
  // Starts as the figure of an empty profile, so a read that throws leaves that answer standing.
  model::Completeness c = model::calcProfileCompletenessDetails({});
  try {
    h.DB->WithProfileRead(profileID,
                          [&](store::Querier& q) { c = loadProfileCompleteness(q, profileID, h.clock().Now()); });
  } catch (const std::exception& e) {
    logging::Warn("loadProfileCompleteness: read failed", {{"err", e.what()}});
  }
  return c;
}

void UIApplicantProfilePage(Handler& h, http::Request& req, http::Response& res) {
  StoredProfile s = loadStored(h, req.ctx.profileID);
  if (!s.found) {
    res.status = 404;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = "Profile not found";
    return;
  }
  // Needs the stored current_address_since, so it comes after loadStored and after the check that
  // a profile was found.
  fillLists(h, req.ctx.profileID, s.d);
  // toProfile puts its message key in flash. flashErr serves other redirects to this page, such as
  // the return from RealMe.
  s.d.Flash = req.Query("flash");
  s.d.ErrMsg = req.Query("flashErr");
  renderProfile(res, req, s.d);
}

// Reads the whole form; a value that does not read refuses the save and the form comes back as
// typed, with the field's message. The identity lock is part of the one UPDATE, so a verification
// that lands during the save keeps its name and date of birth.
void UIApplicantProfileUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  // Collects the refusals of all the reads below. Reading goes on after a refusal, so that typed
  // ends up with the whole form.
  input::Form c(req);
  auto text = [&](std::string_view name, std::string_view label, std::size_t max = kTextChars) {
    return model::TrimSpace(c.Text({name, label, max}));
  };
  const std::string fullName = text("full_name", "Full name");
  // Runs only while nothing has been refused, so a name that Text itself refused is not also
  // reported as blank.
  if (c.ok() && fullName.empty()) c.Refuse("full_name", i18n::T(req.ctx.locale, "flash.full_name_required"));
  html::ApplicantProfileData typed;
  typed.FullName = fullName;
  typed.Phone = text("phone", "Phone", input::kPhoneChars);
  typed.DateOfBirth = text("date_of_birth", "Date of birth", 10);
  typed.CurrentAddress = text("current_address", "Current address");
  typed.CurrentAddressSince = text("current_address_since", "Moved in", 10);
  typed.Bio = text("bio", "About me", kBioChars);
  typed.Pets = text("pets", "Pets");
  // A browser sends nothing for an unticked box, so absence has to mean false. The match is exact:
  // "TRUE" does not count as ticked.
  typed.Smoker = req.FormValue("smoker") == "on" || req.FormValue("smoker") == "true";
  typed.VehicleCount = text("vehicle_count", "Vehicles", 10);
  typed.PeopleCount = text("people_count", "People moving in", 10);
  typed.PreferredMoveDate = text("preferred_move_date", "Preferred move date", 10);
  typed.EmploymentStatus = c.OneOf({"employment_status", "Employment status", 50}, model::kEmploymentStatuses);
  typed.EmployerName = text("employer_name", "Employer");
  typed.JobTitle = text("job_title", "Job title");
  typed.AnnualIncomeDollars = text("annual_income", "Annual income", 50);
  typed.EmploymentStartDate = text("employment_start_date", "Employment start", 10);

  // The table holds pointers into typed, so the loop checks the very strings that are later stored
  // or drawn back.
  const std::tuple<std::string_view, std::string_view, const std::string*> dates[] = {
      {"date_of_birth", "Date of birth", &typed.DateOfBirth},
      {"current_address_since", "Moved in", &typed.CurrentAddressSince},
      {"preferred_move_date", "Preferred move date", &typed.PreferredMoveDate},
      {"employment_start_date", "Employment start", &typed.EmploymentStartDate}};
  // A blank date passes and is stored as NULL. "2023-02-29" has the right shape but names no real
  // day, and is refused.
  for (auto [name, label, v] : dates)
    if (!v->empty() && !realDate(*v)) c.Refuse(name, std::string(label) + ": enter a date as YYYY-MM-DD.");
  // Adds what the loop does not check: a real day can still be no birth date, such as one in 2099
  // or in 1850.
  c.BirthDate({"date_of_birth", "Date of birth"}, typed.DateOfBirth, h.clock().Now());
  // A blank box means 0 vehicles, and below it 1 person. Text that does not read gives an empty
  // optional, which is then refused.
  std::optional<int> vehicles = typed.VehicleCount.empty() ? std::optional(0) : readCount(typed.VehicleCount, 0, 20);
  if (!vehicles) c.Refuse("vehicle_count", "Vehicles must be a whole number from 0 to 20.");
  std::optional<int> people = typed.PeopleCount.empty() ? std::optional(1) : readCount(typed.PeopleCount, 1, 20);
  if (!people) c.Refuse("people_count", "People moving in must be a whole number from 1 to 20.");
  // Stays empty for a blank box and is then stored as NULL, which is not the same as a typed 0.
  std::optional<std::int64_t> income;
  if (!typed.AnnualIncomeDollars.empty()) {
    income = model::ParseTypedMoneyCents(typed.AnnualIncomeDollars);
    // income is dereferenced only once it is known to hold a value, so the first test must stay
    // first. 0 and kIncomeMaxCents itself are accepted.
    if (!income || *income < 0 || *income > kIncomeMaxCents) c.Refuse("annual_income", kIncomeMessage);
  }
  // Nothing has been written yet. The e-mail address and the sign-in marks are not posted, so they
  // are copied from the stored profile before the form is drawn again.
  if (auto r = c.refusal()) {
    StoredProfile s = loadStored(h, profile);
    typed.Email = s.d.Email;
    typed.GoogleLinked = s.d.GoogleLinked;
    typed.AppleLinked = s.d.AppleLinked;
    typed.EmailVerified = s.d.EmailVerified;
    return refuseProfile(h, req, res, std::move(typed), r->message);
  }
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // vehicles and people hold values here, since an empty one was refused above. Apart from the
      // two locked columns, a field left out of the post goes back to its blank value: phone
      // becomes NULL, smoker false, people_count 1.
      q.Exec(
          "UPDATE tenant_profiles SET "
          "full_name = CASE WHEN realme_verified_at IS NULL THEN $2 ELSE full_name END, "
          "date_of_birth = CASE WHEN realme_verified_at IS NULL THEN $3::date ELSE date_of_birth END, "
          "phone = $4, current_address = $5, current_address_since = $6, bio = $7, pets = $8, smoker = $9, "
          "vehicle_count = $10, preferred_move_date = $11::date, people_count = $12, employment_status = $13, "
          "employer_name = $14, job_title = $15, annual_income_cents = $16, employment_start_date = $17::date, "
          "updated_at = $18 WHERE id = $1::uuid",
          {profile, typed.FullName, nullIfEmpty(typed.DateOfBirth), nullIfEmpty(typed.Phone),
           nullIfEmpty(typed.CurrentAddress), nullIfEmpty(typed.CurrentAddressSince), nullIfEmpty(typed.Bio),
           nullIfEmpty(typed.Pets), typed.Smoker, *vehicles, nullIfEmpty(typed.PreferredMoveDate), *people,
           nullIfEmpty(typed.EmploymentStatus), nullIfEmpty(typed.EmployerName), nullIfEmpty(typed.JobTitle), income,
           nullIfEmpty(typed.EmploymentStartDate), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    // The detail goes to the log only. The applicant gets the error flash, and the page they land
    // on is read from the database again.
    logging::Error("applicant profile update failed", {{"err", e.what()}});
    return toProfile(res, req, "ERR:flash.could_not_update_profile");
  }
  toProfile(res, req, "flash.profile_updated");
}

// The stored profile with an address or referee form that was refused.
void refuseProfileRow(Handler& h, const http::Request& req, http::Response& res,
                      std::optional<html::RentalHistoryEntry> history, std::optional<html::ReferenceEntry> reference,
                      const std::string& message) {
  // Starts from the stored profile, so the main form shows saved values and only the refused row's
  // form shows typed ones.
  StoredProfile s = loadStored(h, req.ctx.profileID);
  s.d.TypedHistory = std::move(history);
  s.d.TypedReference = std::move(reference);
  refuseProfile(h, req, res, std::move(s.d), message);
}

// Follows the profile save: read the whole form, then either draw it again or write once and
// redirect.
void UIApplicantRentalHistoryAdd(Handler& h, http::Request& req, http::Response& res) {
  input::Form c(req);
  auto text = [&](std::string_view name, std::string_view label, std::size_t max = kTextChars) {
    return model::TrimSpace(c.Text({name, label, max}));
  };
  html::RentalHistoryEntry t;
  t.Address = text("address", "Address");
  if (c.ok() && t.Address.empty()) c.Refuse("address", i18n::T(req.ctx.locale, "flash.address_required"));
  t.LandlordName = text("landlord_name", "Landlord name", input::kNameChars);
  // email is the value to store. The typed text is read separately on the next line, because a
  // refused address must still be shown as it was typed.
  const std::optional<std::string> email = c.Email({"landlord_email", "Landlord email", input::kEmailChars});
  t.LandlordEmail = model::TrimSpace(req.FormValue("landlord_email"));
  t.LandlordPhone = text("landlord_phone", "Landlord phone", input::kPhoneChars);
  t.StartDate = text("start_date", "Start date", 10);
  t.EndDate = text("end_date", "End date", 10);
  t.WeeklyRentDollars = text("weekly_rent", "Weekly rent", 50);
  t.ReasonForLeaving = text("reason_for_leaving", "Reason for leaving");
  if (!t.StartDate.empty() && !realDate(t.StartDate)) c.Refuse("start_date", "Start date: enter a date as YYYY-MM-DD.");
  if (!t.EndDate.empty() && !realDate(t.EndDate)) c.Refuse("end_date", "End date: enter a date as YYYY-MM-DD.");
  // A blank rent stays empty and is stored as NULL; a typed 0 is stored as 0.
  std::optional<std::int64_t> rent;
  if (!t.WeeklyRentDollars.empty()) {
    rent = model::ParseTypedMoneyCents(t.WeeklyRentDollars);
    if (!rent || *rent < 0 || *rent > kWeeklyRentMaxCents) c.Refuse("weekly_rent", kRentMessage);
  }
  // t is moved only on this path, which returns, so the insert below still has it whole.
  if (auto r = c.refusal()) return refuseProfileRow(h, req, res, std::move(t), std::nullopt, r->message);
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The profile id comes from the request's context, not from the form. created_at is the
      // handler's clock, not the database's.
      q.Exec(
          "INSERT INTO tenant_rental_history (id, tenant_profile_id, address, landlord_name, landlord_email, "
          "landlord_phone, start_date, end_date, weekly_rent_cents, reason_for_leaving, created_at) VALUES "
          "($1::uuid, $2::uuid, $3, $4, $5, $6, $7::date, $8::date, $9, $10, $11)",
          {runtime::New(), req.ctx.profileID, t.Address, nullIfEmpty(t.LandlordName), email,
           nullIfEmpty(t.LandlordPhone), nullIfEmpty(t.StartDate), nullIfEmpty(t.EndDate), rent,
           nullIfEmpty(t.ReasonForLeaving), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant rental history add failed", {{"err", e.what()}});
    return toProfile(res, req, "ERR:flash.could_not_add_rental_history");
  }
  toProfile(res, req, "flash.rental_history_added");
}

void UIApplicantReferenceAdd(Handler& h, http::Request& req, http::Response& res) {
  input::Form c(req);
  auto text = [&](std::string_view name, std::string_view label, std::size_t max = kTextChars) {
    return model::TrimSpace(c.Text({name, label, max}));
  };
  html::ReferenceEntry t;
  t.Name = text("ref_name", "Name", input::kNameChars);
  // A post without a type is stored as "personal", the fallback given as the last argument.
  t.RefType = c.OneOf({"ref_type", "Type", 20}, model::kReferenceTypes, "personal");
  const std::optional<std::string> email = c.Email({"ref_email", "Email", input::kEmailChars});
  t.Email = model::TrimSpace(req.FormValue("ref_email"));
  t.Phone = text("ref_phone", "Phone", input::kPhoneChars);
  t.Relationship = text("relationship", "Relationship");
  t.Notes = text("ref_notes", "Notes", kBioChars);
  // This check and the next come after all the reads and only when none was refused, so an
  // overlong note is reported before a blank name.
  if (c.ok() && t.Name.empty()) c.Refuse("ref_name", i18n::T(req.ctx.locale, "flash.reference_name_required"));
  // Either contact will do. A refused e-mail address has already made ok() false, so an empty
  // email here means none was given.
  if (c.ok() && !email && t.Phone.empty())
    c.Refuse("ref_email", i18n::T(req.ctx.locale, "flash.reference_contact_required"));
  if (auto r = c.refusal()) return refuseProfileRow(h, req, res, std::nullopt, std::move(t), r->message);
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name, email, phone, relationship, notes, "
          "created_at) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, $8, $9)",
          {runtime::New(), req.ctx.profileID, t.RefType, t.Name, email, nullIfEmpty(t.Phone),
           nullIfEmpty(t.Relationship), nullIfEmpty(t.Notes), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant reference add failed", {{"err", e.what()}});
    return toProfile(res, req, "ERR:flash.could_not_add_reference");
  }
  toProfile(res, req, "flash.reference_added");
}

namespace {

// One row of the applicant's own, removed; another applicant's row or an unknown id changes
// nothing and answers 404; a database failure answers the error flash.
void deleteOwnRow(Handler& h, http::Request& req, http::Response& res, std::string_view table, std::string_view done,
                  std::string_view failed) {
  const std::string id = req.Param("id");
  // Checked before the query because the ::uuid cast would turn a malformed id into a database
  // error, and so into the error flash instead of a 404.
  if (!runtime::Valid(id)) return applicantProfileNotFound(res);
  std::int64_t removed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The table name is joined into the SQL because a placeholder cannot stand for one, so it
      // must stay a literal from the callers and never come from the request. The second condition
      // keeps the delete to the applicant's own rows. NormalizeID lets an id in capitals find its
      // row.
      removed = q.Exec("DELETE FROM " + std::string(table) + " WHERE id = $1::uuid AND tenant_profile_id = $2::uuid",
                       {store::NormalizeID(id), req.ctx.profileID});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant profile: delete failed", {{"table", std::string(table)}, {"err", e.what()}});
    return toProfile(res, req, "ERR:" + std::string(failed));
  }
  if (removed == 0) return applicantProfileNotFound(res);
  toProfile(res, req, done);
}

}  // namespace

// The table and both message keys are fixed here; only the row's id comes from the request.
void UIApplicantRentalHistoryDelete(Handler& h, http::Request& req, http::Response& res) {
  deleteOwnRow(h, req, res, "tenant_rental_history", "flash.rental_history_removed",
               "flash.could_not_remove_rental_history");
}

void UIApplicantReferenceDelete(Handler& h, http::Request& req, http::Response& res) {
  deleteOwnRow(h, req, res, "tenant_references", "flash.reference_removed", "flash.could_not_remove_reference");
}

void UIApplicantCompleteness(Handler& h, http::Request& req, http::Response& res) {
  const model::Completeness c = loadProfileCompleteness(h, req.ctx.profileID);
  res.status = 200;
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  // A full profile still answers 200, but with an empty body, so nothing is left to show in the
  // panel's place.
  if (c.percent >= 100) {
    res.body.clear();
    return;
  }
  html::Html out;
  // Writes the panel alone, without the page layout around it.
  html::ProfileCompletenessBar(out, req.ctx, c.percent, c.missing);
  res.body = out.take();
}

}  // namespace handler
