// The manager's portfolio page (GET /app/pm/properties).
#pragma once
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/list_pages.h"
#include "templates/pm/properties.h"

namespace handler {

// Page `page` (from 1, cut to the last) of the properties within the manager's reach, in pages of
// html::kListPageSize, with their figures and stored coordinates (0 when none): named contacts by
// name, then properties without a contact, each by address. Each row carries its contact's
// property count over the whole portfolio. view (when given) gets the count and the page. A few
// statements, each reading the page's rows or index ranges. Throws the store's errors.
struct PMPropertyPlace {
  double Lat = 0, Lng = 0;
};
std::vector<html::PMPropertyRow> loadPMProperties(Handler& h, std::string_view managerID, int page = 1,
                                                  html::ListPageView* view = nullptr,
                                                  std::vector<PMPropertyPlace>* places = nullptr);

void UIPMPropertiesList(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/properties?page=N

}  // namespace handler
