// What every page component reads: the page settings written once at start, the request-context
// accessors, site and asset addresses, the money/number/size/date formatters and flash texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.h"
#include "i18n/i18n.h"
#include "runtime/clock.h"
#include "runtime/config.h"

namespace html {

// ---- page settings (written once by the process entry before serving, then only read) ----

struct Settings {
  std::string AppEnv{};            // "test" marks a test deployment
  std::string AppVersion{};        // the build's version tag, for asset addresses
  std::string AppDomain{};         // domain of absolute links to the site and its pm./apply. sites
  bool selfHostedMode = false;     // the process runs as the self-hosted edition
  std::string PublicSiteDomain{};  // the public site's own domain (canonical links, print footer)
};
// Not thread-safe: call before the server accepts its first request (and in tests).
void SetSettings(Settings s);
// The settings of an edition from its Config and the build's version tag. The public site's
// domain is the application domain in the cloud edition; a self-hosted instance names the
// public site it belongs to, the host of the cloud service's base URL.
Settings pageSettings(const runtime::Config& cfg, std::string_view version);
const Settings& settings();

bool isSelfHosted();
bool isTestEnv();
// The calendar year in New Zealand (the footer's copyright year), whatever the process's zone.
std::string currentYear(const runtime::Clock& clock = runtime::SystemClock());

// "/static/x.css" -> "/static/x.css?v=<AppVersion>" (unchanged when no version is set).
std::string staticURL(std::string_view path);
// "https://" + domain + ("/au" for an Australian request) + path; the domain is AppDomain, else
// PublicSiteDomain.
std::string mainSiteURL(const http::RequestContext& ctx, std::string_view path);
// The main site's address for a country ("NZ", "AU"): what a letter about a tenancy there prints,
// whatever the account's own country.
std::string countrySiteURL(std::string_view country, std::string_view path);
// The domain a page's print footer, a receipt or a document names as where it was made: the public
// site in the cloud edition; in the self-hosted edition the instance's own name (AppDomain), or
// none, never the cloud's address.
std::string issuingDomain();
std::string pmSiteURL();
// Whether the site serves GET at path, asked of the router serving this request (true when the
// page is rendered outside a router, as in tests). Pages show a link only when this holds.
bool routeExists(const http::RequestContext& ctx, std::string_view path, std::string_view method = "GET");
// A link to a page of the public site: the path itself when this site serves it, else the public
// site's absolute address in the self-hosted edition; "" (no link) otherwise.
std::string publicPageURL(const http::RequestContext& ctx, std::string_view path);
// Where a "Contact" link goes: the public contact form where this site serves one, else the
// signed-in support form where it serves that (a self-hosted instance, which passes the message on
// to the cloud), else the public site's form.
std::string contactPageURL(const http::RequestContext& ctx);
// Markup from a catalogue or an article with its links to this site's paths ("/path") pointed at
// where each is served: the contact form through contactPageURL, a path this site does not serve
// through publicPageURL (left as it is when that has no address for it).
std::string servedLinks(const http::RequestContext& ctx, std::string markup);
std::string applySiteURL();
// The tenant's own tenancy page in the applicant portal: the path where this site serves it, else
// "https://apply.<AppDomain>/apply/my-tenancy" in the cloud; "" in the self-hosted edition.
std::string tenantPortalURL(const http::RequestContext& ctx);
// "" for English, else "?lang=<locale>".
std::string shLangQS(const http::RequestContext& ctx);

// ---- request-context accessors ----

// The request's text for a catalogue key (the key itself when no catalogue has it).
inline std::string T(const http::RequestContext& ctx, std::string_view key) { return i18n::T(ctx.locale, key); }
template <class... A>
std::string Tf(const http::RequestContext& ctx, std::string_view key, const A&... args) {
  return i18n::Tf(std::string_view(ctx.locale), key, args...);
}
// The request's locale, "en" when none is set.
std::string locale(const http::RequestContext& ctx);

inline const std::string& csrfToken(const http::RequestContext& ctx) { return ctx.csrfToken; }
inline const std::string& ownerDisplayName(const http::RequestContext& ctx) { return ctx.ownerDisplayName; }
// First letters of the first and the last word of the display name, upper-cased; "?" when blank.
std::string ownerInitials(const http::RequestContext& ctx);
std::string initialsOf(std::string_view name);
inline bool isImpersonating(const http::RequestContext& ctx) { return ctx.impersonating; }
inline const std::string& impersonatingEmail(const http::RequestContext& ctx) { return ctx.impersonatingEmail; }
inline bool isActingAs(const http::RequestContext& ctx) { return !ctx.actingAsUser.empty(); }
inline const std::string& aclRole(const http::RequestContext& ctx) { return ctx.aclRole; }
inline const std::string& flashFromContext(const http::RequestContext& ctx) { return ctx.flash; }
inline bool isPMAccount(const http::RequestContext& ctx) { return ctx.ownerAccountType == "pm"; }
inline bool isAgentAccount(const http::RequestContext& ctx) { return ctx.ownerAccountType == "agent"; }

// ---- money ----

std::string commaInt(int64_t v);        // 1234567 -> "1,234,567" (v >= 0)
std::string centsToNZD(int64_t cents);  // 150050 -> "$1,500.50", 150000 -> "$1,500", -250 -> "-$2.50"
std::string centsToNZD32(int32_t cents);
std::string centsToDollarsStr(int32_t cents);     // 123456 -> "1234.56" (form inputs)
std::string fmtDollars(int64_t cents);            // whole dollars, truncated toward zero
std::string pmFeeStr(std::optional<double> pct);  // 12.50 -> "12.5"; absent -> ""

// ---- numbers and text ----

std::string intToStr(long v);
std::string int64ToStr(int64_t v);
std::string fmtInt(int64_t v);  // -1234 -> "-1,234"
// The catalogue's plural forms of a count: the text of key + "_one" for exactly 1, else of key, with
// the count as its argument ("1 property", "2 properties").
std::string TfCount(const http::RequestContext& ctx, std::string_view key, long count);
// The singular key's text for exactly 1, else the plural key's, with the count as its argument.
std::string i18nPluralCount(const http::RequestContext& ctx, long count, std::string_view singularKey,
                            std::string_view pluralKey);
std::string derefStr(const std::optional<std::string>& s, std::string_view fallback);

// ---- sizes (units of 1,024) ----

std::string fmtBytes(int64_t n);     // "512 B", "1.5 KB", "1.0 MB", "1.0 GB"
std::string fmtFileSize(int64_t n);  // the same without the GB step

// ---- dates ----

// "YYYY-MM-DD" -> "DD/MM/YYYY"; text of any other length unchanged.
std::string fmtDate(std::string_view date);
// The English names of a month from 1 (January) to 12, whole ("March") and in three letters
// ("Mar"): the one table of month names of the pages. Empty for any other number.
std::string_view monthName(unsigned month);
std::string_view monthShortName(unsigned month);
// "March 2026" for a month written "2026-03" (a date "2026-03-09" reads as its month); the text
// unchanged when it does not start with a year and a month from 01 to 12.
std::string monthYearName(std::string_view month);
// Today in New Zealand time as "YYYY-MM-DD".
std::string todayStr(const runtime::Clock& clock = runtime::SystemClock());

// ---- flash messages ----
// A flash value: optional "ERR:", then "key|arg|arg", a bare dotted key, or literal text.

bool flashIsError(std::string_view v);
// The text to show: prefix dropped, keys translated, "%s"/"%d" filled from the arguments.
std::string flashText(const http::RequestContext& ctx, std::string_view v);
// Translates only a bare "flash." key (also after "ERR:"); anything else comes back unchanged.
std::string translateFlash(const http::RequestContext& ctx, std::string_view v);
// At most max bytes of s, never ending inside a UTF-8 character.
std::string_view utf8Prefix(std::string_view s, size_t max);

}  // namespace html
