// The reminders list, its row fragment and the reminder form.
#include "templates/reminders/reminders.h"

#include "http/url.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/list_pages.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Both icons are hidden from assistive technology, since the buttons that hold them carry an
// aria-label with the action and the reminder's title.
constexpr std::string_view kCheck =
    "<svg class=\"w-3.5 h-3.5\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\">"
    "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"3\" d=\"M5 13l4 4L19 7\"></path></svg>";
constexpr std::string_view kCross =
    "<svg class=\"w-4 h-4\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\">"
    "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"M6 18L18 6M6 6l12 12\"></path></svg>";

// The row: tick box, title with its small line, due date, action, edit and delete. full: the
// list's row (address and tenant, body block); else the tick's fragment (address, else the body
// cut to one line).
void row(Html& h, const http::RequestContext& ctx, const model::Reminder& r, std::string_view today, bool full) {
  // The row's own address is the stem of its requests: toggle posts to base/toggle, edit opens
  // base/edit, and delete goes to base itself.
  const std::string base = "/app/reminders/" + r.ID;
  // Dates are compared as text, which orders them properly because YYYY-MM-DD is zero-padded with
  // the year first. Due 2025-03-09 with today 2025-03-10 is overdue; due on 2025-03-10 it is not.
  // A completed reminder never counts as overdue.
  const bool overdue = !r.Completed && r.DueDate < today;
  // A reminder whose title has a translation key is shown in the reader's language; an empty key
  // means the stored title is used as it stands. The result also labels the toggle and delete
  // buttons, so they name the same thing the reader sees.
  const std::string titleKey = model::reminderTitleKey(r, today);
  const std::string title = titleKey.empty() ? r.Title : T(ctx, titleKey);
  // This id is the target of both the toggle and the delete button, so it must be unique on the
  // page and the fragment from ReminderRow must carry it again. Without it a second tick on the
  // replaced row would find no target.
  h.Markup("<li").Attr("id", "rem-" + r.ID);
  // Done rows are dimmed by colour (not opacity), so their text keeps a readable contrast.
  h.Markup(r.Completed ? " class=\"px-4 py-3 reminder-done bg-gray-50\"" : " class=\"px-4 py-3\"").Markup(">");
  h.Markup("<div class=\"flex items-center gap-3\">");
  // Ticking posts and then replaces the entire li with the answer (outerHTML), so the colours, due
  // date and action link are all redrawn for the new state, not just the box.
  h.Markup("<button type=\"button\"").Attr("hx-post", base + "/toggle").Attr("hx-target", "#rem-" + r.ID);
  h.Markup(" hx-swap=\"outerHTML\"")
      .Attr("title", T(ctx, "ll.reminders.toggle"))
      .Attr("aria-label", T(ctx, "ll.reminders.toggle") + ": " + title);
  // Tells assistive technology whether the box is ticked, since this is a button and not a real
  // checkbox.
  h.Attr("aria-pressed", r.Completed ? "true" : "false");
  if (r.Completed)
    h.Markup(
         " class=\"flex-shrink-0 w-5 h-5 rounded border border-indigo-600 bg-indigo-600 text-white inline-flex "
         "items-center justify-center\">")
        .Markup(kCheck);
  else h.Markup(" class=\"flex-shrink-0 w-5 h-5 rounded border border-gray-400 bg-white\">");
  h.Markup("</button><div class=\"flex-1 min-w-0\"><p class=\"text-sm font-medium ");
  h.Markup(r.Completed ? "line-through text-gray-500" : "text-gray-900").Markup("\">").Text(title).Markup("</p>");
  // The small line under the title. In the full row an address "12 Elm St" and tenant "Ann" give
  // "12 Elm St - Ann"; with one of them missing, the separator is left out too.
  std::string small;
  if (full) {
    small = r.PropertyAddress;
    if (!r.PropertyAddress.empty() && !r.TenantName.empty()) small += " - ";
    small += r.TenantName;
  } else if (!r.PropertyAddress.empty()) {
    small = r.PropertyAddress;
  } else {
    // Takes the body up to its first line break. Without one, find returns npos and substr yields
    // the whole body; an empty body gives an empty line, which is then not drawn.
    small = r.Body.substr(0, r.Body.find('\n'));
  }
  if (!small.empty())
    h.Markup(r.Completed ? "<p class=\"text-xs text-gray-500 truncate\">"
                         : "<p class=\"text-xs text-gray-600 truncate\">")
        .Text(small)
        .Markup("</p>");
  h.Markup("</div><span class=\"text-sm whitespace-nowrap ");
  // Overdue is tested first, but it already excludes completed rows, so the red and the grey of a
  // done row can't compete.
  h.Markup(overdue       ? "text-red-700 font-medium"
           : r.Completed ? "text-gray-500"
                         : "text-gray-600")
      .Markup("\">")
      .Text(fmtDate(r.DueDate))
      .Markup("</span>");
  // The action link needs three things: the reminder is still open, it has an action address, and
  // routeExists accepts that address. The last test keeps the row from offering a link to a page
  // the application doesn't serve.
  const std::string action = model::reminderActionURL(r);
  if (!r.Completed && !action.empty() && routeExists(ctx, action))
    h.Markup("<a")
        .Attr("href", action)
        .Markup(
            " class=\"px-2.5 py-1 text-xs font-medium text-white bg-indigo-600 rounded hover:bg-indigo-700 "
            "whitespace-nowrap\">")
        .Text(T(ctx, model::reminderActionLabelKey(r)))
        .Markup("</a>");
  h.Markup("<a").Attr("href", base + "/edit").Markup(" class=\"text-sm text-indigo-700 hover:underline\">");
  h.Text(T(ctx, "ll.reminders.btn_edit")).Markup("</a>");
  // With the delete swap htmx removes the row whatever the response body holds, so the handler has
  // no fragment to send. The question in hx-confirm is asked before the request goes out.
  h.Markup("<button type=\"button\"").Attr("hx-delete", base).Attr("hx-target", "#rem-" + r.ID);
  h.Markup(" hx-swap=\"delete\"").Attr("hx-confirm", T(ctx, "ll.reminders.delete_confirm"));
  h.Attr("aria-label", T(ctx, "ll.reminders.delete") + ": " + title);
  h.Markup(" class=\"p-1 text-gray-500 hover:text-red-700\">").Markup(kCross).Markup("</button></div>");
  // Only the full row has this block. The body goes through linkifyText and is written raw so that
  // its links work, and whitespace-pre-line makes the line breaks of the plain text visible.
  if (full && !r.Body.empty())
    h.Markup("<div class=\"reminder-body mt-1 ml-8 text-sm text-gray-700 whitespace-pre-line\">")
        .Raw(linkifyText(ctx, r.Body))
        .Markup("</div>");
  h.Markup("</li>");
}

