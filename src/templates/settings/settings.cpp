// The account settings page: the frame with its tab bar and every panel. Forms and links that lead
// to another feature's route are drawn only while the router serves that route.
#include "templates/settings/settings.h"

#include <array>

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Writes the account settings page: SettingsPage works out which tabs this account and edition
// get, draws the tab bar, then has one function fill each panel with cards. The functions append
// to the same Html writer in call order, so the order of calls is the order on the page. The
// opening helpers (cardOpen, formOpen, panelOpen) leave their tag open, and the caller has to
// write the matching end tag on each path out, early returns included. What to show comes from
// SettingsData, the request context and the global settings; nothing is kept between requests. The
// panels of the shown tabs are sent together, with the ones not current hidden. totpSetupURI
// stands apart: it only builds a string, and nothing here calls it.
constexpr std::string_view kCard = "bg-white rounded-lg shadow-sm border border-gray-200 p-6 space-y-4";
constexpr std::string_view kH2 = "text-base font-semibold text-gray-900";
constexpr std::string_view kP = "text-sm text-gray-600";
// Also used on the select and textarea elements. Several callers close the class attribute
// themselves so that they can add to it, as the email field does with its grey background; the
// constant must therefore hold no quote and no end of tag.
constexpr std::string_view kInput =
    "w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
// Worn by both submit buttons and plain links, so a link to another page and a form's button look
// the same. It is the default class of submit().
constexpr std::string_view kBtn =
    "inline-flex items-center px-4 py-2 text-sm font-medium text-white bg-indigo-600 rounded-md hover:bg-indigo-700";
// Marks the two steps here that take something away for good measure: deleting the account and
// turning off the second factor.
constexpr std::string_view kBtnRed =
    "inline-flex items-center px-4 py-2 text-sm font-medium text-white bg-red-700 rounded-md hover:bg-red-800";
// The lighter red, for undoing a connection: Google, the bond service and the listing site.
constexpr std::string_view kBtnOutlineRed =
    "inline-flex items-center px-3 py-1.5 text-sm font-medium text-red-700 border border-red-300 rounded-md "
    "hover:bg-red-50";
constexpr std::string_view kLink = "text-indigo-700 underline hover:text-indigo-900";

// Opens a card and leaves the section open; the caller writes the end tag. An empty id writes no
// id attribute at all. extra is added to the class list after a space and goes through Markup, so
// pass only literals from the code: cardOpen(h, "sh-update", "border-blue-300") ends the class
// with "space-y-4 border-blue-300".
void cardOpen(Html& h, std::string_view id = {}, std::string_view extra = {}) {
  h.Markup("<section");
  if (!id.empty()) h.Attr("id", id);
  h.Markup(" class=\"").Markup(kCard);
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Markup("\">");
}
// The text goes through Text while cls goes through Markup, so a value from the account may be
// passed as the text but never as the class. The danger zone passes its own class to get a red
// title.
void heading(Html& h, std::string_view text, std::string_view cls = kH2) {
  h.Markup("<h2 class=\"").Markup(cls).Markup("\">").Text(text).Markup("</h2>");
}
void para(Html& h, std::string_view text) {
  h.Markup("<p class=\"").Markup(kP).Markup("\">").Text(text).Markup("</p>");
}
// Opens a POST form and puts the CSRF field first inside it, so a form opened here can't be left
// without one. extra is written through Markup and fits literal attributes only. A form with a
// translated attribute, such as data-confirm, is therefore opened by hand with Attr, and must then
// call CSRFField itself.
void formOpen(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view extra = {}) {
  h.Markup("<form method=\"POST\"").Attr("action", action);
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Markup(">");
  CSRFField(h, ctx);
}
// The label is text that is already translated, not a catalogue key. The button has no name, so it
// adds nothing to the posted fields; the id is written only when one is given.
void submit(Html& h, std::string_view label, std::string_view cls = kBtn, std::string_view id = {}) {
  h.Markup("<button type=\"submit\"");
  if (!id.empty()) h.Attr("id", id);
  h.Markup(" class=\"").Markup(cls).Markup("\">").Text(label).Markup("</button>");
}
// Uses one string as both id and name, which suits a field that occurs once on the page. extra is
// for literal attributes such as "required"; an attribute with translated text needs Attr, which
// is why some inputs in this file are written out in full instead.
void textInput(Html& h, std::string_view id, std::string_view value, std::string_view extra = {},
               std::string_view type = "text") {
  h.Markup("<input").Attr("type", type).Attr("id", id).Attr("name", id).Attr("value", value);
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Markup(" class=\"").Markup(kInput).Markup("\">");
}
// Takes id and name apart, for the bond form: it holds two fields named bond_email and two named
// bond_name, and each still needs an id of its own for its label to point at.
void namedInput(Html& h, std::string_view id, std::string_view name, std::string_view value, std::string_view type) {
  h.Markup("<input").Attr("type", type).Attr("id", id).Attr("name", name).Attr("value", value);
  h.Markup(" class=\"").Markup(kInput).Markup("\">");
}
// The tab to start on, "account" when none was asked for. The view points into d or at a literal,
// so it must not outlive d. Both the tab bar and panelOpen ask here, which keeps the highlighted
// button and the visible panel the same.
std::string_view openTab(const SettingsData& d) { return d.Tab.empty() ? std::string_view("account") : d.Tab; }

// Opens a panel's div, which the caller closes. The id is "panel-" plus the tab's name, the
// counterpart of the button's "tab-" plus the same name. With an empty Tab, "panel-account" is
// visible and "panel-security" starts with display:none. Tab has to name a panel that is drawn,
// since a name matching none leaves them all hidden.
void panelOpen(Html& h, const SettingsData& d, std::string_view name) {
  h.Markup("<div").Attr("id", std::string("panel-") + std::string(name)).Markup(" class=\"space-y-6 max-w-3xl\"");
  // Hidden by an inline style rather than left out: the panel's fields are in the page from the
  // start, so changing tabs needs no new request.
  if (name != openTab(d)) h.Markup(" style=\"display:none\"");
  h.Markup(">");
}

// ---- account panel ----

void profileCard(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h, "profile");
  heading(h, T(ctx, "ll.settings.profile"));
  formOpen(h, ctx, "/app/settings/profile", "class=\"space-y-4\"");
  h.Markup("<div><label for=\"settings-email\" class=\"block text-sm font-semibold text-gray-700 mb-1\">");
  h.Text(T(ctx, "ll.settings.email_address")).Markup("</label>");
  // This input is disabled and has no name, so the browser does not send it: the profile form
  // posts full_name and company_name, and never an email address.
  h.Markup("<input type=\"email\" id=\"settings-email\" disabled").Attr("value", d.Owner.Email);
  h.Markup(" class=\"").Markup(kInput).Markup(" bg-gray-100 text-gray-700\"><p class=\"mt-1 text-xs text-gray-600\">");
  h.Text(T(ctx, "ll.settings.email_cant_change"));
  // publicPageURL can give an empty string. The contact words are then written as plain text
  // instead of a link that leads nowhere, and the sentence still ends with its full stop.
  if (std::string contact = publicPageURL(ctx, "/contact"); !contact.empty()) {
    h.Markup(" <a").URLAttr("href", contact).Markup(" class=\"").Markup(kLink).Markup("\">");
    h.Text(T(ctx, "ll.settings.contact_us")).Markup("</a>.");
  } else {
    h.Markup(" ").Text(T(ctx, "ll.settings.contact_us")).Markup(".");
  }
  h.Markup("</p></div>");
  FormGroup(h, "full_name", T(ctx, "ll.settings.full_name"),
            [&](Html& h) { textInput(h, "full_name", d.Owner.FullName, "required autocomplete=\"name\""); });
  // Written out rather than through textInput because the placeholder is translated and so has to
  // go through Attr. An unset company name becomes an empty field.
  FormGroup(h, "company_name", T(ctx, "ll.settings.company_name"), [&](Html& h) {
    h.Markup("<input type=\"text\" id=\"company_name\" name=\"company_name\"")
        .Attr("value", derefStr(d.Owner.CompanyName, ""))
        .Attr("placeholder", T(ctx, "ll.settings.company_placeholder"))
        .Markup(" class=\"")
        .Markup(kInput)
        .Markup("\">");
  });
  submit(h, T(ctx, "ll.settings.save_profile"));
  h.Markup("</form></section>");
}

// Inline drawing written through Markup, used both on the connect link and beside the linked
// address. It is aria-hidden because translated text next to it already says what it stands for.
constexpr std::string_view kGoogleMark =
    "<svg class=\"w-5 h-5\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path fill=\"#4285F4\" d=\"M22.56 12.25c0-.78-.07-"
    "1.53-.2-2.25H12v4.26h5.92a5.06 5.06 0 0 1-2.2 3.32v2.77h3.57c2.08-1.92 3.27-4.74 3.27-8.1z\"/><path "
    "fill=\"#34A853\" d=\"M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-"
    "4.53H2.18v2.84A11 11 0 0 0 12 23z\"/><path fill=\"#FBBC05\" d=\"M5.84 14.1A6.6 6.6 0 0 1 5.5 12c0-.73.13-1.44.34-"
    "2.1V7.06H2.18A11 11 0 0 0 1 12c0 1.78.43 3.45 1.18 4.94l3.66-2.84z\"/><path fill=\"#EA4335\" d=\"M12 5.38c1.62 0 "
    "3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1A11 11 0 0 0 2.18 7.06l3.66 2.84C6.71 7.3 9.14 5.38 12 "
    "5.38z\"/></svg>";

