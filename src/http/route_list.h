// The routes a router serves, listed: for tests and tools that go over every route of the tables.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "http/context.h"

namespace http {

// Every route of the router behind a request's route lookup (RequestContext::routes), with those of
// the routers mounted below it by Route(), as method ("*" for every method) and full pattern
// ("/app/properties/{id}"). Nothing for a lookup that is not a router.
void ForEachRoute(const RouteLookup& routes,
                  const std::function<void(std::string_view method, const std::string& pattern)>& fn);

}  // namespace http
