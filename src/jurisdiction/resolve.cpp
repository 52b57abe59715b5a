// The resolver of a page's law: the site's, the account's, a property's or a tenancy's record.
#include "jurisdiction/resolve.h"

#include <cctype>
#include <optional>

#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/todays.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace jurisdiction {

// Picks the Config record whose law applies to a request, an account, a property or a tenancy. The
// context carries two answers side by side: the site's record, and an account's record stored with
// the ID it belongs to. AccountMiddleware fills that pair through ResolveAccount before the
// handler runs, and ForAccount then reads it without going to the store. HeldByAccount and
// ChooseHeld work as a pair for pages that span jurisdictions: the first builds the list, the
// second picks from it.
const Config& ForSite(const http::RequestContext& ctx) {
  return ctx.jurisdiction ? *ctx.jurisdiction : GetByCode("NZ");
}

const Config& ForAccount(const http::RequestContext& ctx) {
  // A set pointer is not enough: once ownerID changes, it still refers to the previous account's
  // record. Comparing the IDs sends that case to the site's record until ResolveAccount runs.
  if (ctx.accountJurisdiction && !ctx.ownerID.empty() && ctx.accountJurisdictionOf == ctx.ownerID)
    return *ctx.accountJurisdiction;
  return ForSite(ctx);
}

void SetAccount(http::RequestContext& ctx, std::string_view ownerID, std::string_view storedCode) {
  ctx.accountJurisdiction = &ForOwner(storedCode);
  ctx.accountJurisdictionOf = std::string(ownerID);
}

const Config& ForAccountID(store::Store& db, std::string_view ownerID) {
  if (!runtime::Valid(ownerID)) return GetByCode("NZ");
  std::string code;
  if (!db.QueryRowNoRLS("SELECT COALESCE(jurisdiction, '') FROM owners WHERE id = $1::uuid",
                        {store::NormalizeID(ownerID)})
           .TryScan(code))
    return GetByCode("NZ");
  return ForOwner(code);
}

const Config& ResolveAccount(store::Store& db, http::RequestContext& ctx) {
  if (ctx.ownerID.empty()) return ForSite(ctx);
  if (!ctx.accountJurisdiction || ctx.accountJurisdictionOf != ctx.ownerID) {
    // The read finishes before either field is assigned. If it throws, the old pair stays as it
    // was and still fails the test above, so the next call reads again.
    ctx.accountJurisdiction = &ForAccountID(db, ctx.ownerID);
    ctx.accountJurisdictionOf = ctx.ownerID;
  }
  return *ctx.accountJurisdiction;
}

const Config& ForPropertyID(store::Querier& q, std::string_view propertyID) {
  std::string country, state;
  q.QueryRow(
       "SELECT COALESCE(country, 'NZ'), COALESCE(state, '') FROM properties WHERE id = $1::uuid AND "
       "owner_id = $2::uuid",
       {store::NormalizeID(propertyID), q.OwnerID()})
      .Scan(country, state);
  return ForProperty(country, state);
}

const Config& ForTenancyID(store::Querier& q, std::string_view tenancyID) {
  std::string country, state;
  q.QueryRow(
       "SELECT COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tenancies t JOIN properties p ON "
       "p.id = t.property_id AND p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
       {store::NormalizeID(tenancyID), q.OwnerID()})
      .Scan(country, state);
  return ForProperty(country, state);
}

std::vector<const Config*> HeldByAccount(store::Store& db, std::string_view ownerID) {
  if (!runtime::Valid(ownerID)) return {&GetByCode("NZ")};
  const std::string id = store::NormalizeID(ownerID);
  // One flag for each place in All(). A place found by both halves of the query sets the same flag
  // twice, so the result has no duplicates and follows All()'s order whatever order the rows
  // arrive in.
  std::vector<bool> seen(All().size(), false);
  // The operator's read-only scope (a managed property belongs to its landlord), every statement
  // naming the account.
  db.WithAdminRead([&](store::Querier& q) {
    // The places of the account's own properties, one probe of the (owner_id, place) index a place
    // whatever the number of properties, then those of the properties assigned to it.
    static const std::string sql = [] {
      // Each branch yields the constant i when its condition holds, so the first reads "SELECT 0
      // WHERE ...". The text is built once, on the first call.
      std::string s;
      for (std::size_t i = 0; i < kRecordCount; ++i)
        s += "SELECT " + std::to_string(i) + " WHERE " + OwnerHasPlaceSQL(i) + " UNION ALL ";
      return s + "SELECT DISTINCT " + PropertyRecordSQL("p") +
             " FROM pm_property_assignments a JOIN properties p ON p.id = a.property_id WHERE a.pm_owner_id = $1::uuid "
             "AND a.ended_at IS NULL";
    }();
    auto rows = q.Query(sql, {id});
    while (rows.Next()) {
      std::optional<std::int64_t> place;
      rows.Scan(place);
      if (place && *place >= 0 && static_cast<std::size_t>(*place) < seen.size())
        seen[static_cast<std::size_t>(*place)] = true;
    }
  });
  std::vector<const Config*> held;
  for (std::size_t i = 0; i < All().size(); ++i)
    if (seen[i]) held.push_back(All()[i]);
  // Also reached when every row was skipped above, so the returned list is never empty.
  if (held.empty()) held.push_back(&ForAccountID(db, id));
  return held;
}

const Config& ChooseHeld(const std::vector<const Config*>& held, std::string_view chosen, const Config& account) {
  std::string code(chosen);
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Config* fallback = nullptr;
  for (const Config* c : held) {
    if (c->Code == code) return *c;
    // Compares addresses, not codes: account must be the very object the list points to, not a
    // copy of it.
    if (c == &account) fallback = c;
  }
  if (fallback) return *fallback;
  return held.empty() ? account : *held.front();
}

http::Middleware AccountMiddleware(store::Store* db) {
  return [db](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (db && !req.ctx.ownerID.empty()) {
      try {
        ResolveAccount(*db, req.ctx);
      } catch (const std::exception& e) {
        logging::Error("AccountMiddleware: account read failed", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
        res.Error("Service unavailable", 503);
        return;
      }
    }
    // Called outside the try, so an exception from the handler is not reported as a failed account
    // read.
    next(req, res);
  };
}

}  // namespace jurisdiction