void connectedAccountsCard(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  // The card is left out only when there is neither a sign-in set up nor a link to show. An
  // account that is already linked keeps its card even while GoogleConfigured is false, so the
  // owner can still disconnect.
  if (!d.GoogleConfigured && d.Owner.GoogleEmail.empty()) return;
  cardOpen(h, "connected-accounts");
  heading(h, T(ctx, "ll.settings.connected_accounts"));
  para(h, T(ctx, "ll.settings.google_link_desc"));
  if (d.Owner.GoogleEmail.empty()) {
    // Without the sign-in route the card keeps its title and description but has no link. The if
    // covers just the one chained statement; the end tag below is written either way.
    if (routeExists(ctx, "/auth/google"))
      h.Markup(
           "<a href=\"/auth/google\" class=\"inline-flex items-center gap-2 px-4 py-2 text-sm font-medium text-gray-800 "
           "border border-gray-300 rounded-md hover:bg-gray-50\">")
          .Markup(kGoogleMark)
          .Text(T(ctx, "ll.settings.connect_google"))
          .Markup("</a>");
    h.Markup("</section>");
    return;
  }
  h.Markup("<div class=\"flex items-center justify-between gap-4\"><div class=\"flex items-center gap-3\">")
      .Markup(kGoogleMark);
  h.Markup("<div><p class=\"text-sm font-medium text-gray-900\">").Text(T(ctx, "ll.settings.google"));
  h.Markup("</p><p class=\"text-sm text-gray-600\">").Text(d.Owner.GoogleEmail).Markup("</p></div></div><div>");
  // Opened by hand because the confirmation question is translated and goes through Attr; hence
  // the separate CSRFField call below.
  h.Markup("<form method=\"POST\" action=\"/app/settings/google/disconnect\"")
      .Attr("data-confirm", T(ctx, "ll.settings.disconnect_google"))
      .Markup(">");
  CSRFField(h, ctx);
  submit(h, T(ctx, "ll.settings.disconnect"), kBtnOutlineRed);
  h.Markup("</form>");
  // An owner without a password would have no password to sign in with once Google is
  // disconnected, so a link to the page where one can be set stands right under the button. It is
  // advice only: the disconnect button is not withheld.
  if (!d.HasPassword && routeExists(ctx, "/forgot-password"))
    h.Markup("<a href=\"/forgot-password\" class=\"block mt-2 text-xs ")
        .Markup(kLink)
        .Markup("\">")
        .Text(T(ctx, "ll.settings.no_password_set"))
        .Markup(" \u2192</a>");
  h.Markup("</div></div></section>");
}

// Shows an address made up of the shared prefix, a plus sign, the owner's own alias and the app's
// domain. The prefix and domain come from the page data and the alias from the owner, so it is the
// alias that sets one owner's address apart.
void aliasCard(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h, "email-alias");
  heading(h, T(ctx, "ll.settings.email_alias"));
  para(h, T(ctx, "ll.settings.email_alias_desc"));
  h.Markup(
      "<div class=\"flex items-center gap-2\"><code id=\"ll-alias\" class=\"flex-1 select-all rounded-md border "
      "border-gray-300 bg-gray-50 px-3 py-2 font-mono text-sm text-gray-900\">");
  // The parts are joined first and written once through Text, so the whole address is a single run
  // of text that select-all picks up with one click and that holds no stray spaces.
  h.Text(d.EmailPrefix + "+" + d.Owner.EmailAlias + "@" + d.AppDomain).Markup("</code>");
  h.Markup(
       "<button type=\"button\" data-copy-alias class=\"px-3 py-2 text-sm font-medium text-indigo-700 border "
       "border-indigo-200 rounded-md hover:bg-indigo-50\">")
      .Text(T(ctx, "ll.settings.copy"))
      .Markup("</button></div><p class=\"text-xs text-gray-600\">")
      .Text(T(ctx, "ll.settings.email_alias_hint"))
      .Markup("</p></section>");
}

// A plain link, not a form: fetching the archive is a GET, so the route is looked up without
// naming a method, whereas the checks for forms in this file name "POST".
void downloadCard(Html& h, const http::RequestContext& ctx) {
  if (!routeExists(ctx, "/app/account/download")) return;
  cardOpen(h, "download-data");
  heading(h, T(ctx, "ll.settings.download_data"));
  para(h, T(ctx, "ll.settings.download_data_desc"));
  h.Markup("<a href=\"/app/account/download\" class=\"").Markup(kBtn).Markup("\">");
  h.Text(T(ctx, "ll.settings.download_zip")).Markup("</a></section>");
}

// The instance's account as an archive for the cloud's import page.
void exportToCloudCard(Html& h, const http::RequestContext& ctx) {
  // The route decides, not d.IsSelfHosted, so the card follows whatever the router serves and
  // needs no SettingsData at all.
  if (!routeExists(ctx, "/app/account/export-cloud")) return;
  cardOpen(h, "export-cloud");
  heading(h, T(ctx, "shexport.title"));
  para(h, T(ctx, "shexport.desc"));
  h.Markup("<p class=\"text-sm font-medium text-amber-800\">").Text(T(ctx, "shexport.warning")).Markup("</p>");
  h.Markup("<a href=\"/app/account/export-cloud\" class=\"").Markup(kBtn).Markup("\">");
  h.Text(T(ctx, "shexport.button")).Markup("</a></section>");
}

// The instance's version and the self-updater's report; a verified download can be applied here.
void updateCard(Html& h, const http::RequestContext& ctx, const SettingsUpdate& u) {
  cardOpen(h, "sh-update", "border-blue-300");
  heading(h, "Software updates");
  h.Markup("<p class=\"")
      .Markup(kP)
      .Markup(
          "\">This instance runs TallowBrook <span id=\"sh-current-version\" "
          "class=\"font-medium text-gray-900\">")
      .Text(u.CurrentVersion)
      .Markup("</span>.</p><div id=\"sh-update-status\" role=\"status\" class=\"space-y-3\">");
  // The order of these cases matters, because several fields can be set at once. A ready download
  // wins over an error, and an error wins over a known version. With Ready false, no error and
  // LatestVersion "1.4" the card says the latest version is running; the same with an error set
  // reports the failed check instead. With none of them set, no check has reported yet.
  if (u.Ready) {
    h.Markup("<p class=\"text-sm text-green-800\"><span class=\"font-semibold\">").Text(u.LatestVersion);
    h.Markup("</span> is downloaded, verified and ready to install.</p>");
    // The notes are one block of text; whitespace-pre-line keeps their line breaks without turning
    // them into markup.
    if (!u.ReleaseNotes.empty())
      h.Markup("<p class=\"text-sm text-gray-700 whitespace-pre-line\">").Text(u.ReleaseNotes).Markup("</p>");
    // Looked up as POST since applying is a form. Without the route, the notice that the update is
    // ready still appears, just with no button.
    if (routeExists(ctx, "/app/sh/apply-update", "POST")) {
      formOpen(h, ctx, "/app/sh/apply-update", "id=\"sh-update-form\" class=\"space-y-2\"");
      submit(h, "Update now", kBtn, "sh-apply-update");
      h.Markup(
          "<p class=\"text-xs text-gray-600\">TallowBrook restarts with the new version, which takes a few "
          "seconds; otherwise it installs by itself shortly.</p></form>");
    }
  } else if (!u.Error.empty()) {
    h.Markup("<p class=\"text-sm text-red-800\">The last update check failed: ").Text(u.Error).Markup("</p>");
  } else if (!u.LatestVersion.empty()) {
    h.Markup("<p class=\"text-sm text-gray-700\">You have the latest version.</p>");
  } else {
    h.Markup("<p class=\"text-sm text-gray-700\">Updates are checked at start and every six hours.</p>");
  }
  h.Markup("</div>");
  // Stands after the status block and applies to each of the cases above, so a failed check shows
  // its time too. LastChecked is ready-made text and is written as it comes.
  if (!u.LastChecked.empty())
    h.Markup("<p class=\"text-xs text-gray-600\">Last checked ").Text(u.LastChecked).Markup(".</p>");
  h.Markup("</section>");
}

// The cards that only a self-hosted instance gets: update status, migration to and from the linked
// cloud account, and backup. Each has its own condition, so any of them can be missing without
// affecting the others.
void selfHostedCards(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  if (!d.IsSelfHosted) return;
  // Draws the update card here only while nothing is ready to install; SettingsPage draws it at
  // the top of the panel when something is. The two conditions must stay opposites, or the card
  // and its ids would appear twice or not at all.
  if (d.Update && !d.Update->Ready) updateCard(h, ctx, *d.Update);
  // Both directions need a linked cloud account as well as their own route. They are worked out
  // before the card is opened so that no empty frame is drawn when neither is possible, while one
  // alone still gets the card with a single box.
  const bool from = d.CloudLinked && routeExists(ctx, "/app/settings/migrate/from-cloud", "POST");
  const bool to = d.CloudLinked && routeExists(ctx, "/app/settings/migrate/to-cloud", "POST");
  if (from || to) {
    cardOpen(h, "data-migration", "border-blue-300");
    heading(h, "Data migration");
    h.Markup("<p class=\"").Markup(kP).Markup("\">Move your data between your self-hosted instance and a ");
    // Kept in a local string because the address is built at run time; the visible text of the
    // link is the configured domain, not the full address.
    std::string site = mainSiteURL(ctx, "/");
    h.Markup("<a").URLAttr("href", site).Markup(" class=\"underline\">").Text(settings().PublicSiteDomain);
    h.Markup(
        "</a> cloud account. Properties, tenants, tenancies, transactions, and history are all included. Both "
        "directions are idempotent and can be re-run safely.</p><div class=\"grid sm:grid-cols-2 gap-4\">");
    if (from) {
      h.Markup(
          "<div class=\"rounded-md border border-gray-200 p-4 space-y-2\"><h3 class=\"text-sm font-semibold\">Import "
          "from cloud</h3><p class=\"text-xs text-gray-600\">Pull your existing cloud account data into this "
          "self-hosted instance. Safe to re-run.</p>");
      // The confirmation text is a literal here, so the whole tag can go through Markup in one
      // piece. The CSRF field is still needed, as the form does not come from formOpen. The upload
      // form below is built the same way.
      h.Markup(
          "<form method=\"POST\" action=\"/app/settings/migrate/from-cloud\" data-confirm=\"This will import all "
          "cloud data into this instance. Existing records with the same ID will be updated. Continue?\">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\" class=\"").Markup(kBtn).Markup("\">Import from cloud</button></form></div>");
    }
    if (to) {
      h.Markup(
          "<div class=\"rounded-md border border-gray-200 p-4 space-y-2\"><h3 class=\"text-sm font-semibold\">Upload "
          "to cloud</h3><p class=\"text-xs text-gray-600\">Push all local data to your linked cloud account. Safe "
          "to re-run.</p>");
      h.Markup(
          "<form method=\"POST\" action=\"/app/settings/migrate/to-cloud\" data-confirm=\"This will upload all "
          "local data to your cloud account. Existing records with the same ID will be updated. Continue?\">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\" class=\"").Markup(kBtn).Markup("\">Upload to cloud</button></form></div>");
    }
    h.Markup("</div></section>");
  }
  // Independent of CloudLinked: a backup needs no cloud account, only the route.
  if (routeExists(ctx, "/app/settings/sh-backup", "POST")) {
    cardOpen(h, "sh-backup", "border-blue-300");
    heading(h, T(ctx, "shbackup.title"));
    para(h, T(ctx, "shbackup.desc"));
    formOpen(h, ctx, "/app/settings/sh-backup", "class=\"space-y-2\"");
    // autocomplete="new-password" asks the browser not to fill in a saved sign-in password, as
    // this passphrase belongs to the backup alone. The minimum of 12 characters is enforced here
    // by the browser when the form is sent.
    h.Markup("<label for=\"bk-pass\" class=\"block text-sm font-semibold text-gray-700\">")
        .Text(T(ctx, "shbackup.passphrase"))
        .Markup(
            "</label><input type=\"password\" id=\"bk-pass\" name=\"passphrase\" required minlength=\"12\" "
            "autocomplete=\"new-password\"")
        .Attr("placeholder", T(ctx, "shbackup.passphrase_ph"))
        .Markup(" class=\"")
        .Markup(kInput)
        .Markup("\">");
    submit(h, T(ctx, "shbackup.button"));
    h.Markup("</form><p class=\"text-xs text-gray-600\">").Text(T(ctx, "shbackup.note")).Markup("</p></section>");
  }
}

