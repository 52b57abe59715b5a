// The termination notice and notice of entry pages: form, service fields and printable letter.
#include "templates/tenancies/notices.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kButton =
    "inline-flex items-center px-4 py-2 bg-indigo-600 text-white text-sm font-medium rounded-lg hover:bg-indigo-700";

struct Ground {
  std::string_view value;
  int days;
};
constexpr Ground kGrounds[] = {
    {"periodic_no_cause", 90}, {"owner_family", 42}, {"unconditional_sale", 42}, {"arrears_antisocial", 14}};

std::string methodLabel(const http::RequestContext& ctx, std::string_view m) {
  return T(ctx, "ll.notice.svc." + std::string(m));
}

void errorBox(Html& h, std::string_view msg) {
  if (msg.empty()) return;
  h.Markup("<div role=\"alert\" class=\"rounded-lg bg-red-50 border border-red-200 p-3 text-sm text-red-700\">");
  h.Text(msg).Markup("</div>");
}

// The service date and method fields of a notice form.
void serviceFields(Html& h, const http::RequestContext& ctx, const NoticeService& s) {
  h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
  FormGroup(h, "service_date", T(ctx, "ll.notice.f_service_date"), [&](Html& h) {
    h.Markup("<input type=\"date\" id=\"service_date\" name=\"service_date\" required").Attr("min", s.Today);
    h.Attr("value", s.Date).Markup(" class=\"").Markup(kInput).Markup("\">");
  });
  FormGroup(h, "service_method", T(ctx, "ll.notice.f_service_method"), [&](Html& h) {
    h.Markup("<select id=\"service_method\" name=\"service_method\" required class=\"").Markup(kInput).Markup("\">");
    for (const auto& m : s.Methods) {
      h.Markup("<option").Attr("value", m);
      if (m == s.Method) h.Markup(" selected");
      h.Markup(">").Text(methodLabel(ctx, m)).Markup("</option>");
    }
    h.Markup("</select>");
  });
  h.Markup("</div>");
  if (s.PostNotOffered)
    h.Markup("<p id=\"no-post\" class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.notice.no_post_au")).Markup("</p>");
}

// "Served by post on 10/03/2025, deemed received 14/03/2025."
std::string servedLine(const http::RequestContext& ctx, const NoticeService& s) {
  return Tf(ctx, "ll.notice.served_line", T(ctx, "ll.notice.served_by." + s.Method), fmtDate(s.Date),
            fmtDate(s.Received));
}

// The letter as a signed PDF mailed to the tenant: served by e-mail when it is sent, its dates
// worked out again then.
void emailForm(Html& h, const http::RequestContext& ctx, std::string_view tenancyID, std::string_view type,
               std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  h.Markup("<form id=\"email-letter-form\" method=\"POST\" class=\"flex flex-wrap items-center gap-3 print:hidden\"");
  h.Attr("action", "/app/tenancies/" + std::string(tenancyID) + "/email-letter").Markup(">");
  CSRFField(h, ctx);
  auto hidden = [&](std::string_view name, std::string_view value) {
    h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
  };
  hidden("letter_type", type);
  for (const auto& [name, value] : fields) hidden(name, value);
  h.Markup("<button type=\"submit\" id=\"email-letter-btn\" class=\"").Markup(kButton).Markup("\">");
  h.Text(T(ctx, "ll.notice.email_tenant")).Markup("</button><p class=\"text-xs text-gray-600\">");
  h.Text(T(ctx, "ll.notice.email_served_note")).Markup("</p></form>");
}

void signature(Html& h, std::string_view name, std::string_view company, std::string_view phone,
               std::string_view email) {
  h.Markup("<p>").Text(name);
  for (std::string_view line : {company, phone, email})
    if (!line.empty()) h.Markup("<br>").Text(line);
  h.Markup("</p>");
}

