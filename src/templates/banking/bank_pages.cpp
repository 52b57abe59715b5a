// The bank pages.
#include "templates/banking/bank_pages.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/shell_parts.h"
#include "templates/wizard_shell.h"

namespace html {
namespace {

// Writes three bank pages: the connections with the provider cards, the form for connecting by
// hand, and the choice step of the import wizard. Each hands a lambda with its content to a shell,
// App or WizardShell, that draws the frame. The lambdas capture locals and arguments by reference,
// so they count on the shell running them before the page function returns. Table rows, provider
// cards and wizard cards come from the bank components, and the data passed in is only read.
constexpr std::string_view kInputCls =
    "block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// name becomes both the id and the form field's name, and the callers give FormGroup the same
// text. The tag stays open until the last line so that value and required can still be added; an
// empty value writes no attribute.
void input(Html& h, const char* name, const char* type, bool required, std::string_view placeholder,
           std::string_view value = {}) {
  h.Markup("<input")
      .Attr("type", type)
      .Attr("id", name)
      .Attr("name", name)
      .Attr("placeholder", placeholder)
      .Attr("autocomplete", "off")
      .Attr("class", kInputCls);
  if (!value.empty()) h.Attr("value", value);
  if (required) h.Markup(" required");
  h.Markup(">");
}

}  // namespace

void BankConnectionsPage(Html& h, const http::RequestContext& ctx, const BankConnectionsData& d) {
  const std::string title = T(ctx, "ll.bank.title");
  App(h, ctx, {.title = title, .active = "bank", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { HelpVideoButton(h, ctx, "bank-connect"); });
    h.Markup("<div class=\"space-y-6\">");
    Card(h, [&](Html& h) {
      // The return leaves only this card's lambda. The page goes on below with the CSV hint and
      // the provider cards.
      if (d.Connections.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.bank.empty"), GuideBankAccounts());
        return;
      }
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table id=\"bank-connections\" class=\"min-w-full divide-y divide-gray-200\">"
          "<thead class=\"bg-gray-50\"><tr>");
      // These four headings and the actions heading below, which only screen readers get, make
      // five columns. They must stay in step with the five cells bankConnRow writes, in the same
      // order.
      for (const char* k : {"ll.bank.account", "ll.bank.provider", "ll.bank.connected", "ll.bank.last_synced"})
        h.Markup("<th scope=\"col\" class=\"px-4 py-3 text-left text-xs font-medium uppercase text-gray-600\">")
            .Text(T(ctx, k))
            .Markup("</th>");
      h.Markup("<th scope=\"col\" class=\"px-4 py-3\"><span class=\"sr-only\">")
          .Text(T(ctx, "ll.bank.actions"))
          .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-200 bg-white\">");
      for (const auto& c : d.Connections) bankConnRow(h, ctx, c);
      h.Markup("</tbody></table></div>");
    });
    // Tests the same list again, outside the card, so that the hint stands below the empty state
    // as a block of its own.
    if (d.Connections.empty()) {
      h.Markup(
           "<div id=\"csv-hint\" class=\"rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm text-blue-900 space-y-1\">"
           "<p class=\"font-semibold\">")
          .Text(T(ctx, "ll.bank.no_connections"))
          .Markup("</p><p>")
          .Text(T(ctx, "ll.bank.csv_hint"))
          .Markup(" ");
      h.Markup("<a href=\"/app/transactions/import\" class=\"font-medium underline\">")
          .Text(T(ctx, "ll.txn.title"))
          .Markup("</a></p><p class=\"text-xs\">")
          .Text(T(ctx, "ll.bank.live_sync_soon"))
          .Markup("</p></div>");
    }
    if (!d.Providers.empty()) {
      h.Markup(
           "<section id=\"live-sync\" aria-labelledby=\"live-sync-title\"><h2 id=\"live-sync-title\" "
           "class=\"text-lg font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.bank.live_sync_title"))
          .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
          .Text(T(ctx, "ll.bank.live_sync_desc"))
          .Markup("</p><div class=\"mt-4 grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3\">");
      for (const auto& p : d.Providers) {
        // Akahu connections are made by hand on the connect page, so that provider gets no card
        // here.
        if (p.Name == "akahu") continue;
        // Connected is looked up by provider name, not by connection, so one card stands for all
        // connections of its provider.
        bankProviderCard(h, ctx, p, d.Connected.count(p.Name) > 0);
      }
      h.Markup("</div></section>");
    }
    h.Markup("</div>");
  });
}

