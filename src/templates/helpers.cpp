// Page settings, request-context accessors, addresses, formatters and flash texts.
#include "templates/helpers.h"

#include "model/money_format.h"
#include "runtime/month_names.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <chrono>
#include <optional>
#include <vector>

#include "i18n/format.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"

namespace html {
namespace {
// A plain global without a lock. settings() and siteDomain() hand out references and views into
// it, so SetSettings must not run while another thread reads or while such a view is still in use.
Settings gSettings;

// The public site's domain: in the self-hosted edition the vendor's site (AppDomain is the local
// instance's name there), else the application's own domain.
std::string_view siteDomain() {
  // Without a public domain a self-hosted instance falls through to its AppDomain.
  if (gSettings.selfHostedMode && !gSettings.PublicSiteDomain.empty()) return gSettings.PublicSiteDomain;
  return gSettings.AppDomain.empty() ? std::string_view(gSettings.PublicSiteDomain)
                                     : std::string_view(gSettings.AppDomain);
}
}  // namespace

void SetSettings(Settings s) { gSettings = std::move(s); }
const Settings& settings() { return gSettings; }

// Derives the page settings from the configuration without installing them; they take effect only
// through SetSettings.
Settings pageSettings(const runtime::Config& cfg, std::string_view version) {
  Settings s;
  s.AppEnv = cfg.AppEnv;
  s.AppVersion = std::string(version);
  s.AppDomain = cfg.AppDomain;
  s.selfHostedMode = cfg.IsSelfHosted();
  if (!s.selfHostedMode) {
    s.PublicSiteDomain = cfg.AppDomain;
  } else {
    // "https://host[:port]/path" -> "host[:port]"
    std::string_view u = cfg.CloudBaseURL;
    // An address without "://" is taken to start at the host. If no "/", "?" or "#" follows,
    // find_first_of gives npos and substr keeps the whole rest, port included.
    if (size_t at = u.find("://"); at != std::string_view::npos) u.remove_prefix(at + 3);
    s.PublicSiteDomain = std::string(u.substr(0, u.find_first_of("/?#")));
  }
  return s;
}

bool isSelfHosted() { return gSettings.selfHostedMode; }
bool isTestEnv() { return gSettings.AppEnv == "test"; }

// The year turns at New Zealand midnight: at 11:00 UTC on 31 December it is already 1 January
// there (UTC+13 in summer).
std::string currentYear(const runtime::Clock& clock) {
  return std::to_string(int(jurisdiction::GetByCode("NZ").Location().DateOf(clock.Now()).year()));
}

// The version in the query gives each release a new address, so a browser does not reuse a copy
// cached under the old one. The path must not carry a query of its own.
std::string staticURL(std::string_view path) {
  std::string out(path);
  if (!gSettings.AppVersion.empty()) out += "?v=" + gSettings.AppVersion;
  return out;
}

// The path needs its leading slash, as nothing is put between: "AU" and "/pricing" end in
// "/au/pricing".
std::string countrySiteURL(std::string_view country, std::string_view path) {
  std::string out = "https://";
  out += siteDomain();
  if (country == "AU") out += "/au";
  out += path;
  return out;
}

std::string mainSiteURL(const http::RequestContext& ctx, std::string_view path) {
  return countrySiteURL(jurisdiction::CountryFromContext(ctx), path);
}

// Unlike siteDomain, this names the instance's own domain when self-hosted, even if a public site
// domain is set.
std::string issuingDomain() {
  if (gSettings.selfHostedMode) return gSettings.AppDomain;
  return gSettings.PublicSiteDomain;
}

// Without a route table every path counts as served, so links are then left as they are.
bool routeExists(const http::RequestContext& ctx, std::string_view path, std::string_view method) {
  return ctx.routes == nullptr || ctx.routes->Has(method, path);
}

// A served path stays relative; one not served goes to the public site from a self-hosted instance
// and is "" otherwise. Callers must handle the empty result.
std::string publicPageURL(const http::RequestContext& ctx, std::string_view path) {
  // An instance takes no registrations of its own (its /register only says so): sign-up is the
  // cloud's.
  if (gSettings.selfHostedMode && path == "/register") return mainSiteURL(ctx, path);
  if (routeExists(ctx, path)) return std::string(path);
  if (gSettings.selfHostedMode) return mainSiteURL(ctx, path);
  return {};
}

std::string contactPageURL(const http::RequestContext& ctx) {
  if (routeExists(ctx, "/contact")) return "/contact";
  if (routeExists(ctx, "/app/contact")) return "/app/contact";
  return publicPageURL(ctx, "/contact");
}

// Rewrites root-relative links in finished markup when their page is not served here. Only href
// attributes in double quotes that start with "/" are found.
std::string servedLinks(const http::RequestContext& ctx, std::string markup) {
  constexpr std::string_view kHref = "href=\"/";
  for (size_t at = markup.find(kHref); at != std::string::npos; at = markup.find(kHref, at + 1)) {
    // from is the index of the slash, the last character of kHref, so the link keeps it; to is the
    // closing quote.
    const size_t from = at + kHref.size() - 1, to = markup.find('"', from);
    if (to == std::string::npos) break;
    if (markup.compare(from, 2, "//") == 0) continue;  // another host
    const std::string link = markup.substr(from, to - from);
    const size_t cut = link.find_first_of("?#");
    // Routes are looked up by path alone; the query or fragment is set aside and put back after
    // the new address.
    const std::string path = link.substr(0, cut), rest = cut == std::string::npos ? "" : link.substr(cut);
    // The markup's link is escaped already: only the new address is.
    std::string url;
    if (path == "/contact") url = contactPageURL(ctx);
    else if (!routeExists(ctx, path)) url = publicPageURL(ctx, path);
    // With no substitute address the link stays as written.
    if (url.empty() || url == path) continue;
    const std::string replaced = Escape(url) + rest;
    markup.replace(from, to - from, replaced);
    // Continues at the closing quote of the new link, so the inserted address is not scanned
    // again. The old index would not fit, as the length may have changed.
    at = from + replaced.size();
  }
  return markup;
}

std::string pmSiteURL() { return "https://pm." + std::string(siteDomain()); }
std::string applySiteURL() { return "https://apply." + std::string(siteDomain()); }

std::string tenantPortalURL(const http::RequestContext& ctx) {
  // The table is tested explicitly because routeExists answers true without one, which would give
  // a relative link where nothing is known about the routes.
  if (ctx.routes && routeExists(ctx, "/apply/my-tenancy")) return "/apply/my-tenancy";
  if (isSelfHosted() || settings().AppDomain.empty()) return "";
  return "https://apply." + settings().AppDomain + "/apply/my-tenancy";
}

std::string locale(const http::RequestContext& ctx) { return ctx.locale.empty() ? "en" : ctx.locale; }

// The result starts with "?", so it can only be appended to an address that has no query yet. An
// unset locale counts as "en" and adds nothing.
std::string shLangQS(const http::RequestContext& ctx) {
  std::string l = locale(ctx);
  return l == "en" ? "" : "?lang=" + l;
}

// ---- initials ----

namespace {
// Turns UTF-8 into code points and never fails on bad input. Stepping one byte past an invalid one
// keeps the loop moving and lets decoding resume at the next valid character.
std::vector<int32_t> decodeUTF8(std::string_view s) {
  std::vector<int32_t> out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // a stray byte stands for itself as U+FFFD
      cp = 0xFFFD;
      n = 1;
    }
    out.push_back(cp);
    p += n;
    left -= n;
  }
  return out;
}

