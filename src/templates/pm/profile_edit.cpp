// The claimed public profile's editor page: header with the live link, the set-up checklist,
// counts, the logo block (forms of its own) and the text form.
#include "templates/pm/profile_edit.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Lets a property manager edit the public profile. The page lists the set-up steps still open,
// then shows the counts, a logo block that saves by itself, and a form for the two texts. It holds
// no state: done steps, button labels and the remove button all follow from which fields of the
// data are filled. Each form posts the profile's id in a hidden field together with its CSRF
// token, so the forms work independently and saving one does not send the others.
void setupStep(Html& h, const http::RequestContext& ctx, bool done, std::string_view labelKey, std::string_view href) {
  h.Markup("<li class=\"flex items-center gap-2 text-sm\">");
  if (done) {
    h.Markup("<span class=\"text-emerald-700\" aria-hidden=\"true\">&#10003;</span><span class=\"text-gray-800\">")
        .Text(T(ctx, labelKey))
        .Markup("</span>");
  } else {
    // The marks for done and open are hidden from screen readers. An open step is a link when it
    // has a target, and otherwise emphasised text.
    h.Markup("<span class=\"inline-block h-3 w-3 rounded-full border-2 border-gray-500\" aria-hidden=\"true\"></span>");
    if (!href.empty())
      h.Markup("<a class=\"font-medium text-indigo-700 underline\"")
          .Attr("href", href)
          .Markup(">")
          .Text(T(ctx, labelKey))
          .Markup("</a>");
    else h.Markup("<em class=\"text-gray-800\">").Text(T(ctx, labelKey)).Markup("</em>");
  }
  h.Markup("</li>");
}

}  // namespace

