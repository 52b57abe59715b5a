// Council data of properties: copying the shared registry's values onto a property, telling whether
// a property has them, and the background enrichment of a new or changed address.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "council/council.h"
#include "handler/handler.h"
#include "templates/properties/property_data.h"

namespace handler {

// Copies the shared property_registry row of the national address id onto the owner's property
// when that row holds a capital value, a land value or a title number. Failures are only logged.
void applyRegistryEnrichment(Handler& h, std::string_view ownerID, std::string_view propertyID, std::int64_t linzID);

// The owner's property has a capital value stored; false on any failure.
bool hasEnrichment(Handler& h, std::string_view ownerID, std::string_view propertyID);

// Starts fetching the address's council data in the background: from the cloud on an instance
// (its cached answer is then copied onto the property), from the council registry in the cloud
// (the property and the shared registry row are written). A value the source does not have never
// overwrites one the property or the registry already holds.
void enrichProperty(Handler& h, std::string_view ownerID, std::string_view propertyID, std::string_view address,
                    std::string_view suburb, std::string_view city);
// The same, on the calling thread.
void enrichPropertyNow(Handler& h, const std::string& ownerID, const std::string& propertyID,
                       const std::string& address, const std::string& suburb, const std::string& city);

// The national address id a form sent, kept only when that address's full_address starts with
// the typed address line (case and spacing ignored); otherwise nothing.
std::optional<std::int64_t> verifiedLinzID(Handler& h, std::optional<std::int64_t> linzID,
                                           std::string_view addressLine);

// The panel's record of a council answer.
html::PropertyData toPanelData(const council::PropertyData& d);

}  // namespace handler
