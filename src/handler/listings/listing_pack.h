// The listing pack of a property: ready-to-paste advertisement texts for three kinds of outlet and
// the property's photos, as a page and as one ZIP archive sent as it is made.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/property.h"

namespace documents {
class ZipStream;
}

namespace handler {

struct listingAdCopy {
  std::string Headline;
  std::string TradeMeTitle;  // at most 80 bytes, cut on a character boundary
  std::string TradeMeBody;
  std::string FacebookBody;
  std::string GenericBody;
};

// "$1,234" for 123456 cents: whole dollars, the cents dropped (never rounded), thousands grouped.
std::string adDollars(std::int64_t cents);

// The title cut for the listing site: the title itself up to 80 bytes, else its first 77 bytes
// (backed off to a character boundary, trailing blanks removed) and "...".
std::string cutTradeMeTitle(std::string_view title);

// The advertisement texts of a property. Pure.
listingAdCopy buildListingAdCopy(const model::Property& p);

// The owner's property with its photos; throws store::NotFound for a property of another account.
model::Property loadOwnedPropertyWithPhotos(Handler& h, std::string_view ownerID, std::string_view propertyID);

// Writes the archive's entries in order: the three advertisement texts, the README and the photos,
// each read from the document store in pieces as it goes into the archive (a missing photo is left
// out; its number is not reused). Every entry is deflated and dated 1980-01-01 00:00, no folder
// entries. Throws what the archive's output throws, and std::runtime_error for a photo whose read
// fails once part of it is written.
void writeListingPack(Handler& h, const model::Property& p, const listingAdCopy& ad, documents::ZipStream& zip);

// GET /app/properties/{id}/listing-pack and /listing-pack.zip.
void UIPropertyListingPack(Handler& h, http::Request& req, http::Response& res);
void UIPropertyListingPackZip(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
