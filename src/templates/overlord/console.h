// The operator console's frame and small parts: the page shell with its navigation and badges,
// the sign-in, code and second-factor set-up pages, the figure cards and tables, the console's
// formatters and the script components its buttons call (defined in /static/overlord.js).
// The console is English only: its texts are written here as they stand.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "runtime/clock.h"
#include "templates/html.h"

namespace html {

// ---- formatters ----

// Whole dollars of an amount in cents (truncated toward zero) with a comma between every group of
// three digits: 123456789 -> "1,234,567", -250000 -> "-2,500".
std::string overlordFmtDollars(std::int64_t cents);
// "" for exactly 1, else "s".
std::string overlordPluralS(std::int64_t n);
// How long ago a stored time was, for a list: "12m ago", "3h ago", "Yesterday", then "05 Mar 2025".
// Reads the database's forms (with or without fraction and offset, "T...Z"); a text no form
// accepts ("", "never") is returned unchanged. A time without an offset is UTC.
std::string formatLastLogin(std::string_view stored, runtime::TimePoint now);
// One decimal: 2 -> "2.0", 3.456 -> "3.5".
std::string fmtFloat(double v);
// fifth * 100 / first (truncated) and "%", or "-" when first is 0.
std::string blogCompletePct(std::int64_t first, std::int64_t fifth);
// later * 100 / first (truncated) and "%", or "0%" when first is 0; not capped.
std::string blogDropBar(std::int64_t first, std::int64_t later);
// A stored UTC time ("YYYY-MM-DD HH:MM:SS[.ffffff][+00]") as New Zealand wall-clock time
// "YYYY-MM-DD HH:MM:SS"; the text unchanged when it cannot be read.
std::string consoleTimeNZ(std::string_view stored);
// The same reading as a date "05 Mar 2025" (dateOnly) or "05 Mar 2025 14:07", in New Zealand time.
std::string consoleDateNZ(std::string_view stored, bool withTime);
std::string consoleTimeNZ(runtime::TimePoint t);
std::string consoleDateNZ(runtime::TimePoint t, bool withTime);
// Exactly 36 characters, "-" at the 9th, 14th, 19th and 24th, hexadecimal digits elsewhere.
bool isConsoleUUID(std::string_view id);

// ---- script components ----

// A console action sent from the browser. The functions live in /static/overlord.js (the
// Content Security Policy refuses inline handlers); a button names its function and argument in
// data-overlord and data-arg, and the script calls window[data-overlord](data-arg, event).
struct ScriptCall {
  std::string name;  // the function in /static/overlord.js
  std::string arg;   // its one text argument (the row's id)
};
ScriptCall overlordDeleteAdmin(std::string_view id);
ScriptCall overlordDeleteSupport(std::string_view id);
ScriptCall overlordDeletePubSupport(std::string_view id);
ScriptCall overlordMarkRead(std::string_view id);
ScriptCall overlordMarkPubRead(std::string_view id);
ScriptCall overlordSendPubReply(std::string_view id);
ScriptCall overlordToggleRow(std::string_view elementID);
// The button's attributes that bind the call: ` data-overlord="name" data-arg="arg"` (escaped).
void ScriptCallAttrs(Html& h, const ScriptCall& c);
// The script element that defines the seven functions (once per page, before the first button).
void OverlordScripts(Html& h);

// ---- figure cards and tables ----

struct AnalyticsRow {
  std::string Label;
  std::int64_t Count = 0;
};
void analyticsCard(Html& h, std::string_view label, std::string_view value, std::string_view colour);
void analyticsTable(Html& h, std::string_view title, const std::vector<AnalyticsRow>& rows);
void usageCard(Html& h, std::string_view label, std::string_view value);

// ---- page shell ----

struct OverlordShell {
  std::string title;
  std::string adminName;
  bool isSuperAdmin = false;
  std::string flash;
  std::string flashErr;
};
// One complete console document: sidebar with the navigation (entries whose route this site does
// not serve are left out), badge loader, operator's name and sign-out; banners; the child content.
void overlordLayout(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, const Component& content);

// The five badge counts, in the order of their elements.
struct NavBadgeCounts {
  std::int64_t owners = 0, applicants = 0, support = 0, bugs = 0, bounces = 0;
};
// The fragment of GET /overlord/nav-badges: five out-of-band spans, a zero count empty.
void OverlordNavBadgesFragment(Html& h, const NavBadgeCounts& c);

// The sign-in and code pages (complete documents, no console shell) with an optional message.
void OverlordLoginPage(Html& h, const http::RequestContext& ctx, std::string_view message);
void OverlordTOTPPage(Html& h, const http::RequestContext& ctx, std::string_view message);
// The enrolment page of a sign-in by an operator without a second factor: the key as a QR code and
// as text, and the form confirming a code of it.
void OverlordEnrolPage(Html& h, const http::RequestContext& ctx, std::string_view message, std::string_view keyURI,
                       std::string_view secret);
// The second-factor set-up page: the QR code of keyURI when it is given, and the confirm form.
void OverlordTOTPSetupPage(Html& h, const http::RequestContext& ctx, std::string_view message, std::string_view keyURI,
                           bool factorOn);

}  // namespace html
