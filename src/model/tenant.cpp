// The tenant record's column list and scanner.
#include "model/tenant.h"

#include "store/store.h"

namespace model {

// The order must match the arguments in scanTenant. A null email_bounced is read as 0 because
// EmailBounced is a plain bool, whereas the nullable texts go into optionals.
const std::string_view tenantColumns =
    "tenants.id::text, tenants.owner_id::text, tenants.full_name, tenants.email, tenants.phone, "
    "tenants.date_of_birth::text, tenants.emergency_contact_name, tenants.emergency_contact_phone, tenants.notes, "
    "tenants.deactivated_at, tenants.created_at, tenants.updated_at, COALESCE(tenants.email_bounced, 0), "
    "tenants.email_bounce_reason";

void scanTenant(Tenant& t, store::Row& row) {
  // Values are bound by position, not by name.
  row.Scan(t.ID, t.OwnerID, t.FullName, t.Email, t.Phone, t.DateOfBirth, t.EmergencyContactName,
           t.EmergencyContactPhone, t.Notes, t.DeactivatedAt, t.CreatedAt, t.UpdatedAt, t.EmailBounced,
           t.EmailBounceReason);
}

}  // namespace model
