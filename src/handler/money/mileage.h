// Mileage claims: the owner's vehicle type and each property's distance from base, and the total
// of this tax year's mileage expenses (the rows the inspection completion records).
#pragma once
#include <cstdint>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Cents per kilometre for a stored vehicle type (IRD rates): diesel 126, petrol 117, electric
// 108, petrol hybrid 86; no type or any other text the lowest, 86. The inspection completion
// prices a visit with it, so a visit's expense and the rate shown agree.
int mileageRateCents(std::string_view vehicleType);
// Exactly "petrol", "diesel", "petrol_hybrid" or "electric".
bool validVehicleType(std::string_view v);

// GET /app/mileage
void UIMileagePage(Handler& h, http::Request& req, http::Response& res);
// POST /app/mileage/vehicle-type and /app/mileage/property/{id}
void UIMileageVehicleTypeSave(Handler& h, http::Request& req, http::Response& res);
void UIMileagePropertyKmSave(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
