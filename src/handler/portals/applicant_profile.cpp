// The applicant's profile page and save, earlier addresses, referees and the completeness panel.
// Every statement names the applicant's profile; ids from paths are checked before any query.
#include "handler/portals/applicant_profile.h"

#include <optional>

#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "model/dates.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {
namespace {

constexpr std::size_t kBioChars = 2000;
constexpr std::size_t kTextChars = 200;

const std::string kIncomeMessage = "Annual income must be an amount in dollars, e.g. 65000.";
const std::string kRentMessage = "Weekly rent must be an amount in dollars, e.g. 550.";

void applicantProfileNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

void toProfile(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, "/apply/profile?flash=" + http::QueryEscape(flash));
}

// "YYYY-MM-DD" naming a real day.
bool realDate(std::string_view s) { return s.size() == 10 && model::ParseDate(s).has_value(); }

// A whole number with an optional sign, within [lo, hi].
std::optional<int> readCount(std::string_view s, int lo, int hi) {
  size_t i = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) neg = s[i++] == '-';
  if (i == s.size() || s.size() - i > 4) return std::nullopt;
  int v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// Dollars as the income input shows them: "85000", or "85000.50" when there are cents.
std::string dollarsInput(std::optional<long long> cents) {
  if (!cents) return "";
  const long long c = *cents;
  std::string out = (c < 0 ? "-" : "") + std::to_string((c < 0 ? -c : c) / 100);
  if (long long rem = (c < 0 ? -c : c) % 100; rem != 0) out += (rem < 10 ? ".0" : ".") + std::to_string(rem);
  return out;
}

struct StoredProfile {
  html::ApplicantProfileData d;
  bool found = false;
};

StoredProfile loadStored(Handler& h, std::string_view profileID) {
  StoredProfile s;
  auto& d = s.d;
  std::optional<std::string> dob, addr, status, employer, job, start, bio, pets, move, since;
  std::optional<long long> income, vehicles, people;
  std::optional<bool> smoker;
  bool realme = false;
  try {
    s.found = h.DB->QueryRowNoRLS(
                      "SELECT full_name, COALESCE(phone, ''), COALESCE(email, ''), google_email IS NOT NULL, "
                      "apple_email IS NOT NULL, email_verified_at IS NOT NULL, to_char(date_of_birth, 'YYYY-MM-DD'), "
                      "current_address, employment_status, employer_name, job_title, annual_income_cents, "
                      "to_char(employment_start_date, 'YYYY-MM-DD'), bio, pets, smoker, vehicle_count, "
                      "to_char(preferred_move_date, 'YYYY-MM-DD'), people_count, current_address_since, "
                      "realme_verified_at IS NOT NULL FROM tenant_profiles WHERE id = $1::uuid",
                      {std::string(profileID)})
                  .TryScan(d.FullName, d.Phone, d.Email, d.GoogleLinked, d.AppleLinked, d.EmailVerified, dob, addr,
                           status, employer, job, income, start, bio, pets, smoker, vehicles, move, people, since,
                           realme);
  } catch (const std::exception& e) {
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
  d.VehicleCount = std::to_string(vehicles.value_or(0));
  d.PeopleCount = std::to_string(people.value_or(1));
  d.PreferredMoveDate = move.value_or("");
  d.CurrentAddressSince = since.value_or("");
  d.RealMeVerified = realme;
  return s;
}

std::vector<model::AddressPeriod> periodsOf(const std::vector<html::RentalHistoryEntry>& rows) {
  std::vector<model::AddressPeriod> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back({r.StartDate, r.EndDate});
  return out;
}

// The lists and the figures computed from them.
void fillLists(Handler& h, std::string_view profileID, html::ApplicantProfileData& d) {
  d.RentalHistory = loadRentalHistory(h, profileID);
  d.References = loadReferences(h, profileID);
  const auto periods = periodsOf(d.RentalHistory);
  const std::string today = applicantToday(h);
  d.AddressHistoryMonths = applicants::LoadAddressHistoryMonths(*h.DB, profileID, h.clock().Now());
  d.AddressGaps = model::detectAddressGaps(d.CurrentAddressSince, periods, today);
}

void renderProfile(http::Response& res, const http::Request& req, const html::ApplicantProfileData& d) {
  render(res, req, [&](html::Html& out) { html::ApplicantProfilePage(out, req.ctx, d); });
}

std::string trimmed(const http::Request& req, std::string_view name) { return model::TrimSpace(req.FormValue(name)); }

// The first refusal of a text's cap, worded as the house's readers word it.
void capText(input::Check& c, std::string_view name, std::string_view label, const std::string& v,
             std::size_t max = kTextChars) {
  c.Text({name, label, max}, v);
}

std::optional<std::string> nullIfEmpty(std::string v) {
  if (v.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::string applicantToday(const Handler& h) {
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  return nz.DateText(h.clock().Now());
}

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
      try {
        rows.Scan(e.ID, e.Address, e.LandlordName, e.LandlordEmail, e.LandlordPhone, e.StartDate, e.EndDate, rent,
                  e.ReasonForLeaving, e.CreatedAt);
      } catch (const store::ScanError&) {
        continue;
      }
      if (rent > 0) e.WeeklyRentDollars = std::to_string(rent / 100);
      out.push_back(std::move(e));
    }
  } catch (const std::exception& e) {
    logging::Warn("loadRentalHistory: read failed", {{"err", e.what()}});
  }
  return out;
}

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

