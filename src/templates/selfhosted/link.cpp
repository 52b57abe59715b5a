// The instance-link pages.
#include "templates/selfhosted/link.h"

#include "templates/components.h"
#include "templates/layout.h"

namespace html {

namespace {

// Writes one label and value pair inside a dl that the caller has opened. The id goes on the
// value's dd, and an empty value shows as "-", so a caller that wants another word for "nothing"
// has to pass it in.
void row(Html& h, std::string_view label, std::string_view value, std::string_view id) {
  h.Markup("<div class=\"py-2 sm:grid sm:grid-cols-3 sm:gap-4\"><dt class=\"text-sm font-medium text-gray-600\">");
  h.Text(label).Markup("</dt><dd class=\"text-sm text-gray-900 sm:col-span-2\"").Attr("id", id).Markup(">");
  h.Text(value.empty() ? std::string_view("-") : value).Markup("</dd></div>");
}

// Opening tags only: each use has to write its own closing th or td.
const char* kTh = "<th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-semibold text-gray-600\">";
const char* kTd = "<td class=\"px-4 py-2 text-sm\">";

}  // namespace

// Draws the cloud side of the link: a card for making a code, then the table of linked instances
// or an empty state. The data is only displayed here; making a code and removing an instance are
// form posts to other routes.
void InstancesPage(Html& h, const http::RequestContext& ctx, const InstancesPageData& d) {
  App(h, ctx, {.title = "Self-hosted instances", .active = "settings", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, "Self-hosted instances");
    h.Markup("<div class=\"p-6 space-y-6\">");
    // The return leaves only the body callback, so App still gets control back to finish the
    // layout. It also skips the closing div at the end of the callback, which is why this branch's
    // markup closes the div itself.
    if (!d.Enabled) {
      h.Markup(
          "<p class=\"text-sm text-gray-700\">Linking self-hosted instances is not available on this server.</p></div>");
      return;
    }
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"p-4 space-y-3\"><h2 class=\"text-base font-semibold text-gray-900\">Link an instance</h2>");
      h.Markup(
          "<p class=\"text-sm text-gray-700\">Make a code here and enter it on your instance's Cloud page. "
          "A code works once, for 15 minutes.</p>");
      // NewCode is filled for the response that follows making a code, so on an ordinary visit
      // this paragraph is left out and just the button shows.
      if (!d.NewCode.empty()) {
        h.Markup(
            "<p class=\"text-sm\">Your link code: <strong id=\"link-code\" class=\"font-mono text-lg tracking-widest\">");
        h.Text(d.NewCode).Markup("</strong></p>");
      }
      h.Markup("<form method=\"post\" action=\"/app/settings/instances/code\">");
      CSRFField(h, ctx);
      h.Markup(
          "<button type=\"submit\" id=\"make-code\" class=\"rounded-md bg-indigo-700 px-4 py-2 text-sm font-semibold "
          "text-white hover:bg-indigo-800\">Make a link code</button></form></div>");
    });
    if (d.Rows.empty()) {
      EmptyState(h, "No instance is linked to this account.");
    } else {
      Card(h, [&](Html& h) {
        h.Markup(
            "<div class=\"overflow-x-auto\" tabindex=\"0\"><table id=\"instances\" class=\"min-w-full divide-y divide-gray-200\">"
            "<caption class=\"sr-only\">Linked instances</caption><thead class=\"bg-gray-50\"><tr>");
        // These seven headings and the Actions heading after them make eight columns. The rows
        // below write eight cells in the same order, so a column added or moved here must be
        // changed there too.
        for (const char* c : {"Instance", "Version", "Last seen", "Properties", "Tenants", "Tenancies", "Documents"})
          h.Markup(kTh).Text(c).Markup("</th>");
        h.Markup(kTh).Markup(
            "<span class=\"sr-only\">Actions</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
        for (const auto& r : d.Rows) {
          h.Markup("<tr>").Markup(kTd).Markup("<span class=\"font-mono\">").Text(r.ShortID).Markup("</span></td>");
          h.Markup(kTd).Text(r.Version.empty() ? "-" : r.Version).Markup("</td>");
          // The " UTC" suffix is added only to a real time; an empty LastSeen becomes "never" with
          // no zone after it.
          h.Markup(kTd).Text(r.LastSeen.empty() ? "never" : r.LastSeen + " UTC").Markup("</td>");
          // The counts must follow the order of the headings Properties, Tenants, Tenancies,
          // Documents, as nothing else ties a number to its column.
          for (long long n : {r.Properties, r.Tenants, r.Tenancies, r.Documents})
            h.Markup(kTd).Text(std::to_string(n)).Markup("</td>");
          // Each row has a form of its own with its own CSRF field, so a removal posts just that
          // row. The action uses the full ID, while the visible cell and the button's label use
          // ShortID.
          h.Markup(kTd)
              .Markup("<form method=\"post\"")
              .Attr("action", "/app/settings/instances/" + r.ID + "/remove")
              .Markup(">");
          CSRFField(h, ctx);
          h.Markup("<button type=\"submit\" class=\"text-sm font-medium text-red-700 hover:underline\"");
          h.Attr("aria-label", "Remove instance " + r.ShortID).Markup(">Remove</button></form></td></tr>");
        }
        h.Markup("</tbody></table></div>");
      });
    }
    h.Markup("</div>");
  });
}