// The bar above the lists: the month shown with its counts, and plain links to the months either
// side (each the lists of that month alone).
void monthBar(Html& h, const http::RequestContext& ctx, const RemindersData& d) {
  // The month is used twice: as is in the address, so "2025-02" gives ?month=2025-02, and as a
  // readable name in the label. No cursor is carried over, so the other month opens on its first
  // page.
  const auto link = [&](const std::string& month, const char* key, const char* rel) {
    h.Markup("<a").Attr("href", "/app/reminders?month=" + month).Attr("rel", rel);
    h.Markup(" class=\"text-sm text-indigo-700 hover:underline whitespace-nowrap\">")
        .Text(Tf(ctx, key, monthYearName(month)))
        .Markup("</a>");
  };
  h.Markup(
       "<nav id=\"reminders-months\" class=\"flex flex-wrap items-center justify-between gap-2 px-4 py-3 border-b "
       "border-gray-100\"")
      .Attr("aria-label", T(ctx, "ll.reminders.months"))
      .Markup(">");
  link(d.PreviousMonth, "ll.reminders.month_previous", "prev");
  h.Markup("<p class=\"text-sm text-gray-700\"><span class=\"font-medium\">").Text(monthYearName(d.MonthShown));
  // The total handed over is open plus completed, so 3 open and 2 completed count as 5, while the
  // formatted text names the two separately. The numbers describe the month shown, not the rows
  // listed on this page.
  h.Markup("</span> <span id=\"reminders-month-count\" class=\"text-gray-600\">")
      .Text(periodCountText(ctx, d.MonthOpen + d.MonthCompleted, "ll.reminders.month_many",
                            Tf(ctx, "ll.reminders.month_count", static_cast<int>(d.MonthOpen),
                               static_cast<int>(d.MonthCompleted))))
      .Markup("</span>");
  // Without a month filter the bar shows counts for a month while the lists hold all of them; this
  // link narrows the lists to that month. Once filtered it would lead to the same page, so it is
  // dropped.
  if (d.Month.empty()) {
    h.Markup(" <a").Attr("href", "/app/reminders?month=" + d.MonthShown);
    h.Markup(" class=\"text-indigo-700 underline hover:text-indigo-900\">")
        .Text(T(ctx, "ll.reminders.month_show"))
        .Markup("</a>");
  }
  h.Markup("</p>");
  link(d.NextMonth, "ll.reminders.month_next", "next");
  h.Markup("</nav>");
}

}  // namespace