void terminationLetter(Html& h, const http::RequestContext& ctx, const TerminationNoticeData& d) {
  if (d.RequiresTribunal)
    h.Markup("<div id=\"tribunal-warning\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm "
             "text-amber-900 print:hidden\">")
        .Text(T(ctx, "ll.termin.tribunal_warn"))
        .Markup("</div>");
  h.Markup("<div id=\"letter\" class=\"bg-white border border-gray-300 rounded-lg shadow-sm p-8 print:border-0 "
           "print:shadow-none print:p-0\"><div class=\"flex justify-end mb-4 print:hidden\"><button type=\"button\" "
           "data-action=\"print\" class=\"px-4 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white "
           "hover:bg-gray-50\">");
  h.Text(T(ctx, "ll.termin.print")).Markup("</button></div><div class=\"font-serif text-gray-900 space-y-4\">");
  h.Markup("<p id=\"letter-date\" class=\"text-right\">").Text(d.Service.Date).Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "ll.termin.l_to")).Text(" ").Text(d.TenantNames).Markup("<br>");
  h.Text(d.PropertyAddress).Markup("</p><p class=\"font-bold\">").Text(T(ctx, "ll.termin.l_subject")).Markup("</p>");
  const std::string ground = terminationGroundName(ctx, d.Ground);
  h.Markup("<p id=\"letter-body\">")
      .Text(Tf(ctx, "ll.termin.l_body1", ground, std::to_string(d.NoticeDays), d.PrimaryAct))
      .Markup("</p>");
  h.Markup("<table class=\"text-left\"><tbody>");
  auto row = [&](std::string_view id, std::string_view label, std::string_view value, bool strong) {
    h.Markup("<tr><th scope=\"row\" class=\"py-1 pr-4 font-bold\">").Text(label).Markup("</th><td").Attr("id", id);
    h.Markup(strong ? " class=\"py-1 font-bold\">" : " class=\"py-1\">").Text(value).Markup("</td></tr>");
  };
  row("ground", T(ctx, "ll.termin.l_ground"), ground, false);
  row("served", T(ctx, "ll.termin.l_service"), fmtDate(d.Service.Date), false);
  row("vacate", T(ctx, "ll.termin.l_vacate"), fmtDate(d.TerminationDate), true);
  h.Markup("</tbody></table><p id=\"served-line\">").Text(servedLine(ctx, d.Service)).Markup("</p>");
  if (!d.ExtraDetails.empty()) h.Markup("<p>").Text(d.ExtraDetails).Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "ll.termin.l_body2")).Markup("</p><p class=\"pt-6\">");
  h.Text(T(ctx, "ll.termin.l_signoff")).Markup("</p>");
  signature(h, d.LandlordName, d.LandlordCompany, d.LandlordPhone, d.LandlordEmail);
  h.Markup("</div></div>");
}

constexpr std::string_view kReasons[] = {"inspection", "maintenance", "valuation", "viewing", "other"};

void entryLetter(Html& h, const http::RequestContext& ctx, const EntryNoticeData& d) {
  h.Markup("<div id=\"letter\" class=\"bg-white border border-gray-300 rounded-lg shadow-sm p-8 print:border-0 "
           "print:shadow-none print:p-0\"><div class=\"flex justify-end mb-4 print:hidden\"><button type=\"button\" "
           "data-action=\"print\" class=\"px-4 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white "
           "hover:bg-gray-50\">");
  h.Text(T(ctx, "ll.entry.print")).Markup("</button></div><div class=\"font-serif text-gray-900 space-y-4\">");
  h.Markup("<p id=\"letter-date\" class=\"text-right\">").Text(d.Service.Date).Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "ll.entry.l_to")).Text(" ").Text(d.TenantNames).Markup("<br>");
  h.Text(d.PropertyAddress).Markup("</p><p class=\"font-bold\">").Text(T(ctx, "ll.entry.l_subject")).Markup("</p>");
  h.Markup("<p id=\"letter-body\">").Text(Tf(ctx, "ll.entry.l_body1", d.PrimaryAct, d.NoticePeriod)).Markup("</p>");
  h.Markup("<table class=\"text-left\"><tbody>");
  auto row = [&](std::string_view id, std::string_view label, std::string_view value) {
    h.Markup("<tr><th scope=\"row\" class=\"py-1 pr-4 font-bold\">").Text(label).Markup("</th><td class=\"py-1\"");
    h.Attr("id", id).Markup(">").Text(value).Markup("</td></tr>");
  };
  row("purpose", T(ctx, "ll.entry.l_reason"), entryReasonName(ctx, d.EntryReason));
  row("entry-date", T(ctx, "ll.entry.l_date"), fmtDate(d.EntryDate));
  row("entry-time", T(ctx, "ll.entry.l_window"), d.EntryWindow);
  h.Markup("</tbody></table><p id=\"served-line\">").Text(servedLine(ctx, d.Service)).Markup("</p>");
  if (!d.ExtraNotes.empty()) h.Markup("<p>").Text(d.ExtraNotes).Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "ll.entry.l_body2")).Markup("</p><p class=\"pt-6\">");
  h.Text(T(ctx, "ll.entry.l_signoff")).Markup("</p>");
  signature(h, d.LandlordName, d.LandlordCompany, d.LandlordPhone, d.LandlordEmail);
  h.Markup("</div></div>");
}

}  // namespace

std::string entryReasonName(const http::RequestContext& ctx, std::string_view reason) {
  const std::string key = "ll.entry.reason." + std::string(reason);
  std::string name = T(ctx, key);
  return name == key ? std::string(reason) : name;
}

