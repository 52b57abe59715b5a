// The operator console's pages.
#include "templates/overlord/pages.h"

#include <cctype>

#include <fmt/format.h>

#include "http/url.h"
#include "templates/components.h"
#include "templates/helpers.h"

namespace html {
namespace {

void header(Html& h, std::string_view heading, std::string_view line, const Component& right = {}) {
  h.Markup(
       "<div class=\"flex flex-wrap items-start justify-between gap-3 mb-6\"><div><h1 class=\"text-2xl font-bold text-gray-900\">")
      .Text(heading)
      .Markup("</h1>");
  if (!line.empty()) h.Markup("<p class=\"text-sm text-gray-600 mt-1\">").Text(line).Markup("</p>");
  h.Markup("</div>");
  h.Render(right);
  h.Markup("</div>");
}

void panel(Html& h, std::string_view title, const Component& body, const Component& headRight = {}) {
  h.Markup(
       "<section class=\"bg-white rounded-xl border border-gray-200 shadow-sm overflow-hidden\">"
       "<div class=\"px-4 py-3 border-b border-gray-100 flex items-center justify-between\"><h2 class=\"text-sm font-semibold text-gray-700\">")
      .Text(title)
      .Markup("</h2>");
  h.Render(headRight);
  h.Markup("</div>");
  h.Render(body);
  h.Markup("</section>");
}

void empty(Html& h, std::string_view text) {
  h.Markup("<p class=\"px-4 py-6 text-center text-sm text-gray-500\">").Text(text).Markup("</p>");
}

void th(Html& h, std::string_view label) {
  h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-medium text-gray-600 uppercase\">")
      .Text(label)
      .Markup("</th>");
}

// A table that scrolls sideways on a narrow screen: the scrolling block takes keyboard focus.
void tableStart(Html& h, std::string_view label, std::initializer_list<std::string_view> cols) {
  h.Markup("<div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"")
      .Attr("aria-label", label)
      .Markup("><table class=\"w-full text-sm\"><thead class=\"bg-gray-50\"><tr>");
  for (auto c : cols) th(h, c);
  h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
}
void tableEnd(Html& h) { h.Markup("</tbody></table></div>"); }

void td(Html& h, std::string_view text, std::string_view cls = "px-4 py-2 text-gray-800") {
  h.Markup("<td").Attr("class", cls).Markup(">").Text(text).Markup("</td>");
}

void actionButton(Html& h, const ScriptCall& c, std::string_view label, std::string_view colour) {
  h.Markup("<button type=\"button\"")
      .Attr("class", std::string("text-xs font-medium px-2 py-1 rounded ") + std::string(colour));
  ScriptCallAttrs(h, c);
  h.Markup(">").Text(label).Markup("</button>");
}

void postButton(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view label,
                std::string_view colour, std::string_view confirm = "") {
  h.Markup("<form method=\"POST\" class=\"inline\"").Attr("action", action);
  if (!confirm.empty()) h.Attr("data-confirm", confirm);
  h.Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\"")
      .Attr("class", std::string("text-xs font-medium px-2 py-1 rounded ") + std::string(colour))
      .Markup(">")
      .Text(label)
      .Markup("</button></form>");
}

void figureCard(Html& h, std::string_view label, std::string_view value, std::string_view colour,
                std::string_view sub = "", bool large = true) {
  h.Markup(
       "<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm p-4\"><p class=\"text-xs font-medium text-gray-600 uppercase tracking-wide\">")
      .Text(label)
      .Markup("</p><p")
      .Attr("class", std::string(large ? "text-3xl" : "text-2xl") + " font-bold mt-1 " + std::string(colour))
      .Markup(">")
      .Text(value)
      .Markup("</p>");
  if (!sub.empty()) h.Markup("<p class=\"text-xs text-gray-600 mt-1\">").Text(sub).Markup("</p>");
  h.Markup("</div>");
}

}  // namespace

// ---- dashboard ----

std::string matchRateText(const OverlordStats& s) {
  if (s.TotalTransactions <= 0) return "-";
  return std::to_string((s.MatchedTransactions + s.IgnoredTransactions) * 100 / s.TotalTransactions) + "%";
}

int rentBarPercent(const OverlordStats& s) {
  if (s.TotalRentDue30DaysCents <= 0) return -1;
  std::int64_t n = s.TotalRentReceived30DaysCents * 100 / s.TotalRentDue30DaysCents;
  if (n > 100) n = 100;
  if (n < 0) n = 0;
  return static_cast<int>(n);
}

void OverlordDashboardPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, const OverlordStats& s,
                           const DashboardView& v) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    if (v.appEnv == "test")
      h.Markup(
          "<div class=\"mb-4 rounded-lg bg-amber-50 border border-amber-300 text-amber-800 text-sm p-3\">"
          "TEST ENVIRONMENT - connected to local database (nightly copy of production)</div>");
    header(h, "Dashboard", "Platform overview", [&](Html& h) {
      h.Markup("<span class=\"text-xs font-mono bg-gray-100 text-gray-700 rounded px-2 py-1\">")
          .Text(v.version)
          .Markup("</span>");
    });
    h.Markup("<div class=\"grid grid-cols-2 gap-3 mb-4\">");
    figureCard(h, "Cloud Landlords", std::to_string(s.CloudLandlords), "text-gray-900", "", false);
    figureCard(h, "PM Accounts", std::to_string(s.PMAccounts), "text-gray-900", "", false);
    h.Markup("</div><div class=\"grid grid-cols-1 sm:grid-cols-3 gap-3 mb-4\">");
    figureCard(h, "Total Owners", std::to_string(s.TotalOwners), "text-gray-900");
    figureCard(h, "Properties", std::to_string(s.TotalProperties), "text-gray-900");
    figureCard(h, "Waitlist", std::to_string(s.WaitlistCount), "text-indigo-600");
    h.Markup("</div><div class=\"grid grid-cols-2 lg:grid-cols-4 gap-3 mb-4\">");
    figureCard(h, "Logins Today", std::to_string(s.LoginsToday), "text-gray-900");
    figureCard(h, "Logins This Week", std::to_string(s.LoginsThisWeek), "text-gray-900",
               fmt::format("{} unique", s.ActiveThisWeek));
    figureCard(h, "Logins This Month", std::to_string(s.LoginsThisMonth), "text-gray-900",
               fmt::format("{} unique", s.ActiveThisMonth));
    figureCard(h, "Active Tenancies", std::to_string(s.ActiveTenancies), "text-gray-900",
               fmt::format("{} total", s.TotalTenancies));
    h.Markup("</div>");
    if (!s.PlatformFiguresAsOf.empty())
      h.Markup("<p class=\"text-xs text-gray-600 -mt-2 mb-4\">")
          .Text("Properties, tenancies, transactions and rent as of " + s.PlatformFiguresAsOf + " (New Zealand time)")
          .Markup("</p>");
    h.Markup("<div class=\"grid grid-cols-1 lg:grid-cols-3 gap-3 mb-6\">");
    // Transactions.
    h.Markup(
         "<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm p-4\"><p class=\"text-xs font-medium text-gray-600 uppercase tracking-wide\">Transactions</p>"
         "<p class=\"text-3xl font-bold mt-1 text-gray-900\">")
        .Text(std::to_string(s.TotalTransactions))
        .Markup("</p><dl class=\"mt-2 text-sm space-y-1\">");
    const std::tuple<const char*, std::int64_t, const char*> lines[] = {
        {"Matched", s.MatchedTransactions, "text-green-700"},
        {"Unmatched", s.UnmatchedTransactions, "text-amber-700"},
        {"Ignored", s.IgnoredTransactions, "text-gray-600"}};
    for (const auto& [label, n, cls] : lines)
      h.Markup("<div class=\"flex justify-between\"><dt class=\"text-gray-600\">")
          .Text(label)
          .Markup("</dt><dd")
          .Attr("class", std::string("font-medium ") + cls)
          .Markup(">")
          .Text(std::to_string(n))
          .Markup("</dd></div>");
    h.Markup("</dl></div>");
    // Rent received.
    h.Markup(
         "<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm p-4\"><p class=\"text-xs font-medium text-gray-600 uppercase tracking-wide\">Rent Received (30d)</p>"
         "<p class=\"text-3xl font-bold mt-1 text-gray-900\">$")
        .Text(overlordFmtDollars(s.TotalRentReceived30DaysCents))
        .Markup("</p><p class=\"text-xs text-gray-600 mt-1\">Expected: $")
        .Text(overlordFmtDollars(s.TotalRentDue30DaysCents))
        .Markup("</p>");
    if (int pct = rentBarPercent(s); pct >= 0)
      h.Markup(
           "<div class=\"mt-3 w-full bg-gray-100 h-1.5 rounded-full\"><div class=\"bg-green-500 h-1.5 rounded-full\"")
          .Attr("style", fmt::format("width:{}%", pct))
          .Markup("></div></div>");
    h.Markup("</div>");
    // Match rate.
    h.Markup(
        "<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm p-4\"><p class=\"text-xs font-medium text-gray-600 uppercase tracking-wide\">Match Rate</p>");
    if (s.TotalTransactions <= 0) {
      h.Markup("<p class=\"text-3xl font-bold mt-1 text-gray-500\">-</p>");
    } else {
      h.Markup("<p class=\"text-3xl font-bold mt-1 text-gray-900\">")
          .Text(matchRateText(s))
          .Markup("</p><p class=\"text-xs text-gray-600 mt-1\">matched or intentionally ignored</p>");
    }
    h.Markup("</div></div><div class=\"grid grid-cols-1 lg:grid-cols-3 gap-3 mb-6\">");
    panel(h, "Signups - Last 8 Weeks", [&](Html& h) {
      if (s.SignupsByWeek.empty()) return empty(h, "No signups in period");
      h.Markup("<table class=\"w-full text-sm\"><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& w : s.SignupsByWeek)
        h.Markup("<tr><td class=\"px-4 py-2 text-gray-600\">")
            .Text(w.Week)
            .Markup("</td><td class=\"px-4 py-2 text-right font-bold text-gray-900\">")
            .Text(std::to_string(w.Count))
            .Markup("</td></tr>");
      h.Markup("</tbody></table>");
    });
    h.Markup("<div class=\"lg:col-span-2\">");
    panel(
        h, "Recent Owners",
        [&](Html& h) {
          if (s.RecentOwners.empty()) return empty(h, "No owners yet");
          h.Markup("<ul class=\"divide-y divide-gray-100\">");
          for (const auto& o : s.RecentOwners) {
            h.Markup(
                 "<li class=\"flex items-center justify-between px-4 py-2 hover:bg-gray-50\"><div><p class=\"font-medium text-gray-900\">")
                .Text(o.FullName)
                .Markup("</p><p class=\"text-xs text-gray-600\">")
                .Text(o.Email)
                .Markup("</p></div>");
            if (routeExists(ctx, "/overlord/owners/" + o.ID))
              h.Markup("<a class=\"text-sm text-indigo-700 hover:underline\"")
                  .Attr("href", "/overlord/owners/" + o.ID)
                  .Markup(">View</a>");
            h.Markup("</li>");
          }
          h.Markup("</ul>");
        },
        [&](Html& h) {
          if (routeExists(ctx, "/overlord/owners"))
            h.Markup("<a href=\"/overlord/owners\" class=\"text-xs text-indigo-700 hover:underline\">View all</a>");
        });
    h.Markup("</div></div>");
    // Tools: a form only where its route exists.
    const bool seed = routeExists(ctx, "/overlord/seed-demo", "POST");
    const bool trademe = routeExists(ctx, "/overlord/trademe/seed-locations", "POST");
    const bool refresh = v.appEnv == "test" && routeExists(ctx, "/overlord/refresh-test-db", "POST");
    const bool reminders = routeExists(ctx, "/overlord/run-reminders", "POST");
    const bool scheduler = routeExists(ctx, "/overlord/scheduler"), sentMail = routeExists(ctx, "/overlord/emails");
    if (seed || v.cleanTestUsers || trademe || refresh || reminders || scheduler || sentMail) {
      panel(h, "Tools", [&](Html& h) {
        h.Markup("<div class=\"flex flex-wrap gap-2 p-4\">");
        // The manual run answers htmx with HX-Redirect back here, carrying what it started.
        if (reminders) {
          h.Markup(
              "<form method=\"POST\" action=\"/overlord/run-reminders\" hx-post=\"/overlord/run-reminders\" hx-swap=\"none\" "
              "hx-confirm=\"Run today's automatic reminders now? A run already made today (or this month, for rent "
              "increases) is not made again.\" class=\"inline\">");
          CSRFField(h, ctx);
          h.Markup(
              "<button type=\"submit\" class=\"text-xs font-medium px-2 py-1 rounded bg-indigo-700 text-white\">"
              "Run auto-reminders now</button></form>");
        }
        if (seed)
          postButton(h, ctx, "/overlord/seed-demo",
                     "Seed / reset demo account (" +
                         (v.demoEmail.empty() ? std::string("DEMO_EMAIL not set") : v.demoEmail) + ")",
                     "bg-amber-700 text-white",
                     "Re-seed demo account? This deletes all existing demo data and recreates it.");
        if (v.cleanTestUsers)
          postButton(h, ctx, "/overlord/clean-test-users", "Clean test users (" + v.testPattern + ")",
                     "bg-orange-700 text-white",
                     "Delete all accounts matching " + v.testPattern +
                         "? This removes the leftovers of automated test runs.");
        if (refresh)
          postButton(h, ctx, "/overlord/refresh-test-db", "Refresh DB from production dump", "bg-red-700 text-white",
                     "Replace the test database with the latest production dump? All test changes will be lost.");
        if (trademe)
          postButton(
              h, ctx, "/overlord/trademe/seed-locations", "Seed TradeMe locations", "bg-teal-700 text-white",
              "Fetch TradeMe Localities API and reload trademe_locations? This truncates and repopulates the table.");
        if (scheduler)
          h.Markup(
              "<a href=\"/overlord/scheduler\" class=\"text-xs font-medium px-2 py-1 rounded bg-gray-100 text-gray-800 "
              "hover:bg-gray-200\">Scheduled jobs</a>");
        if (sentMail)
          h.Markup(
              "<a href=\"/overlord/emails\" class=\"text-xs font-medium px-2 py-1 rounded bg-gray-100 text-gray-800 "
              "hover:bg-gray-200\">Sent emails</a>");
        h.Markup("</div>");
      });
    }
  });
}

// ---- audit trail ----

void OverlordAuditPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                       const std::vector<AuditLogEntry>& entries) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Audit Log", "Last 200 actions across all owners");
    if (entries.empty()) {
      h.Markup(
          "<div class=\"bg-white rounded-xl border border-gray-200 p-6 text-sm text-gray-600\">No audit log entries found.</div>");
      return;
    }
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm\">");
    tableStart(h, "Audit entries", {"When", "Admin", "Action", "Target", "Details", "IP"});
    for (const auto& e : entries) {
      h.Markup("<tr>");
      td(h, e.CreatedAt, "px-4 py-2 text-gray-800 whitespace-nowrap");
      td(h, e.AdminName);
      std::string badge = "bg-gray-100 text-gray-800";
      if (e.Action == "impersonate") badge = "bg-yellow-100 text-yellow-900";
      if (e.Action == "delete_admin" || e.Action == "disable_totp") badge = "bg-red-100 text-red-800";
      h.Markup("<td class=\"px-4 py-2\"><span")
          .Attr("class", "inline-flex px-2 py-0.5 rounded text-xs font-medium " + badge)
          .Markup(">")
          .Text(e.Action)
          .Markup("</span></td><td class=\"px-4 py-2 text-gray-800\">");
      if (e.TargetType == "owner" && !e.TargetID.empty())
        h.Markup("<a class=\"text-indigo-700 hover:underline\"")
            .Attr("href", "/overlord/owners/" + e.TargetID)
            .Markup(">")
            .Text(e.TargetName)
            .Markup("</a>");
      else h.Text(e.TargetName);
      h.Markup(" <span class=\"text-gray-600\">(").Text(e.TargetType).Markup(")</span></td>");
      h.Markup("<td class=\"px-4 py-2 font-mono text-xs text-gray-700 max-w-xs truncate whitespace-nowrap\"")
          .Attr("title", e.Details)
          .Markup(">")
          .Text(e.Details)
          .Markup("</td>");
      td(h, e.IP);
      h.Markup("</tr>");
    }
    tableEnd(h);
    h.Markup("</div>");
  });
}

// ---- operator team ----

void OverlordAdminsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, std::string_view error,
                        const std::vector<AdminUser>& admins, std::string_view selfID) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Admin Users", "Manage overlord access");
    if (!error.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-4 rounded-lg bg-red-50 border border-red-200 text-red-800 text-sm p-3\">")
          .Text(error)
          .Markup("</div>");
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm mb-6\">");
    if (admins.empty()) {
      empty(h, "No admin users");
    } else {
      tableStart(h, "Operators", {"Name / Email", "Role", "Last login", "Created", ""});
      for (const auto& a : admins) {
        h.Markup("<tr><td class=\"px-4 py-2\"><p class=\"font-medium text-gray-900\">")
            .Text(a.FullName)
            .Markup("</p><p class=\"text-xs text-gray-600\">")
            .Text(a.Email)
            .Markup("</p></td><td class=\"px-4 py-2\">");
        if (a.IsSuperAdmin)
          h.Markup(
              "<span class=\"inline-flex px-2 py-0.5 rounded text-xs font-medium bg-orange-100 text-orange-800\">Superadmin</span>");
        else
          h.Markup(
              "<span class=\"inline-flex px-2 py-0.5 rounded text-xs font-medium bg-gray-100 text-gray-800\">Admin</span>");
        h.Markup("</td>");
        td(h, a.LastLoginAt ? consoleDateNZ(*a.LastLoginAt, true) : "Never");
        td(h, consoleDateNZ(a.CreatedAt, false));
        h.Markup("<td class=\"px-4 py-2 text-right\">");
        if (a.ID == selfID) h.Markup("<span class=\"text-xs text-gray-600\">(you)</span>");
        else actionButton(h, overlordDeleteAdmin(a.ID), "Delete", "bg-red-600 text-white");
        h.Markup("</td></tr>");
      }
      tableEnd(h);
    }
    h.Markup("</div>");
    panel(h, "Create Admin User", [&](Html& h) {
      h.Markup("<form method=\"POST\" action=\"/overlord/admins\" class=\"p-4 grid gap-3 max-w-md\">");
      CSRFField(h, ctx);
      h.Markup(
          "<label class=\"text-sm text-gray-700\">Email<input name=\"email\" type=\"email\" required class=\"mt-1 w-full border border-gray-300 rounded-lg px-3 py-2\"></label>"
          "<label class=\"text-sm text-gray-700\">Full name<input name=\"full_name\" type=\"text\" required class=\"mt-1 w-full border border-gray-300 rounded-lg px-3 py-2\"></label>"
          "<label class=\"text-sm text-gray-700\">Password<input name=\"password\" type=\"password\" required autocomplete=\"new-password\" class=\"mt-1 w-full border border-gray-300 rounded-lg px-3 py-2\"></label>"
          "<label class=\"text-sm text-gray-700 flex items-center gap-2\"><input name=\"is_superadmin\" type=\"checkbox\"> Grant superadmin privileges</label>"
          "<button type=\"submit\" class=\"justify-self-start bg-slate-900 text-white rounded-lg px-4 py-2 text-sm\">Create admin</button></form>");
    });
  });
}

// ---- support inbox ----

void OverlordSupportPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                         const std::vector<SupportMessageRow>& owners, const std::vector<PublicMessageRow>& pub,
                         bool canReply) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Support", "Messages from account owners and from the public contact forms");
    h.Markup("<div class=\"space-y-6\">");
    panel(h, "Account owners", [&](Html& h) {
      if (owners.empty()) return empty(h, "No messages");
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      for (const auto& m : owners) {
        h.Markup("<li class=\"p-4\"")
            .Attr("id", "msg-" + m.ID)
            .Markup(
                "><div class=\"flex flex-wrap items-start justify-between gap-2\"><div>"
                "<p class=\"font-medium text-gray-900\">");
        if (!m.Read)
          h.Markup(
              "<span class=\"inline-flex px-1.5 py-0.5 mr-1 rounded text-xs font-bold bg-red-600 text-white\">New</span>");
        h.Text(m.Subject)
            .Markup("</p><p class=\"text-xs text-gray-600\">")
            .Text(m.OwnerEmail)
            .Markup(" &middot; ")
            .Text(consoleTimeNZ(m.CreatedAt))
            .Markup("</p></div><div class=\"flex gap-2\">");
        if (!m.Read) actionButton(h, overlordMarkRead(m.ID), "Mark read", "bg-gray-100 text-gray-800");
        actionButton(h, overlordDeleteSupport(m.ID), "Delete", "bg-red-600 text-white");
        h.Markup("</div></div><p class=\"mt-2 text-sm text-gray-800 whitespace-pre-wrap\">")
            .Text(m.Message)
            .Markup("</p></li>");
      }
      h.Markup("</ul>");
    });
    panel(h, "Public contact messages", [&](Html& h) {
      if (pub.empty()) return empty(h, "No messages");
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      for (const auto& m : pub) {
        h.Markup("<li class=\"p-4\"")
            .Attr("id", "pub-" + m.ID)
            .Markup(
                "><div class=\"flex flex-wrap items-start justify-between gap-2\"><div>"
                "<p class=\"font-medium text-gray-900\">");
        if (!m.Read)
          h.Markup(
              "<span class=\"inline-flex px-1.5 py-0.5 mr-1 rounded text-xs font-bold bg-red-600 text-white\">New</span>");
        h.Text(m.Subject)
            .Markup("</p><p class=\"text-xs text-gray-600\">")
            .Text(m.Name)
            .Markup(" &lt;")
            .Text(m.Email)
            .Markup("&gt; &middot; ")
            .Text(consoleTimeNZ(m.CreatedAt));
        if (!m.Referrer.empty()) h.Markup(" &middot; ").Text(m.Referrer);
        h.Markup("</p></div><div class=\"flex gap-2\">");
        if (!m.Read) actionButton(h, overlordMarkPubRead(m.ID), "Mark read", "bg-gray-100 text-gray-800");
        if (!m.RepliedAt && canReply)
          actionButton(h, overlordToggleRow("replyrow-" + m.ID), "Reply", "bg-indigo-600 text-white");
        actionButton(h, overlordDeletePubSupport(m.ID), "Delete", "bg-red-600 text-white");
        h.Markup("</div></div><p class=\"mt-2 text-sm text-gray-800 whitespace-pre-wrap\">")
            .Text(m.Message)
            .Markup("</p>");
        if (m.RepliedAt) {
          h.Markup(
               "<div class=\"mt-2 rounded-lg bg-green-50 border border-green-200 p-3 text-sm text-green-900\"><p class=\"text-xs font-medium\">Replied ")
              .Text(consoleTimeNZ(*m.RepliedAt))
              .Markup("</p><p class=\"whitespace-pre-wrap\">")
              .Text(m.ReplyBody)
              .Markup("</p></div>");
        } else if (canReply) {
          h.Markup("<div class=\"mt-3 hidden\"")
              .Attr("id", "replyrow-" + m.ID)
              .Markup("><label class=\"block text-xs text-gray-700 mb-1\"")
              .Attr("for", "reply-" + m.ID)
              .Markup(">Reply to ")
              .Text(m.Email)
              .Markup("</label><textarea rows=\"4\" class=\"w-full border border-gray-300 rounded-lg p-2 text-sm\"")
              .Attr("id", "reply-" + m.ID)
              .Markup("></textarea><div class=\"mt-2\">");
          actionButton(h, overlordSendPubReply(m.ID), "Send Reply", "bg-indigo-600 text-white");
          h.Markup("</div></div>");
        }
        h.Markup("</li>");
      }
      h.Markup("</ul>");
    });
    if (!canReply)
      h.Markup(
          "<p class=\"text-sm text-gray-600\">Replies need a mail server: none is configured, so no reply can be sent.</p>");
    h.Markup("</div>");
  });
}

// ---- bug reports ----

void OverlordBugReportsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                            const std::vector<BugReportRow>& rows, bool showArchived) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Bug Reports", showArchived ? "Archived reports" : "Active reports", [&](Html& h) {
      if (showArchived)
        h.Markup("<a href=\"/overlord/bug-reports\" class=\"text-sm text-indigo-700 hover:underline\">Show active</a>");
      else
        h.Markup(
            "<a href=\"/overlord/bug-reports?show=archived\" class=\"text-sm text-indigo-700 hover:underline\">Show archived</a>");
    });
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm\">");
    if (rows.empty()) {
      empty(h, "No bug reports");
    } else {
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      for (const auto& r : rows) {
        h.Markup(
            "<li class=\"p-4\"><div class=\"flex flex-wrap items-start justify-between gap-2\"><div><p class=\"text-xs text-gray-600\">");
        if (!r.Read)
          h.Markup(
              "<span class=\"inline-flex px-1.5 py-0.5 mr-1 rounded text-xs font-bold bg-red-600 text-white\">New</span>");
        h.Text(consoleTimeNZ(r.CreatedAt))
            .Markup(" &middot; ")
            .Text(r.OwnerEmail.empty() ? "(no account)" : r.OwnerEmail)
            .Markup(" &middot; ")
            .Text(r.URL)
            .Markup("</p><p class=\"mt-1 text-sm text-gray-900 whitespace-pre-wrap\">")
            .Text(r.Description)
            .Markup("</p></div><div class=\"flex flex-wrap gap-2\">");
        if (r.HasScreenshot)
          h.Markup(
               "<a class=\"text-xs font-medium px-2 py-1 rounded bg-gray-100 text-gray-800\" target=\"_blank\" rel=\"noopener\"")
              .Attr("href", "/overlord/bug-reports/" + r.ID + "/screenshot")
              .Markup(">Screenshot</a>");
        if (!r.Read)
          postButton(h, ctx, "/overlord/bug-reports/" + r.ID + "/read", "Mark read", "bg-gray-100 text-gray-800");
        if (!r.Archived)
          postButton(h, ctx, "/overlord/bug-reports/" + r.ID + "/archive", "Archive", "bg-gray-100 text-gray-800");
        postButton(h, ctx, "/overlord/bug-reports/" + r.ID + "/delete", "Delete", "bg-red-600 text-white",
                   "Delete this bug report?");
        h.Markup("</div></div></li>");
      }
      h.Markup("</ul>");
    }
    h.Markup("</div>");
  });
}