// Tab, line breaks and U+0085 are control characters in Unicode, not separators, so the category
// test below would miss them.
bool isSpace(int32_t cp) {
  if (cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r' || cp == 0x85) return true;
  auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// The mapping is one code point to one code point, so four bytes, the longest UTF-8 form, are
// enough.
void appendUpper(std::string& out, int32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(utf8proc_toupper(cp), buf);
  out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}
}  // namespace

// Takes the first and last word: "ana maria silva" gives "AS", "ana" gives "A", and a blank name
// gives "?".
std::string initialsOf(std::string_view name) {
  auto cps = decodeUTF8(name);
  std::vector<int32_t> firsts;  // first code point of every word
  bool inWord = false;
  for (int32_t cp : cps) {
    if (isSpace(cp)) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      firsts.push_back(cp);
    }
  }
  if (firsts.empty()) return "?";
  std::string out;
  appendUpper(out, firsts.front());
  if (firsts.size() > 1) appendUpper(out, firsts.back());
  return out;
}

std::string ownerInitials(const http::RequestContext& ctx) { return initialsOf(ctx.ownerDisplayName); }

// ---- money ----

namespace {
// Decimal digits with "," between groups of three.
// The whole number written in s as a count is (digits only, at most nine, no leading zero), or nothing.
std::optional<long> wholeCount(std::string_view s) {
  // Nine digits at most means 999999999 at most, which fits even a 32-bit long, so stol cannot
  // overflow. "0" is a count; "007" is not.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (s.size() > 1 && s.front() == '0') return std::nullopt;
  return std::stol(std::string(s));
}

// Expects digits only, since every character counts towards a group. "1234567" has 7 % 3 = 1
// leading digit, so it becomes "1", then "1,234", then "1,234,567"; with "123456" the remainder is
// 0 and the empty check prevents a leading comma.
std::string groupDigits(const std::string& s) {
  if (s.size() < 4) return s;
  std::string out;
  size_t first = s.size() % 3;
  if (first) out = s.substr(0, first);
  for (size_t i = first; i < s.size(); i += 3) {
    if (!out.empty()) out += ',';
    out += s.substr(i, 3);
  }
  return out;
}
}  // namespace

