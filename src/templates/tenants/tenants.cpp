// The tenant list and the tenant form.
#include "templates/tenants/tenants.h"

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Renders the tenant list and the form that both adds and edits a tenant. A list row leads to the
// edit form, whose header also offers deactivating, reactivating and deleting. One pointer,
// d.Tenant, decides the form's mode: null means a new tenant, and title, post address, status
// controls and field values all follow from it. The status controls are forms of their own,
// written before the main form opens. A short script at the end of the form asks for an email or a
// phone number before the post goes out.
constexpr std::string_view kBadge = "inline-flex items-center px-2 py-0.5 rounded-full text-xs font-medium ";
constexpr std::string_view kTenantsInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
// Like kBadge, this ends in a space because colour classes are appended to it.
constexpr std::string_view kOutline = "px-3 py-2 text-sm font-medium rounded-lg border bg-white ";

// The name is also used as the id, so it must be unique on the page; the script below also finds
// the email and phone inputs by name.
void input(Html& h, std::string_view name, std::string_view type, std::string_view value, bool required = false) {
  h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name).Attr("value", value);
  if (required) h.Markup(" required");
  h.Markup(" class=\"").Markup(kTenantsInput).Markup("\">");
}

// Turns an absent value into empty text for an input or attribute, so absent and empty look the
// same there. The views taken of the result stay valid because the temporary string lives until
// the end of the calling expression.
std::string opt(const std::optional<std::string>& s) { return s.value_or(""); }

// Needs d.Tenant to be set, since it is dereferenced at once; TenantFormPage calls this just for
// an existing tenant.
void statusControls(Html& h, const http::RequestContext& ctx, const TenantFormData& d) {
  const model::Tenant& t = *d.Tenant;
  const std::string base = "/app/tenants/" + t.ID;
  // Deactivation is tested first, so a deactivated tenant is offered reactivation even with an
  // active tenancy. After that an active tenancy blocks deactivation, and otherwise the button
  // appears.
  if (t.DeactivatedAt) {
    h.Markup("<form method=\"post\" class=\"inline\"").Attr("action", base + "/reactivate").Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"")
        .Markup(kOutline)
        .Markup("border-green-300 text-green-700 hover:bg-green-50\">");
    h.Text(T(ctx, "ll.tenants.reactivate")).Markup("</button></form>");
  } else if (d.HasActiveTenancy) {
    // Plain text in place of a button, with the reason as its tooltip: there is no form here, so
    // nothing can be posted.
    h.Markup("<span class=\"px-3 py-2 text-sm text-gray-500 cursor-not-allowed\"")
        .Attr("title", T(ctx, "ll.tenants.deactivate_hint"));
    h.Markup(">").Text(T(ctx, "ll.tenants.deactivate")).Markup("</span>");
  } else {
    // The confirm text goes on the form as an attribute. Deactivating and deleting carry one,
    // reactivating does not.
    h.Markup("<form method=\"post\" class=\"inline\"").Attr("action", base + "/deactivate");
    h.Attr("data-confirm", T(ctx, "ll.tenants.deactivate_confirm")).Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"")
        .Markup(kOutline)
        .Markup("border-amber-300 text-amber-800 hover:bg-amber-50\">");
    h.Text(T(ctx, "ll.tenants.deactivate")).Markup("</button></form>");
  }
  h.Markup(" ");
  // Decided apart from the first control: deletion depends on the active tenancy alone. A
  // deactivated tenant without one gets both reactivate and delete.
  if (d.HasActiveTenancy) {
    h.Markup("<span class=\"px-3 py-2 text-sm text-gray-500 cursor-not-allowed\"")
        .Attr("title", T(ctx, "ll.tenants.delete_active"));
    h.Markup(">").Text(T(ctx, "btn.delete")).Markup("</span>");
  } else {
    h.Markup("<form method=\"post\" class=\"inline\"").Attr("action", base + "/delete");
    h.Attr("data-confirm", T(ctx, "ll.tenants.delete_confirm")).Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"")
        .Markup(kOutline)
        .Markup("border-red-300 text-red-700 hover:bg-red-50\">");
    h.Text(T(ctx, "btn.delete")).Markup("</button></form>");
  }
}

}  // namespace

// A deactivated tenant's row stays clickable like the others and is just faded by the extra
// opacity class.
std::string tenantRowClass(bool deactivated) {
  return deactivated ? "hover:bg-gray-50 cursor-pointer opacity-60" : "hover:bg-gray-50 cursor-pointer";
}

void TenantsPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Tenant>& tenants,
                 std::string_view flash, const ListPageView& view) {
  App(h, ctx, {.title = T(ctx, "ll.tenants.title"), .active = "tenants", .flash = std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.tenants.title"), [&](Html& h) {
      h.Markup("<div class=\"flex items-center gap-2\">");
      HelpVideoButton(h, ctx, "tenants");
      BtnPrimary(h, "/app/tenants/new", T(ctx, "ll.tenants.add_tenant"));
      h.Markup("</div>");
    });
    // Read once and used twice, so the search form above the table and the pager below it appear
    // together or not at all, apart from an empty list, which has no pager.
    const bool searchable = view.Searchable();
    if (searchable) ListSearchForm(h, ctx, view, T(ctx, "ll.tenants.search_label"), "tenant-q");
    Card(h, [&](Html& h) {
      // Must come before the plain empty check. A search for "smith" without a hit gets the
      // no-match text naming the query; with the order swapped it would get the first-steps guide
      // meant for a list with no tenants.
      if (tenants.empty() && !view.Query.empty()) {
        h.Markup("<p id=\"tenants-no-match\" class=\"p-6 text-sm text-gray-700\">")
            .Text(Tf(ctx, "ll.tenants.no_match", view.Query))
            .Markup("</p>");
        return;
      }
      if (tenants.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.tenants.empty"), GuideFirstSteps());
        return;
      }
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table id=\"tenants-table\" class=\"min-w-full divide-y divide-gray-200\">"
          "<thead class=\"bg-gray-50\"><tr>");
      for (const char* key : {"ll.tenants.name", "ll.tenants.email", "ll.tenants.phone", "ll.tenants.status"})
        h.Markup(
             "<th scope=\"col\" class=\"px-4 py-3 text-left text-xs font-semibold text-gray-500 uppercase tracking-wide\">")
            .Text(T(ctx, key))
            .Markup("</th>");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& t : tenants) {
        h.Markup("<tr").Attr("class", tenantRowClass(t.DeactivatedAt.has_value()));
        // The row and the link in its first cell carry the same address, so the tenant can also be
        // reached by an ordinary link. Change both together.
        h.Attr("data-href", "/app/tenants/" + t.ID + "/edit").Markup(">");
        h.Markup("<td class=\"px-4 py-3 text-sm font-medium text-gray-900\"><a class=\"hover:underline\"");
        h.Attr("href", "/app/tenants/" + t.ID + "/edit").Markup(">").Text(t.FullName).Markup("</a></td>");
        // The dash stands for an absent email; one that is set but empty prints as an empty cell.
        // The phone cell works the same way.
        h.Markup("<td class=\"px-4 py-3 text-sm text-gray-700\">").Text(t.Email ? *t.Email : " -");
        if (t.EmailBounced) {
          h.Markup(" <span class=\"").Markup(kBadge).Markup("bg-red-100 text-red-800\"");
          h.Attr("title", opt(t.EmailBounceReason)).Markup(">").Text(T(ctx, "ll.tenants.bounced")).Markup("</span>");
        }
        h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-700\">").Text(t.Phone ? *t.Phone : " -");
        h.Markup("</td><td class=\"px-4 py-3 text-sm\">");
        // Both branches leave their span open; the closing tag after them is shared.
        if (t.DeactivatedAt)
          h.Markup("<span class=\"")
              .Markup(kBadge)
              .Markup("bg-gray-100 text-gray-700\">")
              .Text(T(ctx, "ll.tenants.deactivated"));
        else
          h.Markup("<span class=\"")
              .Markup(kBadge)
              .Markup("bg-green-100 text-green-800\">")
              .Text(T(ctx, "ll.tenants.active"));
        h.Markup("</span></td></tr>");
      }
      h.Markup("</tbody></table></div>");
      if (searchable) ListPager(h, ctx, view, tenants.size(), "tenants-count");
    });
  });
}

// The pointer is just tested, not read, so null is a normal argument and gives the title for
// adding.
std::string tenantFormTitle(const http::RequestContext& ctx, const model::Tenant* t) {
  return T(ctx, t ? "ll.tenants.edit_title" : "ll.tenants.add_title");
}

