// The one outside GET of the council clients, bounded by a time-out and the caller's deadline.
#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cloudlink/link.h"
#include "linz/client.h"

namespace council {

cloudlink::HttpAnswer httpGet(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                              std::chrono::milliseconds timeout, linz::Deadline deadline);
// Form encoding with the keys in byte order.
std::string formEncodeSorted(std::vector<std::pair<std::string, std::string>> kv);

}  // namespace council