// Draws the instance's side of the link: a status card and below it the form that takes a code.
// Account alone decides between the linked and unlinked wording, and the form is shown in both
// states so that a linked instance can be linked again.
void SHCloudPage(Html& h, const http::RequestContext& ctx, const SHCloudPageData& d) {
  App(h, ctx, {.title = "Cloud link", .active = "settings"}, [&](Html& h) {
    PageHeader(h, "Cloud link");
    h.Markup("<div class=\"p-6 space-y-6\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><p id=\"link-status\" class=\"text-base font-semibold text-gray-900\">");
      h.Text(d.Account.empty() ? std::string("Not linked to a cloud account") : "Linked to " + d.Account);
      h.Markup("</p><dl class=\"mt-3 divide-y divide-gray-100\">");
      // Values without a wording of their own, such as GrantExpires on an unlinked instance, fall
      // back to the "-" in row. The check-in and the error pass "never" and "none" instead, so an
      // empty value there reads as a state.
      row(h, "Cloud service", d.CloudURL, "cloud-url");
      row(h, "Last check-in", d.LastCheckin.empty() ? "never" : d.LastCheckin, "last-checkin");
      row(h, "Grant valid until", d.GrantExpires, "grant-expires");
      row(h, "Mail transport", d.Transport, "mail-transport");
      row(h, "Last cloud error", d.LastError.empty() ? "none" : d.LastError, "last-error");
      h.Markup("</dl></div>");
    });
    Card(h, [&](Html& h) {
      h.Markup("<form method=\"post\" action=\"/app/sh/cloud/link\" class=\"p-4 space-y-3\">");
      CSRFField(h, ctx);
      h.Markup(
          "<p class=\"text-sm text-gray-700\">Sign in to your cloud account, open Settings, Self-hosted instances, "
          "make a link code and enter it here.</p>");
      // The id given to FormGroup is the same as the id of the input inside it; change both
      // together. The uppercase class affects display only, and the browser posts the letters as
      // they were typed.
      FormGroup(h, "link-code-input", "Link code", [&](Html& h) {
        h.Markup(
            "<input id=\"link-code-input\" name=\"code\" type=\"text\" required maxlength=\"16\" autocomplete=\"off\" "
            "class=\"mt-1 block w-48 rounded-md border-gray-300 font-mono uppercase\">");
      });
      h.Markup(
          "<button type=\"submit\" id=\"link-submit\" class=\"rounded-md bg-indigo-700 px-4 py-2 text-sm font-semibold "
          "text-white hover:bg-indigo-800\">");
      h.Text(d.Account.empty() ? "Link this instance" : "Link again").Markup("</button></form>");
    });
    h.Markup("</div>");
  });
}

}  // namespace html
