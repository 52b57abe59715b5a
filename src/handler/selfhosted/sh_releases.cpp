// Release manifest, version text and release files of the cloud edition.
#include "handler/selfhosted/sh_releases.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <ctime>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/content.h"
#include "runtime/buildinfo.h"
#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/log.h"

namespace handler {
namespace {

// Offers the releases in three forms: the version as plain text, a JSON manifest, and the files
// themselves. The manifest takes a file's size from disk, but its digest and signature from small
// text files lying beside it; nothing is hashed or signed here, so those must be put in place with
// the release. What is missing shows as empty values, not as an error. The file handler serves the
// names in this list and no others, and a new file needs its own manifest entry as well.
constexpr std::array<std::string_view, 12> kReleaseFiles = {
    "tallowbrook-windows-amd64.exe", "tallowbrook-windows-amd64.exe.sha256",
    "tallowbrook-linux-amd64",       "tallowbrook-linux-amd64.sha256",
    "tallowbrook-linux-arm64",       "tallowbrook-linux-arm64.sha256",
    "tallowbrook-darwin-arm64",      "tallowbrook-darwin-arm64.sha256",
    "tallowbrook-darwin-amd64",      "tallowbrook-darwin-amd64.sha256",
    "TallowBrook-Setup.exe",         "SHA256SUMS",
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first run of non-blank characters of the text.
std::string_view firstWord(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  size_t n = 0;
  while (n < s.size() && !isSpace(s[n])) ++n;
  // The result points into the caller's text and is valid only as long as that is. "ab12
  // file.exe" gives "ab12"; blank text gives an empty view.
  return s.substr(0, n);
}

// An empty string passes, so the caller has to check the length as well.
bool isHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// entry adds its own slash, so all trailing ones go. A value made of slashes only becomes empty
// and then counts as not set.
std::string trimSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string shReleasesRfc3339(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

nlohmann::json entry(const runtime::Config& cfg, const std::string& name) {
  // All four members are there from the start, so a client finds the same shape whatever is
  // missing.
  nlohmann::json e = {{"url", ""}, {"sha256", ""}, {"size", 0}, {"sig", ""}};
  std::string base = trimSlashes(cfg.SHDownloadBaseURL);
  // Without a download address the whole entry stays blank, even if the file lies in the
  // directory.
  if (base.empty()) return e;
  ReleaseDigest d = shFileSHA256(cfg.SHReleasesDir, name);
  e["url"] = base + "/" + name;
  e["sha256"] = d.sha256;
  e["size"] = d.size;
  // A signature is looked up only when there is a digest to go with it.
  if (!d.sha256.empty()) e["sig"] = shFileSig(cfg.SHReleasesDir, name);
  return e;
}

}  // namespace

// Reads the digest from the .sha256 file and does not compute it. A missing file gives an empty
// result, a file without a usable digest gives its size alone, and otherwise both are filled.
ReleaseDigest shFileSHA256(const std::string& dir, const std::string& name) {
  if (dir.empty()) return {};
  struct stat st {};
  std::string path = runtime::joinPath(dir, name);
  // A directory under this name counts as missing. stat follows symbolic links, so a link to a
  // regular file is accepted.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  ReleaseDigest d{"", static_cast<std::int64_t>(st.st_size)};
  std::string text;
  try {
    text = runtime::readFile(path + ".sha256");
  } catch (const std::exception&) {
    return d;
  }
  std::string_view digest = firstWord(text);
  // Checksum files commonly hold the digest followed by a file name, hence only the first word is
  // used. Anything but 64 hex characters leaves sha256 empty.
  if (digest.size() == 64 && isHex(digest)) d.sha256 = std::string(digest);
  return d;
}

std::string shFileSig(const std::string& dir, const std::string& name) {
  if (dir.empty()) return "";
  std::string text;
  try {
    text = runtime::readFile(runtime::joinPath(dir, name) + ".sig");
  } catch (const std::exception&) {
    return "";
  }
  std::string sig(firstWord(text));
  auto raw = runtime::base64Decode(sig);
  // Decoding is only a check: the base64 text itself is returned. 64 bytes make 88 characters with
  // padding, and text that fails to decode or gives another length counts as no signature.
  return raw && raw->size() == 64 ? sig : "";
}

void SHUpdateManifestVersion(Handler&, http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  // Caches may keep this for half an hour, and the manifest as well, so for that long after an
  // upgrade the two can name different versions.
  res.headers.Set("Cache-Control", "public, max-age=1800");
  res.status = 200;
  res.body = std::string(buildinfo::kVersion) + "\n";
}

void SHUpdateManifest(Handler& h, http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "application/json");
  res.headers.Set("Cache-Control", "public, max-age=1800");
  const runtime::Config& cfg = h.cfg();
  // nlohmann::json keeps object members sorted by name, at every level.
  nlohmann::json m = {
      {"version", std::string(buildinfo::kVersion)},
      {"published", shReleasesRfc3339(h.clock().Now())},
      {"min_version", "v0.59.0"},
      {"release_notes", ""},
      {"windows", entry(cfg, "tallowbrook-windows-amd64.exe")},
      {"linux", entry(cfg, "tallowbrook-linux-amd64")},
      {"darwin", entry(cfg, "tallowbrook-darwin-arm64")},
  };
  std::string text;
  try {
    // dump throws on text that is not valid UTF-8, which could come in through the configured
    // download address.
    text = m.dump();
  } catch (const std::exception& e) {
    logging::Error("sh: encode release manifest failed", {{"err", e.what()}});
    res.Error("internal error", 500);
    return;
  }
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  out += '\n';
  res.status = 200;
  res.body = std::move(out);
}

void SHReleasesFile(Handler& h, http::Request& req, http::Response& res) {
  const std::string& dir = h.cfg().SHReleasesDir;
  std::string_view path = req.path;
  // If the path has no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name. Otherwise only the part after the last slash is left.
  std::string name(path.substr(path.rfind('/') + 1));
  bool listed = false;
  // The match is exact, so "..", another letter case or an unlisted file in the same directory
  // gives 404.
  for (std::string_view f : kReleaseFiles) listed = listed || f == name;
  if (dir.empty() || !listed) {
    res.Error("404 page not found", 404);
    return;
  }
  // Logged before the file is opened, so a request for a listed file that is not on disk leaves a
  // line too.
  logging::Info("sh: binary download", {{"file", name},
                                        {"ip", req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP},
                                        {"ua", req.Header("User-Agent")}});
  bool text = name == "SHA256SUMS" || name.ends_with(".sha256");
  if (!http::ServeFile(req, res, runtime::joinPath(dir, name),
                       text ? "text/plain; charset=utf-8" : "application/octet-stream")) {
    res.Error("404 page not found", 404);
  }
}

}  // namespace handler