void ReminderRow(Html& h, const http::RequestContext& ctx, const model::Reminder& r, std::string_view today) {
  // Uses the short form of the row, so the tenant and the body block are not part of the answer to
  // a tick.
  row(h, ctx, r, today, false);
}

void RemindersPage(Html& h, const http::RequestContext& ctx, const RemindersData& d) {
  const std::string title = T(ctx, "ll.reminders.title");
  App(h, ctx, {.title = title, .active = "reminders", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      HelpVideoButton(h, ctx, "reminders");
      BtnPrimary(h, "/app/reminders/new", T(ctx, "ll.reminders.add_reminder"));
    });
    Card(h, [&](Html& h) {
      if (d.Open.empty() && d.Completed.empty() && !d.Continued) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.reminders.empty"), GuideReminders());
        return;
      }
      monthBar(h, ctx, d);
      if (!d.Month.empty() && d.Open.empty() && d.Completed.empty())
        h.Markup("<p class=\"px-4 py-6 text-center text-sm text-gray-600\">")
            .Text(Tf(ctx, "ll.reminders.month_empty", monthYearName(d.Month)))
            .Markup("</p>");
      // Keeps the month filter while paging. With Month "2025-03" the later link ends in
      // &month=2025-03; without a filter nothing is added.
      const std::string monthPart = d.Month.empty() ? "" : "&month=" + d.Month;
      // An empty cursor means there is no further page, so no link is drawn. The cursor is
      // query-escaped because a character such as & or = inside it would otherwise split the
      // address.
      auto more = [&](std::string_view param, const std::string& cursor, const char* key) {
        if (cursor.empty()) return;
        h.Markup("<div class=\"px-4 py-3 border-t border-gray-100\"><a")
            .Attr("href", "/app/reminders?" + std::string(param) + "=" + http::QueryEscape(cursor) + monthPart)
            .Markup(" class=\"text-sm text-indigo-700 hover:underline\">")
            .Text(T(ctx, key))
            .Markup("</a></div>");
      };
      if (!d.Open.empty()) {
        h.Markup("<ul class=\"divide-y divide-gray-100\">");
        // Each row is judged against its own today, as properties may lie in different time zones.
        // The index check falls back to the page's Today when the parallel list is shorter than
        // the rows, instead of reading past its end.
        for (size_t i = 0; i < d.Open.size(); ++i)
          row(h, ctx, d.Open[i], i < d.OpenToday.size() ? d.OpenToday[i] : d.Today, true);
        h.Markup("</ul>");
      }
      more("later", d.LaterCursor, "ll.reminders.later");
      if (!d.Completed.empty()) {
        // The top border separates completed rows from open ones, so it is needed only when an
        // open list stands above.
        h.Markup(d.Open.empty() ? "<ul class=\"divide-y divide-gray-100\">"
                                : "<ul class=\"divide-y divide-gray-100 border-t border-gray-100\">");
        for (size_t i = 0; i < d.Completed.size(); ++i)
          row(h, ctx, d.Completed[i], i < d.CompletedToday.size() ? d.CompletedToday[i] : d.Today, true);
        h.Markup("</ul>");
      }
      more("older", d.OlderCursor, "ll.reminders.older");
      // Paging only runs forward, so a continued page gets a link back to the start, without any
      // cursor.
      if (d.Continued)
        h.Markup(
             "<div class=\"px-4 py-3 border-t border-gray-100\"><a href=\"/app/reminders\" class=\"text-sm "
             "text-indigo-700 hover:underline\">")
            .Text(T(ctx, "ll.reminders.first_page"))
            .Markup("</a></div>");
    });
  });
}