std::string commaInt(int64_t v) { return groupDigits(std::to_string(v)); }

std::string centsToNZD(int64_t cents) { return model::FormatMoneyCents(cents); }

std::string centsToNZD32(int32_t cents) { return centsToNZD(cents); }

// No grouping and no currency sign: 123456 gives "1234.56".
std::string centsToDollarsStr(int32_t cents) { return fmt::format("{:.2f}", static_cast<double>(cents) / 100.0); }

// Integer division drops the cents without rounding: 1999 gives "19".
std::string fmtDollars(int64_t cents) { return std::to_string(cents / 100); }

// Rounds to two places, then trims: 8.50 gives "8.5" and 8.00 gives "8". The decimal point stops
// the trimming of zeros, so 10.00 becomes "10" and not "1". No value gives "", while zero gives
// "0".
std::string pmFeeStr(std::optional<double> pct) {
  if (!pct) return "";
  std::string s = fmt::format("{:.2f}", *pct);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// ---- numbers and text ----

std::string intToStr(long v) { return std::to_string(v); }
std::string int64ToStr(int64_t v) { return std::to_string(v); }

std::string fmtInt(int64_t v) {
  // The sign is taken off before grouping. Negating in unsigned arithmetic also works for the
  // smallest int64_t, whose positive value does not fit the signed type.
  if (v < 0) return "-" + groupDigits(std::to_string(0 - static_cast<uint64_t>(v)));
  return commaInt(v);
}

// Only exactly 1 takes the "_one" key; zero and negative counts use the plain key.
std::string TfCount(const http::RequestContext& ctx, std::string_view key, long count) {
  return count == 1 ? Tf(ctx, std::string(key) + "_one", count) : Tf(ctx, key, count);
}

std::string i18nPluralCount(const http::RequestContext& ctx, long count, std::string_view singularKey,
                            std::string_view pluralKey) {
  return Tf(ctx, count == 1 ? singularKey : pluralKey, std::to_string(count));
}

std::string derefStr(const std::optional<std::string>& s, std::string_view fallback) {
  return s ? *s : std::string(fallback);
}

// ---- sizes ----

std::string fmtFileSize(int64_t n) {
  // The unit is chosen from the byte count before rounding, so 1536 gives "1.5 KB" and 1048575
  // still gives "1024.0 KB".
  if (n >= 1048576) return fmt::format("{:.1f} MB", static_cast<double>(n) / 1048576.0);
  if (n < 1024) return fmt::format("{} B", n);
  return fmt::format("{:.1f} KB", static_cast<double>(n) / 1024.0);
}

std::string fmtBytes(int64_t n) {
  if (n >= 1073741824) return fmt::format("{:.1f} GB", static_cast<double>(n) / 1073741824.0);
  return fmtFileSize(n);
}

// ---- dates ----

std::string fmtDate(std::string_view d) {
  // Only the length is checked: "2024-03-05" becomes "05/03/2024", and text of another length
  // comes back unchanged.
  if (d.size() != 10) return std::string(d);
  std::string out;
  out.append(d.substr(8, 2)).append("/").append(d.substr(5, 2)).append("/").append(d.substr(0, 4));
  return out;
}

std::string_view monthName(unsigned month) { return runtime::monthName(month); }

std::string_view monthShortName(unsigned month) { return runtime::monthShortName(month); }

std::string monthYearName(std::string_view month) {
  const auto digits = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i)
      if (month[i] < '0' || month[i] > '9') return false;
    return true;
  };
  // The length test must come first, as the digit check indexes without bounds. "2024-03" and
  // "2024-03-15" both give "March 2024"; other shapes, and month numbers without a name, come back
  // as given.
  if (month.size() < 7 || month[4] != '-' || !digits(0, 4) || !digits(5, 2)) return std::string(month);
  const std::string_view name = monthName(static_cast<unsigned>((month[5] - '0') * 10 + (month[6] - '0')));
  if (name.empty()) return std::string(month);
  return std::string(name) + " " + std::string(month.substr(0, 4));
}