// Draws the whole editor inside the console layout. Values the manager typed earlier come back
// through d, so the form always starts from the data passed in.
void PMProfileEditPage(Html& h, const http::RequestContext& ctx, const PMProfileEditData& d) {
  App(h, ctx, {.title = T(ctx, "pm.profile_edit.title"), .active = "pm-profile-edit"}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.profile_edit.h1"), [&](Html& h) {
      h.Markup("<a target=\"_blank\" rel=\"noopener\" class=\"text-sm font-medium text-indigo-700 underline\"")
          .Attr("href", d.ProfileURL)
          .Markup(">")
          .Text(T(ctx, "pm.profile_edit.view_live"))
          .Markup(" &#8599;</a>");
    });
    h.Markup("<div class=\"mx-auto max-w-3xl space-y-6 p-4\">");
    // These four conditions are the steps listed below, apart from the claim itself. A new step
    // must be added in both places, or the checklist disappears while that step is still open.
    const bool complete = !d.NeedsPassword && !d.IntroText.empty() && !d.SuburbsText.empty() && !d.LogoURL.empty();
    if (!complete) {
      h.Markup(
           "<section id=\"profile-setup\" class=\"rounded-lg border border-amber-200 bg-amber-50 p-4\"><h2 class=\"font-semibold "
           "text-gray-900\">")
          .Text(T(ctx, "pm.profile_edit.setup_title"))
          .Markup("</h2><ul class=\"mt-2 space-y-1\">");
      // Always ticked, since only a claimed profile gets this editor; it shows the manager that a
      // start is made.
      setupStep(h, ctx, true, "pm.profile_edit.setup_claimed", "");
      // The only step with a link, as the password is set on the settings page; logo, intro and
      // suburbs are filled in further down this page.
      setupStep(h, ctx, !d.NeedsPassword, "pm.profile_edit.setup_password", "/app/settings#security");
      setupStep(h, ctx, !d.LogoURL.empty(), "pm.profile_edit.setup_logo", "");
      setupStep(h, ctx, !d.IntroText.empty(), "pm.profile_edit.setup_intro", "");
      setupStep(h, ctx, !d.SuburbsText.empty(), "pm.profile_edit.setup_suburbs", "");
      h.Markup("</ul></section>");
    }
    h.Markup(
         "<div class=\"flex flex-wrap items-center justify-between gap-2\"><p class=\"font-semibold text-gray-900\">")
        .Text(d.ProfileName);
    h.Markup("</p><p class=\"flex gap-4 text-sm text-gray-700\">");
    // A count of zero is left out, so a new profile shows neither views nor enquiries.
    if (d.ViewCount > 0)
      h.Markup("<span>")
          .Text(std::to_string(d.ViewCount))
          .Text(" ")
          .Text(T(ctx, "pm.profile_edit.views"))
          .Markup("</span>");
    if (d.EnquiryCount > 0)
      h.Markup("<a class=\"underline\" href=\"/app/pm/enquiries\">")
          .Text(std::to_string(d.EnquiryCount))
          .Text(" ")
          .Text(T(ctx, "pm.profile_edit.enquiries"))
          .Markup("</a>");
    h.Markup("</p></div><p class=\"text-sm text-gray-700\">").Text(T(ctx, "pm.profile_edit.sub")).Markup("</p>");

    // The logo, in forms of its own.
    h.Markup(
        "<section class=\"rounded-lg border border-gray-200 bg-white p-4\"><p class=\"text-sm font-medium text-gray-800\">");
    h.Text(T(ctx, "pm.profile_edit.logo_label"))
        .Markup(" <span class=\"font-normal text-gray-700\">")
        .Text(T(ctx, "pm.profile_edit.logo_hint"));
    h.Markup("</span></p><div class=\"mt-2 flex flex-wrap items-center gap-3\">");
    if (!d.LogoURL.empty())
      h.Markup("<img class=\"h-16 w-16 rounded-md object-cover\"")
          .Attr("src", d.LogoURL)
          .Attr("alt", d.ProfileName)
          .Markup(">");
    else
      h.Markup(
          "<div class=\"h-16 w-16 rounded-md border-2 border-dashed border-gray-400\" aria-hidden=\"true\"></div>");
    // HTML does not allow forms inside forms, so upload, removal and text each have their own. The
    // multipart encoding is required: without it the browser sends only the file's name. Posting
    // here leaves the page, and unsaved text in the form below is not sent along.
    h.Markup("<form method=\"post\" action=\"/app/pm/profile/logo\" enctype=\"multipart/form-data\">");
    CSRFField(h, ctx);
    h.Markup("<input type=\"hidden\" name=\"profile\"").Attr("value", d.ProfileID).Markup(">");
    h.Markup(
         "<label class=\"cursor-pointer rounded-lg border border-gray-300 px-3 py-2 text-sm font-medium text-gray-800 "
         "hover:bg-gray-50\">")
        .Text(T(ctx, d.LogoURL.empty() ? "pm.profile_edit.logo_upload" : "pm.profile_edit.logo_change"));
    // The input is visually hidden but sits inside its label, so a click on the styled label opens
    // the file dialog. Accept only filters what that dialog offers.
    h.Markup(
        "<input type=\"file\" name=\"logo\" accept=\"image/jpeg,image/png\" class=\"sr-only\" data-autosubmit></label></form>");
    // Removal is offered only when there is a logo, in step with the upload label, which then
    // reads as a change.
    if (!d.LogoURL.empty()) {
      h.Markup("<form method=\"post\" action=\"/app/pm/profile/logo/delete\">");
      CSRFField(h, ctx);
      h.Markup("<input type=\"hidden\" name=\"profile\"").Attr("value", d.ProfileID).Markup(">");
      h.Markup("<button type=\"submit\" class=\"rounded-lg bg-red-700 px-3 py-2 text-sm font-medium text-white\">")
          .Text(T(ctx, "pm.profile_edit.logo_remove"))
          .Markup("</button></form>");
    }
    h.Markup("</div></section>");
    // There is no upload button: choosing a file submits the form. The length check skips a change
    // event that leaves no file selected. The script looks up its inputs when it runs, so it has
    // to come after them.
    InlineScript(h, ctx,
                 "document.querySelectorAll('input[data-autosubmit]').forEach(function(i){i.addEventListener('change',"
                 "function(){if(i.files.length)i.form.submit();});});");

    h.Markup(
        "<form method=\"post\" action=\"/app/pm/profile\" class=\"space-y-4 rounded-lg border border-gray-200 bg-white p-4\">");
    CSRFField(h, ctx);
    h.Markup("<input type=\"hidden\" name=\"profile\"").Attr("value", d.ProfileID).Markup(">");
    h.Markup("<div><label for=\"intro\" class=\"block text-sm font-medium text-gray-800\">")
        .Text(T(ctx, "pm.profile_edit.intro_label"));
    h.Markup(" <span class=\"font-normal text-gray-700\">").Text(T(ctx, "pm.profile_edit.intro_hint"));
    h.Markup(
         "</span></label><textarea id=\"intro\" name=\"intro\" rows=\"6\" maxlength=\"800\" class=\"mt-1 block w-full rounded-md "
         "border border-gray-300 px-3 py-2 text-sm\"")
        .Attr("placeholder", T(ctx, "pm.profile_edit.intro_ph"))
        .Markup(">");
    // The text must follow the opening tag directly: a space written in between would become part
    // of the value and be saved with it.
    h.Text(d.IntroText)
        .Markup("</textarea></div><div><label for=\"suburbs\" class=\"block text-sm font-medium text-gray-800\">");
    h.Text(T(ctx, "pm.profile_edit.suburbs_label"))
        .Markup(" <span class=\"font-normal text-gray-700\">")
        .Text(T(ctx, "pm.profile_edit.suburbs_hint"));
    h.Markup(
         "</span></label><textarea id=\"suburbs\" name=\"suburbs\" rows=\"6\" class=\"mt-1 block w-full rounded-md border "
         "border-gray-300 px-3 py-2 text-sm\"")
        .Attr("placeholder", T(ctx, "pm.profile_edit.suburbs_ph"))
        .Markup(">");
    h.Text(d.SuburbsText)
        .Markup(
            "</textarea></div><div class=\"flex flex-wrap items-center gap-4\"><button type=\"submit\" "
            "class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700\">");
    h.Text(T(ctx, "pm.profile_edit.save"))
        .Markup("</button><a target=\"_blank\" rel=\"noopener\" class=\"text-sm text-indigo-700 underline\"");
    // Opens the same address as the link in the header, so it shows the published profile and not
    // text still unsaved in the form.
    h.Attr("href", d.ProfileURL).Markup(">").Text(T(ctx, "pm.profile_edit.preview")).Markup("</a></div></form>");

    h.Markup("<section class=\"rounded-lg bg-gray-100 p-4 text-sm text-gray-800\"><h2 class=\"font-semibold\">");
    h.Text(T(ctx, "pm.profile_edit.readonly_note_title"))
        .Markup("</h2><p class=\"mt-1\">")
        .Text(T(ctx, "pm.profile_edit.readonly_note_body"));
    h.Markup("</p></section></div>");
  });
}

}  // namespace html