// One form serves adding and editing, and an empty ID is what tells them apart: it selects the
// heading here and the post address below.
void ReminderFormPage(Html& h, const http::RequestContext& ctx, const ReminderForm& f) {
  const std::string title = T(ctx, f.ID.empty() ? "ll.reminders.form_title_add" : "ll.reminders.form_title_edit");
  App(h, ctx, {.title = title, .active = "reminders", .flash = ""}, [&](Html& h) {
    // The last argument is the id of the form written below, and the two must stay equal. That
    // form holds no submit button of its own.
    FormHeader(h, ctx, title, "/app/reminders", T(ctx, "ll.reminders.back_to"), "reminder-form");
    h.Markup("<div class=\"max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\">");
      if (!f.Message.empty())
        h.Markup(
             "<div role=\"alert\" class=\"mb-4 rounded-md bg-red-50 border border-red-200 px-4 py-3 text-sm "
             "text-red-800\">")
            .Text(f.Message)
            .Markup("</div>");
      h.Markup("<form id=\"reminder-form\" data-form-guard method=\"POST\"");
      // Adding posts to the collection, editing to the reminder's own address: ID "42" gives
      // /app/reminders/42.
      h.Attr("action", f.ID.empty() ? std::string("/app/reminders") : "/app/reminders/" + f.ID);
      h.Markup(" class=\"space-y-4\">");
      CSRFField(h, ctx);
      // Carries the return address through the post as a hidden field; it is left out when there
      // is none, so the handler sees no empty parameter.
      if (!f.Redirect.empty())
        h.Markup("<input type=\"hidden\" name=\"redirect\"").Attr("value", f.Redirect).Markup(">");
      // Attribute text shared by the three fields. It begins with a space and doesn't close the
      // tag, so each use has to write the closing bracket after it.
      const char* input = " class=\"block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"";
      FormGroup(h, "title", T(ctx, "ll.reminders.label_title"), [&](Html& h) {
        h.Markup("<input type=\"text\" id=\"title\" name=\"title\" required")
            .Attr("value", f.Title)
            .Markup(input)
            .Markup(">");
      });
      FormGroup(h, "body", T(ctx, "ll.reminders.label_notes"), [&](Html& h) {
        h.Markup("<textarea id=\"body\" name=\"body\" rows=\"3\"")
            .Markup(input)
            .Markup(">")
            .Text(f.Body)
            .Markup("</textarea>");
      });
      // A date input accepts only YYYY-MM-DD as its value; the browser shows anything else as an
      // empty field, even when it is passed back from a refused post.
      FormGroup(h, "due_date", T(ctx, "ll.reminders.label_due_date"), [&](Html& h) {
        h.Markup("<input type=\"date\" id=\"due_date\" name=\"due_date\" required")
            .Attr("value", f.DueDate)
            .Markup(input)
            .Markup(">");
      });
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
  });
}

}  // namespace html
