// Communications-log entries written by other features.
#include "handler/crm.h"

#include <string>

#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {

// Writes the entry with a single INSERT ... SELECT that takes property and tenant from the tenancy
// row itself. A tenancy of another owner therefore selects nothing, inserts nothing and returns
// false, as a database error does.
bool logCommToCRM(Handler& h, std::string_view ownerID, std::string_view tenancyID, std::string_view title,
                  std::string_view body) {
  std::string text = "[Email sent: " + std::string(title) + "]\n\n" + std::string(body);
  // The limit covers the heading as well as the body, so a long title leaves less room for the
  // mail's text.
  if (text.size() > 4000) text = std::string(html::utf8Prefix(text, 4000)) + "...";
  try {
    std::int64_t n = 0;
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      n = q.Exec(
          "INSERT INTO crm_log (id, owner_id, property_id, tenant_id, tenancy_id, entry_type, body, logged_at) "
          "SELECT $4::uuid, t.owner_id, t.property_id, t.tenant_id, t.id, 'email', $3, NOW() FROM tenancies t "
          "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
          {store::NormalizeID(tenancyID), q.OwnerID(), text, runtime::New()});
    });
    if (n == 0) logging::Warn("logCommToCRM: insert failed", {{"err", "tenancy not found"}});
    return n > 0;
  } catch (const std::exception& e) {
    logging::Warn("logCommToCRM: insert failed", {{"err", e.what()}});
    return false;
  }
}

}  // namespace handler