void TenantFormPage(Html& h, const http::RequestContext& ctx, const TenantFormData& d) {
  const model::Tenant* t = d.Tenant;
  // When editing, the fields show what *d.Tenant holds and d.Typed is not read. When adding, they
  // show d.Typed, so a refused new tenant keeps its entries.
  const model::Tenant& v = t ? *t : d.Typed;
  const std::string title = tenantFormTitle(ctx, t);
  App(h, ctx, {.title = title, .active = "tenants"}, [&](Html& h) {
    // The "tenant-form" passed here is the id of the form written further down, and the script
    // looks it up too, so the three must stay the same. The status forms are written in this call,
    // before that form opens, because HTML does not allow a form inside a form.
    FormHeader(h, ctx, title, "/app/tenants", T(ctx, "ll.tenants.back_to_tenants"), "tenant-form", [&](Html& h) {
      if (t) statusControls(h, ctx, d);
    });
    h.Markup("<div class=\"max-w-3xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\">");
      if (!d.ErrMsg.empty())
        h.Markup(
             "<div role=\"alert\" class=\"mb-4 rounded-lg bg-red-50 border border-red-200 p-3 text-sm text-red-700\">")
            .Text(d.ErrMsg)
            .Markup("</div>");
      h.Markup("<form id=\"tenant-form\" method=\"post\" data-form-guard");
      // A tenant with ID "7" posts to "/app/tenants/7", a new one to "/app/tenants".
      h.Attr("action", t ? "/app/tenants/" + t->ID : std::string("/app/tenants"));
      // The translated message travels as an attribute, which lets the script text stay the same
      // in each language.
      h.Attr("data-contact-msg", T(ctx, "ll.tenants.contact_required")).Markup(">");
      CSRFField(h, ctx);
      if (!d.ReturnURL.empty())
        h.Markup("<input type=\"hidden\" name=\"return\"").Attr("value", d.ReturnURL).Markup(">");
      h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
      FormGroup(h, "full_name", T(ctx, "ll.tenants.full_name") + " *",
                [&](Html& h) { input(h, "full_name", "text", v.FullName, true); });
      h.Markup("<p class=\"sm:col-span-2 text-xs text-gray-500\">")
          .Text(T(ctx, "ll.tenants.contact_hint"))
          .Markup("</p>");
      FormGroup(h, "email", T(ctx, "ll.tenants.email"), [&](Html& h) {
        input(h, "email", "email", opt(v.Email));
        // Tests t, not v, so the bounce note belongs to an existing tenant and cannot appear while
        // adding one. The reason is checked for absent and for empty, which avoids a bare pair of
        // brackets.
        if (t && t->EmailBounced) {
          h.Markup("<p class=\"mt-1 text-xs text-red-600\">").Text(T(ctx, "ll.tenants.email_bounced")).Markup(" ");
          if (t->EmailBounceReason && !t->EmailBounceReason->empty())
            h.Markup("<span class=\"text-red-400\">(").Text(*t->EmailBounceReason).Markup(")</span>");
          h.Markup("</p>");
        }
      });
      FormGroup(h, "phone", T(ctx, "ll.tenants.phone"), [&](Html& h) { input(h, "phone", "tel", opt(v.Phone)); });
      FormGroup(h, "date_of_birth", T(ctx, "ll.tenants.date_of_birth"), [&](Html& h) {
        input(h, "date_of_birth", "date", opt(v.DateOfBirth));
        if (jurisdiction::IsNZ(ctx))
          h.Markup("<p class=\"mt-1 text-xs text-gray-500\">").Text(T(ctx, "ll.tenants.dob_hint")).Markup("</p>");
      });
      FormGroup(h, "emergency_contact_name", T(ctx, "ll.tenants.emergency_name"),
                [&](Html& h) { input(h, "emergency_contact_name", "text", opt(v.EmergencyContactName)); });
      FormGroup(h, "emergency_contact_phone", T(ctx, "ll.tenants.emergency_phone"),
                [&](Html& h) { input(h, "emergency_contact_phone", "tel", opt(v.EmergencyContactPhone)); });
      h.Markup("</div><div class=\"mt-4\">");
      FormGroup(h, "notes", T(ctx, "ll.tenants.notes"), [&](Html& h) {
        // A textarea takes its value as content and not as an attribute, so it cannot go through
        // input().
        h.Markup("<textarea id=\"notes\" name=\"notes\" rows=\"3\" class=\"").Markup(kTenantsInput).Markup("\">");
        h.Text(opt(v.Notes)).Markup("</textarea>");
      });
      h.Markup("</div></form>");
      // Comes after the form because it looks the form up as soon as it runs. The post is stopped
      // when email and phone are both blank after trimming, so a single space does not count but
      // either one filled in is enough. stopImmediatePropagation also keeps submit listeners added
      // to the form later from running on a stopped post.
      InlineScript(h, ctx,
                   "(function(){var f=document.getElementById('tenant-form');f.addEventListener('submit',function(e){"
                   "if(!f.email.value.trim()&&!f.phone.value.trim()){alert(f.getAttribute('data-contact-msg'));"
                   "e.preventDefault();e.stopImmediatePropagation();}});})();");
      h.Markup("</div>");
    });
    h.Markup("</div>");
  });
}

}  // namespace html