void OverlordBugScreenshotPage(Html& h, std::string_view screenshot) {
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Bug report screenshot - Overlord</title>"
       "<link rel=\"stylesheet\"")
      .Attr("href", staticURL("/static/tailwind.min.css"))
      .Markup(
          "></head><body class=\"bg-slate-900 p-4\"><main><h1 class=\"sr-only\">Bug report screenshot</h1><img alt=\"Screenshot of the bug report\" class=\"max-w-full mx-auto\"")
      .Attr("src", screenshot)
      .Markup("></main></body></html>");
}

// ---- exit surveys ----

std::string npsText(const std::optional<std::int64_t>& nps) { return nps ? std::to_string(*nps) + "/5" : "-"; }

void OverlordSurveysPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                         const std::vector<SurveyRow>& rows) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Exit Surveys", "Self-hosted leavers' answers, newest 500");
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm\">");
    if (rows.empty()) {
      empty(h, "No surveys yet");
    } else {
      tableStart(h, "Exit surveys", {"Submitted", "Email", "Reason", "One thing", "Score", "Why", "Anything else"});
      for (const auto& r : rows) {
        h.Markup("<tr>");
        td(h, consoleTimeNZ(r.SubmittedAt), "px-4 py-2 text-gray-800 whitespace-nowrap");
        td(h, r.Email);
        td(h, r.Q1Reason);
        td(h, r.Q2OneThing);
        td(h, npsText(r.Q3NPS));
        td(h, r.Q3Reason);
        td(h, r.Q4Free);
        h.Markup("</tr>");
      }
      tableEnd(h);
    }
    h.Markup("</div>");
  });
}

// ---- help videos ----

void OverlordHelpVideosPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                            const std::vector<HelpVideoListRow>& rows) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Help Videos", "The video each page's help button plays; an empty id hides the button");
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm\">");
    tableStart(h, "Help videos", {"Page", "Video and title"});
    for (const auto& r : rows) {
      h.Markup("<tr>");
      td(h, r.PageKey, "px-4 py-2 font-mono text-xs text-gray-800");
      h.Markup("<td class=\"px-4 py-2\"><form method=\"POST\" class=\"flex flex-wrap gap-2 items-center\"")
          .Attr("action", "/overlord/help-videos/" + http::PathEscape(r.PageKey))
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<input name=\"youtube_id\" class=\"border border-gray-300 rounded px-2 py-1 text-sm w-64\"")
          .Attr("aria-label", "Video id or YouTube link for " + r.PageKey)
          .Attr("value", r.VideoID)
          .Markup("><input name=\"label\" class=\"border border-gray-300 rounded px-2 py-1 text-sm w-64\"")
          .Attr("aria-label", "Title for " + r.PageKey)
          .Attr("value", r.Title)
          .Markup(
              "><button type=\"submit\" class=\"text-xs font-medium px-2 py-1 rounded bg-slate-900 text-white\">Save</button></form></td></tr>");
    }
    tableEnd(h);
    h.Markup("</div>");
  });
}

// ---- feature board ----

void OverlordFeedbackPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                          const std::vector<FeedbackAdminRow>& rows) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Feature Board", "Requests with their moderation notes; change status, answer, show or hide");
    if (rows.empty()) {
      h.Markup(
          "<div class=\"bg-white rounded-xl border border-gray-200 p-6 text-sm text-gray-600\">No feature requests</div>");
      return;
    }
    h.Markup("<div class=\"space-y-4\">");
    static constexpr const char* kStatuses[] = {"open", "planned", "in_progress", "shipped", "declined"};
    for (const auto& r : rows) {
      h.Markup(
           "<section class=\"bg-white rounded-xl border border-gray-200 shadow-sm p-4\"><p class=\"text-xs text-gray-600\">")
          .Text(consoleTimeNZ(r.CreatedAt))
          .Markup(" &middot; ")
          .Text(r.AuthorEmail)
          .Markup(" &middot; ")
          .Text(std::to_string(r.Votes) + " vote" + overlordPluralS(r.Votes))
          .Markup(r.Visible ? "" : " &middot; <span class=\"font-medium text-red-700\">hidden</span>")
          .Markup("</p>");
      if (!r.ModerationNote.empty())
        h.Markup("<p class=\"mt-1 text-xs rounded bg-amber-50 text-amber-900 px-2 py-1\">")
            .Text(r.ModerationNote)
            .Markup("</p>");
      h.Markup("<form method=\"POST\" class=\"mt-2 grid gap-2\"")
          .Attr("action", "/overlord/feedback/" + r.ID)
          .Markup(">");
      CSRFField(h, ctx);
      const std::string id = r.ID;
      h.Markup(
           "<label class=\"text-xs text-gray-700\">Title<input name=\"title\" class=\"mt-1 w-full border border-gray-300 rounded px-2 py-1 text-sm\"")
          .Attr("value", r.Title)
          .Markup(
              "></label><label class=\"text-xs text-gray-700\">Description<textarea name=\"description\" rows=\"2\" class=\"mt-1 w-full border border-gray-300 rounded px-2 py-1 text-sm\">")
          .Text(r.Description)
          .Markup(
              "</textarea></label><div class=\"flex flex-wrap gap-3 items-end\"><label class=\"text-xs text-gray-700\">Status<select name=\"status\" class=\"mt-1 block border border-gray-300 rounded px-2 py-1 text-sm\">");
      for (const char* st : kStatuses) {
        h.Markup("<option").Attr("value", st);
        if (r.Status == st) h.Markup(" selected");
        h.Markup(">").Text(st).Markup("</option>");
      }
      h.Markup(
          "</select></label><label class=\"text-xs text-gray-700 flex items-center gap-1\"><input type=\"checkbox\" name=\"visible\"");
      if (r.Visible) h.Markup(" checked");
      h.Markup(
           "> Visible</label></div><label class=\"text-xs text-gray-700\">Response<textarea name=\"admin_response\" rows=\"2\" class=\"mt-1 w-full border border-gray-300 rounded px-2 py-1 text-sm\">")
          .Text(r.AdminResponse)
          .Markup(
              "</textarea></label><button type=\"submit\" class=\"justify-self-start text-xs font-medium px-3 py-1.5 rounded bg-slate-900 text-white\">Update</button></form></section>");
    }
    h.Markup("</div>");
  });
}

// ---- figures ----

void OverlordFiguresPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, const FigurePage& p) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, p.heading, p.line);
    if (!p.cards.empty()) {
      h.Markup("<div class=\"grid grid-cols-2 lg:grid-cols-4 gap-3 mb-6\">");
      for (const auto& [label, value] : p.cards) {
        if (p.usageCards) usageCard(h, label, value);
        else analyticsCard(h, label, value, "");
      }
      h.Markup("</div>");
    }
    h.Markup("<div class=\"grid grid-cols-1 lg:grid-cols-2 gap-4\">");
    for (const auto& [title, rows] : p.tables) analyticsTable(h, title, rows);
    h.Markup("</div>");
  });
}

void OverlordBouncesPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                         const std::vector<BounceRow>& rows) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Email Bounces", "Bounces and complaints of the last 7 days");
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm\">");
    if (rows.empty()) {
      empty(h, "No bounces in the last 7 days");
    } else {
      tableStart(h, "Bounces", {"When", "Recipient", "Type", "Subtype", "Diagnostic"});
      for (const auto& r : rows) {
        h.Markup("<tr>");
        td(h, consoleTimeNZ(r.CreatedAt), "px-4 py-2 text-gray-800 whitespace-nowrap");
        td(h, r.Recipient);
        td(h, r.Type);
        td(h, r.Subtype);
        td(h, r.Diagnostic, "px-4 py-2 text-gray-700 text-xs");
        h.Markup("</tr>");
      }
      tableEnd(h);
    }
    h.Markup("</div>");
  });
}

// ---- sent mail ----

