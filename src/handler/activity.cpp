// Activity log and owner jurisdiction.
#include "handler/activity.h"

#include <optional>
#include <string>

#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "runtime/log.h"
#include "store/nested.h"
#include "store/store.h"

namespace handler {
namespace {
std::optional<std::string> idOrNull(std::string_view id) {
  if (id.empty()) return std::nullopt;
  std::string out(id);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

void logActivityTx(store::Querier& q, const http::RequestContext* ctx, std::string_view ownerID,
                   std::string_view tenancyID, std::string_view propertyID, std::string_view action,
                   std::string_view summary) {
  std::optional<std::string> actor;
  if (ctx && !ctx->actingAsUser.empty()) {
    if (!ctx->actingAsUser.starts_with("share:")) actor = idOrNull(ctx->actingAsUser);
  } else {
    actor = idOrNull(ownerID);
  }
  // A change made by an operator viewing the account is recorded as the operator's.
  std::optional<std::string> admin;
  if (ctx && ctx->impersonating) admin = idOrNull(ctx->impersonatingAdminID);
  q.Exec(
      "INSERT INTO activity_log (owner_id, tenancy_id, property_id, action, summary, actor_owner_id, actor_admin_id) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6::uuid, $7::uuid)",
      {idOrNull(ownerID), idOrNull(tenancyID), idOrNull(propertyID), action, summary, actor, admin});
}

void logActivity(Handler& h, const http::RequestContext* ctx, std::string_view ownerID, std::string_view tenancyID,
                 std::string_view propertyID, std::string_view action, std::string_view summary) {
  try {
    if (!h.DB) throw std::runtime_error("no database");
    h.DB->WithOwner(ownerID,
                    [&](store::Querier& q) { logActivityTx(q, ctx, ownerID, tenancyID, propertyID, action, summary); });
  } catch (const std::exception& e) {
    logging::Warn("logActivity: insert failed", {{"action", std::string(action)}, {"err", e.what()}});
  }
}

// It reads the store, so it is called before a scope function, never inside one: there it throws
// store::NestedScope (the fault is the caller's, so no New Zealand fallback hides it).
const jurisdiction::Config& ownerJurisdiction(Handler& h, std::string_view ownerID) {
  if (!h.DB) return jurisdiction::GetByCode("NZ");
  try {
    return jurisdiction::ForAccountID(*h.DB, ownerID);
  } catch (const store::NestedScope&) {
    throw;  // called from inside a scope function: a fault of the caller, never hidden behind NZ rules
  } catch (const std::exception& e) {
    logging::Error("ownerJurisdiction: owner read failed, New Zealand rules used",
                   {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return jurisdiction::GetByCode("NZ");
  }
}

std::string ownerToday(Handler& h, std::string_view ownerID) {
  return ownerJurisdiction(h, ownerID).Now(h.clock()).DateText();
}

std::string propertyToday(const Handler& h, std::string_view country, std::string_view state) {
  return jurisdiction::ForProperty(country, state).Now(h.clock()).DateText();
}

std::string accountToday(Handler& h, const http::RequestContext& ctx) {
  if (ctx.accountJurisdiction && !ctx.ownerID.empty() && ctx.accountJurisdictionOf == ctx.ownerID)
    return jurisdiction::ForAccount(ctx).Now(h.clock()).DateText();
  return ownerToday(h, ctx.ownerID);
}

}  // namespace handler
