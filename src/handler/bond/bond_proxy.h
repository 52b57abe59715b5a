// The cloud's bond API proxy for linked instances: any call under /api/license/proxy/bond/2l/ is
// made on the bond API's production gateway with the cloud's own application (2-legged) token and
// subscription key, and the bond service's answer comes back as it was given.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::string_view kBondProxyPrefix = "/api/license/proxy/bond/2l/";
// The most of an instance's request body passed on; the rest is cut off.
inline constexpr size_t kBondProxyMaxBody = 1u << 20;

// Every method on kBondProxyPrefix + the API path (one or more segments).
void LicenseProxyBond2L(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
