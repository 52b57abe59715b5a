// The operator console's shell, sign-in pages, figure cards, formatters and script components.
#include "templates/overlord/console.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "jurisdiction/config.h"
#include "templates/components.h"
#include "templates/helpers.h"

namespace html {
namespace {

// Holds what the operator console's pages share: parsing and printing of times and amounts, cards
// and tables, the page shell with its navigation, and the sign-in and two-factor pages. Signed-in
// pages go through overlordLayout, which filters one navigation table and leaves a target for
// every badge; OverlordNavBadgesFragment later fills those targets by id. The sign-in pages use
// narrowPage instead, which has neither navigation nor htmx. Stored times pass through parseStamp
// first, and text it cannot read is shown unchanged. This first helper also refuses a range that
// runs past the end, so callers may probe any position.
bool digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}
// Expects that `digits` has already accepted the range, as nothing is checked here. The longest
// use is a six-digit fraction, which fits an `int` easily.
int num(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// A stored time: the instant and the offset (seconds east of UTC) it was written in.
struct Stamp {
  // Already converted to UTC, so it can be compared with the clock directly.
  runtime::TimePoint at;
  // Kept only to get back the calendar day as it was written; see formatLastLogin.
  int offsetSeconds = 0;
};

// "YYYY-MM-DD HH:MM:SS" with an optional fraction of up to six digits and an optional two-digit
// hour offset ("+13", "-05", "+00"); or "YYYY-MM-DDTHH:MM:SSZ". Anything else: nothing.
std::optional<Stamp> parseStamp(std::string_view s) {
  // The length test comes first, so the fixed positions up to 18 can be read without further
  // checks. The separator at position 10 is judged separately, because it decides which of the two
  // forms follows.
  if (s.size() < 19 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2) ||
      !digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2) || s[16] != ':' || !digits(s, 17, 2))
    return std::nullopt;
  const bool isoZ = s[10] == 'T';
  if (s[10] != ' ' && !isoZ) return std::nullopt;
  size_t i = 19;
  long micros = 0;
  int offset = 0;
  if (isoZ) {
    if (s.size() != 20 || s[19] != 'Z') return std::nullopt;
  } else {
    // The scan takes up to seven digits although six are allowed, so a longer fraction is noticed
    // and refused instead of being cut. A dot without digits is refused too.
    if (i < s.size() && s[i] == '.') {
      size_t j = i + 1;
      while (j < s.size() && j - i - 1 < 7 && s[j] >= '0' && s[j] <= '9') ++j;
      size_t n = j - i - 1;
      if (n == 0 || n > 6) return std::nullopt;
      micros = num(s, i + 1, n);
      // Scales the fraction to microseconds: ".25" reads as 25 with two digits, and four
      // multiplications by ten make 250000.
      for (size_t k = n; k < 6; ++k) micros *= 10;
      i = j;
    }
    if (i < s.size()) {
      // The sign and two digits must end the text, so "+13" passes while "+1300" and "+13:00" are
      // refused.
      if ((s[i] != '+' && s[i] != '-') || s.size() != i + 3 || !digits(s, i + 1, 2)) return std::nullopt;
      // East is positive: "+13" gives 46800 seconds, "-05" gives -18000.
      offset = num(s, i + 1, 2) * 3600 * (s[i] == '-' ? -1 : 1);
    }
  }
  using namespace std::chrono;
  year_month_day ymd{year(num(s, 0, 4)), month(static_cast<unsigned>(num(s, 5, 2))),
                     day(static_cast<unsigned>(num(s, 8, 2)))};
  const int hh = num(s, 11, 2), mm = num(s, 14, 2), ss = num(s, 17, 2);
  // `ok()` turns away days that do not exist, such as 30 February. A second of 60 is let through
  // for leap seconds and, as the parts are added up, becomes the first second of the next minute.
  if (!ymd.ok() || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  runtime::TimePoint t = sys_days(ymd) + hours(hh) + minutes(mm) + seconds(ss) + microseconds(micros);
  // `t` is the written clock time read as if it were UTC, so taking the offset away gives the true
  // instant: "2024-03-01 10:00:00+13" is 21:00 UTC on 29 February.
  return Stamp{t - seconds(offset), offset};
}

std::string dayMonYear(std::chrono::year_month_day d) {
  return fmt::format("{:02d} {} {:04d}", static_cast<unsigned>(d.day()),
                     monthShortName(static_cast<unsigned>(d.month())), static_cast<int>(d.year()));
}

const jurisdiction::Zone& nz() {
  // Looked up once, on first use, and then kept for the life of the program; C++ makes this
  // initialisation safe between threads.
  static const jurisdiction::Zone z = jurisdiction::Zone::Named("Pacific/Auckland");
  return z;
}

// The shell's navigation: label, link, badge element id, icon path (24 px outline), super-admins only.
struct NavEntry {
  const char* label;
  const char* href;
  // An empty string means no badge. It must not be null, because the layout tests its first
  // character.
  const char* badge;
  const char* icon;
  // Only decides whether the link is shown in the navigation.
  bool superOnly;
};
// The order here is the order in the sidebar. A new badge id must also be added to
// OverlordNavBadgesFragment, or its span stays empty.
constexpr NavEntry kNav[] = {
    {"Dashboard", "/overlord/", "", "M3 12l9-9 9 9M5 10v10h14V10", false},
    {"Owners", "/overlord/owners", "badge-owners",
     "M17 20h5v-2a4 4 0 00-5-4M9 20H2v-2a4 4 0 014-4h3a4 4 0 014 4v2M9 10a4 4 0 100-8 4 4 0 000 8", false},
    {"Applicants", "/overlord/applicants", "badge-applicants",
     "M16 7a4 4 0 11-8 0 4 4 0 018 0zM12 14a7 7 0 00-7 7h14a7 7 0 00-7-7z", false},
    {"Support", "/overlord/support", "badge-support",
     "M8 10h8M8 14h5M21 12c0 4.4-4 8-9 8a9.8 9.8 0 01-4-.8L3 20l1.3-3.9A7.6 7.6 0 013 12c0-4.4 4-8 9-8s9 3.6 9 8z",
     false},
    {"Feature Board", "/overlord/feedback", "", "M5 15l7-7 7 7", false},
    {"Exit Surveys", "/overlord/sh/surveys", "",
     "M9 5H7a2 2 0 00-2 2v12a2 2 0 002 2h10a2 2 0 002-2V7a2 2 0 00-2-2h-2M9 5a2 2 0 002 2h2a2 2 0 002-2", false},
    {"Analytics", "/overlord/analytics", "", "M3 3v18h18M7 14l4-4 4 4 5-5", false},
    {"Blog Stats", "/overlord/blog-stats", "", "M4 6h16M4 12h16M4 18h7", false},
    {"Usage", "/overlord/usage", "", "M9 19V6l12-3v13M9 19a3 3 0 11-6 0 3 3 0 016 0z", false},
    {"Metrics", "/overlord/metrics", "", "M13 10V3L4 14h7v7l9-11h-7z", false},
    {"Audit Log", "/overlord/audit", "",
     "M9 12h6M9 16h6M7 4h10a2 2 0 012 2v14a2 2 0 01-2 2H7a2 2 0 01-2-2V6a2 2 0 012-2z", false},
    {"Email Bounces", "/overlord/email-bounces", "badge-bounces",
     "M3 8l9 6 9-6M5 19h14a2 2 0 002-2V7a2 2 0 00-2-2H5a2 2 0 00-2 2v10a2 2 0 002 2z", false},
    {"Bug Reports", "/overlord/bug-reports", "badge-bugs",
     "M12 9v4m0 4h.01M10.3 3.9L1.8 18a2 2 0 001.7 3h17a2 2 0 001.7-3L13.7 3.9a2 2 0 00-3.4 0z", false},
    {"Help Videos", "/overlord/help-videos", "",
     "M15 10l4.6-2.3A1 1 0 0121 8.6v6.8a1 1 0 01-1.4.9L15 14M5 18h8a2 2 0 002-2V8a2 2 0 00-2-2H5a2 2 0 00-2 2v8a2 2 0 002 2z",
     false},
    {"Logos", "/overlord/logos", "",
     "M4 16l4.6-4.6a2 2 0 012.8 0L16 16m-2-2l1.6-1.6a2 2 0 012.8 0L20 14M14 8h.01M6 20h12a2 2 0 002-2V6a2 2 0 00-2-2H6a2 2 0 00-2 2v12a2 2 0 002 2z",
     false},
    {"Admins", "/overlord/admins", "",
     "M12 15v2m-6 4h12a2 2 0 002-2v-6a2 2 0 00-2-2H6a2 2 0 00-2 2v6a2 2 0 002 2zm10-10V7a4 4 0 00-8 0v4", true},
};

void icon(Html& h, const char* path) {
  h.Markup(
       "<svg class=\"w-5 h-5 shrink-0\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\"")
      .Attr("d", path)
      .Markup("/></svg>");
}

// The head of every console document.
void head(Html& h, std::string_view title, bool htmx) {
  h.Markup(
       "<head><meta charset=\"UTF-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>")
      .Text(title)
      .Markup("</title><link rel=\"stylesheet\"")
      .Attr("href", staticURL("/static/tailwind.min.css"))
      .Markup(">");
  // Only the full layout asks for htmx, to load its badges; the narrow pages work with ordinary
  // form posts.
  if (htmx) h.Markup("<script").Attr("src", staticURL("/static/htmx.min.js")).Markup("></script>");
  h.Markup("</head>");
}

// The narrow dark page of the sign-in, code and set-up pages.
void narrowPage(Html& h, std::string_view title, const char* emoji, std::string_view heading, std::string_view line,
                const Component& card, const Component& below) {
  h.Markup("<!DOCTYPE html><html lang=\"en\" class=\"h-full\">");
  head(h, title, false);
  // `emoji` is an HTML entity such as "&#128274;", so it is written as markup and must be a
  // constant of the program. The heading and the line go through Text.
  h.Markup(
       "<body class=\"min-h-full bg-slate-900 flex items-center justify-center p-4\"><main class=\"w-full max-w-sm\">"
       "<div class=\"text-center mb-6\"><div class=\"text-4xl\" aria-hidden=\"true\">")
      .Markup(emoji)
      .Markup("</div><h1 class=\"text-2xl font-bold text-white mt-2\">")
      .Text(heading)
      .Markup("</h1><p class=\"text-slate-300 text-sm mt-1\">")
      .Text(line)
      .Markup("</p></div><div class=\"bg-white rounded-xl shadow-lg p-6\">");
  h.Render(card);
  h.Markup("</div><div class=\"text-center mt-4\">");
  h.Render(below);
  h.Markup("</div></main></body></html>");
}

void errorBox(Html& h, std::string_view message) {
  // No message, no box: the pages can call this without asking first whether there was an error.
  if (message.empty()) return;
  h.Markup("<div role=\"alert\" class=\"mb-4 rounded-lg bg-red-50 border border-red-200 text-red-800 text-sm p-3\">")
      .Text(message)
      .Markup("</div>");
}

// The field's name is fixed and only its id varies, so that two code inputs can stand on one page
// with each label tied to its own. The type is text, not number, so that a code such as "012345"
// keeps its leading zero. The pattern is checked by the browser only.
void codeInput(Html& h, std::string_view label, std::string_view id = "totp_code", bool autofocus = true) {
  h.Markup("<label class=\"block text-sm font-medium text-gray-700 mb-1\"")
      .Attr("for", id)
      .Markup(">")
      .Text(label)
      .Markup("</label><input name=\"totp_code\" type=\"text\" required")
      .Attr("id", id)
      .Markup(autofocus ? " autofocus " : " ")
      .Markup(
          "autocomplete=\"one-time-code\" inputmode=\"numeric\" pattern=\"[0-9]{6}\" maxlength=\"6\" "
          "class=\"w-full border border-gray-300 rounded-lg px-3 py-2 text-center font-mono text-2xl tracking-widest\">");
}

void backLink(Html& h, std::string_view href, std::string_view label) {
  h.Markup("<a class=\"text-slate-300 hover:text-white text-sm\"")
      .Attr("href", href)
      .Markup(">&larr; ")
      .Text(label)
      .Markup("</a>");
}

}  // namespace