// Drawn in the New Zealand jurisdiction only; elsewhere the function writes nothing. The same test
// decides on the bond tab in SettingsPage.
void nzbnCard(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  if (!jurisdiction::IsNZ(ctx)) return;
  cardOpen(h, "nzbn");
  heading(h, T(ctx, "settings.nzbn.title"));
  para(h, T(ctx, "settings.nzbn.desc"));
  formOpen(h, ctx, "/app/settings/nzbn", "class=\"flex flex-wrap items-end gap-3\"");
  // A text field, not a number field: the entry is an identifier and stays exactly as typed, while
  // inputmode just asks a phone for its number pad. The 13 digits in the placeholder are an
  // example and are not sent.
  h.Markup(
       "<div class=\"flex-1 min-w-[12rem]\"><label for=\"nzbn-input\" class=\"block text-sm font-semibold "
       "text-gray-700 mb-1\">")
      .Text(T(ctx, "settings.nzbn.label"))
      .Markup(
          "</label><input type=\"text\" id=\"nzbn-input\" name=\"nzbn\" inputmode=\"numeric\" "
          "placeholder=\"9429000000000\" autocomplete=\"off\"")
      .Attr("value", derefStr(d.Owner.NZBN, ""))
      .Markup(" class=\"")
      .Markup(kInput)
      .Markup("\"></div>");
  submit(h, T(ctx, "settings.nzbn.save"));
  h.Markup("</form></section>");
}

// Three outcomes by account: a property manager gets the profile form and perhaps a pointer to the
// directory tab, a landlord gets the offer to convert, and any other account type gets nothing.
void pmCards(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  if (d.Owner.IsPM()) {
    cardOpen(h, "pm-profile");
    heading(h, T(ctx, "pm.settings.profile_title"));
    para(h, T(ctx, "pm.settings.profile_desc"));
    formOpen(h, ctx, "/app/settings/pm-profile", "class=\"space-y-3\"");
    h.Markup("<label for=\"pm_company_name\" class=\"block text-sm font-semibold text-gray-700\">")
        .Text(T(ctx, "pm.settings.field_company"))
        .Markup("</label><input type=\"text\" id=\"pm_company_name\" name=\"pm_company_name\" maxlength=\"200\"")
        .Attr("value", derefStr(d.Owner.PMCompanyName, ""))
        .Attr("placeholder", T(ctx, "pm.settings.company_placeholder"))
        .Markup(" class=\"")
        .Markup(kInput)
        .Markup("\">");
    submit(h, T(ctx, "pm.settings.save"));
    h.Markup("</form></section>");
    // The condition must match the one for the directory tab in SettingsPage. It is reached only
    // when IsPM() holds and tests the same route, so the button below never points at a tab that
    // isn't there.
    if (routeExists(ctx, "/property-managers")) {
      cardOpen(h, "pm-directory");
      h.Markup("<h2 class=\"").Markup(kH2).Markup("\">").Text(T(ctx, "pm.settings.directory_title")).Markup("</h2>");
      para(h, T(ctx, "pm.settings.directory_pointer"));
      // Not a link but a button with the same data-settings-tab attribute as the buttons of the
      // tab bar, naming the "directory" tab. type="button" keeps it from submitting anything.
      h.Markup(
           "<button type=\"button\" data-settings-tab=\"directory\" class=\"text-sm font-medium text-indigo-700 "
           "hover:underline\">")
          .Text(T(ctx, "pm.settings.tab_directory"))
          .Markup(" &rarr;</button></section>");
    }
    return;
  }
  if (d.Owner.AccountType != "landlord") return;  // agents are neither offered the switch nor a profile
  cardOpen(h, "pm-upgrade", "bg-indigo-50 border-indigo-200");
  heading(h, T(ctx, "pm.settings.upgrade_title"));
  para(h, T(ctx, "pm.settings.upgrade_desc"));
  // Converting changes the kind of account, so the form carries a translated question in
  // data-confirm; it has no fields besides the CSRF one.
  h.Markup("<form method=\"POST\" action=\"/app/settings/convert-to-pm\"")
      .Attr("data-confirm", T(ctx, "pm.settings.upgrade_confirm"))
      .Markup(">");
  CSRFField(h, ctx);
  submit(h, T(ctx, "pm.settings.upgrade_btn"));
  h.Markup("</form></section>");
}

// The account's deletion: either the request form or, once a request is on record, a notice in its
// place. Nothing is drawn where the route isn't served, so the red card does not appear with no
// action in it.
void dangerZone(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  if (!routeExists(ctx, "/app/settings/delete-account", "POST")) return;
  cardOpen(h, "danger-zone", "border-red-300");
  heading(h, T(ctx, "ll.settings.danger_zone"), "text-base font-semibold text-red-700");
  // With a request on record the form is left out, so it can't be sent again from this page. The
  // date is put into the translated sentence by Tf, and the card is closed here before the early
  // return.
  if (d.Owner.DeletionRequestedAt) {
    h.Markup("<div class=\"rounded-md bg-red-50 p-4 text-sm text-red-900\"><p class=\"font-semibold\">")
        .Text(T(ctx, "ll.settings.deletion_scheduled"))
        .Markup("</p><p>")
        .Text(Tf(ctx, "ll.settings.deletion_scheduled_desc", *d.Owner.DeletionRequestedAt));
    if (routeExists(ctx, "/app/contact"))
      h.Markup(" <a href=\"/app/contact\" class=\"underline\">").Text(T(ctx, "ll.settings.support")).Markup("</a>.");
    h.Markup("</p></div></section>");
    return;
  }
  para(h, T(ctx, "ll.settings.delete_desc"));
  // data-delete-msg holds the translated reminder to type the word, kept in the markup because a
  // static script has no access to the catalogue.
  h.Markup(
       "<form method=\"POST\" action=\"/app/settings/delete-account\" id=\"delete-account-form\" class=\"space-y-2\"")
      .Attr("data-delete-msg", T(ctx, "ll.settings.type_delete"))
      .Markup(">");
  CSRFField(h, ctx);
  // The label's text goes through Raw, so markup in the catalogue entry takes effect. In this file
  // that route is used for catalogue entries alone; values from the account go through Text or
  // Attr.
  h.Markup("<label for=\"delete_confirm\" class=\"block text-sm text-gray-700\">")
      .Raw(SafeHtml::Trusted(T(ctx, "ll.settings.type_delete_label")))
      .Markup(
          "</label><input type=\"text\" id=\"delete_confirm\" name=\"confirm\" placeholder=\"DELETE\" "
          "autocomplete=\"off\" class=\"")
      .Markup(kInput)
      .Markup("\">");
  submit(h, T(ctx, "ll.settings.delete_account"), kBtnRed);
  h.Markup("</form></section>");
}

// ---- security panel ----

void passwordCard(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h, "password");
  heading(h, T(ctx, "ll.settings.password"));
  if (d.HasPassword) {
    para(h, T(ctx, "ll.settings.password_reset_desc"));
    formOpen(h, ctx, "/app/settings/send-password-reset");
    submit(h, T(ctx, "ll.settings.reset_password_email"), kBtn, "send-password-reset");
    h.Markup("</form>");
  } else {
    para(h, T(ctx, "ll.settings.no_password_desc"));
    // The link depends on the route, the explanation above it does not, so the card is never
    // empty.
    if (routeExists(ctx, "/forgot-password"))
      h.Markup("<a href=\"/forgot-password\" class=\"")
          .Markup(kBtn)
          .Markup("\">")
          .Text(T(ctx, "ll.settings.set_password"))
          .Markup("</a>");
  }
  h.Markup("</section>");
}