std::string todayStr(const runtime::Clock& clock) {
  // The zone is looked up once and kept for later calls.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  return nz.DateText(clock.Now());
}

// ---- flash ----

bool flashIsError(std::string_view v) { return v.starts_with("ERR:"); }

// Turns a flash value into display text. The form is an optional "ERR:", then either "key|arg|arg"
// or a bare key or plain text.
std::string flashText(const http::RequestContext& ctx, std::string_view v) {
  std::string_view body = v;
  if (flashIsError(body)) body.remove_prefix(4);
  size_t bar = body.find('|');
  // A bar in first place leaves no key before it, so such a value is not treated as a pattern.
  if (bar != std::string_view::npos && bar > 0) {
    std::string pattern = T(ctx, body.substr(0, bar));
    std::vector<std::string> parts;
    std::string_view rest = body.substr(bar + 1);
    // Empty pieces are kept: "key|" yields one empty argument. parts therefore has at least one
    // element, which parts.front() below relies on.
    while (true) {
      size_t next = rest.find('|');
      parts.emplace_back(rest.substr(0, next));
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
    // A count reads in the noun's number: "count.<noun>:<n>" is the catalogue's count phrase
    // ("1 property", "2 properties"), and the key's "_one" text serves when its first argument is 1.
    for (std::string& part : parts) {
      const size_t colon = part.find(':');
      if (!part.starts_with("count.") || colon == std::string::npos) continue;
      // "count.property:2" becomes the phrase for the key "count.property" with 2; if the tail is
      // not a whole number, the piece stays as written.
      if (auto n = wholeCount(std::string_view(part).substr(colon + 1))) part = TfCount(ctx, part.substr(0, colon), *n);
    }
    const std::string one = std::string(body.substr(0, bar)) + "_one";
    // This runs after the count phrases are filled in, so only a bare "1" as first argument
    // selects the "_one" pattern. The Has check keeps the general pattern where the catalogue has
    // no such key.
    if (wholeCount(parts.front()) == 1 && i18n::Has(one)) pattern = T(ctx, one);
    std::vector<i18n::Arg> args(parts.begin(), parts.end());
    // Our own formatter: catalogue or outside text never reaches printf; unknown verbs such as
    // %n or %x are copied as written.
    return i18n::Format(pattern, args);
  }
  // A dot and no space marks a possible key. If the lookup returns the same text, it is shown as
  // it stands.
  if (body.find(' ') == std::string_view::npos && body.find('.') != std::string_view::npos) {
    std::string t = T(ctx, body);
    if (t != body) return t;
  }
  return std::string(body);
}

// Translates only values that begin with "flash.", with or without "ERR:", and fills in no
// arguments. A translated error loses its "ERR:" mark, so flashIsError has to be asked about the
// original value; other text keeps the mark.
std::string translateFlash(const http::RequestContext& ctx, std::string_view v) {
  if (v.starts_with("flash.")) return T(ctx, v);
  if (v.starts_with("ERR:") && v.substr(4).starts_with("flash.")) return T(ctx, v.substr(4));
  return std::string(v);
}

// Returns a view into s of at most max bytes. For "aé" (three bytes) and max 2, byte 2 is a
// continuation byte, so the cut moves back to 1 and the result is "a".
std::string_view utf8Prefix(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  size_t cut = max;
  // Step back over continuation bytes (10xxxxxx) to the lead byte of the character that the cut
  // would split, and cut before it when that character does not end exactly at max.
  size_t i = cut;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  // s[i] is now the lead byte of the character that contains byte `cut` (or byte `cut` itself).
  return s.substr(0, i);
}

}  // namespace html