// ---- formatters ----

std::string overlordFmtDollars(std::int64_t cents) {
  // Integer division drops the cents towards zero: 1999 gives 19, and -50 gives 0, which is
  // printed without a sign.
  const std::int64_t dollars = cents / 100;
  // The magnitude as unsigned, so the most negative amount has one too.
  std::uint64_t mag = dollars < 0 ? 0 - static_cast<std::uint64_t>(dollars) : static_cast<std::uint64_t>(dollars);
  std::string digitsText = std::to_string(mag), out;
  // A comma goes in wherever the digits still to come are a multiple of three: in "12345" that is
  // before index 2, giving "12,345". No currency sign is added.
  for (size_t i = 0; i < digitsText.size(); ++i) {
    if (i > 0 && (digitsText.size() - i) % 3 == 0) out += ',';
    out += digitsText[i];
  }
  return dollars < 0 ? "-" + out : out;
}

std::string overlordPluralS(std::int64_t n) { return n == 1 ? "" : "s"; }

std::string formatLastLogin(std::string_view stored, runtime::TimePoint now) {
  auto st = parseStamp(stored);
  // Text that is not a stored time is returned as it came, so an empty value stays empty.
  if (!st) return std::string(stored);
  using namespace std::chrono;
  const auto d = now - st->at;
  // Casts cut off the remainder: 59 minutes and 59 seconds read "59m ago", and less than a minute
  // "0m ago".
  if (d < hours(1)) return fmt::format("{}m ago", duration_cast<minutes>(d).count());
  if (d < hours(24)) return fmt::format("{}h ago", duration_cast<hours>(d).count());
  // Measured in elapsed hours, 24 up to 48, not by the calendar: 47 hours ago still reads
  // "Yesterday" even if that was two dates back.
  if (d < hours(48)) return "Yesterday";
  // Adding the offset back gives the date as it was written. The example in parseStamp, 10:00 at
  // +13, prints "01 Mar 2024", although it was still February in UTC.
  return dayMonYear(year_month_day(floor<days>(st->at + seconds(st->offsetSeconds))));
}

