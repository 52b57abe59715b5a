// The catalogues (built once from the files carried in the executable and read without a lock),
// the lookups T and Tf, and the pseudo-locale transform.
#include "i18n/i18n.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "i18n/assets.h"

namespace i18n {
namespace {

// The areas in merge order: a later area's text wins for a key that several areas define.
constexpr std::array<std::string_view, 18> kAreas = {"core",      "flash",         "ll",         "pub",
                                                     "applicant", "listing",       "agent",      "pm",
                                                     "sh",        "mail",          "signing",    "notify",
                                                     "settings",  "rentalprofile", "statements", "blog",
                                                     "pmprofile", "references"};
constexpr std::array<std::string_view, 3> kLanguages = {"en", "mi", "zh-cn"};

// Every locale's catalogue. A published set is never changed: lookups read it with one atomic
// load and no lock (a page makes a thousand of them). Register and Merge, which only tests call,
// publish a changed copy; the sets they replace are kept, since a lookup may still be reading one.
using CatalogSet = runtime::TextMap<std::shared_ptr<const Catalog>>;
std::atomic<const CatalogSet*> published{nullptr};
std::mutex writeMu;
std::vector<std::unique_ptr<const CatalogSet>> kept;
std::once_flag loadOnce;

// Publishes the set with one locale's catalogue replaced. Callers hold writeMu.
void publishLocked(std::string_view locale, std::shared_ptr<const Catalog> catalog) {
  const CatalogSet* old = published.load(std::memory_order_acquire);
  auto next = std::make_unique<CatalogSet>(old ? *old : CatalogSet{});
  next->insert_or_assign(std::string(locale), std::move(catalog));
  published.store(next.get(), std::memory_order_release);
  kept.push_back(std::move(next));
}

// Parses one catalogue file: a JSON object whose every value is a string.
Catalog parseFile(const embed::File& f) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(f.data);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("i18n: load: " + std::string(f.name) + ": " + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("i18n: load: " + std::string(f.name) + ": not a JSON object");
  Catalog out;
  out.reserve(doc.size());
  for (auto& [key, value] : doc.items()) {
    if (!value.is_string())
      throw std::runtime_error("i18n: load: " + std::string(f.name) + ": text of " + key + " is not a string");
    out.emplace(key, value.get<std::string>());
  }
  return out;
}

// Every file must be named <area>.<lang>.json with a known area and language, so that a
// misnamed file fails the start instead of being silently ignored.
void checkNames() {
  for (const auto& f : i18n_assets::All()) {
    bool known = false;
    for (auto area : kAreas)
      for (auto lang : kLanguages)
        if (f.name == std::string(area) + "." + std::string(lang) + ".json") known = true;
    if (!known)
      throw std::runtime_error("i18n: load: " + std::string(f.name) + ": not a catalogue name (<area>.<lang>.json)");
  }
}

void loadBuiltIn() {
  checkNames();
  for (auto lang : kLanguages) {
    std::vector<Catalog> areas;
    size_t total = 0;
    for (auto area : kAreas) {
      const auto* f = i18n_assets::Find(std::string(area) + "." + std::string(lang) + ".json");
      if (!f) continue;
      areas.push_back(parseFile(*f));
      total += areas.back().size();
    }
    Catalog merged;
    merged.reserve(total);
    for (auto& area : areas)
      for (auto& [key, text] : area) merged.insert_or_assign(key, std::move(text));
    std::lock_guard lock(writeMu);
    publishLocked(lang, std::make_shared<const Catalog>(std::move(merged)));
  }
}

void ensureLoaded() { std::call_once(loadOnce, loadBuiltIn); }

// UTF-8 of the look-alike of each ASCII letter, "A".."Z" then "a".."z".
constexpr char32_t kPseudoUpper[26] = {0x0104, 0x0181, 0x00C7, 0x0110, 0x0118, 0x0191, 0x011E, 0x0126, 0x012E,
                                       0x0134, 0x0136, 0x013B, 0x1E40, 0x014A, 0x01EA, 0x1E56, 0xA756, 0x0156,
                                       0x015E, 0x0162, 0x0172, 0x1E7E, 0x0174, 0x1E8A, 0x024E, 0x01B5};
constexpr char32_t kPseudoLower[26] = {0x0105, 0x0180, 0x00E7, 0x0111, 0x0119, 0x0192, 0x011F, 0x0127, 0x012F,
                                       0x0135, 0x0137, 0x013C, 0x1E41, 0x014B, 0x01EB, 0x1E57, 0xA757, 0x0157,
                                       0x015F, 0x0163, 0x0173, 0x1E7F, 0x0175, 0x1E8B, 0x024F, 0x01B6};

void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string_view Locale(const Context& ctx) {
  return ctx.locale.empty() ? kDefaultLocale : std::string_view(ctx.locale);
}

Context WithLocale(Context ctx, std::string_view locale) {
  ctx.locale = std::string(locale);
  return ctx;
}

std::string_view RequestPath(const Context& ctx) {
  return ctx.path.empty() ? std::string_view("/") : std::string_view(ctx.path);
}

Context WithRequestPath(Context ctx, std::string_view path) {
  ctx.path = std::string(path);
  return ctx;
}

std::string pseudoTransform(std::string_view text) {
  // ASCII bytes never occur inside a multi-byte UTF-8 sequence, so a byte walk replaces exactly
  // the ASCII letters and passes every other code point (and any stray byte) through.
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') appendUTF8(out, kPseudoUpper[c - 'A']);
    else if (c >= 'a' && c <= 'z') appendUTF8(out, kPseudoLower[c - 'a']);
    else out += c;
  }
  return out;
}

std::string T(std::string_view locale, std::string_view key) {
  ensureLoaded();
  if (locale.empty()) locale = kDefaultLocale;
  const CatalogSet* set = published.load(std::memory_order_acquire);
  if (set == nullptr) return locale == kPseudoLocale ? "[!" + std::string(key) + "!]" : std::string(key);
  if (locale != kDefaultLocale) {
    if (auto cat = set->find(locale); cat != set->end()) {
      if (auto it = cat->second->find(key); it != cat->second->end()) return it->second;
    }
  }
  if (auto cat = set->find(kDefaultLocale); cat != set->end()) {
    if (auto it = cat->second->find(key); it != cat->second->end())
      return locale == kPseudoLocale ? pseudoTransform(it->second) : it->second;
  }
  if (locale == kPseudoLocale) return "[!" + std::string(key) + "!]";
  return std::string(key);
}

bool Has(std::string_view key) {
  ensureLoaded();
  const CatalogSet* set = published.load(std::memory_order_acquire);
  if (set == nullptr) return false;
  auto cat = set->find(kDefaultLocale);
  return cat != set->end() && cat->second->find(key) != cat->second->end();
}

std::string Tfv(std::string_view locale, std::string_view key, std::span<const Arg> args) {
  std::string text = T(locale, key);
  if (args.empty()) return text;
  return Format(text, args);
}

void Init() { ensureLoaded(); }

void Register(std::string_view locale, Catalog catalog) {
  ensureLoaded();
  std::lock_guard lock(writeMu);
  publishLocked(locale, std::make_shared<const Catalog>(std::move(catalog)));
}

void Merge(std::string_view locale, const Catalog& catalog) {
  ensureLoaded();
  std::lock_guard lock(writeMu);
  const CatalogSet* set = published.load(std::memory_order_acquire);
  Catalog next;
  if (auto it = set->find(locale); it != set->end()) next = *it->second;
  for (const auto& [key, text] : catalog) next.insert_or_assign(key, text);
  publishLocked(locale, std::make_shared<const Catalog>(std::move(next)));
}

}  // namespace i18n
