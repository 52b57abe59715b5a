// The public pages that present the self-hosted edition (both editions serve them): the overview,
// the Windows set-up guide, the download page and the Linux and macOS install script.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /self-hosted (also under /nz and /au).
void UISelfHostedPage(Handler& h, http::Request& req, http::Response& res);
// GET /self-hosted/setup (also under /nz and /au).
void UISelfHostedSetupPage(Handler& h, http::Request& req, http::Response& res);
// GET /self-hosted/download (also under /nz and /au): the running version and, when a download
// base address is configured, direct links to the release files.
void UISelfHostedDownloadPage(Handler& h, http::Request& req, http::Response& res);
// GET /install.sh and GET /self-hosted/releases/install-linux.sh: the install script.
void UIInstallScript(Handler& h, http::Request& req, http::Response& res);

// The download base address with every trailing "/" removed ("" when only slashes).
std::string shDownloadBase(std::string_view configured);
// The public site's address, "https://" and the domain ("host" or "host:port"); "" when the domain
// is empty or not a host name (it is written into a script that runs as root).
std::string shSiteURL(std::string_view domain);
// The install script as served: the embedded script with the public site's address (its manifest
// and its unit's documentation link) and the build's release verification key filled in.
std::string installScript(std::string_view siteURL, std::string_view releasePublicKeyPEM);

}  // namespace handler
