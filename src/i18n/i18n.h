// Translated texts: the catalogues of "en", "mi" and "zh-cn" (and the derived "pseudo" locale),
// looked up with T and Tf under the locale a request or a caller chose.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "i18n/format.h"
#include "runtime/text_map.h"

namespace i18n {

inline constexpr std::string_view kDefaultLocale = "en";
inline constexpr std::string_view kPseudoLocale = "pseudo";

// The language part of a request's context, filled by the locale middleware (or built by code
// that runs outside a request with WithLocale). Empty fields mean "not set".
struct Context {
  std::string locale;
  std::string path;
};

// The context's locale: "en" when none is set.
std::string_view Locale(const Context& ctx);
// A copy of ctx carrying the locale code, unchecked.
Context WithLocale(Context ctx, std::string_view locale);
// The request path the middleware saved: "/" when none is set.
std::string_view RequestPath(const Context& ctx);
Context WithRequestPath(Context ctx, std::string_view path);

// The key's text in the locale: that locale's catalogue, else English (through the pseudo
// transform in "pseudo"), else the key itself ("[!key!]" in "pseudo"). An empty locale is "en".
std::string T(std::string_view locale, std::string_view key);
inline std::string T(const Context& ctx, std::string_view key) { return T(ctx.locale, key); }

// Whether the English catalogue (which every other falls back to) has the key.
bool Has(std::string_view key);

// T, then Format with the arguments when at least one is given; with none the text comes back
// as stored ("%%" included). A missing key serves as its own pattern.
std::string Tfv(std::string_view locale, std::string_view key, std::span<const Arg> args);

template <class... A>
std::string Tf(std::string_view locale, std::string_view key, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return T(locale, key);
  } else {
    const Arg list[] = {Arg(args)...};
    return Tfv(locale, key, list);
  }
}
template <class... A>
std::string Tf(const Context& ctx, std::string_view key, const A&... args) {
  return Tf(std::string_view(ctx.locale), key, args...);
}

// Every ASCII letter replaced by an accented look-alike; everything else unchanged.
std::string pseudoTransform(std::string_view text);

// A catalogue: key -> text.
using Catalog = runtime::TextMap<std::string>;

// Loads the catalogues carried in the executable, once; later calls do nothing. Lookups load
// them on first use too, but start-up calls this so a damaged catalogue stops the start.
// Throws std::runtime_error ("i18n: load: ...") when a catalogue file cannot be read.
void Init();

// Register and Merge change the catalogues after start (tests use them): each publishes a new
// copy, so lookups never take a lock and never see a half-made change.
// Makes catalog the locale's catalogue, replacing any earlier one.
void Register(std::string_view locale, Catalog catalog);
// Copies every entry of catalog into the locale's catalogue (created when missing), replacing
// the texts of keys already there.
void Merge(std::string_view locale, const Catalog& catalog);

}  // namespace i18n