// The six-digit field shared by the forms that turn the second factor on and off. Its id is fixed,
// which works because totpCard draws at most one of those two forms. As a text field it keeps
// leading zeros: "012345" is sent with all six digits, and "12345" fails the pattern.
void codeField(Html& h, const http::RequestContext& ctx) {
  FormGroup(h, "totp_code", T(ctx, "ll.settings.verification_code"), [&](Html& h) {
    h.Markup(
         "<input type=\"text\" id=\"totp_code\" name=\"totp_code\" inputmode=\"numeric\" pattern=\"[0-9]{6}\" "
         "maxlength=\"6\" required placeholder=\"000000\" autocomplete=\"one-time-code\" class=\"")
        .Markup(kInput)
        .Markup(" max-w-[10rem]\">");
  });
}

// Goes through the states in order, each closing the card and returning: self-hosted, already on,
// not yet started, and last the half-finished set-up with its QR code.
void totpCard(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h, "two-factor");
  heading(h, T(ctx, "ll.settings.totp_heading"));
  para(h, T(ctx, "ll.settings.totp_desc"));
  if (d.IsSelfHosted) {
    // Sign-in on an instance never asks for the factor: offering one would promise protection it does not give.
    h.Markup("<p id=\"totp-status\" class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "settings.totp.self_hosted"))
        .Markup("</p></section>");
    return;
  }
  // Tested before the set-up URI, so once the factor is on the URI is not written to the page even
  // if one is still in d. Turning it off asks for a current code: an open session alone is not
  // enough to send this form.
  if (d.Owner.TOTPEnabled) {
    h.Markup(
         "<p id=\"totp-status\"><span class=\"inline-flex px-2.5 py-0.5 rounded-full text-xs font-medium bg-green-100 "
         "text-green-800\">")
        .Text(T(ctx, "ll.settings.enabled"))
        .Markup("</span></p>");
    formOpen(h, ctx, "/app/settings/totp/disable", "id=\"totp-disable-form\" class=\"space-y-3\"");
    para(h, T(ctx, "settings.totp.disable_needs_code"));
    codeField(h, ctx);
    submit(h, T(ctx, "ll.settings.disable_2fa"), kBtnRed);
    h.Markup("</form></section>");
    return;
  }
  // An empty URI means set-up has not begun. The button posts to the set-up route, and the card
  // takes the branch below when the page is next drawn with TOTPSetupURI filled.
  if (d.TOTPSetupURI.empty()) {
    h.Markup("<p id=\"totp-status\" class=\"text-sm text-gray-700\">").Text(T(ctx, "settings.totp.off")).Markup("</p>");
    formOpen(h, ctx, "/app/settings/totp/setup", "id=\"totp-setup-form\"");
    submit(h, T(ctx, "ll.settings.setup_2fa"), kBtn, "totp-setup");
    h.Markup("</form></section>");
    return;
  }
  // Set-up has begun but isn't finished: the owner scans the code, then proves it worked by
  // sending a first code to the enable route.
  para(h, T(ctx, "ll.settings.scan_qr"));
  // The div is empty; the URI and the translated alternative text wait in data attributes for a
  // script to draw the code. A set-up URI carries the shared secret, so this is the one place
  // where the secret reaches the page.
  h.Markup("<div id=\"qrcode\" class=\"w-[200px] h-[200px]\"")
      .Attr("data-uri", d.TOTPSetupURI)
      .Attr("data-alt", T(ctx, "settings.totp.qr_alt"))
      .Markup("></div>");
  // Placed after the div, so the element already exists when the script runs. It is loaded only in
  // this state, as no other state has a code to draw.
  h.Markup("<script").Attr("src", staticURL("/static/qrcode.js")).Markup("></script>");
  formOpen(h, ctx, "/app/settings/totp/enable", "id=\"totp-enable-form\" class=\"space-y-3\"");
  codeField(h, ctx);
  submit(h, T(ctx, "ll.settings.activate_2fa"), kBtn, "totp-activate");
  h.Markup("</form></section>");
}

// ---- tenancy services (bond) panel ----

constexpr std::string_view kTSSite = "https://www.tenancy.govt.nz/bond/";
constexpr std::string_view kTSSiteName = "tenancy.govt.nz";

// Opens in a new tab, so a half-filled form on this page isn't lost; rel="noopener" denies the
// opened page a handle on this window.
void tsLink(Html& h) {
  h.Markup("<a").Attr("href", kTSSite).Markup(" target=\"_blank\" rel=\"noopener\" class=\"underline\">");
  h.Text(kTSSiteName).Markup("</a>");
}

// One route serves both disconnecting and cancelling a pending registration; only the words and
// the look differ. Note the difference in the arguments: label is finished text, confirmKey is a
// catalogue key that is translated here.
void bondDisconnectForm(Html& h, const http::RequestContext& ctx, std::string_view label, std::string_view confirmKey,
                        std::string_view cls) {
  h.Markup("<form method=\"POST\" action=\"/app/settings/bond-disconnect\"")
      .Attr("data-confirm", T(ctx, confirmKey))
      .Markup(">");
  CSRFField(h, ctx);
  submit(h, label, cls);
  h.Markup("</form>");
}

