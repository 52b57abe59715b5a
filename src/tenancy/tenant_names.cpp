// The tenant names of a tenancy as SQL.
#include "tenancy/tenant_names.h"

namespace tenancy {

// The names of tenancy t's listed tenants, its own tenant first (NULL when none is listed), written
// once for both forms below.
#define TB_LISTED_TENANT_NAMES                                                                                  \
  "(SELECT string_agg(n.full_name, ', ' ORDER BY CASE WHEN n.id = t.tenant_id THEN '0' ELSE '1' END "           \
  "|| n.full_name) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id " \
  "WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id)"
const std::string_view kTenantNamesSQL = "COALESCE(" TB_LISTED_TENANT_NAMES ", tn.full_name)";
const std::string_view kTenantNamesOfTenancySQL =
    "COALESCE(" TB_LISTED_TENANT_NAMES
    ", (SELECT o.full_name FROM tenants o WHERE o.id = t.tenant_id AND o.owner_id = t.owner_id))";
#undef TB_LISTED_TENANT_NAMES

}  // namespace tenancy