namespace {

bool previewWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The text of a preview that may be markup cut off anywhere: tags, styles and scripts dropped, the
// common entities read, white space run together.
std::string previewText(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    if (in[i] == '<') {
      const std::string_view rest = in.substr(i);
      for (std::string_view skip : {"<style", "<script", "<head"}) {
        if (!startsWithNoCase(rest, skip)) continue;
        const std::string close = "</" + std::string(skip.substr(1));
        size_t end = i;
        while ((end = in.find("</", end)) != std::string_view::npos && !startsWithNoCase(in.substr(end), close))
          end += 2;
        i = end == std::string_view::npos ? in.size() : end;
        break;
      }
      if (i >= in.size()) break;
      const size_t gt = in.find('>', i);
      i = gt == std::string_view::npos ? in.size() : gt + 1;  // a tag cut off by the preview's end is dropped
      out += ' ';
      continue;
    }
    if (in[i] == '&') {
      bool read = false;
      for (auto [entity, text] : {std::pair<std::string_view, std::string_view>{"&amp;", "&"},
                                  {"&lt;", "<"},
                                  {"&gt;", ">"},
                                  {"&quot;", "\""},
                                  {"&#39;", "'"},
                                  {"&#34;", "\""},
                                  {"&nbsp;", " "}}) {
        if (!in.substr(i).starts_with(entity)) continue;
        out += text;
        i += entity.size();
        read = true;
        break;
      }
      if (read) continue;
    }
    out += in[i++];
  }
  // White space run together; a character cut in two at the end is dropped.
  std::string tidy;
  for (char c : out) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space && (tidy.empty() || tidy.back() == ' ')) continue;
    tidy += space ? ' ' : c;
  }
  while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  size_t cut = tidy.size();
  while (cut > 0 && (static_cast<unsigned char>(tidy[cut - 1]) & 0xC0) == 0x80) --cut;
  if (cut > 0 && static_cast<unsigned char>(tidy[cut - 1]) >= 0xC0) {
    const unsigned char lead = static_cast<unsigned char>(tidy[cut - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (tidy.size() - (cut - 1) < need) tidy.resize(cut - 1);
  }
  return tidy;
}

}  // namespace

std::string maskCodes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (previewWordChar(text[i]) && (i == 0 || !previewWordChar(text[i - 1]))) {
      size_t end = i;
      bool digit = false, allDigits = true;
      for (; end < text.size() && previewWordChar(text[end]); ++end) {
        const bool d = text[end] >= '0' && text[end] <= '9';
        digit = digit || d;
        allDigits = allDigits && d;
      }
      const size_t n = end - i;
      out += (digit && n >= 16) || (allDigits && n >= 6) ? std::string("[code]") : std::string(text.substr(i, n));
      i = end;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string sentMailPreview(std::string_view stored) {
  const std::string text = previewText(stored);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (startsWithNoCase(rest, "http://") || startsWithNoCase(rest, "https://") || startsWithNoCase(rest, "www.")) {
      while (i < text.size() && text[i] != ' ' && text[i] != '<' && text[i] != '>' && text[i] != '"' && text[i] != '\'')
        ++i;
      out += "[link]";
      continue;
    }
    out += text[i++];
  }
  return maskCodes(out);
}

void OverlordSentEmailsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                            const std::vector<SentMailRow>& rows) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Sent Emails",
           fmt::format("The newest {} mails sent, across all accounts; links and codes are left out", kSentMailsShown));
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm\">");
    if (rows.empty()) {
      empty(h, "No mail sent yet");
    } else {
      tableStart(h, "Sent emails", {"Sent", "Account", "Kind", "To", "Subject", "Preview"});
      for (const auto& r : rows) {
        h.Markup("<tr>");
        td(h, consoleTimeNZ(r.SentAt), "px-4 py-2 text-gray-800 whitespace-nowrap");
        td(h, r.Account);
        td(h, r.Kind, "px-4 py-2 font-mono text-xs text-gray-700");
        h.Markup("<td class=\"px-4 py-2 text-gray-800\">").Text(r.To);
        if (!r.CC.empty()) h.Markup("<br><span class=\"text-xs text-gray-600\">cc ").Text(r.CC).Markup("</span>");
        h.Markup("</td>");
        td(h, r.Subject);
        td(h, r.Preview, "px-4 py-2 text-gray-700 text-xs max-w-md");
        h.Markup("</tr>");
      }
      tableEnd(h);
    }
    h.Markup("</div>");
  });
}

// ---- scheduled jobs ----

namespace {

void jobRunCells(Html& h, const JobRunRow& r) {
  td(h, r.RunKey, "px-4 py-2 font-mono text-xs text-gray-800 whitespace-nowrap");
  td(h, r.Node, "px-4 py-2 font-mono text-xs text-gray-700");
  td(h, consoleTimeNZ(r.StartedAt), "px-4 py-2 text-gray-800 whitespace-nowrap");
  if (r.FinishedAt) td(h, consoleTimeNZ(*r.FinishedAt), "px-4 py-2 text-gray-800 whitespace-nowrap");
  else td(h, "not finished (running, or its node stopped)", "px-4 py-2 text-amber-800 text-xs");
}

void keptCheckPanel(Html& h, const std::optional<KeptCheckRow>& k) {
  panel(h, "The last check of the kept figures", [&](Html& h) {
    if (!k)
      return empty(h, "No check has run yet: each hour, at 40 minutes past, a few owners' figures are checked in turn");
    auto item = [&](std::string_view label, std::string_view value, std::string_view cls = "text-gray-900") {
      h.Markup("<div><dt class=\"text-xs font-medium text-gray-600\">")
          .Text(label)
          .Markup("</dt><dd")
          .Attr("class", std::string("mt-1 ") + std::string(cls))
          .Markup(">")
          .Text(value)
          .Markup("</dd></div>");
    };
    h.Markup("<dl id=\"kept-check\" class=\"px-4 py-3 grid gap-3 sm:grid-cols-3 text-sm\">");
    item("Checked", consoleTimeNZ(k->CheckedAt) + " (run " + k->RunKey + ")");
    item("Owners checked", std::to_string(k->Owners));
    item("Differences found", std::to_string(k->Found), k->Found > 0 ? "text-amber-800 font-medium" : "text-gray-900");
    item("Differences repaired", std::to_string(k->Repaired),
         k->Repaired < k->Found ? "text-red-700 font-medium" : "text-gray-900");
    item("Figures whose check failed (see the log)", std::to_string(k->Failed),
         k->Failed > 0 ? "text-red-700 font-medium" : "text-gray-900");
    std::string tables;
    for (const auto& t : k->Tables) tables += (tables.empty() ? "" : ", ") + t;
    item("Tables with differences", tables.empty() ? "None" : tables, "font-mono text-xs text-gray-900");
    h.Markup("</dl>");
  });
}

}  // namespace

void OverlordSchedulerPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                           const std::vector<ScheduledJobRow>& jobs, const std::vector<JobRunRow>& recent,
                           const std::optional<KeptCheckRow>& keptCheck) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Scheduled Jobs",
           "Each run is claimed in the database by the node that makes it; runs are kept for 90 days");
    h.Markup("<div class=\"space-y-6\">");
    panel(h, "Jobs and their latest claimed run", [&](Html& h) {
      tableStart(h, "Jobs", {"Job", "Run", "Node", "Started", "Finished"});
      for (const auto& j : jobs) {
        h.Markup("<tr").Attr("data-job", j.Name).Markup(">");
        td(h, j.Name, "px-4 py-2 font-medium text-gray-900");
        if (j.Latest) jobRunCells(h, *j.Latest);
        else
          h.Markup(
              "<td colspan=\"4\" class=\"px-4 py-2 text-gray-600 text-xs\">No claimed run kept (the job runs unclaimed, or has not run)</td>");
        h.Markup("</tr>");
      }
      tableEnd(h);
    });
    keptCheckPanel(h, keptCheck);
    panel(h, fmt::format("The newest {} claims", kSchedulerRecentRuns), [&](Html& h) {
      if (recent.empty()) return empty(h, "No run claimed yet");
      tableStart(h, "Claims", {"Job", "Run", "Node", "Started", "Finished"});
      for (const auto& r : recent) {
        h.Markup("<tr>");
        td(h, r.Job, "px-4 py-2 text-gray-900");
        jobRunCells(h, r);
        h.Markup("</tr>");
      }
      tableEnd(h);
    });
    h.Markup("</div>");
  });
}

}  // namespace html