// The bond service's panel: a fixed explanation, then exactly one state box. The states are tested
// from the furthest along to the least: landlord number known, registration pending, connected
// without a number, able to connect, not available.
void bondPanel(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h);
  heading(h, T(ctx, "ll.settings.bond_heading"));
  h.Markup("<p class=\"")
      .Markup(kP)
      .Markup("\">")
      .Raw(SafeHtml::Trusted(T(ctx, "ll.settings.bond_desc")))
      .Markup("</p>");
  h.Markup("<details class=\"text-sm text-gray-700\"><summary class=\"cursor-pointer font-medium\">")
      .Text(T(ctx, "ll.settings.bond_how_it_works"))
      .Markup("</summary><ol class=\"list-decimal pl-5 mt-2 space-y-1\">");
  // The steps and the notes below go through Raw so that their catalogue entries can carry markup.
  // The keys are literals, listed in the order they are shown.
  for (const char* k :
       {"ll.settings.bond_step1", "ll.settings.bond_step2", "ll.settings.bond_step3", "ll.settings.bond_step4"})
    h.Markup("<li>").Raw(SafeHtml::Trusted(T(ctx, k))).Markup("</li>");
  h.Markup("</ol><div class=\"mt-3 rounded-md bg-gray-50 p-3 space-y-2 text-xs\">");
  for (const char* k : {"ll.settings.bond_existing_note", "ll.settings.bond_realme_note", "ll.settings.bond_cc_note"})
    h.Markup("<p>").Raw(SafeHtml::Trusted(T(ctx, k))).Markup("</p>");
  h.Markup("</div></details><div id=\"bond-state\">");
  // Kept in a string of its own because it is passed as a view to bondDisconnectForm in two of the
  // states below.
  const std::string disconnect = T(ctx, "ll.settings.disconnect");
  // A known landlord number settles the state, whatever the pending and connected flags say: with
  // a number set and BondConnected true as well, the owner sees the number and is not asked for it
  // again.
  if (!d.BondLandlordNumber.empty()) {
    h.Markup(
         "<div class=\"flex flex-wrap items-center justify-between gap-3 rounded-md bg-green-50 p-4\"><p class=\"text-sm\">"
         "<span class=\"mr-2 inline-flex px-2 py-0.5 rounded-full text-xs font-medium bg-green-100 text-green-800\">")
        .Text(T(ctx, "ll.settings.registered"))
        .Markup("</span>")
        .Text(T(ctx, "ll.settings.landlord_number"))
        .Markup(": <strong>")
        .Text(d.BondLandlordNumber)
        .Markup("</strong></p>");
    bondDisconnectForm(h, ctx, disconnect, "ll.settings.disconnect_ts", kBtnOutlineRed);
    h.Markup("</div>");
    // An expired sign-in is reported only in this state. It does not undo the registration: the
    // number stays visible above, and the notice adds a way to reconnect where the route is
    // served.
    if (d.BondTokenExpired) {
      h.Markup(
           "<div class=\"mt-2 flex items-center justify-between gap-3 rounded-md bg-amber-50 p-3 text-sm text-amber-900\">")
          .Text(T(ctx, "ll.settings.realme_expired"));
      if (routeExists(ctx, "/api/bond/connect"))
        h.Markup("<a href=\"/api/bond/connect\" class=\"")
            .Markup(kBtn)
            .Markup("\">")
            .Text(T(ctx, "ll.settings.reconnect"))
            .Markup("</a>");
      h.Markup("</div>");
    }
  } else if (d.BondRegistrationPending) {
    h.Markup(
         "<div class=\"rounded-md border border-blue-200 bg-blue-50 p-4 space-y-2 text-sm\"><p><span class=\"mr-2 "
         "inline-flex px-2 py-0.5 rounded-full text-xs font-medium bg-blue-100 text-blue-800\">")
        .Text(T(ctx, "ll.settings.pending_approval"))
        .Markup("</span>")
        .Text(T(ctx, "ll.settings.reg_submitted"))
        .Markup("</p><p class=\"text-gray-700\">")
        .Text(T(ctx, "ll.settings.reg_pending_desc"))
        .Markup("</p>");
    // The translated label is a temporary passed as a view. It lives until the end of this
    // statement, which is long enough because the helper writes it at once and keeps nothing.
    bondDisconnectForm(
        h, ctx, T(ctx, "ll.settings.cancel_start_over"), "ll.settings.cancel_reg",
        "px-3 py-1.5 text-sm font-medium text-gray-800 border border-gray-300 rounded-md hover:bg-gray-50");
    h.Markup("</div>");
  } else if (d.BondConnected) {
    h.Markup(
         "<div class=\"rounded-md border border-amber-200 bg-amber-50 p-4 space-y-3\"><div class=\"flex items-center "
         "justify-between gap-3\"><p class=\"text-sm\"><span class=\"mr-2 inline-flex px-2 py-0.5 rounded-full text-xs "
         "font-medium bg-green-100 text-green-800\">")
        .Text(T(ctx, "ll.settings.realme_connected"))
        .Markup("</span>")
        .Text(T(ctx, "ll.settings.realme_authed"))
        .Markup("</p>");
    bondDisconnectForm(h, ctx, disconnect, "ll.settings.disconnect_ts", kBtnOutlineRed);
    h.Markup("</div>");
    formOpen(h, ctx, "/app/settings/bond-landlord-number", "class=\"flex flex-wrap items-end gap-3\"");
    h.Markup("<div><label for=\"landlord_number\" class=\"block text-sm font-semibold text-gray-700 mb-1\">")
        .Text(T(ctx, "ll.settings.bond_lnl_label"))
        .Markup(
            "</label><input type=\"text\" id=\"landlord_number\" name=\"landlord_number\" placeholder=\"287094\" class=\"")
        .Markup(kInput)
        .Markup("\"></div>");
    submit(h, T(ctx, "ll.settings.save"));
    h.Markup("</form><p class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.settings.bond_lnl_hint")).Markup(" ");
    tsLink(h);
    h.Markup(".</p></div>");
  } else if (d.MBIEBondEnabled && routeExists(ctx, "/api/bond/connect")) {
    // A GET form, so it has no CSRF field and its values travel in the query string to the connect
    // route. The radio button decides which of the two field groups below applies.
    h.Markup(
         "<form id=\"bond-reg-form\" method=\"GET\" action=\"/api/bond/connect\" class=\"space-y-4\"><p class=\"text-sm\">")
        .Raw(SafeHtml::Trusted(T(ctx, "ll.settings.bond_connect_intro")))
        .Markup("</p><fieldset class=\"space-y-2\"><legend class=\"text-sm font-medium text-gray-900\">")
        .Text(T(ctx, "ll.settings.bond_lodged_before"))
        .Markup("</legend>");
    h.Markup(
         "<label class=\"block rounded-md border border-gray-200 p-3\"><input type=\"radio\" name=\"bond_choice\" "
         "value=\"existing\" data-bond-choice class=\"mr-2\"><span class=\"text-sm font-medium\">")
        .Text(T(ctx, "ll.settings.bond_yes_lnl"))
        .Markup("</span><span class=\"block text-xs text-gray-600\">")
        .Text(T(ctx, "ll.settings.bond_yes_lnl_hint"))
        .Markup("</span></label>");
    h.Markup(
         "<label class=\"block rounded-md border border-gray-200 p-3\"><input type=\"radio\" name=\"bond_choice\" "
         "value=\"new\" data-bond-choice class=\"mr-2\"><span class=\"text-sm font-medium\">")
        .Text(T(ctx, "ll.settings.bond_no_first_time"))
        .Markup("</span><span class=\"block text-xs text-gray-600\">")
        .Text(T(ctx, "ll.settings.bond_no_hint"))
        .Markup("</span></label></fieldset>");
    // Both groups start hidden and disabled, and a script has to enable the chosen one. The
    // disabled attribute matters beyond looks: browsers don't send fields in a disabled fieldset,
    // and both groups have a bond_email and a bond_name. With "existing" chosen and only that
    // group enabled, the request carries bond_choice, bond_lnl and a single email and name.
    h.Markup(
         "<fieldset id=\"existing-fields\" class=\"hidden space-y-2\" disabled><label for=\"bond_lnl\" class=\"block text-sm\">")
        .Text(T(ctx, "ll.settings.bond_lnl_label"))
        .Markup(
            "</label><div class=\"flex items-center gap-1\"><span class=\"text-sm text-gray-600\">LNL-</span><input "
            "type=\"text\" id=\"bond_lnl\" name=\"bond_lnl\" placeholder=\"00002677\" maxlength=\"8\" pattern=\"[0-9]+\" class=\"")
        .Markup(kInput)
        .Markup("\"></div><label for=\"bond_email_existing\" class=\"block text-sm\">")
        .Text(T(ctx, "ll.settings.bond_email_ts"))
        .Markup("</label>");
    // The id ends in _existing while the name is shared with the other group, so the connect route
    // reads the same parameter whichever group was filled in. The account's address is only a
    // starting value and can be changed.
    namedInput(h, "bond_email_existing", "bond_email", d.OwnerEmail, "email");
    h.Markup("<p class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.settings.bond_email_match")).Markup("</p>");
    h.Markup("<label for=\"bond_name_existing\" class=\"block text-sm\">")
        .Text(T(ctx, "ll.settings.full_name"))
        .Markup("</label>");
    namedInput(h, "bond_name_existing", "bond_name", d.OwnerFullName, "text");
    h.Markup("</fieldset><fieldset id=\"new-fields\" class=\"hidden space-y-2\" disabled><p class=\"text-sm\">")
        .Text(T(ctx, "ll.settings.bond_confirm_details"))
        .Markup("</p><label for=\"bond_name_new\" class=\"block text-sm\">")
        .Text(T(ctx, "ll.settings.full_name"))
        .Markup("</label>");
    namedInput(h, "bond_name_new", "bond_name", d.OwnerFullName, "text");
    h.Markup("<label for=\"bond_email_new\" class=\"block text-sm\">")
        .Text(T(ctx, "ll.settings.email"))
        .Markup("</label>");
    namedInput(h, "bond_email_new", "bond_email", d.OwnerEmail, "email");
    // Disabled until a choice is made, in step with the two groups. data-select-msg carries the
    // translated prompt for the script.
    h.Markup("</fieldset><button type=\"submit\" id=\"bond-connect-btn\" disabled")
        .Attr("data-select-msg", T(ctx, "ll.settings.select_option"))
        .Markup(" class=\"")
        .Markup(kBtn)
        .Markup(" disabled:opacity-50\">")
        .Text(T(ctx, "ll.settings.connect_realme"))
        .Markup("</button></form>");
  } else {
    h.Markup("<p class=\"rounded-md bg-gray-50 p-4 text-sm text-gray-700\">")
        .Text(T(ctx, "ll.settings.bond_not_available"))
        .Markup("</p>");
  }
  h.Markup("</div></section>");
}

// ---- notifications panel ----

void notificationsPanel(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  const char* th = "<th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-semibold uppercase text-gray-700\">";
  // Shared by both tables so that their columns stay the same. th is a start tag and is written
  // through Markup; the captured references are valid because both uses are inside this function.
  auto head = [&](Html& h) {
    h.Markup("<thead><tr>").Markup(th).Text(T(ctx, "ll.settings.category")).Markup("</th>").Markup(th);
    h.Text(T(ctx, "ll.settings.email"))
        .Markup("</th>")
        .Markup(th)
        .Text(T(ctx, "ll.settings.in_app"))
        .Markup("</th></tr></thead>");
  };
  // Writes the whole first cell of a row, end tag included. The category holds catalogue keys, not
  // texts, so both lines are translated here.
  auto label = [&](Html& h, const SettingsNotifCategory& c) {
    h.Markup("<td class=\"px-4 py-2\"><p class=\"text-sm font-medium text-gray-900\">").Text(T(ctx, c.LabelKey));
    h.Markup("</p><p class=\"text-xs text-gray-600\">").Text(T(ctx, c.DescKey)).Markup("</p></td>");
  };
  if (!d.NotifSecurity.empty()) {
    cardOpen(h);
    heading(h, T(ctx, "ll.settings.security_notif"));
    para(h, T(ctx, "ll.settings.security_notif_desc"));
    h.Markup("<table class=\"w-full\">").Render(head).Markup("<tbody>");
    for (const auto& c : d.NotifSecurity) {
      h.Markup("<tr class=\"border-t border-gray-100\">").Render([&](Html& h) { label(h, c); });
      h.Markup(
          "<td class=\"px-4 py-2\"><span class=\"px-2 py-0.5 rounded-full text-xs font-medium bg-green-100 text-green-800\">");
      h.Text(T(ctx, "ll.settings.always_on")).Markup("</span></td><td class=\"px-4 py-2 text-sm text-gray-600\">");
      h.Text(T(ctx, "ll.settings.na")).Markup("</td></tr>");
    }
    h.Markup("</tbody></table></section>");
  }
  // Returns before anything of the second card is opened, so there is no tag left to close.
  if (d.NotifOptional.empty()) return;
  cardOpen(h);
  formOpen(h, ctx, "/app/settings/notifications", "id=\"notif-prefs-form\"");
  h.Markup("<div class=\"flex items-start justify-between gap-4 mb-4\"><div>");
  heading(h, T(ctx, "ll.settings.optional_notif"));
  para(h, T(ctx, "ll.settings.optional_notif_desc"));
  h.Markup("</div>");
  submit(h, T(ctx, "ll.settings.update"));
  h.Markup("</div><table class=\"w-full\">").Render(head).Markup("<tbody>");
  for (const auto& c : d.NotifOptional) {
    // Starts from the struct's default values. A category without a saved preference, or an owner
    // with none at all (NotifPrefs unset), therefore shows those defaults rather than being
    // skipped.
    SettingsNotifPref p;
    if (d.NotifPrefs)
      if (auto it = d.NotifPrefs->find(c.Key); it != d.NotifPrefs->end()) p = it->second;
    // The translated name is kept for the two aria-labels: each checkbox has no visible label of
    // its own, so a screen reader hears the category and the channel together.
    const std::string name = T(ctx, c.LabelKey);
    h.Markup("<tr class=\"border-t border-gray-100\">").Render([&](Html& h) { label(h, c); });
    // The field names are built from the key: "rent" would give email_rent and inapp_rent. A
    // browser sends nothing for an unticked box, so the receiving side can tell "off" only by the
    // name being absent. Changing a prefix here means changing it there too.
    h.Markup("<td class=\"px-4 py-2\"><input type=\"checkbox\"").Attr("name", "email_" + c.Key);
    h.Attr("aria-label", name + ": " + T(ctx, "ll.settings.email"));
    if (p.EmailEnabled) h.Markup(" checked");
    h.Markup(" class=\"h-4 w-4 rounded border-gray-300\"></td><td class=\"px-4 py-2\"><input type=\"checkbox\"");
    h.Attr("name", "inapp_" + c.Key).Attr("aria-label", name + ": " + T(ctx, "ll.settings.in_app"));
    if (p.InAppEnabled) h.Markup(" checked");
    h.Markup(" class=\"h-4 w-4 rounded border-gray-300\"></td></tr>");
  }
  h.Markup("</tbody></table></form>");
  // The page behind this link is a GET on the same path the form above posts to, hence the
  // separate look-up. The link stands after the form's end but still inside the card.
  if (routeExists(ctx, "/app/settings/notifications"))
    h.Markup("<p class=\"mt-3 text-xs text-gray-600\"><a href=\"/app/settings/notifications\" class=\"")
        .Markup(kLink)
        .Markup("\">")
        .Text(T(ctx, "settings.notif.more"))
        .Markup("</a></p>");
  h.Markup("</section>");
}

