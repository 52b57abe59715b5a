// release_sign: signs release executables offline, on the machine that holds the release signing
// key. For each file it writes "<file>.sha256" (digest and name) and "<file>.sig" (standard base64
// of the Ed25519 signature over platform, version and digest), which the cloud serves as they are.
//
//   release_sign -key release.key -version v1.2.3 tallowbrook-linux-amd64 [more files...]
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/ids.h"
#include "runtime/release.h"

namespace {

int usage() {
  std::cerr << "usage: release_sign -key <Ed25519 private key PEM> -version <vX.Y.Z> <release file>...\n";
  return 2;
}

std::string sha256File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 16);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  unsigned char d[32];
  unsigned int len = sizeof d;
  EVP_DigestFinal_ex(ctx.get(), d, &len);
  return runtime::Hex(std::string_view(reinterpret_cast<char*>(d), len));
}

}  // namespace

int main(int argc, char** argv) {
  std::string keyPath, version;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-key" && i + 1 < argc) keyPath = argv[++i];
    else if (a == "-version" && i + 1 < argc) version = argv[++i];
    else if (!a.empty() && a[0] == '-') return usage();
    else files.push_back(a);
  }
  if (keyPath.empty() || version.empty() || files.empty()) return usage();
  // The cloud publishes its own version tag: "v" and three numbers.
  if (!std::regex_match(version, std::regex(R"(v[0-9]+\.[0-9]+\.[0-9]+)"))) {
    std::cerr << "release_sign: version " << version << " is not v<major>.<minor>.<patch>\n";
    return 2;
  }
  try {
    std::string key = runtime::readFile(keyPath);
    for (const std::string& file : files) {
      std::string name = std::filesystem::path(file).filename().string();
      std::optional<std::string> platform = runtime::PlatformOfReleaseFile(name);
      if (!platform)
        throw std::runtime_error(name + " is not the name of a release executable (tallowbrook-<platform>)");
      std::string digest = sha256File(file);
      std::string sig = runtime::Ed25519SignWithPEM(key, runtime::ReleaseMessage(*platform, version, digest));
      runtime::writeFile(file + ".sha256", digest + "  " + name + "\n", 0644);
      runtime::writeFile(file + ".sig", runtime::base64Encode(sig) + "\n", 0644);
      std::cout << "signed " << name << " " << *platform << " " << version << " " << digest << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "release_sign: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