namespace html {
namespace {

constexpr std::string_view kInput = "mt-1 w-full border border-gray-300 rounded-lg px-3 py-2";

void badge(Html& h, std::string_view text, std::string_view colour) {
  h.Markup("<span")
      .Attr("class", std::string("inline-flex px-2 py-0.5 rounded text-xs font-medium ") + std::string(colour))
      .Markup(">")
      .Text(text)
      .Markup("</span>");
}

void card(Html& h, std::string_view title, const Component& body, std::string_view border = "border-gray-200",
          std::string_view titleColour = "text-gray-700") {
  h.Markup("<section")
      .Attr("class", std::string("bg-white rounded-xl border shadow-sm p-4 ") + std::string(border))
      .Markup("><h2")
      .Attr("class", std::string("text-sm font-semibold mb-3 ") + std::string(titleColour))
      .Markup(">")
      .Text(title)
      .Markup("</h2>");
  h.Render(body);
  h.Markup("</section>");
}

void dlRow(Html& h, std::string_view term, const Component& value, bool wide = false) {
  h.Markup(wide ? "<div class=\"sm:col-span-2\">" : "<div>")
      .Markup("<dt class=\"text-xs text-gray-600\">")
      .Text(term)
      .Markup("</dt><dd class=\"text-sm text-gray-900 mt-0.5\">");
  h.Render(value);
  h.Markup("</dd></div>");
}

void greyText(Html& h, std::string_view text) {
  h.Markup("<span class=\"text-gray-600\">").Text(text).Markup("</span>");
}

// A post form with its confirmation and one button.
void actionForm(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view confirm,
                std::string_view label, std::string_view colour, const Component& extra = {}) {
  h.Markup("<form method=\"POST\" class=\"grid gap-2\"").Attr("action", action);
  if (!confirm.empty()) h.Attr("data-confirm", confirm);
  h.Markup(">");
  CSRFField(h, ctx);
  h.Render(extra);
  h.Markup("<button type=\"submit\"")
      .Attr("class", std::string("w-full text-sm font-medium px-3 py-2 rounded-lg ") + std::string(colour))
      .Markup(">")
      .Text(label)
      .Markup("</button></form>");
}

void searchForm(Html& h, std::string_view action, std::string_view q) {
  h.Markup("<form method=\"GET\" class=\"flex flex-wrap gap-2 mb-4\" role=\"search\"")
      .Attr("action", action)
      .Markup(
          "><label class=\"sr-only\" for=\"q\">Search</label><input id=\"q\" name=\"q\" type=\"text\" "
          "placeholder=\"Search by name or email...\" class=\"flex-1 min-w-0 border border-gray-300 rounded-lg px-3 py-2 text-sm\"")
      .Attr("value", q)
      .Markup(
          "><button type=\"submit\" class=\"bg-slate-900 text-white rounded-lg px-4 py-2 text-sm\">Search</button>");
  if (!q.empty())
    h.Markup("<a class=\"px-3 py-2 text-sm text-blue-700 underline\"").Attr("href", action).Markup(">Clear</a>");
  h.Markup("</form>");
}

void pager(Html& h, std::string_view base, std::string_view q, std::string_view next, bool paged) {
  if (next.empty() && !paged) return;
  h.Markup("<nav class=\"flex justify-between px-4 py-3 text-sm\" aria-label=\"Pages\">");
  std::string qs = q.empty() ? "" : "q=" + http::QueryEscape(q);
  if (paged)
    h.Markup("<a class=\"text-blue-700 underline\"")
        .Attr("href", std::string(base) + (qs.empty() ? "" : "?" + qs))
        .Markup(">First page</a>");
  else h.Markup("<span></span>");
  if (!next.empty())
    h.Markup("<a class=\"text-blue-700 underline\" rel=\"next\"")
        .Attr("href", std::string(base) + "?" + (qs.empty() ? "" : qs + "&") + "after=" + http::QueryEscape(next))
        .Markup(">Next page</a>");
  h.Markup("</nav>");
}

// The instant as stored text, in UTC whatever the process's zone (fmt's "{:%H}" of a time point
// reads the process's local time).
std::string stampText(runtime::TimePoint t) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{secs - day};
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

void createForm(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view action,
                std::string_view button) {
  card(h, title, [&](Html& h) {
    h.Markup(
         "<p class=\"text-sm text-gray-600 mb-3\">Creates a verified account with no password restrictions.</p>"
         "<form method=\"POST\" class=\"grid gap-3 max-w-md\"")
        .Attr("action", action)
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<label class=\"text-sm text-gray-700\">Email<input name=\"email\" type=\"email\" required")
        .Attr("class", kInput)
        .Markup(
            "></label><label class=\"text-sm text-gray-700\">Full name<input name=\"full_name\" type=\"text\" required")
        .Attr("class", kInput)
        .Markup(
            "></label><label class=\"text-sm text-gray-700\">Password<input name=\"password\" type=\"password\" required autocomplete=\"off\"")
        .Attr("class", kInput)
        .Markup(
            "></label><button type=\"submit\" class=\"justify-self-start bg-slate-900 text-white rounded-lg px-4 py-2 text-sm\">")
        .Text(button)
        .Markup("</button></form>");
  });
}

}  // namespace

std::string loginAgeText(runtime::TimePoint at, runtime::TimePoint now) {
  using namespace std::chrono;
  const auto age = now - at;
  if (age < seconds(60)) return "just now";
  if (age < hours(1)) return std::to_string(duration_cast<minutes>(age).count()) + "m ago";
  if (age < hours(24)) return std::to_string(duration_cast<hours>(age).count()) + "h ago";
  const std::string full = consoleDateNZ(at, true);  // "05 Mar 2025 14:07"
  return full.size() > 12 ? full.substr(0, 6) + full.substr(11) : full;
}

void overlordOwnerRow(Html& h, const OverlordOwner& o, runtime::TimePoint now) {
  h.Markup("<tr><td class=\"px-4 py-2\"><p class=\"font-medium text-gray-900\">")
      .Text(o.FullName)
      .Markup("</p><p class=\"text-xs text-gray-600\">")
      .Text(o.Email)
      .Markup("</p></td>");
  td(h, std::to_string(o.PropertyCount));
  if (o.LastLogin) td(h, formatLastLogin(stampText(*o.LastLogin), now));
  else td(h, "Never", "px-4 py-2 text-gray-500");
  td(h, consoleDateNZ(o.CreatedAt, false));
  h.Markup("<td class=\"px-4 py-2 text-right\"><a class=\"text-blue-700 underline\"")
      .Attr("href", "/overlord/owners/" + o.ID)
      .Markup(">Detail<span class=\"sr-only\"> ")
      .Text(o.Email)
      .Markup("</span></a></td></tr>");
}

void OverlordOwnersPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                        const std::vector<SignupSourceStat>& sources, std::string_view q, const OwnerListPage& page,
                        runtime::TimePoint now) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Owners", "");
    if (!sources.empty()) {
      card(h, "Signup Source Distribution", [&](Html& h) {
        h.Markup("<ul class=\"space-y-2\">");
        for (const auto& s : sources) {
          h.Markup(
               "<li class=\"flex items-center gap-3 text-sm\"><span class=\"w-28 text-right truncate text-gray-700\"")
              .Attr("title", s.Label)
              .Markup(">")
              .Text(s.Label)
              .Markup(
                  "</span><span class=\"flex-1 h-3 bg-gray-100 rounded\"><span class=\"block h-3 bg-blue-600 rounded\"")
              .Attr("style", fmt::format("width: {:.1f}%", s.Pct))
              .Markup("></span></span><span class=\"w-12 text-gray-800\">")
              .Text(std::to_string(s.Count))
              .Markup("</span></li>");
        }
        h.Markup("</ul>");
      });
      h.Markup("<div class=\"mb-6\"></div>");
    }
    searchForm(h, "/overlord/owners", q);
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm mb-6\">");
    if (page.owners.empty()) {
      empty(h, "No owners found");
    } else {
      tableStart(h, "Owners", {"Owner", "Properties", "Last Login", "Joined", ""});
      for (const auto& o : page.owners) overlordOwnerRow(h, o, now);
      tableEnd(h);
    }
    pager(h, "/overlord/owners", q, page.next, page.paged);
    h.Markup("</div>");
    createForm(h, ctx, "Create Owner Account", "/overlord/owners", "Create account");
  });
}

void OverlordOwnerDetailPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                             const OverlordOwnerDetailData& d) {
  const auto& o = d.Owner;
  const std::string base = "/overlord/owners/" + o.ID;
  overlordLayout(h, ctx, shell, [&](Html& h) {
    h.Markup(
         "<nav class=\"flex items-center gap-2 mb-6\" aria-label=\"Breadcrumb\"><a class=\"text-blue-700 underline text-sm\" "
         "href=\"/overlord/owners\">Owners</a><span class=\"text-gray-500\">/</span><h1 class=\"text-2xl font-bold text-gray-900\">")
        .Text(o.FullName)
        .Markup("</h1></nav><div class=\"grid gap-6 lg:grid-cols-3\"><div class=\"lg:col-span-2 space-y-6\">");
    card(h, "Owner Details", [&](Html& h) {
      h.Markup("<dl class=\"grid gap-3 sm:grid-cols-2\">");
      dlRow(h, "Email", [&](Html& h) { h.Text(o.Email); });
      dlRow(h, "Subdomain", [&](Html& h) {
        if (o.Subdomain && !o.Subdomain->empty()) h.Text(*o.Subdomain);
        else greyText(h, "None");
      });
      dlRow(h, "Properties", [&](Html& h) { h.Text(std::to_string(o.PropertyCount)); });
      dlRow(h, "Joined", [&](Html& h) { h.Text(consoleDateNZ(o.CreatedAt, false)); });
      dlRow(h, "Signup source", [&](Html& h) {
        if (o.SignupSource && !o.SignupSource->empty())
          badge(h, *o.SignupSource, "bg-blue-100 text-blue-800 rounded-full");
        else greyText(h, "unknown");
      });
      if (o.SignupReferrer && !o.SignupReferrer->empty())
        dlRow(
            h, "Referrer URL",
            [&](Html& h) {
              h.Markup("<span class=\"block truncate\"")
                  .Attr("title", *o.SignupReferrer)
                  .Markup(">")
                  .Text(*o.SignupReferrer)
                  .Markup("</span>");
            },
            true);
      h.Markup("</dl>");
    });
    card(h, "Properties (" + std::to_string(o.PropertyCount) + ")", [&](Html& h) {
      if (d.Properties.empty()) return greyText(h, "No properties");
      h.Markup("<table class=\"w-full text-sm\"><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& p : d.Properties) {
        h.Markup("<tr><td class=\"py-2\"><p class=\"font-medium text-gray-900\">")
            .Text(p.AddressLine1)
            .Markup("</p><p class=\"text-xs text-gray-600\">")
            .Text(p.City + ", " + p.Postcode)
            .Markup("</p></td><td class=\"py-2 text-xs text-gray-600 capitalize\">")
            .Text(p.PropertyType)
            .Markup("</td></tr>");
      }
      h.Markup("</tbody></table>");
      pager(h, base, "", d.PropertiesNext, d.PropertiesPaged);
    });
    card(h, "Usage & Resources", [&](Html& h) {
      const auto& u = d.Usage;
      h.Markup("<dl class=\"grid gap-3 sm:grid-cols-2\">");
      auto num = [&](std::string_view t, std::int64_t v) { dlRow(h, t, [&](Html& h) { h.Text(std::to_string(v)); }); };
      num("Logins (7 days)", u.LoginsLast7Days);
      num("Logins (30 days)", u.LoginsLast30Days);
      num("Logins (all time)", u.LoginsAllTime);
      num("Transactions", u.TransactionCount);
      num("Tenancies", u.TenancyCount);
      dlRow(h, "Documents",
            [&](Html& h) { h.Text(std::to_string(u.DocCount) + " file" + overlordPluralS(u.DocCount)); });
      dlRow(
          h, "Storage used", [&](Html& h) { h.Text(fmtBytes(u.DocStorageBytes)); }, true);
      h.Markup("</dl>");
    });
    card(h, "Login History (last 10)", [&](Html& h) {
      if (d.LoginEvents.empty()) return greyText(h, "No logins recorded yet.");
      tableStart(h, "Login history", {"When", "Method", "IP"});
      for (const auto& e : d.LoginEvents) {
        h.Markup("<tr>");
        td(h, e.CreatedAt);
        h.Markup("<td class=\"px-4 py-2\">");
        if (e.Method == "google") badge(h, "Google", "bg-blue-100 text-blue-800");
        else if (e.Method == "totp") badge(h, "2FA", "bg-purple-100 text-purple-800");
        else if (e.Method == "device") badge(h, "Device", "bg-green-100 text-green-800");
        else badge(h, "Password", "bg-gray-100 text-gray-800");
        h.Markup("</td>");
        td(h, e.IP, "px-4 py-2 font-mono text-xs text-gray-800");
        h.Markup("</tr>");
      }
      tableEnd(h);
    });
    h.Markup("</div><div class=\"space-y-6\">");
    card(h, "Two-Factor Auth", [&](Html& h) {
      if (o.TOTPEnabled) {
        h.Markup(
            "<p class=\"text-sm text-gray-700 mb-3\">Disable TOTP if the owner has lost access to their authenticator app.</p>");
        actionForm(h, ctx, base + "/disable-totp", "Disable 2FA for this owner?", "Disable 2FA",
                   "bg-red-600 text-white");
      } else {
        h.Markup(
            "<p class=\"text-sm text-gray-700 mb-3\">Owner does not have 2FA enabled.</p>"
            "<button type=\"button\" disabled class=\"w-full text-sm px-3 py-2 rounded-lg bg-gray-100 text-gray-600\">No 2FA</button>");
      }
    });
    card(
        h, "Impersonate",
        [&](Html& h) {
          h.Markup(
              "<p class=\"text-sm text-gray-700 mb-3\">View the app as this owner for 15 minutes. An orange banner will be shown. "
              "Changes you make will affect the real account.</p>");
          actionForm(h, ctx, base + "/impersonate",
                     "Impersonate this owner? You will be redirected to the app as them.", "View as this owner \u2192",
                     "bg-orange-700 text-white");
        },
        "border-orange-300");
    card(
        h, "Account Deletion",
        [&](Html& h) {
          if (d.IsPendingDeletion) {
            h.Markup(
                 "<p class=\"text-sm text-red-800 mb-2\">\u26a0 Pending deletion - account is locked. Data is preserved for 30 days.</p>"
                 "<p class=\"text-sm text-gray-700 mb-3\">Requested: ")
                .Text(consoleDateNZ(*o.DeletionRequestedAt, true))
                .Markup("</p>");
            actionForm(h, ctx, base + "/reactivate", "Reactivate this account? The owner will be able to log in again.",
                       "Reactivate account", "bg-green-700 text-white");
          } else {
            h.Markup("<p class=\"text-sm text-gray-700\">No deletion pending.</p>");
          }
        },
        "border-red-300", "text-red-800");
    if (d.IsLocked) {
      card(
          h, "\U0001F512 Account Locked",
          [&](Html& h) {
            h.Markup(
                 "<p class=\"text-sm text-gray-700 mb-2\">This account is hard-locked (chargeback/dispute). The owner cannot log in.</p>"
                 "<p class=\"text-sm text-gray-700\">Locked: ")
                .Text(consoleDateNZ(*o.LockedAt, true))
                .Markup("</p>");
            if (o.LockedReason)
              h.Markup("<p class=\"text-sm text-gray-700\">Reason: ").Text(*o.LockedReason).Markup("</p>");
            h.Markup("<div class=\"mt-3\"></div>");
            actionForm(h, ctx, base + "/unlock", "Unlock this account? Only do this if the dispute has been resolved.",
                       "Unlock account", "bg-green-700 text-white");
          },
          "border-red-600 border-2", "text-red-800");
    }
    h.Markup("</div></div>");
  });
}

// ---- applicant accounts ----

std::string shareStatus(const OverlordApplicantShare& s, runtime::TimePoint now) {
  if (s.Revoked) return "Revoked";
  if (s.ExpiresAt && *s.ExpiresAt < now) return "Expired";
  return "Active";
}

void OverlordApplicantsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, std::string_view q,
                            const ApplicantListPage& page) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    h.Markup(
         "<div class=\"flex items-baseline gap-3 mb-6\"><h1 class=\"text-2xl font-bold text-gray-900\">Applicants</h1>"
         "<span class=\"text-sm text-gray-600\">")
        .Text(std::to_string(page.total) + " total")
        .Markup("</span></div>");
    searchForm(h, "/overlord/applicants", q);
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm mb-6\">");
    if (page.rows.empty()) {
      empty(h, "No applicants found");
    } else {
      tableStart(h, "Applicants", {"Applicant", "Email Verified", "Joined", ""});
      for (const auto& a : page.rows) {
        h.Markup("<tr><td class=\"px-4 py-2\"><p class=\"font-medium text-gray-900\">")
            .Text(a.FullName)
            .Markup("</p><p class=\"text-xs text-gray-600\">")
            .Text(a.Email)
            .Markup("</p></td><td class=\"px-4 py-2\">");
        if (a.EmailVerifiedAt) badge(h, "Verified", "bg-green-100 text-green-800");
        else badge(h, "Pending", "bg-amber-100 text-amber-900");
        h.Markup("</td>");
        td(h, consoleDateNZ(a.CreatedAt, false));
        h.Markup("<td class=\"px-4 py-2 text-right\"><a class=\"text-blue-700 underline\"")
            .Attr("href", "/overlord/applicants/" + a.ID)
            .Markup(">Detail<span class=\"sr-only\"> ")
            .Text(a.Email)
            .Markup("</span></a></td></tr>");
      }
      tableEnd(h);
    }
    pager(h, "/overlord/applicants", q, page.next, page.paged);
    h.Markup("</div>");
    createForm(h, ctx, "Create Applicant Account", "/overlord/applicants/create", "Create applicant");
  });
}

void OverlordApplicantDetailPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                                 const OverlordApplicantDetailData& d, std::string_view appDomain,
                                 runtime::TimePoint now) {
  const auto& p = d.Profile;
  const std::string base = "/overlord/applicants/" + p.ID;
  auto notSet = [](Html& h) { greyText(h, "Not set"); };
  auto textOrNotSet = [&](const std::string& v) {
    return Component([&v, notSet](Html& h) {
      if (v.empty()) notSet(h);
      else h.Text(v);
    });
  };
  overlordLayout(h, ctx, shell, [&](Html& h) {
    h.Markup(
         "<nav class=\"flex items-center gap-2 mb-6\" aria-label=\"Breadcrumb\"><a class=\"text-blue-700 underline text-sm\" "
         "href=\"/overlord/applicants\">Applicants</a><span class=\"text-gray-500\">/</span><h1 class=\"text-2xl font-bold text-gray-900\">")
        .Text(p.FullName)
        .Markup("</h1></nav><div class=\"grid gap-6 lg:grid-cols-3\"><div class=\"lg:col-span-2 space-y-6\">");
    card(h, "Profile Details", [&](Html& h) {
      h.Markup("<dl class=\"grid gap-3 sm:grid-cols-2\">");
      dlRow(h, "Email", [&](Html& h) { h.Text(p.Email); });
      dlRow(h, "Email Verified", [&](Html& h) {
        if (p.EmailVerifiedAt) badge(h, consoleDateNZ(*p.EmailVerifiedAt, true), "bg-green-100 text-green-800");
        else badge(h, "Not verified", "bg-amber-100 text-amber-900");
      });
      dlRow(h, "Phone", textOrNotSet(p.Phone));
      dlRow(h, "Date of Birth", textOrNotSet(p.DateOfBirth));
      dlRow(h, "Current Address", textOrNotSet(p.CurrentAddress), true);
      dlRow(h, "Employment", [&](Html& h) {
        if (p.EmploymentStatus.empty()) return notSet(h);
        h.Text(p.EmploymentStatus);
        if (!p.EmployerName.empty())
          h.Markup(" <span class=\"text-gray-600\">- ").Text(p.EmployerName).Markup("</span>");
        if (!p.JobTitle.empty()) h.Markup(" <span class=\"text-gray-600\">(").Text(p.JobTitle).Markup(")</span>");
      });
      dlRow(h, "Annual Income", [&](Html& h) {
        if (p.AnnualIncomeCents >= 1) h.Text(centsToNZD(p.AnnualIncomeCents));
        else notSet(h);
      });
      if (!p.Bio.empty())
        dlRow(
            h, "Bio",
            [&](Html& h) { h.Markup("<span class=\"text-sm whitespace-pre-wrap\">").Text(p.Bio).Markup("</span>"); },
            true);
      dlRow(h, "Google Account", [&](Html& h) {
        if (!p.GoogleID.empty()) badge(h, "Linked", "bg-blue-100 text-blue-800");
        else greyText(h, "Not linked");
      });
      dlRow(h, "Joined", [&](Html& h) { h.Text(consoleDateNZ(p.CreatedAt, true)); });
      h.Markup("</dl>");
    });
    h.Markup("<div class=\"grid grid-cols-3 gap-4\">");
    figureCard(h, "Documents", std::to_string(d.DocCount), "text-gray-900");
    figureCard(h, "Applications", std::to_string(d.ApplicationCount), "text-gray-900");
    figureCard(h, "Shares", std::to_string(d.Shares.size()), "text-gray-900");
    h.Markup("</div>");
    card(h, "Profile Shares", [&](Html& h) {
      if (d.Shares.empty()) return greyText(h, "No shares");
      tableStart(h, "Profile shares", {"Recipient", "Type", "Status", "Viewed", "Created"});
      for (const auto& s : d.Shares) {
        h.Markup("<tr><td class=\"px-4 py-2\"><p class=\"font-semibold text-gray-900\">")
            .Text(s.RecipientEmail)
            .Markup("</p>");
        if (!s.RecipientName.empty())
          h.Markup("<p class=\"text-xs text-gray-600\">").Text(s.RecipientName).Markup("</p>");
        h.Markup("</td><td class=\"px-4 py-2\">");
        if (s.ShareType == "internal") badge(h, "Internal", "bg-blue-100 text-blue-800");
        else badge(h, "External", "bg-gray-100 text-gray-800");
        h.Markup("</td><td class=\"px-4 py-2\">");
        const std::string st = shareStatus(s, now);
        badge(h, st,
              st == "Revoked"   ? "bg-red-100 text-red-800"
              : st == "Expired" ? "bg-gray-100 text-gray-800"
                                : "bg-green-100 text-green-800");
        h.Markup("</td>");
        if (s.FirstViewedAt) {
          const std::string full = consoleDateNZ(*s.FirstViewedAt, true);
          td(h, full.size() > 12 ? full.substr(0, 6) + full.substr(11) : full);
        } else {
          td(h, "Not yet", "px-4 py-2 text-gray-500");
        }
        td(h, consoleDateNZ(s.CreatedAt, false));
        h.Markup("</tr>");
      }
      tableEnd(h);
    });
    h.Markup("</div><div class=\"space-y-6\">");
    card(h, "Set Password", [&](Html& h) {
      h.Markup(
          "<p class=\"text-sm text-gray-700 mb-3\">Override the applicant's password. No strength restrictions.</p>");
      actionForm(h, ctx, base + "/password", "", "Set password", "bg-slate-900 text-white", [&](Html& h) {
        h.Markup(
             "<label class=\"sr-only\" for=\"new-password\">New password</label><input id=\"new-password\" name=\"password\" "
             "type=\"password\" required autocomplete=\"off\" placeholder=\"New password\"")
            .Attr("class", kInput)
            .Markup(">");
      });
    });
    card(h, "Email Verification", [&](Html& h) {
      if (p.EmailVerifiedAt) {
        h.Markup("<p class=\"text-sm text-gray-700 mb-3\">Email already verified on ")
            .Text(consoleDateNZ(*p.EmailVerifiedAt, true))
            .Markup(
                ".</p><button type=\"button\" disabled class=\"w-full text-sm px-3 py-2 rounded-lg bg-gray-100 text-gray-600\">Already verified</button>");
      } else {
        h.Markup("<p class=\"text-sm text-gray-700 mb-3\">Manually mark the email as verified.</p>");
        actionForm(h, ctx, base + "/verify-email", "Verify this applicant email?", "Verify email",
                   "bg-green-700 text-white");
      }
    });
    card(
        h, "Impersonate",
        [&](Html& h) {
          h.Markup(
               "<p class=\"text-sm text-gray-700 mb-3\">View the applicant portal as this user. You will be redirected to apply.")
              .Text(appDomain)
              .Markup(". Changes affect the real account.</p>");
          actionForm(h, ctx, base + "/impersonate",
                     "Impersonate this applicant? You will be redirected to the applicant portal as them.",
                     "View as this applicant \u2192", "bg-orange-700 text-white");
        },
        "border-orange-300");
    h.Markup("</div></div>");
  });
}

void OverlordLogosPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                       const LogoGalleryPage& page) {
  overlordLayout(h, ctx, shell, [&](Html& h) {
    header(h, "Logos", "Public property-manager profiles with a logo, newest upload first");
    h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 shadow-sm mb-6\">");
    if (page.logos.empty()) {
      empty(h, "No profile has a logo");
    } else {
      h.Markup("<ul class=\"grid grid-cols-1 sm:grid-cols-2 xl:grid-cols-3 gap-4 p-4\">");
      for (const auto& l : page.logos) {
        h.Markup("<li class=\"flex items-center gap-4 rounded-lg border border-gray-100 p-3 min-w-0\"><img")
            .Attr("src", "/overlord/logos/" + l.ProfileID)
            .Attr("alt", "Logo of " + l.Name)
            .Markup(
                " loading=\"lazy\" width=\"80\" height=\"80\" class=\"w-20 h-20 shrink-0 object-contain bg-gray-50 "
                "rounded\"><div class=\"min-w-0\"><p class=\"font-medium text-gray-900 break-words\">")
            .Text(l.Name)
            .Markup("</p><p class=\"text-sm break-all\">");
        if (l.ProfileURL.empty())
          h.Markup("<span class=\"text-gray-700\">")
              .Text(l.Slug)
              .Markup("</span> <span class=\"text-gray-600\">(not public)</span>");
        else
          h.Markup("<a class=\"text-blue-700 underline\"")
              .Attr("href", l.ProfileURL)
              .Markup(">")
              .Text(l.Slug)
              .Markup("</a>");
        h.Markup("</p><p class=\"text-xs text-gray-600 mt-1\">Uploaded ")
            .Text(l.UploadedAt ? consoleDateNZ(*l.UploadedAt, true) : std::string("-"))
            .Markup("</p></div></li>");
      }
      h.Markup("</ul>");
    }
    pager(h, "/overlord/logos", "", page.next, page.paged);
    h.Markup("</div>");
  });
}

}  // namespace html