// ---- tax and domain panels ----

void taxPanel(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h);
  heading(h, T(ctx, "ll.settings.tax_heading"));
  para(h, T(ctx, "ll.settings.tax_desc"));
  formOpen(h, ctx, "/app/settings/tax", "id=\"tax-form\" class=\"space-y-4\"");
  FormGroup(h, "country", T(ctx, "ll.settings.country"),
            [&](Html& h) { textInput(h, "country", d.Owner.Country, "maxlength=\"2\" placeholder=\"NZ\""); });
  FormGroup(h, "tax_type", T(ctx, "ll.settings.tax_label"), [&](Html& h) {
    h.Markup("<select id=\"tax_type\" name=\"tax_type\" class=\"").Markup(kInput).Markup("\">");
    // Deduction turns both literals of each pair into const char*, so entries of different lengths
    // have the same type and can stand in one list. The first part is the stored and posted value,
    // the second the key of its label.
    for (auto [v, k] :
         {std::pair{"GST", "ll.settings.gst_nz"}, std::pair{"VAT", "ll.settings.vat_uk"},
          std::pair{"Sales Tax", "ll.settings.sales_tax_us"}, std::pair{"None", "ll.settings.tax_none"}}) {
      h.Markup("<option").Attr("value", v);
      // Compares with the stored value exactly, case included. If none matches, no option is
      // marked and the browser shows the first one, GST.
      if (d.Owner.TaxType == v) h.Markup(" selected");
      h.Markup(">").Text(T(ctx, k)).Markup("</option>");
    }
    h.Markup("</select>");
  });
  // The rate is stored as a number and needs to be text for the value attribute; the type is given
  // last to replace textInput's default of "text".
  FormGroup(h, "tax_rate_pct", T(ctx, "ll.settings.tax_rate"), [&](Html& h) {
    textInput(h, "tax_rate_pct", std::to_string(d.Owner.TaxRatePct), "min=\"0\" max=\"99\"", "number");
  });
  submit(h, T(ctx, "ll.settings.save_tax"));
  h.Markup("</form></section>");
}

void domainPanel(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h);
  heading(h, T(ctx, "ll.settings.subdomain"));
  h.Markup("<p class=\"")
      .Markup(kP)
      .Markup("\">")
      .Text(T(ctx, "ll.settings.subdomain_desc"))
      .Markup(" <strong>yourname.");
  h.Text(d.AppDomain).Markup("</strong>.</p>");
  formOpen(h, ctx, "/app/settings/subdomain", "class=\"space-y-4\"");
  FormGroup(h, "subdomain", T(ctx, "ll.settings.subdomain"), [&](Html& h) {
    // The pattern takes 3 to 30 characters: one letter or digit, 1 to 28 letters, digits or
    // hyphens, and a final letter or digit. "a-b" passes, while "ab" is too short and "-ab" starts
    // wrongly. The doubled backslash puts "\-" in the page, which browsers that read patterns in
    // the stricter set notation require. Browsers don't test an empty field against a pattern, so
    // a blank one can be sent.
    h.Markup(
         "<div class=\"flex items-center\"><input type=\"text\" id=\"subdomain\" name=\"subdomain\" placeholder=\"yourname\" "
         "pattern=\"[a-z0-9][a-z0-9\\-]{1,28}[a-z0-9]\"")
        .Attr("value", derefStr(d.Owner.Subdomain, ""))
        .Markup(" class=\"")
        .Markup(kInput)
        .Markup(
            " rounded-r-none\"><span class=\"px-3 py-2 text-sm text-gray-600 bg-gray-100 "
            "border border-l-0 border-gray-300 rounded-r-md\">.")
        .Text(d.AppDomain)
        .Markup("</span></div>");
  });
  submit(h, T(ctx, "ll.settings.save_subdomain"));
  h.Markup("</form></section>");
}

// ---- directory panel ----

std::string joinLines(const std::vector<std::string>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "\n" : "") + v[i];
  return out;
}

// The property manager's public listing as one long form. The small lambdas below write one field
// each, so the calls show the order of the fields; region, the fee range and the tax choice differ
// enough to be written out.
void directoryPanel(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  const auto& o = d.Owner;
  cardOpen(h);
  heading(h, T(ctx, "pm.settings.directory_title"));
  // The paragraph stays open around the link: text, link, then the translated suffix. The
  // catalogue entries are two halves of one sentence and have to be translated together.
  h.Markup("<p class=\"").Markup(kP).Markup("\">").Text(T(ctx, "pm.settings.directory_desc"));
  h.Markup("<a")
      .URLAttr("href", "https://" + d.AppDomain + "/find-a-pm")
      .Markup(" target=\"_blank\" rel=\"noopener\" class=\"")
      .Markup(kLink)
      .Markup("\">")
      .Text(d.AppDomain + "/find-a-pm")
      .Markup("</a>");
  h.Text(T(ctx, "pm.settings.directory_desc_suffix")).Markup("</p>");
  formOpen(h, ctx, "/app/settings/pm-directory", "id=\"directory-form\" class=\"space-y-4\"");
  // An unticked box is not sent, so a listing is taken off by the absence of pm_directory_listed
  // in the posted form.
  h.Markup(
      "<div><label class=\"inline-flex items-center gap-2 text-sm font-medium text-gray-900\"><input type=\"checkbox\" "
      "name=\"pm_directory_listed\" class=\"h-4 w-4 rounded border-gray-300\"");
  if (o.PMDirectoryListed) h.Markup(" checked");
  h.Markup(">")
      .Text(T(ctx, "pm.settings.directory_listed_label"))
      .Markup("</label><p class=\"text-xs text-gray-600\">");
  h.Text(T(ctx, "pm.settings.directory_prefer_blank")).Markup("</p></div>");
  // labelKey and hintKey are catalogue keys, while extra is literal markup with further
  // attributes. An unset value gives an empty field, in which the hint then shows as placeholder.
  // The inner lambda holds references to these parameters and is used only during the FormGroup
  // call.
  auto text = [&](std::string_view name, std::string_view labelKey, std::string_view hintKey,
                  const std::optional<std::string>& v, std::string_view extra, std::string_view type = "text") {
    FormGroup(h, name, T(ctx, labelKey), [&](Html& h) {
      h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name).Attr("value", derefStr(v, ""));
      h.Attr("placeholder", T(ctx, hintKey)).Markup(" ").Markup(extra).Markup(" class=\"").Markup(kInput).Markup("\">");
    });
  };
  text("pm_dba", "pm.settings.directory_field_dba", "pm.settings.directory_dba_hint", o.PMDBA, "maxlength=\"200\"");
  text("pm_phone", "pm.settings.directory_field_phone", "pm.settings.directory_phone_hint", o.PMPhone,
       "maxlength=\"30\"", "tel");
  // Written by hand because the label holds a red star. The star is hidden from screen readers,
  // which learn of the rule from the required attribute; this is the one field of the form with
  // it.
  h.Markup("<div><label for=\"pm_region\" class=\"block text-sm font-semibold text-gray-700 mb-1\">")
      .Text(T(ctx, "pm.settings.directory_field_region"))
      .Markup(
          " <span class=\"text-red-600\" aria-hidden=\"true\">*</span></label><input type=\"text\" id=\"pm_region\" "
          "name=\"pm_region\" maxlength=\"100\" required")
      .Attr("value", derefStr(o.PMRegion, ""))
      .Attr("placeholder", T(ctx, "pm.settings.directory_region_hint"))
      .Markup(" class=\"")
      .Markup(kInput)
      .Markup("\"></div>");
  // A textarea has no value attribute: its text stands between the tags. Nothing may be written
  // between the start tag and Text(v), since any space there would become part of the content and
  // be saved again.
  auto area = [&](std::string_view name, std::string_view labelKey, std::string_view hintKey, const std::string& v) {
    FormGroup(h, name, T(ctx, labelKey), [&](Html& h) {
      h.Markup("<textarea rows=\"3\" maxlength=\"500\"")
          .Attr("id", name)
          .Attr("name", name)
          .Attr("placeholder", T(ctx, hintKey));
      h.Markup(" class=\"").Markup(kInput).Markup("\">").Text(v).Markup("</textarea>");
    });
  };
  // The list is edited as one area per line. The limit of 500 applies to the joined text with its
  // line breaks, not to each area. The joined string is a temporary that lives until the call is
  // done.
  area("pm_service_areas", "pm.settings.directory_field_areas", "pm.settings.directory_areas_hint",
       joinLines(o.PMServiceAreas));
  area("pm_description", "pm.settings.directory_field_desc", "pm.settings.directory_desc_hint",
       derefStr(o.PMDescription, ""));
  text("pm_website", "pm.settings.directory_field_website", "pm.settings.directory_website_hint", o.PMWebsite,
       "maxlength=\"200\"", "url");
  h.Markup("<fieldset><legend class=\"block text-sm font-semibold text-gray-700 mb-1\">")
      .Text(T(ctx, "pm.settings.directory_field_mgmt_fee"))
      .Markup("</legend><p class=\"text-xs text-gray-600 mb-2\">")
      .Text(T(ctx, "pm.settings.directory_mgmt_fee_hint"))
      .Markup("</p><div class=\"flex items-end gap-2\">");
  // One end of the fee range, in percent, in steps of a half between 0 and 100. The percent sign
  // is a span laid over the field, with pr-7 keeping the digits clear of it, and is not part of
  // the value sent.
  auto fee = [&](std::string_view name, std::string_view labelKey, std::optional<double> v) {
    h.Markup("<div><label").Attr("for", name).Markup(" class=\"block text-xs text-gray-700\">").Text(T(ctx, labelKey));
    h.Markup("</label><div class=\"relative\"><input type=\"number\" min=\"0\" max=\"100\" step=\"0.5\"")
        .Attr("id", name);
    h.Attr("name", name)
        .Attr("value", pmFeeStr(v))
        .Markup(" class=\"")
        .Markup(kInput)
        .Markup(
            " pr-7\"><span class=\"absolute "
            "right-2 top-2 text-sm text-gray-600\" aria-hidden=\"true\">%</span></div></div>");
  };
  // The two ends are separate optional values, and nothing in the form compares them: a range from
  // 8 to 6 can be entered.
  fee("pm_fee_mgmt_from", "pm.settings.directory_field_mgmt_fee_from", o.PMFeeMgmtFrom);
  h.Markup("<span class=\"pb-2 text-gray-600\" aria-hidden=\"true\">&ndash;</span>");
  fee("pm_fee_mgmt_to", "pm.settings.directory_field_mgmt_fee_to", o.PMFeeMgmtTo);
  h.Markup("</div></fieldset>");
  FormGroup(h, "pm_fee_mgmt_gst", T(ctx, "pm.settings.directory_field_mgmt_gst"), [&](Html& h) {
    h.Markup("<select id=\"pm_fee_mgmt_gst\" name=\"pm_fee_mgmt_gst\" class=\"").Markup(kInput).Markup("\">");
    for (auto [v, k] :
         {std::pair{"", "pm.settings.directory_gst_blank"}, std::pair{"yes", "pm.settings.directory_gst_yes"},
          std::pair{"no", "pm.settings.directory_gst_no"}}) {
      // Three answers, not two: unset, yes and no. The blank option is chosen when there is no
      // value; otherwise the stored flag must equal "is this the yes option". With false stored,
      // "yes" compares false with true and is passed over, and "no" compares false with false and
      // is selected. string_view is needed because v is a char pointer and == would compare
      // addresses.
      bool sel = std::string_view(v).empty() ? !o.PMFeeMgmtGST
                                             : (o.PMFeeMgmtGST && *o.PMFeeMgmtGST == (std::string_view(v) == "yes"));
      h.Markup("<option").Attr("value", v);
      if (sel) h.Markup(" selected");
      h.Markup(">").Text(T(ctx, k)).Markup("</option>");
    }
    h.Markup("</select>");
  });
  text("pm_fee_letting", "pm.settings.directory_field_letting_fee", "pm.settings.directory_letting_hint",
       o.PMFeeLetting, "maxlength=\"200\"");
  text("pm_fee_inspection", "pm.settings.directory_field_inspection_fee", "pm.settings.directory_inspection_hint",
       o.PMFeeInspection, "maxlength=\"200\"");
  text("pm_fee_markup", "pm.settings.directory_field_markup", "pm.settings.directory_markup_hint", o.PMFeeMarkup,
       "maxlength=\"200\"");
  submit(h, T(ctx, "pm.settings.directory_save"));
  h.Markup("</form></section>");
}

