// The cloud's release endpoints under /self-hosted/releases/: the version text, the manifest that
// instances poll, and the release files. Signatures are made offline (release_sign) and stored
// beside each file; the web host holds no signing key.
#pragma once
#include <cstdint>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /self-hosted/releases/latest.txt: the version tag and a line feed.
void SHUpdateManifestVersion(Handler& h, http::Request& req, http::Response& res);
// GET /self-hosted/releases/latest.json: the manifest, members in alphabetical order.
void SHUpdateManifest(Handler& h, http::Request& req, http::Response& res);
// GET /self-hosted/releases/{file}: one of the twelve release files, with Last-Modified,
// conditional requests and byte ranges; 404 "404 page not found" for any other name, a missing
// file or an unset releases folder.
void SHReleasesFile(Handler& h, http::Request& req, http::Response& res);

struct ReleaseDigest {
  std::string sha256;  // 64 hex characters from "<file>.sha256"; "" when missing or malformed
  std::int64_t size = 0;
};
// The release file's size and the digest its digest file names; the file itself is not hashed.
ReleaseDigest shFileSHA256(const std::string& dir, const std::string& name);
// The signature stored in "<file>.sig" (standard base64 of 64 bytes); "" when missing or malformed.
std::string shFileSig(const std::string& dir, const std::string& name);

}  // namespace handler