std::string fmtFloat(double v) { return fmt::format("{:.1f}", v); }

// Guards the division: an article without first-milestone readers shows "-", since no share can be
// given. Otherwise it is rounded down, so 2 of 3 is "66%".
std::string blogCompletePct(std::int64_t first, std::int64_t fifth) {
  if (first == 0) return "-";
  return std::to_string(fifth * 100 / first) + "%";
}

// Differs from blogCompletePct only for zero readers, where it gives "0%" because the result is
// also used as a CSS width.
std::string blogDropBar(std::int64_t first, std::int64_t later) {
  if (first == 0) return "0%";
  return std::to_string(later * 100 / first) + "%";
}

std::string consoleTimeNZ(runtime::TimePoint t) {
  const auto local = nz().ToLocal(t);
  // The day is cut from the local time, not from UTC, so the date changes at midnight in New
  // Zealand. `floor` also holds for times before 1970, where a cast would round up to the next
  // day.
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd(day);
  const std::chrono::hh_mm_ss hms(std::chrono::floor<std::chrono::seconds>(local - day));
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::string consoleDateNZ(runtime::TimePoint t, bool withTime) {
  const auto local = nz().ToLocal(t);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  std::string out = dayMonYear(std::chrono::year_month_day(day));
  if (withTime) {
    // Cut to whole minutes, not rounded: 10:59:59 shows as 10:59.
    const std::chrono::hh_mm_ss hms(std::chrono::floor<std::chrono::minutes>(local - day));
    out += fmt::format(" {:02d}:{:02d}", hms.hours().count(), hms.minutes().count());
  }
  return out;
}

// The form for times kept as text. What cannot be parsed comes back unchanged, so the result is
// not always a date and still needs escaping when written.
std::string consoleTimeNZ(std::string_view stored) {
  auto st = parseStamp(stored);
  return st ? consoleTimeNZ(st->at) : std::string(stored);
}

std::string consoleDateNZ(std::string_view stored, bool withTime) {
  auto st = parseStamp(stored);
  return st ? consoleDateNZ(st->at, withTime) : std::string(stored);
}

// Checks the shape only: 36 characters, dashes at the four fixed places, hex digits of either case
// elsewhere. Forms with braces or without dashes are refused.
bool isConsoleUUID(std::string_view id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// ---- script components ----

ScriptCall overlordDeleteAdmin(std::string_view id) { return {"overlordDeleteAdmin", std::string(id)}; }
// Like its neighbours, this only names a script function and its argument. Nothing reaches the
// page until ScriptCallAttrs writes the pair onto an element.
ScriptCall overlordDeleteSupport(std::string_view id) { return {"overlordDeleteSupport", std::string(id)}; }
ScriptCall overlordDeletePubSupport(std::string_view id) { return {"overlordDeletePubSupport", std::string(id)}; }
ScriptCall overlordMarkRead(std::string_view id) { return {"overlordMarkRead", std::string(id)}; }
ScriptCall overlordMarkPubRead(std::string_view id) { return {"overlordMarkPubRead", std::string(id)}; }
ScriptCall overlordSendPubReply(std::string_view id) { return {"overlordSendPubReply", std::string(id)}; }
// Takes the id of an element in the page, where the others take the id of a record.
ScriptCall overlordToggleRow(std::string_view elementID) { return {"overlordToggleRow", std::string(elementID)}; }

// The same two attributes that overlordLayout writes by hand on the sidebar's buttons, so calls of
// both kinds look alike to the script. The page needs OverlordScripts as well.
void ScriptCallAttrs(Html& h, const ScriptCall& c) { h.Attr("data-overlord", c.name).Attr("data-arg", c.arg); }

void OverlordScripts(Html& h) {
  h.Markup("<script").Attr("src", staticURL("/static/overlord.js")).Markup("></script>");
}

// ---- figure cards and tables ----

void analyticsCard(Html& h, std::string_view label, std::string_view value, std::string_view colour) {
  // `colour` is a CSS class, such as "text-green-600", not a colour value; empty falls back to
  // dark grey.
  h.Markup(
       "<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm p-4\">"
       "<p class=\"text-xs font-medium text-gray-500 uppercase tracking-wide\">")
      .Text(label)
      .Markup("</p><p")
      .Attr("class", std::string("text-2xl font-bold mt-1 ") + std::string(colour.empty() ? "text-gray-900" : colour))
      .Markup(">")
      .Text(value)
      .Markup("</p></div>");
}

void analyticsTable(Html& h, std::string_view title, const std::vector<AnalyticsRow>& rows) {
  h.Markup(
       "<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm overflow-hidden\">"
       "<div class=\"px-4 py-3 border-b border-gray-100\"><h3 class=\"text-sm font-semibold text-gray-700\">")
      .Text(title)
      .Markup("</h3></div><div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"")
      .Attr("aria-label", title)
      .Markup("><table class=\"w-full text-sm\"><tbody class=\"divide-y divide-gray-50\">");
  for (const auto& r : rows) {
    h.Markup("<tr><td class=\"px-4 py-2 text-gray-700\">");
    // An empty label is a real row with its own count, so it gets a visible name instead of a
    // blank cell.
    if (r.Label.empty()) h.Markup("<span class=\"text-gray-500 italic\">(direct)</span>");
    else h.Text(r.Label);
    h.Markup("</td><td class=\"px-4 py-2 text-right font-medium text-gray-900\">")
        .Text(fmtInt(r.Count))
        .Markup("</td></tr>");
  }
  // The message sits in the table body and spans both columns, so the table is valid without data.
  if (rows.empty())
    h.Markup("<tr><td colspan=\"2\" class=\"px-4 py-3 text-gray-500 text-center\">No data yet</td></tr>");
  h.Markup("</tbody></table></div></div>");
}

void usageCard(Html& h, std::string_view label, std::string_view value) {
  h.Markup("<div class=\"bg-white rounded-lg border border-gray-200 p-4\"><p class=\"text-xs text-gray-500 mb-1\">")
      .Text(label)
      .Markup("</p><p class=\"text-xl font-bold text-gray-900\">")
      .Text(value)
      .Markup("</p></div>");
}

// ---- page shell ----

void overlordLayout(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, const Component& content) {
  h.Markup("<!DOCTYPE html><html lang=\"en\" class=\"h-full bg-zinc-50 print:h-auto\">");
  head(h, shell.title + " - Overlord", true);
  // On screen the window itself does not scroll; the content column does. The `print:` classes
  // undo that and hide the sidebar, as otherwise only the visible part would be printed. On narrow
  // screens the sidebar starts outside the left edge and the backdrop is hidden.
  h.Markup(
      "<body class=\"h-full flex overflow-hidden print:block print:overflow-visible\">"
      "<div id=\"overlord-backdrop\" class=\"fixed inset-0 bg-black/50 z-30 hidden lg:hidden print:hidden\" "
      "data-overlord=\"closeOverlordSidebar\" data-arg=\"\"></div>"
      "<aside id=\"overlord-sidebar\" class=\"fixed inset-y-0 left-0 z-40 w-64 bg-slate-900 text-slate-100 flex flex-col "
      "-translate-x-full transition-transform duration-300 lg:static lg:translate-x-0 print:hidden\">"
      "<div class=\"h-14 flex items-center px-4 border-b border-slate-800\"><a href=\"/overlord/\" "
      "class=\"text-lg font-bold text-white\"><span aria-hidden=\"true\">&#127970;</span> Overlord</a></div>"
      "<nav class=\"flex-1 overflow-y-auto py-3\" aria-label=\"Console\"><ul class=\"space-y-0.5 px-2\">");
  for (const NavEntry& e : kNav) {
    if (e.superOnly && !shell.isSuperAdmin) continue;
    // No dead links: an entry whose page this site does not serve is left out.
    if (!routeExists(ctx, e.href)) continue;
    h.Markup(
         "<li><a class=\"flex items-center gap-3 px-3 py-2 rounded-lg text-sm text-slate-200 hover:bg-slate-800 hover:text-white\"")
        .Attr("href", e.href)
        .Markup(">");
    icon(h, e.icon);
    // Looks at the first character, so "" means no badge. The badge span is written empty and is
    // filled after the page has loaded.
    if (*e.badge) {
      h.Markup("<span class=\"flex-1\">").Text(e.label).Markup("</span><span").Attr("id", e.badge).Markup("></span>");
    } else {
      h.Markup("<span>").Text(e.label).Markup("</span>");
    }
    h.Markup("</a></li>");
  }
  h.Markup("</ul></nav>");
  // The badges of entries left out still need their targets for the out-of-band swap.
  bool hiddenBadges = false;
  // Only the route is asked here. Admins, the one entry for super-admins, has no badge; if such an
  // entry ever got one, its target would have to be written here as well for other operators.
  for (const NavEntry& e : kNav) {
    if (!*e.badge || routeExists(ctx, e.href)) continue;
    // The hidden wrapper is opened at the first missing entry only, and the flag tells whether it
    // must be closed after the loop.
    if (!hiddenBadges) h.Markup("<div class=\"hidden\">");
    hiddenBadges = true;
    h.Markup("<span").Attr("id", e.badge).Markup("></span>");
  }
  if (hiddenBadges) h.Markup("</div>");
  // Requests the counts once, when the page loads. The spans of the answer go to their places by
  // id, and whatever else it holds ends up in this hidden element.
  h.Markup(
       "<div id=\"nav-badge-loader\" class=\"hidden\" hx-get=\"/overlord/nav-badges\" hx-trigger=\"load\" "
       "hx-swap=\"innerHTML\"></div><div class=\"border-t border-slate-800 p-4\"><p class=\"text-xs text-slate-300 mb-2 truncate\">")
      .Text(shell.adminName)
      .Markup("</p><form method=\"POST\" action=\"/overlord/logout\">");
  CSRFField(h, ctx);
  h.Markup(
      "<button type=\"submit\" class=\"w-full flex items-center justify-center gap-2 rounded-lg bg-slate-800 hover:bg-slate-700 "
      "text-sm text-white px-3 py-2\">");
  icon(h, "M17 16l4-4m0 0l-4-4m4 4H7m6 4v1a3 3 0 01-3 3H6a3 3 0 01-3-3V7a3 3 0 013-3h4a3 3 0 013 3v1");
  h.Markup(
      "Sign out</button></form></div></aside>"
      "<div class=\"flex-1 flex flex-col min-w-0 overflow-y-auto print:overflow-visible\">"
      "<header class=\"lg:hidden fixed top-0 inset-x-0 h-14 z-20 bg-slate-900 text-white flex items-center gap-3 px-4 print:hidden\">"
      "<button type=\"button\" aria-label=\"Open menu\" class=\"p-2 rounded hover:bg-slate-800\" data-overlord=\"openOverlordSidebar\" data-arg=\"\">");
  icon(h, "M4 6h16M4 12h16M4 18h16");
  // The narrow-screen header is fixed and takes no room in the flow, so an empty block of the same
  // height, `h-14`, keeps the content from starting underneath it. Change both together.
  h.Markup(
      "</button><a href=\"/overlord/\" class=\"font-bold\"><span aria-hidden=\"true\">&#127970;</span> Overlord</a></header>"
      "<div class=\"h-14 lg:hidden print:hidden\"></div>");
  if (!shell.flash.empty())
    h.Markup("<div class=\"mx-4 mt-4 rounded-lg bg-green-50 border border-green-200 text-green-800 text-sm p-3\">")
        .Text(shell.flash)
        .Markup("</div>");
  // Both messages can appear at once. Only the error has the role "alert", which makes screen
  // readers announce it.
  if (!shell.flashErr.empty())
    h.Markup(
         "<div role=\"alert\" class=\"mx-4 mt-4 rounded-lg bg-red-50 border border-red-200 text-red-800 text-sm p-3\">")
        .Text(shell.flashErr)
        .Markup("</div>");
  h.Markup("<main class=\"p-4 lg:p-6\">");
  h.Render(content);
  h.Markup("</main></div>");
  // Loaded here for every page of the shell, so its content need not add the script itself.
  OverlordScripts(h);
  h.Markup("</body></html>");
}

void OverlordNavBadgesFragment(Html& h, const NavBadgeCounts& c) {
  // These ids must be the badge ids of kNav: htmx finds the element to replace by id alone.
  const std::pair<const char*, std::int64_t> order[] = {{"badge-owners", c.owners},
                                                        {"badge-applicants", c.applicants},
                                                        {"badge-support", c.support},
                                                        {"badge-bugs", c.bugs},
                                                        {"badge-bounces", c.bounces}};
  for (const auto& [id, n] : order) {
    h.Markup("<span").Attr("id", id).Markup(" hx-swap-oob=\"true\"");
    // A zero still sends its span, without class or number. That clears a badge shown before and,
    // as the id is kept, leaves a target for the next update.
    if (n != 0)
      h.Markup(
           " class=\"inline-flex items-center justify-center px-1.5 py-0.5 text-xs font-bold bg-red-700 text-white "
           "rounded-full min-w-[20px]\">")
          .Text(std::to_string(n));
    else h.Markup(">");
    h.Markup("</span>");
  }
}

void OverlordLoginPage(Html& h, const http::RequestContext& ctx, std::string_view message) {
  narrowPage(
      h, "Overlord Login", "&#127970;", "Overlord", "Admin panel - authorised personnel only",
      [&](Html& h) {
        // Shown above the form inside the card; an empty `message` leaves it out.
        errorBox(h, message);
        h.Markup("<form method=\"POST\" action=\"/overlord/login\" class=\"space-y-4\">");
        CSRFField(h, ctx);
        h.Markup(
            "<div><label for=\"email\" class=\"block text-sm font-medium text-gray-700 mb-1\">Email</label>"
            "<input id=\"email\" name=\"email\" type=\"email\" required autofocus autocomplete=\"username\" "
            "class=\"w-full border border-gray-300 rounded-lg px-3 py-2\"></div>"
            "<div><label for=\"password\" class=\"block text-sm font-medium text-gray-700 mb-1\">Password</label>"
            "<input id=\"password\" name=\"password\" type=\"password\" required autocomplete=\"current-password\" "
            "class=\"w-full border border-gray-300 rounded-lg px-3 py-2\"></div>"
            "<button type=\"submit\" class=\"w-full bg-slate-900 hover:bg-slate-800 text-white font-medium rounded-lg px-4 py-2\">"
            "Sign in</button></form>");
      },
      [&](Html& h) { backLink(h, "/app/", "Back to app"); });
}

// The second step of signing in. It posts to its own address with nothing but the code and the
// CSRF field, so who is signing in must be known to the server from the first step.
void OverlordTOTPPage(Html& h, const http::RequestContext& ctx, std::string_view message) {
  narrowPage(
      h, "Overlord - Two-Factor Authentication", "&#128274;", "Two-Factor Authentication",
      "Enter the 6-digit code from your authenticator app",
      [&](Html& h) {
        errorBox(h, message);
        h.Markup("<form method=\"POST\" action=\"/overlord/login/2fa\" class=\"space-y-4\">");
        CSRFField(h, ctx);
        h.Markup("<div>");
        codeInput(h, "Authentication Code");
        h.Markup(
            "</div><button type=\"submit\" class=\"w-full bg-slate-900 hover:bg-slate-800 text-white font-medium rounded-lg px-4 py-2\">"
            "Verify</button></form>");
      },
      [&](Html& h) { backLink(h, "/overlord/login", "Back to login"); });
}

void OverlordEnrolPage(Html& h, const http::RequestContext& ctx, std::string_view message, std::string_view keyURI,
                       std::string_view secret) {
  narrowPage(
      h, "Overlord - Set up two-factor authentication", "&#128274;", "Set up two-factor authentication",
      "The console asks every operator for a code of an authenticator app",
      [&](Html& h) {
        errorBox(h, message);
        h.Markup(
            "<p class=\"text-sm text-gray-700 mb-3\">Scan the QR code with your authenticator app, or type in the key "
            "below, then enter the 6-digit code it shows.</p>");
        // The URI is handed over as a data attribute, so the key is never put into script text.
        // The box has a fixed size, so the form below does not move when the code is drawn.
        h.Markup("<div id=\"qrcode\" class=\"mx-auto mb-4 w-[200px] h-[200px]\"")
            .Attr("data-uri", keyURI)
            .Markup("></div>");
        h.Markup("<script").Attr("src", staticURL("/static/qrcode.js")).Markup("></script>");
        // The same key as text, for someone who cannot scan the image.
        h.Markup("<p class=\"text-sm text-gray-700 mb-4\">Key: <code id=\"totp-secret\" class=\"font-mono break-all\">")
            .Text(secret)
            .Markup("</code></p>");
        h.Markup("<form method=\"POST\" action=\"/overlord/login/enrol\" class=\"space-y-4\">");
        CSRFField(h, ctx);
        h.Markup("<div>");
        codeInput(h, "Enter the 6-digit code to confirm");
        h.Markup(
            "</div><button type=\"submit\" class=\"w-full bg-slate-900 hover:bg-slate-800 text-white font-medium rounded-lg px-4 py-2\">"
            "Confirm and sign in</button></form>");
        // narrowPage adds no scripts of its own, so a page that needs them must load them inside
        // its card.
        OverlordScripts(h);
      },
      [&](Html& h) { backLink(h, "/overlord/login", "Back to login"); });
}

// The set-up reached from within the console: Cancel leads back to the dashboard, whereas
// OverlordEnrolPage belongs to signing in and leads back to the login.
void OverlordTOTPSetupPage(Html& h, const http::RequestContext& ctx, std::string_view message, std::string_view keyURI,
                           bool factorOn) {
  narrowPage(
      h, "Overlord - Setup 2FA", "&#128274;", "Setup Two-Factor Authentication",
      "Scan the QR code with your authenticator app",
      [&](Html& h) {
        errorBox(h, message);
        if (factorOn)
          h.Markup(
              "<p class=\"text-sm text-gray-700 mb-3\">Two-factor authentication is on. Sign-in keeps asking for codes "
              "of the key in use until a code of the new key is confirmed here.</p>");
        // Without a URI both the box and its script are left out; the form to confirm a code is
        // written either way.
        if (!keyURI.empty()) {
          h.Markup("<div id=\"qrcode\" class=\"mx-auto mb-4 w-[200px] h-[200px]\"")
              .Attr("data-uri", keyURI)
              .Markup("></div>");
          h.Markup("<script").Attr("src", staticURL("/static/qrcode.js")).Markup("></script>");
        }
        h.Markup("<form method=\"POST\" action=\"/overlord/totp/confirm\" class=\"space-y-4\">");
        CSRFField(h, ctx);
        h.Markup("<div>");
        codeInput(h, "Enter the 6-digit code to confirm");
        h.Markup(
            "</div><button type=\"submit\" class=\"w-full bg-slate-900 hover:bg-slate-800 text-white font-medium rounded-lg px-4 py-2\">"
            "Confirm &amp; Enable 2FA</button></form>");
        // Turning it off is a form of its own, after the first one is closed, with its own address
        // and CSRF field. It is offered only while the factor is on.
        if (factorOn) {
          h.Markup(
              "<form method=\"POST\" action=\"/overlord/totp/disable\" class=\"space-y-3 mt-6 pt-4 border-t border-gray-200\">");
          CSRFField(h, ctx);
          // The second code field of the page: another id, so its label points to the right input,
          // and no autofocus, which the first field already has. It still posts as `totp_code`.
          codeInput(h, "Current code, to turn two-factor authentication off", "disable_code", false);
          h.Markup(
              "<button type=\"submit\" class=\"w-full bg-red-700 hover:bg-red-800 text-white font-medium rounded-lg px-4 py-2\">"
              "Turn off 2FA</button></form>");
        }
        OverlordScripts(h);
      },
      [&](Html& h) {
        h.Markup("<a href=\"/overlord/\" class=\"text-slate-300 hover:text-white text-sm\">Cancel</a>");
      });
}

}  // namespace html