// ---- team panel ----

// A row's three actions share one form; each button names its own action.
void shareRowActions(Html& h, const http::RequestContext& ctx, const std::string& id, const std::string (&labels)[3]) {
  const std::string base = "/app/settings/shares/" + id + "/";
  // The form's own action is extend. The other two buttons replace it through formaction, so a
  // single CSRF field serves the three. A button without formaction falls back to extend, so the
  // first one needs none.
  h.Markup("<form method=\"POST\" class=\"inline\"").Attr("action", base + "extend").Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\" class=\"mr-2 text-indigo-700\">").Text(labels[0]).Markup("</button>");
  h.Markup("<button type=\"submit\"").Attr("formaction", base + "resend").Markup(" class=\"mr-2 text-indigo-700\">");
  h.Text(labels[1]).Markup("</button><button type=\"submit\"").Attr("formaction", base + "revoke");
  h.Markup(" class=\"text-red-700\">").Text(labels[2]).Markup("</button></form>");
}

// Shows the existing shares, then two forms that post to the same route: a short invitation for an
// accountant and the full one.
void teamPanel(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h);
  heading(h, T(ctx, "ll.settings.team_shares_title"));
  para(h, T(ctx, "ll.settings.team_shares_desc"));
  // A warning only: the table and both forms are drawn even when share links can't be made.
  if (!d.ShareLinksPossible)
    h.Markup("<div role=\"alert\" class=\"rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\">")
        .Text(T(ctx, "flash.share_no_public_url"))
        .Markup("</div>");
  if (d.Shares.empty()) {
    h.Markup("<p class=\"text-sm italic text-gray-600\">").Text(T(ctx, "ll.settings.team_no_shares")).Markup("</p>");
  } else {
    const char* th = "<th scope=\"col\" class=\"px-3 py-2 text-left text-xs font-semibold uppercase text-gray-700\">";
    // The table may be wider than a phone, so its frame scrolls; tabindex="0" lets keyboard users
    // focus the frame and scroll it. The bracketed classes pad each td, which is why the cells
    // below carry none of their own.
    h.Markup(
        "<div class=\"overflow-x-auto\" tabindex=\"0\"><table id=\"shares-table\" class=\"w-full text-sm [&_td]:px-3 [&_td]:py-2\"><thead><tr>");
    for (const char* k : {"ll.settings.team_col_recipient", "ll.settings.team_col_role", "ll.settings.team_col_expires",
                          "ll.settings.team_col_views", "ll.settings.team_col_last"})
      h.Markup(th).Text(T(ctx, k)).Markup("</th>");
    // The last column has no visible title, but its heading is kept as text for screen readers.
    h.Markup(th)
        .Markup("<span class=\"sr-only\">")
        .Text(T(ctx, "settings.team.actions"))
        .Markup("</span></th></tr></thead><tbody>");
    // Translated once before the loop instead of anew for each row, and handed to shareRowActions
    // by reference.
    const std::string labels[3] = {T(ctx, "ll.settings.team_extend"), T(ctx, "ll.settings.team_resend"),
                                   T(ctx, "ll.settings.team_revoke")};
    for (const auto& s : d.Shares) {
      h.Markup("<tr class=\"border-t border-gray-100\"><td>").Text(s.RecipientEmail);
      if (!s.RecipientName.empty())
        h.Markup("<span class=\"block text-xs text-gray-600\">").Text(s.RecipientName).Markup("</span>");
      h.Markup("</td><td class=\"capitalize\">").Text(s.Role).Markup("</td><td>");
      // A revoked share stays in the list but shows the word "revoked" in place of its expiry date
      // and, further down, gets no buttons: it can be neither extended nor resent from here.
      if (s.Revoked)
        h.Markup("<span class=\"text-red-700\">").Text(T(ctx, "ll.settings.team_revoked")).Markup("</span>");
      else h.Text(s.ExpiresAt);
      h.Markup("</td><td>").Text(std::to_string(s.ViewCount)).Markup("</td><td class=\"text-xs text-gray-600\">");
      h.Text(s.LastViewedAt).Markup("</td><td class=\"text-right whitespace-nowrap\">");
      if (!s.Revoked) shareRowActions(h, ctx, s.ID, labels);
      h.Markup("</td></tr>");
    }
    h.Markup("</tbody></table></div>");
  }
  // The tax-time quick invite.
  h.Markup(
       "<div class=\"rounded-md border border-green-200 bg-green-50 p-4 space-y-2\"><h3 class=\"text-sm font-semibold text-green-900\">")
      .Text(T(ctx, "ll.settings.tax_invite_title"))
      .Markup("</h3><p class=\"text-sm text-green-900\">")
      .Text(T(ctx, "ll.settings.tax_invite_desc"))
      .Markup("</p>");
  formOpen(h, ctx, "/app/settings/shares/create", "id=\"tax-share-form\" class=\"flex flex-col sm:flex-row gap-2\"");
  // What the short form doesn't ask is fixed in hidden fields: accountant, 90 days and a note. The
  // names are those of the full form below, so the create route needs no special case. The note is
  // English whatever the page's language, as it is stored text and not a label.
  h.Markup(
      "<input type=\"hidden\" name=\"role\" value=\"accountant\"><input type=\"hidden\" name=\"duration_days\" "
      "value=\"90\"><input type=\"hidden\" name=\"note\" value=\"Tax-time accountant access\">");
  // The ids tax_email and tax_name differ from those in the full form since both forms are on the
  // same page, while the posted names are the same. The fields have no visible label, hence the
  // aria-label.
  h.Markup("<input type=\"email\" id=\"tax_email\" name=\"recipient_email\" required")
      .Attr("placeholder", T(ctx, "ll.settings.tax_invite_email_ph"))
      .Attr("aria-label", T(ctx, "ll.settings.team_share_email"))
      .Markup(" class=\"")
      .Markup(kInput)
      .Markup("\">");
  h.Markup("<input type=\"text\" id=\"tax_name\" name=\"recipient_name\"")
      .Attr("placeholder", T(ctx, "ll.settings.tax_invite_name_ph"))
      .Attr("aria-label", T(ctx, "ll.settings.team_share_name"))
      .Markup(" class=\"")
      .Markup(kInput)
      .Markup("\">");
  submit(h, T(ctx, "ll.settings.tax_invite_btn"));
  h.Markup("</form><p class=\"text-xs text-green-900\">")
      .Text(T(ctx, "ll.settings.tax_invite_note"))
      .Markup("</p></div>");
  // Grant new access.
  h.Markup("<h3 class=\"text-sm font-semibold text-gray-900\">")
      .Text(T(ctx, "ll.settings.team_new_share"))
      .Markup("</h3>");
  formOpen(h, ctx, "/app/settings/shares/create", "id=\"share-form\" class=\"space-y-3\"");
  h.Markup("<div class=\"grid sm:grid-cols-2 gap-3\">");
  // Email, name and note start with the values in d, so an entry can be handed back to the owner.
  // Role and duration are not handed back: they start at their first options, accountant and 30
  // days.
  FormGroup(h, "recipient_email", T(ctx, "ll.settings.team_share_email"),
            [&](Html& h) { textInput(h, "recipient_email", d.ShareEmail, "required", "email"); });
  FormGroup(h, "recipient_name", T(ctx, "ll.settings.team_share_name"),
            [&](Html& h) { textInput(h, "recipient_name", d.ShareName); });
  FormGroup(h, "role", T(ctx, "ll.settings.team_share_role"), [&](Html& h) {
    h.Markup("<select id=\"role\" name=\"role\" class=\"").Markup(kInput).Markup("\"><option value=\"accountant\">");
    h.Text(T(ctx, "ll.settings.team_role_accountant")).Markup("</option><option value=\"viewer\">");
    h.Text(T(ctx, "ll.settings.team_role_viewer")).Markup("</option></select>");
  });
  FormGroup(h, "duration_days", T(ctx, "ll.settings.team_share_duration"), [&](Html& h) {
    h.Markup("<select id=\"duration_days\" name=\"duration_days\" class=\"").Markup(kInput).Markup("\">");
    // The number doubles as posted value and visible text: "30" is sent as it is and shown with
    // the translated word for days after it.
    for (const char* v : {"30", "60", "90"})
      h.Markup("<option")
          .Attr("value", v)
          .Markup(">")
          .Text(std::string(v) + " " + T(ctx, "ll.settings.team_days"))
          .Markup("</option>");
    h.Markup("</select>");
  });
  h.Markup("</div>");
  FormGroup(h, "note", T(ctx, "ll.settings.team_share_note"),
            [&](Html& h) { textInput(h, "note", d.ShareNote, "maxlength=\"200\""); });
  submit(h, T(ctx, "ll.settings.team_create_btn"));
  h.Markup("</form></section>");
}

