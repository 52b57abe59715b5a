// The routes of the link between self-hosted instances and the cloud.
#pragma once
#include "handler/handler.h"
#include "http/router.h"
#include "runtime/config.h"

namespace server {

// The cloud end, /api/sh/*: outside the signed-in groups (instances authenticate themselves).
// Where this process does not serve it, every /api/sh/ path answers 503 JSON.
void addInstanceLinkAPIRoutes(http::Router& r, handler::Handler& h);
// The public pages presenting the self-hosted edition (every edition, also under /nz and /au) and
// its install script at /install.sh and /self-hosted/releases/install-linux.sh.
void addSelfHostedPageRoutes(http::Router& r, handler::Handler& h);
// The release manifest, version text and release files (with something to serve only where the
// release folder and download base are configured: the cloud).
void addReleaseRoutes(http::Router& r, handler::Handler& h);
// The signed-in pages: the cloud owner's instances, or the instance's own cloud page.
void addInstanceLinkPages(http::Router& g, handler::Handler& h, const runtime::Config& cfg);

}  // namespace server
