// Start-up wiring of the provider registry from the settings.
#pragma once
#include <string>
#include <vector>

namespace runtime {
struct Config;
}

namespace bankfeed {

// The cloud edition's open-banking providers: "cdr" and "asb", each only when its base URL,
// client id and private key are all set (the key as PEM text, or the path of a PEM file). A key
// that does not load leaves that provider out and says why in the returned list of problems.
std::vector<std::string> RegisterCloudProviders(const runtime::Config& cfg);

}  // namespace bankfeed