// ---- integrations panel ----

// The listing site's connection: the member it is connected as, or the connect link.
void integrationsPanel(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  cardOpen(h, "trademe");
  heading(h, T(ctx, "trademe.heading"));
  if (d.TradeMeConnected) {
    h.Markup(
         "<div class=\"flex flex-wrap items-center justify-between gap-3\"><div><span class=\"inline-flex items-center "
         "rounded-full bg-green-100 px-3 py-1 text-sm font-medium text-green-800\">")
        .Text(T(ctx, "trademe.connected_as"))
        .Markup(" ")
        .Text(d.TradeMeNickname)
        .Markup("</span> <span class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "trademe.connected_on"))
        .Markup(" ")
        .Text(d.TradeMeConnectedAt)
        .Markup("</span></div>");
    // The form goes when its route isn't served, but the line saying who is connected stays.
    if (routeExists(ctx, "/app/settings/integrations/trademe/disconnect", "POST")) {
      formOpen(h, ctx, "/app/settings/integrations/trademe/disconnect");
      submit(h, T(ctx, "trademe.disconnect"), kBtnOutlineRed);
      h.Markup("</form>");
    }
    h.Markup("</div>");
  } else {
    // Not looked up here, because SettingsPage draws this panel only after finding that very
    // route. Calling this function from elsewhere would need the same check.
    h.Markup("<a href=\"/app/settings/integrations/trademe/connect\" class=\"").Markup(kBtn).Markup("\">");
    h.Text(T(ctx, "trademe.connect")).Markup("</a>");
  }
  h.Markup("</section>");
}

}  // namespace

// Builds the URI an authenticator app reads. The address becomes the account label, with each byte
// outside the listed characters percent-encoded; the secret is appended just as it is, so it must
// already be in the form the app expects. The issuer stands both before the colon and as a
// parameter, and the two must stay equal.
std::string totpSetupURI(std::string_view email, std::string_view secret) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string label;
  // Goes byte by byte as unsigned char, so an accented letter is encoded as its UTF-8 bytes and
  // the shift below always gives an index from 0 to 15. With a signed char, a byte above 127 would
  // give a negative one.
  for (unsigned char c : email) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos) {
      label += static_cast<char>(c);
    } else {
      label += '%';
      // High half first, then low: a space is 0x20, so 2 and 0 give "%20", and the two bytes C3 A9
      // of an accented e give "%C3%A9". A percent sign is not among the kept characters and
      // becomes "%25", so the label decodes to exactly the address.
      label += kHex[c >> 4];
      label += kHex[c & 15];
    }
  }
  return "otpauth://totp/TallowBrookNZ:" + label + "?secret=" + std::string(secret) + "&issuer=TallowBrookNZ";
}

// Settles the conditional tabs first, then draws everything inside App's layout. The same flags
// decide on a tab's button and on its panel, so one never appears without the other.
void SettingsPage(Html& h, const http::RequestContext& ctx, const SettingsData& d) {
  const std::string title = T(ctx, "ll.settings.title");
  struct Tab {
    std::string_view name, labelKey;
    bool shown;
  };
  // Looked up as POST because the panel is nothing but this form: without the route there would be
  // nothing to do on the tab.
  const bool domain = routeExists(ctx, "/app/settings/subdomain", "POST");
  // Share links are served in both editions (an instance mails them from its public address).
  const bool team = routeExists(ctx, "/app/settings/shares/create", "POST");
  // Needs the connection to be configured as well as routed. This check also covers the connect
  // link, which integrationsPanel writes without looking again.
  const bool integrations = d.TradeMeConfigured && routeExists(ctx, "/app/settings/integrations/trademe/connect");
  // The listing's tab only where the directory is served (the cloud).
  const bool directory = d.Owner.IsPM() && routeExists(ctx, "/property-managers");
  // The order here is the order of the buttons. The names are fixed strings shared with panelOpen
  // and with the button in pmCards, so a rename has to be made in each place. The array's size is
  // written out and must grow with a new entry.
  const std::array<Tab, 9> tabs = {{{"account", "ll.settings.account", true},
                                    {"security", "ll.settings.security", true},
                                    {"bond", "ll.settings.tab_tenancy_services", jurisdiction::IsNZ(ctx)},
                                    {"notifications", "ll.settings.notifications", true},
                                    {"tax", "ll.settings.tab_tax", true},
                                    {"domain", "ll.settings.tab_domain", domain},
                                    {"directory", "pm.settings.tab_directory", directory},
                                    {"team", "ll.settings.tab_team", team},
                                    {"integrations", "ll.settings.tab_integrations", integrations}}};
  App(h, ctx, {.title = title, .active = "settings", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { HelpVideoButton(h, ctx, "settings"); });
    // An error is shown above the tab bar, outside the panels, so it is visible whichever tab is
    // open; role="alert" has screen readers announce it.
    if (!d.Error.empty())
      h.Markup(
           "<div role=\"alert\" id=\"settings-error\" class=\"mb-4 rounded-md border border-red-200 bg-red-50 p-3 text-sm "
           "text-red-800\">")
          .Text(d.Error)
          .Markup("</div>");
    h.Markup("<nav class=\"mb-6 border-b border-gray-200 overflow-x-auto\"").Attr("aria-label", title);
    h.Markup("><div class=\"flex gap-1 whitespace-nowrap\">");
    for (const auto& t : tabs) {
      if (!t.shown) continue;
      // At most one button matches, as the names differ. It gets the coloured underline, and the
      // others a transparent one of the same width so that the row doesn't shift.
      const bool current = t.name == openTab(d);
      h.Markup("<button type=\"button\"")
          .Attr("id", std::string("tab-") + std::string(t.name))
          .Attr("data-settings-tab", t.name);
      h.Markup(
          current
              ? " class=\"settings-tab px-4 py-2 text-sm font-medium border-b-2 border-indigo-600 text-indigo-700\">"
              : " class=\"settings-tab px-4 py-2 text-sm font-medium border-b-2 border-transparent text-gray-500 "
                "hover:text-gray-700\">");
      h.Text(T(ctx, t.labelKey)).Markup("</button>");
    }
    h.Markup("</div></nav>");

    panelOpen(h, d, "account");
    // A ready update leads the page: the shell's update banner links here.
    if (d.IsSelfHosted && d.Update && d.Update->Ready) updateCard(h, ctx, *d.Update);
    profileCard(h, ctx, d);
    connectedAccountsCard(h, ctx, d);
    aliasCard(h, ctx, d);
    downloadCard(h, ctx);
    exportToCloudCard(h, ctx);
    selfHostedCards(h, ctx, d);
    nzbnCard(h, ctx, d);
    pmCards(h, ctx, d);
    dangerZone(h, ctx, d);
    // Closes the div from panelOpen. Each panel below follows the same pattern of opening, filling
    // and closing.
    h.Markup("</div>");

    panelOpen(h, d, "security");
    passwordCard(h, ctx, d);
    totpCard(h, ctx, d);
    h.Markup("</div>");

    // Index 2 is the bond entry of the table above; inserting or moving a tab before it means
    // changing this number. The other optional panels use named flags instead.
    if (tabs[2].shown) {
      panelOpen(h, d, "bond");
      bondPanel(h, ctx, d);
      h.Markup("</div>");
    }
    panelOpen(h, d, "notifications");
    notificationsPanel(h, ctx, d);
    h.Markup("</div>");
    panelOpen(h, d, "tax");
    taxPanel(h, ctx, d);
    h.Markup("</div>");
    if (domain) {
      panelOpen(h, d, "domain");
      domainPanel(h, ctx, d);
      h.Markup("</div>");
    }
    if (directory) {
      panelOpen(h, d, "directory");
      directoryPanel(h, ctx, d);
      h.Markup("</div>");
    }
    if (team) {
      panelOpen(h, d, "team");
      teamPanel(h, ctx, d);
      h.Markup("</div>");
    }
    if (integrations) {
      panelOpen(h, d, "integrations");
      integrationsPanel(h, ctx, d);
      h.Markup("</div>");
    }
    // Last in the body, so the tabs, panels and forms it is meant for already exist when it runs.
    h.Markup("<script").Attr("src", staticURL("/static/settings.js")).Markup("></script>");
  });
}

}  // namespace html