void EntryNoticePage(Html& h, const http::RequestContext& ctx, const EntryNoticeData& d) {
  App(h, ctx, {.title = T(ctx, "ll.entry.title"), .active = "tenancies"}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames);
    TenancyTabBar(h, ctx, d.TenancyID, "", false);
    PageHeader(h, T(ctx, "ll.entry.title"));
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-6\">");
    errorBox(h, d.ErrMsg);
    h.Markup("<form id=\"entry-form\" method=\"POST\" class=\"bg-white rounded-lg border border-gray-200 p-5 "
             "space-y-4 print:hidden\">");
    CSRFField(h, ctx);
    FormGroup(h, "entry_reason", T(ctx, "ll.entry.f_reason"), [&](Html& h) {
      h.Markup("<select id=\"entry_reason\" name=\"entry_reason\" required class=\"").Markup(kInput).Markup("\">");
      for (std::string_view r : kReasons) {
        h.Markup("<option").Attr("value", r);
        if (r == d.EntryReason) h.Markup(" selected");
        h.Markup(">").Text(entryReasonName(ctx, r)).Markup("</option>");
      }
      h.Markup("</select>");
    });
    h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    FormGroup(h, "entry_date", T(ctx, "ll.entry.f_date"), [&](Html& h) {
      h.Markup("<input type=\"date\" id=\"entry_date\" name=\"entry_date\" required").Attr("value", d.EntryDate);
      h.Markup(" class=\"").Markup(kInput).Markup("\">");
    });
    FormGroup(h, "entry_window", T(ctx, "ll.entry.f_window"), [&](Html& h) {
      h.Markup("<input type=\"text\" id=\"entry_window\" name=\"entry_window\" required").Attr("value", d.EntryWindow);
      h.Attr("placeholder", T(ctx, "ll.entry.f_window_ph")).Markup(" class=\"").Markup(kInput).Markup("\">");
    });
    h.Markup("</div>");
    serviceFields(h, ctx, d.Service);
    FormGroup(h, "extra_notes", T(ctx, "ll.entry.f_notes"), [&](Html& h) {
      h.Markup("<textarea id=\"extra_notes\" name=\"extra_notes\" rows=\"2\" class=\"").Markup(kInput).Markup("\">");
      h.Text(d.ExtraNotes).Markup("</textarea>");
    });
    h.Markup("<p id=\"min-notice\" class=\"text-xs text-gray-600\">").Text(Tf(ctx, "ll.entry.min_notice", d.NoticePeriod));
    h.Markup("</p><button type=\"submit\" class=\"").Markup(kButton).Markup("\">").Text(T(ctx, "ll.entry.generate"));
    h.Markup("</button></form>");
    if (d.ShowLetter) {
      emailForm(h, ctx, d.TenancyID, "entry_notice",
                {{"entry_reason", d.EntryReason}, {"entry_date", d.EntryDate}, {"entry_window", d.EntryWindow},
                 {"extra_notes", d.ExtraNotes}});
      entryLetter(h, ctx, d);
    }
    h.Markup("</div>");
  });
}

int terminationGroundDays(std::string_view ground) {
  for (const auto& g : kGrounds)
    if (g.value == ground) return g.days;
  return 0;
}

std::string terminationGroundName(const http::RequestContext& ctx, std::string_view ground) {
  const std::string key = "ll.termin.ground." + std::string(ground);
  std::string name = T(ctx, key);
  return name == key ? std::string(ground) : name;
}

void TerminationNoticePage(Html& h, const http::RequestContext& ctx, const TerminationNoticeData& d) {
  App(h, ctx, {.title = T(ctx, "ll.termin.title"), .active = "tenancies"}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames);
    TenancyTabBar(h, ctx, d.TenancyID, "", false);
    PageHeader(h, T(ctx, "ll.termin.title"));
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-6\">");
    if (!d.IsNZ) {
      h.Markup("<div id=\"non-nz\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm text-amber-900\">");
      h.Text(T(ctx, "ll.termin.non_nz")).Markup("</div></div>");
      return;
    }
    errorBox(h, d.ErrMsg);
    h.Markup("<form id=\"termination-form\" method=\"POST\" class=\"bg-white rounded-lg border border-gray-200 p-5 "
             "space-y-4 print:hidden\">");
    CSRFField(h, ctx);
    FormGroup(h, "ground", T(ctx, "ll.termin.f_ground"), [&](Html& h) {
      h.Markup("<select id=\"ground\" name=\"ground\" required class=\"").Markup(kInput).Markup("\">");
      for (const auto& g : kGrounds) {
        h.Markup("<option").Attr("value", g.value);
        if (g.value == d.Ground) h.Markup(" selected");
        h.Markup(">").Text(terminationGroundName(ctx, g.value)).Markup("</option>");
      }
      h.Markup("</select>");
    });
    serviceFields(h, ctx, d.Service);
    FormGroup(h, "extra_details", T(ctx, "ll.termin.f_details"), [&](Html& h) {
      h.Markup("<textarea id=\"extra_details\" name=\"extra_details\" rows=\"3\"");
      h.Attr("placeholder", T(ctx, "ll.termin.f_details_ph")).Markup(" class=\"").Markup(kInput).Markup("\">");
      h.Text(d.ExtraDetails).Markup("</textarea>");
    });
    h.Markup("<p class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.termin.notice_hint")).Markup("</p>");
    h.Markup("<button type=\"submit\" class=\"").Markup(kButton).Markup("\">").Text(T(ctx, "ll.termin.generate"));
    h.Markup("</button></form>");
    if (d.ShowLetter) {
      emailForm(h, ctx, d.TenancyID, "termination_notice", {{"ground", d.Ground}, {"extra_details", d.ExtraDetails}});
      terminationLetter(h, ctx, d);
    }
    h.Markup("</div>");
  });
}

}  // namespace html