// Serves a first visit and a redisplay alike: a message, if there is one, goes in an alert above
// the form, and typed puts the account id and display name back into their fields.
void BankConnectPage(Html& h, const http::RequestContext& ctx, bool offerOpenBanking, std::string_view message,
                     const BankConnectTyped& typed) {
  const std::string title = T(ctx, "ll.bank.connect_title");
  App(h, ctx, {.title = title, .active = "bank"}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      h.Markup("<a href=\"/app/bank\" class=\"text-sm text-gray-600 hover:text-gray-900\">&larr; ")
          .Text(T(ctx, "ll.bank.back_to_bank"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"mx-auto mt-4 max-w-lg space-y-6\">");
    // The consent link and the "or" divider come and go together, so without open banking the form
    // stands alone.
    if (offerOpenBanking) {
      h.Markup(
           "<a href=\"/app/bank/cdr/start\" class=\"block w-full rounded-lg bg-indigo-600 px-4 py-2 text-center "
           "text-sm font-medium text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "ll.bank.connect_via_ob"))
          .Markup("</a>");
      h.Markup(
           "<div class=\"flex items-center gap-3\"><hr class=\"flex-1 border-gray-300\"><span class=\"text-xs text-gray-600\">")
          .Text(T(ctx, "ll.bank.or_enter_manual"))
          .Markup("</span><hr class=\"flex-1 border-gray-300\"></div>");
    }
    h.Markup("<div class=\"rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm text-blue-900 space-y-1\">");
    // This text brings its own HTML, so it goes out as markup instead of through Text. It comes
    // from the translations alone; no user value may be joined to it.
    h.Raw(SafeHtml::Trusted(T(ctx, "ll.bank.creds_html")));
    h.Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"space-y-4 p-5\">");
      if (!message.empty())
        h.Markup("<div role=\"alert\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
            .Text(message)
            .Markup("</div>");
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "ll.bank.enter_creds")).Markup("</p>");
      h.Markup("<form id=\"bank-connect-form\" action=\"/app/bank/connect\" method=\"POST\" class=\"space-y-4\">");
      CSRFField(h, ctx);
      // The token is a password field and gets no value, so it has to be entered again on a
      // redisplay, unlike the two fields below.
      FormGroup(h, "user_token", T(ctx, "ll.bank.lbl_user_token"),
                [&](Html& h) { input(h, "user_token", "password", true, "user_token_..."); });
      FormGroup(h, "account_id", T(ctx, "ll.bank.lbl_account_id"),
                [&](Html& h) { input(h, "account_id", "text", true, "acc_...", typed.AccountID); });
      // The only field that may stay empty: required is false here and true for the other two.
      FormGroup(h, "display_name", T(ctx, "ll.bank.lbl_display_name"),
                [&](Html& h) { input(h, "display_name", "text", false, "e.g. ASB Savings", typed.DisplayName); });
      h.Markup(
           "<div class=\"flex items-center gap-4\"><button type=\"submit\" class=\"inline-flex items-center rounded-lg "
           "bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "ll.bank.connect"))
          .Markup("</button><a href=\"/app/bank\" class=\"text-sm text-gray-600 hover:text-gray-900\">")
          .Text(T(ctx, "btn.cancel"))
          .Markup("</a></div></form></div>");
    });
    h.Markup("</div>");
  });
}

// The wizard has a single step, and the choice is made by following a card's link, so there is no
// form to submit.
void ImportBankWizardPage(Html& h, const http::RequestContext& ctx, const ImportBankWizardData& d) {
  WizardShell(h, ctx, T(ctx, "importbank.title"), 1, 1, {T(ctx, "importbank.step1")}, "/app/transactions",
              [&](Html& h) {
                h.Markup("<p class=\"mb-6 text-sm text-gray-700\">").Text(T(ctx, "importbank.intro")).Markup("</p>");
                h.Markup("<div class=\"grid grid-cols-1 gap-4 md:grid-cols-2\">");
                // Without a connection the connect card appears, here always in its highlighted
                // look. From one connection on, the green card takes its place.
                if (d.ConnectionCount <= 0) importBankConnectCard(h, ctx, true);
                else importBankConnectedCard(h, ctx);
                // Highlighted only when there are no connections but transactions exist. A count
                // of 0 with transactions highlights it beside the connect card; a count of 2
                // leaves it neutral beside the green one.
                importBankCSVCard(h, ctx, d.ConnectionCount == 0 && d.HasTransactions);
                h.Markup("</div>");
              });
}

}  // namespace html
