// Council data of properties: copying the shared registry's values onto a property, telling whether
// a property has them, and the background enrichment of a new or changed address.
#pragma once
#include <cstdint>
#include <string_view>

#include "handler/handler.h"

namespace handler {

// Copies the shared property_registry row of the national address id onto the owner's property
// when that row holds a capital value, a land value or a title number. Failures are only logged.
void applyRegistryEnrichment(Handler& h, std::string_view ownerID, std::string_view propertyID, std::int64_t linzID);

// The owner's property has a capital value stored; false on any failure.
bool hasEnrichment(Handler& h, std::string_view ownerID, std::string_view propertyID);

// Starts fetching council and market data for the address in the background. It needs an outside
// data source (the cloud enrichment service or the council registry); none is configured in this
// build, so it records that and does nothing.
void enrichProperty(Handler& h, std::string_view ownerID, std::string_view propertyID, std::string_view address,
                    std::string_view suburb, std::string_view city);

}  // namespace handler