model::Completeness loadProfileCompleteness(Handler& h, std::string_view profileID) {
  const std::string id(profileID);
  model::CompletenessInput in;
  auto guarded = [&](const char* what, auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      logging::Warn("loadProfileCompleteness: read failed", {{"read", what}, {"err", e.what()}});
    }
  };
  guarded("profile", [&] {
    std::optional<std::string> phone, dob, addr, bio, status;
    std::optional<long long> income;
    std::optional<std::string> name;
    bool verified = false;
    if (h.DB->QueryRowNoRLS("SELECT full_name, phone, to_char(date_of_birth, 'YYYY-MM-DD'), current_address, bio, "
                            "employment_status, annual_income_cents, email_verified_at IS NOT NULL "
                            "FROM tenant_profiles WHERE id = $1::uuid",
                            {id})
            .TryScan(name, phone, dob, addr, bio, status, income, verified)) {
      in.fullName = name.value_or("");
      in.phone = phone.value_or("");
      in.dateOfBirth = dob.value_or("");
      in.currentAddress = addr.value_or("");
      in.bio = bio.value_or("");
      in.employmentStatus = status.value_or("");
      in.annualIncomeCents = income.value_or(0);
      in.emailVerified = verified;
    }
  });
  guarded("address history", [&] { in.addressHistoryMonths = applicants::LoadAddressHistoryMonths(*h.DB, id, h.clock().Now()); });
  guarded("references", [&] {
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM tenant_references WHERE tenant_profile_id = $1::uuid", {id})
        .TryScan(in.referenceCount);
  });
  bool proofDoc = false, bankIncome = false;
  // Whether a one-row probe finds its row.
  auto exists = [&](std::string_view sql, store::Args args) {
    int one = 0;
    return h.DB->QueryRowNoRLS(sql, args).TryScan(one);
  };
  guarded("id document", [&] {
    in.hasIDDoc = exists("SELECT 1 FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid AND "
                                      "doc_type IN ('id_passport', 'id_licence') LIMIT 1",
                          {id});
  });
  guarded("income proof", [&] {
    proofDoc = exists("SELECT 1 FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid AND "
                                   "doc_type = 'proof_income' LIMIT 1",
                      {id});
  });
  guarded("bank income", [&] {
    const auto cutoff = std::chrono::floor<std::chrono::days>(h.clock().Now()) - std::chrono::days(90);
    bankIncome = exists("SELECT 1 FROM applicant_income_transactions WHERE tenant_profile_id = $1::uuid AND "
                                     "hidden = false AND txn_date >= $2 LIMIT 1",
                        {id, store::FormatTime(cutoff).substr(0, 10)});
  });
  in.hasIncomeProof = proofDoc || bankIncome;
  return model::calcProfileCompletenessDetails(in);
}

