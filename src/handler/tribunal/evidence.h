// The evidence bundle of a tribunal case: the evidence page (checklist, warnings, the photos and
// reports to include, the stored bundle), the start of a build (quick refusals in the request, the
// build itself on a small pool of its own, its progress polled by the page), and the download.
#pragma once
#include <string>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The bundle's limits: more is refused with flash.tribunal_bundle_too_large.
inline constexpr long long kBundleMaxBytes = 150LL * 1024 * 1024;
inline constexpr int kBundleMaxPages = 500;
// A running build not updated for this long has failed.
inline constexpr int kBuildStaleMinutes = 10;

// The bundle's file name: "Tribunal Bundle - <address> - <YYYY-MM-DD>.pdf", the address with "/"
// and "\" as "-" and control characters and quotes removed.
std::string bundleFileName(const std::string& address, const std::string& today);

// Waits until no build is queued or running (tests).
void waitForBundleBuilds();
// At shutdown: drops the builds still waiting (their rows fail as stale) and waits for the running
// ones, which use the Handler.
void stopBundleBuilds();

// GET /app/tribunal/{id}/evidence
void UITribunalEvidencePage(Handler& h, http::Request& req, http::Response& res);
// POST /app/tribunal/{id}/evidence: refusals, or a build started (or joined), then 303 to the page.
void UITribunalEvidenceCreate(Handler& h, http::Request& req, http::Response& res);
// GET /app/tribunal/{id}/evidence/builds/{build}: the progress bar (polled while running).
void UITribunalEvidenceBuild(Handler& h, http::Request& req, http::Response& res);
// GET /app/tribunal/{id}/evidence/{pkg_id}/download: 302 to a signed link (attachment).
void UITribunalEvidenceDownload(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
