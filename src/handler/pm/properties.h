// The manager's portfolio page (GET /app/pm/properties).
#pragma once
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/properties.h"

namespace handler {

// The properties within the manager's reach with their figures and stored coordinates (0 when
// none), from one statement: named contacts by name, then properties without a contact, each by
// address. Throws the store's errors.
struct PMPropertyPlace {
  double Lat = 0, Lng = 0;
};
std::vector<html::PMPropertyRow> loadPMProperties(Handler& h, std::string_view managerID,
                                                  std::vector<PMPropertyPlace>* places = nullptr);

void UIPMPropertiesList(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
