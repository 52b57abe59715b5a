// The tenancy record's column list and JSON form.
#include "model/tenancy.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "runtime/json_writer.h"

namespace model {

std::string tenancyColumns(std::string_view alias) {
  // scanTenancy binds these by position, so a column added, removed or moved here needs the same
  // change there. The COALESCE turns a null into false because InsuranceRequired is a plain bool
  // that has no absent state.
  static constexpr std::string_view kCols[] = {"id::text",
                                               "owner_id::text",
                                               "property_id::text",
                                               "tenant_id::text",
                                               "start_date::text",
                                               "end_date::text",
                                               "bond_amount_cents",
                                               "bond_lodged",
                                               "bond_reference",
                                               "pet_bond_cents",
                                               "pet_bond_lodged",
                                               "pet_bond_reference",
                                               "tenancy_type",
                                               "notice_given_date::text",
                                               "tribunal_case_ref",
                                               "notes",
                                               "created_at",
                                               "updated_at",
                                               "arrears_from::text",
                                               "auto_reminders_enabled",
                                               "payment_notifications_enabled",
                                               "COALESCE(tenant_insurance_required, false)",
                                               "tenant_insurance_provider",
                                               "tenant_insurance_policy",
                                               "tenant_insurance_expiry::text",
                                               "tenant_receipt_pref",
                                               "tenant_receipt_pref_set_at",
                                               "tenant_receipt_pref_set_by",
                                               "ll_auto_receipt"};
  std::string out;
  for (std::string_view c : kCols) {
    // The text is empty only before the first column, so the separator never leads or trails.
    if (!out.empty()) out += ", ";
    if (!alias.empty()) {
      // Qualify the column itself, also inside COALESCE(...).
      size_t open = c.find('(');
      // In "COALESCE(tenant_insurance_required, false)" the parenthesis is at 8, so at is 9 and
      // the alias lands right after it; in "id::text" there is none, so at is 0 and the alias
      // leads. Only the first name inside a call is qualified, so an expression over two columns
      // would need more than this.
      size_t at = open == std::string_view::npos ? 0 : open + 1;
      out.append(c.substr(0, at));
      out.append(alias);
      out += '.';
      out.append(c.substr(at));
    } else {
      out.append(c);
    }
  }
  return out;
}

std::string rfc3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the remainder from going negative before 1970: a
  // quarter second before the epoch becomes second -1 plus 750000 microseconds, written as
  // 23:59:59.75 on 1969-12-31.
  auto secs = floor<seconds>(t);
  // Anything finer than a microsecond is cut off, not rounded.
  auto micros = duration_cast<microseconds>(t - secs).count();
  // The same floor for days keeps secs - day between 0 and 86399, as a time of day must be.
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  // A whole second gets no fraction at all; past this test at least one digit is not zero, so
  // stripping zeros cannot leave a bare point.
  if (micros > 0) {
    // Padding to six digits keeps the leading zeros that give the fraction its value: 5000
    // microseconds become "005000" and then "005", while 250000 become "25".
    std::string frac = fmt::format("{:06d}", micros);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out + "Z";
}

// Members are written by name, so their order need not follow the column list; arrears_from, for
// one, comes before notes here. A new field has to be added here to reach either JSON form, since
// tenancyJSON goes through this function.
void writeTenancyJSON(runtime::JSONWriter& w, const Tenancy& t) {
  w.BeginObject();
  w.Member("id", t.ID);
  w.Member("owner_id", t.OwnerID);
  w.Member("property_id", t.PropertyID);
  w.Member("tenant_id", t.TenantID);
  w.Member("start_date", t.StartDate);
  w.Optional("end_date", t.EndDate);
  w.Member("bond_amount_cents", t.BondAmountCents);
  w.Member("bond_lodged", t.BondLodged);
  w.Optional("bond_reference", t.BondReference);
  w.Optional("pet_bond_cents", t.PetBondCents);
  w.Member("pet_bond_lodged", t.PetBondLodged);
  w.Optional("pet_bond_reference", t.PetBondReference);
  w.Member("tenancy_type", t.TenancyType);
  w.Optional("notice_given_date", t.NoticeGivenDate);
  w.Optional("tribunal_case_ref", t.TribunalCaseRef);
  w.Optional("arrears_from", t.ArrearsFrom);
  w.Optional("notes", t.Notes);
  w.Member("auto_reminders_enabled", t.AutoReminders);
  w.Member("payment_notifications_enabled", t.PaymentNotifications);
  w.Member("tenant_insurance_required", t.InsuranceRequired);
  w.Optional("tenant_insurance_provider", t.InsuranceProvider);
  w.Optional("tenant_insurance_policy", t.InsurancePolicy);
  w.Optional("tenant_insurance_expiry", t.InsuranceExpiry);
  w.Member("tenant_receipt_pref", t.TenantReceiptPref);
  // The presence test must come first, because rfc3339 takes a plain instant and dereferencing an
  // empty optional is undefined.
  if (t.TenantReceiptPrefSetAt) w.Member("tenant_receipt_pref_set_at", rfc3339(*t.TenantReceiptPrefSetAt));
  w.Optional("tenant_receipt_pref_set_by", t.TenantReceiptPrefSetBy);
  w.Member("ll_auto_receipt", t.LLAutoReceipt);
  w.Member("created_at", rfc3339(t.CreatedAt));
  w.Member("updated_at", rfc3339(t.UpdatedAt));
  w.EndObject();
}

nlohmann::json tenancyJSON(const Tenancy& t) {
  std::string text;
  runtime::JSONWriter w(text, false);
  writeTenancyJSON(w, t);
  // Parsing waits until the object has been closed, as incomplete text would make parse throw. The
  // resulting document keeps its keys sorted, not in the order written.
  return nlohmann::json::parse(text);
}

}  // namespace model