void UIApplicantProfilePage(Handler& h, http::Request& req, http::Response& res) {
  StoredProfile s = loadStored(h, req.ctx.profileID);
  if (!s.found) {
    res.status = 404;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = "Profile not found";
    return;
  }
  fillLists(h, req.ctx.profileID, s.d);
  s.d.Flash = req.Query("flash");
  s.d.ErrMsg = req.Query("flashErr");
  renderProfile(res, req, s.d);
}

// Reads the whole form; a value that does not read refuses the save and the form comes back as
// typed, with the field's message. The identity lock is part of the one UPDATE, so a verification
// that lands during the save keeps its name and date of birth.
void UIApplicantProfileUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  const std::string fullName = trimmed(req, "full_name");
  if (fullName.empty()) return toProfile(res, req, "flash.full_name_required");
  html::ApplicantProfileData typed;
  typed.FullName = fullName;
  typed.Phone = trimmed(req, "phone");
  typed.DateOfBirth = trimmed(req, "date_of_birth");
  typed.CurrentAddress = trimmed(req, "current_address");
  typed.CurrentAddressSince = trimmed(req, "current_address_since");
  typed.Bio = trimmed(req, "bio");
  typed.Pets = trimmed(req, "pets");
  typed.Smoker = req.FormValue("smoker") == "on" || req.FormValue("smoker") == "true";
  typed.VehicleCount = trimmed(req, "vehicle_count");
  typed.PeopleCount = trimmed(req, "people_count");
  typed.PreferredMoveDate = trimmed(req, "preferred_move_date");
  typed.EmploymentStatus = trimmed(req, "employment_status");
  typed.EmployerName = trimmed(req, "employer_name");
  typed.JobTitle = trimmed(req, "job_title");
  typed.AnnualIncomeDollars = trimmed(req, "annual_income");
  typed.EmploymentStartDate = trimmed(req, "employment_start_date");

  input::Check c;
  capText(c, "full_name", "Full name", typed.FullName);
  capText(c, "phone", "Phone", typed.Phone);
  capText(c, "current_address", "Current address", typed.CurrentAddress);
  capText(c, "bio", "About me", typed.Bio, kBioChars);
  capText(c, "pets", "Pets", typed.Pets);
  capText(c, "employment_status", "Employment status", typed.EmploymentStatus);
  capText(c, "employer_name", "Employer", typed.EmployerName);
  capText(c, "job_title", "Job title", typed.JobTitle);
  const std::pair<std::string_view, const std::string*> dates[] = {
      {"Date of birth", &typed.DateOfBirth},
      {"Moved in", &typed.CurrentAddressSince},
      {"Preferred move date", &typed.PreferredMoveDate},
      {"Employment start", &typed.EmploymentStartDate}};
  for (auto [label, v] : dates)
    if (!v->empty() && !realDate(*v)) c.Refuse("date", std::string(label) + ": enter a date as YYYY-MM-DD.");
  std::optional<int> vehicles = typed.VehicleCount.empty() ? std::optional(0) : readCount(typed.VehicleCount, 0, 20);
  if (!vehicles) c.Refuse("vehicle_count", "Vehicles must be a whole number from 0 to 20.");
  std::optional<int> people = typed.PeopleCount.empty() ? std::optional(1) : readCount(typed.PeopleCount, 1, 20);
  if (!people) c.Refuse("people_count", "People moving in must be a whole number from 1 to 20.");
  std::optional<std::int64_t> income;
  if (!typed.AnnualIncomeDollars.empty()) {
    income = model::ParseMoneyCents(typed.AnnualIncomeDollars);
    if (!income || *income < 0) c.Refuse("annual_income", kIncomeMessage);
  }
  if (auto r = c.refusal()) {
    StoredProfile s = loadStored(h, profile);
    typed.Email = s.d.Email;
    typed.GoogleLinked = s.d.GoogleLinked;
    typed.AppleLinked = s.d.AppleLinked;
    typed.EmailVerified = s.d.EmailVerified;
    fillLists(h, profile, typed);
    typed.ErrMsg = r->message;
    return renderProfile(res, req, typed);
  }
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE tenant_profiles SET "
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
    logging::Error("applicant profile update failed", {{"err", e.what()}});
    return toProfile(res, req, "ERR:flash.could_not_update_profile");
  }
  toProfile(res, req, "flash.profile_updated");
}

