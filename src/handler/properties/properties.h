// The property register: the list, add and edit pages with their posts, removal and transfer, the
// summary page, photos and records of a property, the JSON API, and the helpers other features use
// to load photos, test a manager's hold and remove a property. Every statement names the owner and
// every id from a request is checked to be the owner's before it is used.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "handler/input.h"
#include "handler/search.h"
#include "http/request.h"
#include "http/response.h"
#include "model/property.h"

namespace store {
class Querier;
}

namespace handler {

// ---- pages (the /app group) ----
void UIPropertiesList(Handler& h, http::Request& req, http::Response& res);      // GET /app/properties
void UIPropertyNew(Handler& h, http::Request& req, http::Response& res);         // GET /app/properties/new
void UIPropertyCreate(Handler& h, http::Request& req, http::Response& res);      // POST /app/properties
void UIPropertyEdit(Handler& h, http::Request& req, http::Response& res);        // GET /app/properties/{id}/edit
void UIPropertyUpdate(Handler& h, http::Request& req, http::Response& res);      // POST /app/properties/{id}
void UIPropertyDeletePage(Handler& h, http::Request& req, http::Response& res);  // GET /app/properties/{id}/delete
void UIPropertyDeletePost(Handler& h, http::Request& req, http::Response& res);  // POST /app/properties/{id}/delete
void UIPropertyDelete(Handler& h, http::Request& req, http::Response& res);      // DELETE /app/properties/{id}
// GET /app/properties/search?q=text: the owner's properties (archived ones too) whose label
// "address_line1, city" holds the text, ignoring case, by address, at most kSearchResults, as the
// pickers' JSON [{"id","name","detail"}]; [] for empty or overlong text.
void UIPropertySearch(Handler& h, http::Request& req, http::Response& res);
// Its statement: $1 the owner, $2 the LIKE pattern (likeContains), $3 the LIMIT; read in its order
// from idx_properties_owner_address and stopped at the limit.
const std::string& propertySearchSQL();
// With a piece of the text in the search index (searchGram): $4 the piece, read from the index's rows
// of it in the same order and stopped at the limit.
const std::string& propertyGramSearchSQL();
// The first `limit` of owner's properties whose picker name holds text (non-empty), ignoring case, by
// address: read from the search index by a piece of the text (propertyGramSearchSQL), or in address
// order when it has none (propertySearchSQL). Each hit's name is the picker name.
std::vector<SearchHit> propertyPickerSearch(store::Querier& q, const std::string& owner, const std::string& text,
                                            std::int64_t limit);

// Photos: POST /app/properties/{id}/photos, .../photos/{photoID}/delete, .../photos/{photoID}/alt.
void UIPropertyPhotoUpload(Handler& h, http::Request& req, http::Response& res);
void UIPropertyPhotoDelete(Handler& h, http::Request& req, http::Response& res);
void UIPropertyPhotoUpdateAlt(Handler& h, http::Request& req, http::Response& res);

// Records: GET and POST /app/properties/{id}/records, POST .../records/{recID}/delete.
void UIPropertyRecords(Handler& h, http::Request& req, http::Response& res);
void UIPropertyRecordCreate(Handler& h, http::Request& req, http::Response& res);
void UIPropertyRecordDelete(Handler& h, http::Request& req, http::Response& res);

// ---- JSON API (the API group): /properties and /properties/{id} ----
// GET / answers one page, newest first: `limit` properties (default kPropertyPageDefault, at most
// kPropertyPageMax) after `cursor`; when more follow, the X-Next-Cursor header holds the cursor of
// the next page (the last property's id). A cursor naming no property of the owner gives an empty page.
inline constexpr int kPropertyPageDefault = 100;
inline constexpr int kPropertyPageMax = 500;
// The rules of a property's values that the form and the JSON API share, after each has read its
// own way: text lengths and UTF-8, the country, state and property type from their sets, the
// counts' and estimated value's ranges, Healthy Homes dates. The first refusal, or nothing.
std::optional<input::Refusal> checkPropertyRequest(const model::PropertyRequest& r);

// Adds a property in the caller's owner-scope transaction (the scope's owner is also its title
// owner; created and updated at now, a new id) and returns the row as stored; nullopt, nothing
// written, when the owner already has it (isDuplicate, in the same transaction so two posts cannot
// both pass). Checks nothing else: callers validate with checkPropertyRequest first.
std::optional<model::Property> createPropertyTx(store::Querier& q, const model::PropertyRequest& r,
                                                runtime::TimePoint now);
// The owner's unarchived property at the same national address id, or the same first address line
// and city compared without case and surrounding blanks.
bool isDuplicate(store::Querier& q, const model::PropertyRequest& r);
// Its two checks (owner $1; the national address id $2, or the first line $2 and city $3), each read
// from the owner's index of the addresses as it compares them.
const std::string& duplicateLinzSQL();
const std::string& duplicateAddressSQL();

void ListProperties(Handler& h, http::Request& req, http::Response& res);
void CreateProperty(Handler& h, http::Request& req, http::Response& res);
void GetProperty(Handler& h, http::Request& req, http::Response& res);
void UpdateProperty(Handler& h, http::Request& req, http::Response& res);
void DeleteProperty(Handler& h, http::Request& req, http::Response& res);

// ---- helpers for other features ----

// The property's listing photos in display order, each with an inline link when a document store
// is configured. Never fails: a failed read gives the photos read before it.
std::vector<model::PropertyPhoto> loadPropertyPhotos(Handler& h, std::string_view ownerID, std::string_view propertyID);

// The owner has handed the property to a property manager (an open assignment the owner granted).
// False on any failure.
bool propertyIsPMManaged(Handler& h, std::string_view propertyID, std::string_view ownerID);

// The owner's property has a tenancy that is live (activated) and current on today ("YYYY-MM-DD",
// ownerToday): the one current-tenancy test (tenancy::ActiveTenancyFilterSQL) the tenancy lists use.
bool hasActiveTenancy(store::Querier& q, std::string_view ownerID, std::string_view propertyID, std::string_view today);
// Its statement: the property ($1), today ($2), the owner ($3), for a caller that sends it ahead.
const std::string& hasActiveTenancySQL();

// Removal refused because a current tenancy runs on the property.
class ActiveTenancyError : public std::runtime_error {
 public:
  ActiveTenancyError() : std::runtime_error("property has an active tenancy") {}
};

// Removes the owner's property with its tenancies and everything that belongs to either, inside the
// caller's transaction q (whose statements are not confined to an owner, so each names ownerID).
// Returns the keys of the stored files (photos and documents) to delete once the transaction has
// committed. Throws store::NotFound when the owner has no such property, ActiveTenancyError when a
// current tenancy runs on it, and the store's errors otherwise.
std::vector<std::string> deletePropertyTx(store::Querier& q, std::string_view ownerID, std::string_view propertyID,
                                          std::string_view today);

// The periods during which a property belonged to an account (property_ownership_history): the
// owner's e-mail and name are copied into the row as they are when it is written. Both run in the
// caller's owner-scope transaction q.
void openOwnershipPeriod(store::Querier& q, std::string_view propertyID, runtime::TimePoint now);
// Closes the owner's period of the property at now with the reason: it starts where the latest
// recorded period of the owner started, else at the property's creation. Throws store::NotFound
// when the owner has no such property.
void closeOwnershipPeriod(store::Querier& q, std::string_view propertyID, runtime::TimePoint now,
                          std::string_view reason);

// Whether a removal records the end of the owner's ownership period (the JSON API does).
enum class OwnershipRecord { None, ClosePeriod };

// deletePropertyTx and its "property.delete" activity entry (actor from ctx, which may be null) in
// a transaction of its own, then the stored files; same errors.
void deleteProperty(Handler& h, const http::RequestContext* ctx, std::string_view ownerID, std::string_view propertyID,
                    OwnershipRecord record = OwnershipRecord::None);

// Deletes stored files after their rows are gone; failures are only logged.
void deleteStoredFiles(Handler& h, const std::vector<std::string>& keys);

// Today's date in New Zealand from the handler's clock.
std::string todayNZ(const Handler& h);

// The listing values an edit-form post saves: the posted fields read over the stored property, so
// that what the form cannot show survives a save (a "leased" status, unknown pets and smokers
// answers, the cents of an asking rent, amenity bits the form has no box for).
struct ListingValues {
  std::string status;
  std::optional<std::string> availableDate;
  std::optional<std::int64_t> askingRentCents;
  std::optional<std::string> description;
  std::optional<std::int16_t> bondWeeks, carparksCovered, carparksOffstreet, carparksStreet, maxOccupants;
  std::optional<bool> petsOK, smokersOK;
  std::int64_t amenities = 0;
};
ListingValues listingFromForm(const http::Request& req, const model::Property& stored);

// The form's Healthy Homes answer for one standard prefix ("hh_heating", ...).
model::HHStandard parseHHStandard(const http::Request& req, std::string_view prefix);

// Where a saved edit returns: a path under "/app/" with the flash added after "?" or "&"; else the list.
std::string updateRedirectTarget(std::string_view returnTo, std::string_view flash);

}  // namespace handler
