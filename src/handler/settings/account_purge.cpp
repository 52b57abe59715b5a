// What outlives a deleted account: the facts of its properties that carry a LINZ address id, copied
// into the shared property register and the anonymised rent and expense histories. None of the rows
// written names an account, a property, a tenancy or a person.
#include <string>

#include "handler/settings/settings.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

void extractAnonymizedData(Handler& h, const std::string& ownerID) {
  // One register row per address: where the account holds two properties at one address, the one
  // with the smallest id speaks for it (a single upsert may not touch a row twice).
  static constexpr std::string_view kRegister =
      "INSERT INTO property_registry (linz_address_id, address_line1, suburb, city, postcode, territorial_authority, "
      "property_type, bedrooms, bathrooms, capital_value_cents, land_value_cents, improvement_value_cents, "
      "annual_rates_cents, valuation_date, land_area_sqm, title_number, legal_description, land_use, enrichment_source, "
      "enrichment_updated_at, updated_at) "
      "SELECT p.linz_address_id, p.address_line1, p.suburb, p.city, COALESCE(p.postcode, ''), p.territorial_authority, "
      "p.property_type, p.bedrooms, p.bathrooms, p.capital_value_cents, p.land_value_cents, p.improvement_value_cents, "
      "p.annual_rates_cents, p.valuation_date, p.land_area_sqm, p.title_number, p.legal_description, p.land_use, "
      "p.enrichment_source, p.enrichment_updated_at, $2 FROM properties p "
      "WHERE p.owner_id = $1::uuid AND p.linz_address_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM properties p2 "
      "WHERE p2.owner_id = p.owner_id AND p2.linz_address_id = p.linz_address_id AND p2.id < p.id) "
      "ON CONFLICT (linz_address_id) DO UPDATE SET "
      "capital_value_cents = COALESCE(excluded.capital_value_cents, property_registry.capital_value_cents), "
      "land_value_cents = COALESCE(excluded.land_value_cents, property_registry.land_value_cents), "
      "improvement_value_cents = COALESCE(excluded.improvement_value_cents, property_registry.improvement_value_cents), "
      "annual_rates_cents = COALESCE(excluded.annual_rates_cents, property_registry.annual_rates_cents), "
      "valuation_date = COALESCE(excluded.valuation_date, property_registry.valuation_date), "
      "land_area_sqm = COALESCE(excluded.land_area_sqm, property_registry.land_area_sqm), "
      "title_number = COALESCE(excluded.title_number, property_registry.title_number), "
      "legal_description = COALESCE(excluded.legal_description, property_registry.legal_description), "
      "land_use = COALESCE(excluded.land_use, property_registry.land_use), "
      "property_type = COALESCE(excluded.property_type, property_registry.property_type), "
      "bedrooms = COALESCE(excluded.bedrooms, property_registry.bedrooms), "
      "bathrooms = COALESCE(excluded.bathrooms, property_registry.bathrooms), "
      "updated_at = excluded.updated_at";
  static constexpr std::string_view kRent =
      "INSERT INTO rent_history (linz_address_id, amount_cents, txn_date) "
      "SELECT p.linz_address_id, r.weekly_rent_cents, r.effective_date FROM rent_schedule r "
      "JOIN properties p ON p.id = r.property_id AND p.owner_id = $1::uuid "
      "WHERE r.owner_id = $1::uuid AND p.linz_address_id IS NOT NULL";
  static constexpr std::string_view kExpenses =
      "INSERT INTO expense_history (linz_address_id, category, amount_cents, expense_date) "
      "SELECT p.linz_address_id, e.category, e.amount_cents, e.expense_date FROM expenses e "
      "JOIN properties p ON p.id = e.property_id AND p.owner_id = $1::uuid "
      "WHERE e.owner_id = $1::uuid AND p.linz_address_id IS NOT NULL";
  struct Step {
    std::string_view sql, failure;
    bool withNow;
  };
  for (const Step& s : {Step{kRegister, "extractAnonymizedData: property_registry upsert failed", true},
                        Step{kRent, "extractAnonymizedData: rent_history insert failed", false},
                        Step{kExpenses, "extractAnonymizedData: expense_history insert failed", false}}) {
    try {
      // The operator scope: the statements read the account's rows and write shared tables.
      h.DB->WithAdmin([&](store::Querier& q) {
        if (s.withNow)
          q.Exec(s.sql, {ownerID, h.clock().Now()});
        else
          q.Exec(s.sql, {ownerID});
      });
    } catch (const std::exception& e) {
      logging::Warn(s.failure, {{"owner_id", ownerID}, {"err", e.what()}});
    }
  }
  logging::Info("extractAnonymizedData: completed", {{"owner_id", ownerID}});
}

}  // namespace handler