void UIApplicantRentalHistoryAdd(Handler& h, http::Request& req, http::Response& res) {
  const std::string address = trimmed(req, "address");
  if (address.empty()) return toProfile(res, req, "ERR:flash.address_required");
  const std::string name = trimmed(req, "landlord_name"), email = trimmed(req, "landlord_email"),
                    phone = trimmed(req, "landlord_phone"), start = trimmed(req, "start_date"),
                    end = trimmed(req, "end_date"), rentText = trimmed(req, "weekly_rent"),
                    reason = trimmed(req, "reason_for_leaving");
  input::Check c;
  capText(c, "address", "Address", address);
  capText(c, "landlord_name", "Landlord name", name);
  capText(c, "landlord_email", "Landlord email", email);
  capText(c, "landlord_phone", "Landlord phone", phone);
  capText(c, "reason_for_leaving", "Reason for leaving", reason);
  if (!start.empty() && !realDate(start)) c.Refuse("start_date", "Start date: enter a date as YYYY-MM-DD.");
  if (!end.empty() && !realDate(end)) c.Refuse("end_date", "End date: enter a date as YYYY-MM-DD.");
  std::optional<std::int64_t> rent;
  if (!rentText.empty()) {
    rent = model::ParseMoneyCents(rentText);
    if (!rent || *rent < 0) c.Refuse("weekly_rent", kRentMessage);
  }
  if (auto r = c.refusal()) return toProfile(res, req, "ERR:" + r->message);
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec("INSERT INTO tenant_rental_history (id, tenant_profile_id, address, landlord_name, landlord_email, "
             "landlord_phone, start_date, end_date, weekly_rent_cents, reason_for_leaving, created_at) VALUES "
             "($1::uuid, $2::uuid, $3, $4, $5, $6, $7::date, $8::date, $9, $10, $11)",
             {runtime::New(), req.ctx.profileID, address, nullIfEmpty(name), nullIfEmpty(email), nullIfEmpty(phone),
              nullIfEmpty(start), nullIfEmpty(end), rent, nullIfEmpty(reason), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant rental history add failed", {{"err", e.what()}});
    return toProfile(res, req, "ERR:flash.could_not_add_rental_history");
  }
  toProfile(res, req, "flash.rental_history_added");
}

void UIApplicantReferenceAdd(Handler& h, http::Request& req, http::Response& res) {
  const std::string name = trimmed(req, "ref_name");
  if (name.empty()) return toProfile(res, req, "ERR:flash.reference_name_required");
  const std::string email = trimmed(req, "ref_email"), phone = trimmed(req, "ref_phone");
  if (email.empty() && phone.empty()) return toProfile(res, req, "ERR:flash.reference_contact_required");
  std::string type = trimmed(req, "ref_type");
  if (type.empty()) type = "personal";
  const std::string relationship = trimmed(req, "relationship"), notes = trimmed(req, "ref_notes");
  input::Check c;
  capText(c, "ref_name", "Name", name);
  capText(c, "ref_type", "Type", type);
  capText(c, "ref_email", "Email", email);
  capText(c, "ref_phone", "Phone", phone);
  capText(c, "relationship", "Relationship", relationship);
  capText(c, "ref_notes", "Notes", notes, kBioChars);
  if (auto r = c.refusal()) return toProfile(res, req, "ERR:" + r->message);
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec("INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name, email, phone, relationship, notes, "
             "created_at) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, $8, $9)",
             {runtime::New(), req.ctx.profileID, type, name, nullIfEmpty(email), nullIfEmpty(phone),
              nullIfEmpty(relationship), nullIfEmpty(notes), h.clock().Now()});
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
void deleteOwnRow(Handler& h, http::Request& req, http::Response& res, std::string_view table,
                  std::string_view done, std::string_view failed) {
  const std::string id = req.Param("id");
  if (!runtime::Valid(id)) return applicantProfileNotFound(res);
  std::int64_t removed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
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
  if (c.percent >= 100) {
    res.body.clear();
    return;
  }
  html::Html out;
  html::ProfileCompletenessBar(out, req.ctx, c.percent, c.missing);
  res.body = out.take();
}

}  // namespace handler
