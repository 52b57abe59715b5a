// Bank-feed components.
#include "templates/banking/bank.h"

#include "jurisdiction/config.h"
#include "templates/helpers.h"

namespace html {
namespace {

// Draws the bank-feed pieces that pages put together: table rows for connections, provider cards
// and the import wizard's choice cards. Rows and provider cards pick their badges and links by
// comparing plain strings, the connection status and the provider name. The wizard cards all go
// through card(), which takes its classes from a CardLook, so they differ only in link, look, icon
// and texts. Times are shown in New Zealand local time through one zone object, created on first
// use and shared by later calls.
const jurisdiction::Zone& nz() {
  static const jurisdiction::Zone z = jurisdiction::Zone::Named("Pacific/Auckland");
  return z;
}

// An unknown provider key is shown as stored. The table cell that holds the result has the CSS
// class capitalize, so a key such as "foo" would appear as "Foo".
std::string providerLabel(const http::RequestContext& ctx, const std::string& p) {
  if (p == "cdr") return T(ctx, "ll.bank.provider_cdr");
  if (p == "asb") return T(ctx, "ll.bank.provider_asb");
  if (p == "akahu") return T(ctx, "ll.bank.provider_legacy");
  return p;
}

// Names the providers that have a consent flow at /app/bank/{name}/start. A new one needs its key
// here, or its unconnected card says "coming soon", and a label in providerLabel.
bool openBanking(const std::string& name) { return name == "cdr" || name == "asb"; }

// Works out the time of day as the distance from local midnight, cut to whole minutes: 14:05:59 on
// the local clock gives "14:05" after the date. Date and hour both come from nz(), so they agree
// around midnight, when the UTC date can differ.
std::string dateTimeText(runtime::TimePoint t) {
  auto local = nz().ToLocal(t);
  // floor rounds down even for times before 1970, so local - day is never negative and stays under
  // 24 hours.
  auto day = std::chrono::floor<std::chrono::days>(local);
  std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  char buf[48];  // room for any two longs, so the compiler sees no truncation
  std::snprintf(buf, sizeof buf, "%02ld:%02ld", long(hms.hours().count()), long(hms.minutes().count()));
  return fmtDate(nz().DateText(t)) + " " + buf;
}

// The frame the three wizard cards share.
struct CardLook {
  // The eight fields are plain pointers and own nothing, so they must point at text that outlives
  // the card() call; the callers here use string literals. Their order matters: look() and
  // importBankConnectedCard fill them by position, and as all have the same type, two swapped
  // values would still compile.
  const char* link;
  const char* card;
  const char* ring;
  const char* tile;
  const char* title;
  const char* body;
  const char* cta;
  const char* badge;  // classes of the badge
};

// The whole card is one link, so nothing inside it may be a link or button of its own. Each fixed
// class list ends in a space before the look's classes are added; without it "focus:ring-offset-2"
// and the first class of look.card would run together into one unknown class.
void card(Html& h, const CardLook& look, const char* iconPath, const std::string& title,
          const std::optional<std::string>& badge, const std::string& body, const std::string& cta) {
  h.Markup("<a")
      .Attr("href", look.link)
      .Attr("class", std::string("block rounded-lg border-2 p-5 focus:outline-none focus:ring-2 focus:ring-offset-2 ") +
                         look.card + " " + look.ring)
      .Markup("><div class=\"flex items-center gap-3\"><div")
      .Attr("class", std::string("flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ") + look.tile)
      .Markup(
          "><svg aria-hidden=\"true\" class=\"h-5 w-5\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
          "viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"")
      .Markup(iconPath)
      .Markup("\"/></svg></div><div><h3")
      .Attr("class", std::string("text-sm font-semibold ") + look.title)
      .Markup(">")
      .Text(title)
      .Markup("</h3>");
  // Only nullopt leaves the badge out; an empty string would still draw an empty pill.
  if (badge)
    h.Markup("<span")
        .Attr("class", std::string("mt-1 inline-block rounded-full px-2 py-0.5 text-xs font-medium ") + look.badge)
        .Markup(">")
        .Text(*badge)
        .Markup("</span>");
  h.Markup("</div></div><p")
      .Attr("class", std::string("mt-3 text-xs ") + look.body)
      .Markup(">")
      .Text(body)
      .Markup("</p>");
  h.Markup("<p")
      .Attr("class", std::string("mt-3 text-xs font-medium ") + look.cta)
      .Markup(">")
      .Text(cta + " \u2192")
      .Markup("</p></a>");
}

// Path data for the single svg in card(), drawn as strokes on its 24 by 24 viewBox. card() writes
// it as markup inside the d attribute, so only fixed text belongs here.
constexpr const char* kBolt = "M13 10V3L4 14h7v7l9-11h-7z";
constexpr const char* kCheck = "M5 13l4 4L19 7";
constexpr const char* kDocPlus =
    "M9 13h6m-3-3v6m5 5H7a2 2 0 01-2-2V5a2 2 0 012-2h5.586a1 1 0 01.707.293l5.414 5.414a1 1 0 01.293.707V19a2 2 0 01-2 2z";

// The badge classes are the same in both looks, though the callers pass a badge only together with
// primary.
CardLook look(const char* link, bool primary) {
  if (primary)
    return {link,
            "border-indigo-500 bg-indigo-50 hover:bg-indigo-100",
            "focus:ring-indigo-500",
            "bg-indigo-600 text-white",
            "text-indigo-900",
            "text-indigo-700",
            "text-indigo-700",
            "bg-indigo-100 text-indigo-800"};
  return {link,
          "border-gray-200 bg-white hover:bg-gray-50",
          "focus:ring-indigo-500",
          "bg-gray-100 text-gray-600",
          "text-gray-900",
          "text-gray-600",
          "text-gray-700",
          "bg-indigo-100 text-indigo-800"};
}

}  // namespace

// The row's id is also the target of its disconnect button below, so the two must change together.
// Both flags test the same status, so at most one is true and the row gets one note and one badge.
void bankConnRow(Html& h, const http::RequestContext& ctx, const BankConnectionView& c) {
  const bool inactive = c.ConnectionStatus == "INACTIVE", revoked = c.ConnectionStatus == "REVOKED";
  h.Markup("<tr").Attr("id", "conn-" + c.ID).Attr("class", "hover:bg-gray-50").Markup(">");
  h.Markup("<td class=\"px-4 py-3\"><div class=\"text-sm font-medium text-gray-900\">").Text(c.DisplayName);
  h.Markup("</div><div class=\"text-xs text-gray-600\">").Text(c.AccountName).Markup("</div>");
  if (inactive)
    h.Markup("<div class=\"text-xs font-medium text-amber-700\">")
        .Text(T(ctx, "ll.bank.inactive_reconnect"))
        .Markup("</div>");
  if (revoked)
    h.Markup("<div class=\"text-xs font-medium text-red-700\">")
        .Text(T(ctx, "ll.bank.revoked_reconnect"))
        .Markup("</div>");
  h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-600 capitalize\">").Text(providerLabel(ctx, c.Provider));
  h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-600\">").Text(fmtDate(nz().DateText(c.ConnectedAt)));
  // A missing sync time gives the "never synced" text. This cell shows date and minutes, while the
  // connected cell before it shows the date alone.
  h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-600\">")
      .Text(c.LastSyncedAt ? dateTimeText(*c.LastSyncedAt) : T(ctx, "ll.bank.never_synced"));
  h.Markup("</td><td class=\"px-4 py-3 text-right\"><div class=\"flex items-center justify-end gap-3\">");
  if (inactive)
    h.Markup("<span class=\"rounded-full bg-amber-100 px-2 py-0.5 text-xs font-medium text-amber-800\">")
        .Text(T(ctx, "ll.bank.inactive"))
        .Markup("</span>");
  else if (revoked)
    h.Markup("<span class=\"rounded-full bg-red-100 px-2 py-0.5 text-xs font-medium text-red-800\">")
        .Text(T(ctx, "ll.bank.revoked"))
        .Markup("</span>");
  else
    h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800\">")
        .Text(T(ctx, "ll.bank.active"))
        .Markup("</span>");
  // Hand-made (Akahu) connections are reconnected on the connect page; the others by consent.
  if (inactive || revoked)
    h.Markup("<a")
        .Attr("href", c.Provider == "akahu" ? std::string("/app/bank/connect") : "/app/bank/" + c.Provider + "/start")
        .Attr("class", "text-xs text-indigo-700 hover:text-indigo-900")
        .Markup(">")
        .Text(T(ctx, "ll.bank.reconnect"))
        .Markup("</a>");
  // The swap mode "delete" makes htmx remove the targeted row after a successful reply, whatever
  // its body holds, so the server need not send a new row. The button type keeps it from
  // submitting a form around it.
  h.Markup("<button type=\"button\"")
      .Attr("hx-delete", "/app/bank/connections/" + c.ID)
      .Attr("hx-target", "#conn-" + c.ID)
      .Attr("hx-swap", "delete")
      .Attr("hx-confirm", T(ctx, "ll.docs.disconnect_confirm"))
      .Attr("class", "text-xs text-red-700 hover:text-red-900")
      .Markup(">")
      .Text(T(ctx, "ll.bank.disconnect"))
      .Markup("</button></div></td></tr>");
}

// connected is tested before the provider's kind, so a connected provider outside openBanking()
// still gets its badge and both actions. The kind matters only for the description and for an
// unconnected card.
void bankProviderCard(Html& h, const http::RequestContext& ctx, const BankProviderView& p, bool connected) {
  h.Markup(
       "<div class=\"flex items-center justify-between rounded-lg border border-gray-200 bg-white p-4\"><div>"
       "<div class=\"text-sm font-medium text-gray-900\">")
      .Text(p.DisplayName)
      .Markup("</div><div class=\"text-xs text-gray-600\">");
  if (openBanking(p.Name)) {
    h.Text(T(ctx, "ll.bank.open_banking_cdr"));
  } else {
    // A space goes before every item but the first: NZ and AU print as "[NZ AU]", and an empty
    // list as "[]".
    std::string list = "[";
    for (size_t i = 0; i < p.Countries.size(); ++i) list += (i ? " " : "") + p.Countries[i];
    h.Text(list + "]");
  }
  h.Markup("</div></div><div class=\"flex items-center gap-3\">");
  if (connected) {
    h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800\">")
        .Text(T(ctx, "ll.bank.connected"))
        .Markup("</span>");
    h.Markup("<a")
        .Attr("href", "/app/bank/" + p.Name + "/start")
        .Attr("class", "text-xs text-indigo-700 hover:text-indigo-900")
        .Markup(">")
        .Text(T(ctx, "ll.bank.add_account"))
        .Markup("</a>");
    h.Markup("<button type=\"button\"")
        .Attr("hx-delete", "/app/bank/" + p.Name + "/all")
        .Attr("hx-confirm", T(ctx, "ll.bank.disconnect_all") + " " + p.DisplayName + "?")
        .Attr("class", "text-xs text-red-700 hover:text-red-900")
        .Markup(">")
        .Text(T(ctx, "ll.bank.disconnect_all"))
        .Markup("</button>");
  } else if (openBanking(p.Name)) {
    h.Markup("<a")
        .Attr("href", "/app/bank/" + p.Name + "/start")
        .Attr("class", "rounded-md bg-indigo-600 px-3 py-1.5 text-xs font-medium text-white hover:bg-indigo-700")
        .Markup(">")
        .Text(T(ctx, "ll.bank.connect_bank"))
        .Markup("</a>");
  } else {
    h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs font-medium text-gray-700\">")
        .Text(T(ctx, "ll.bank.coming_soon"))
        .Markup("</span>");
  }
  h.Markup("</div></div>");
}

// primary switches the look and the badge together, so a highlighted card is also the one marked
// as recommended.
void importBankConnectCard(Html& h, const http::RequestContext& ctx, bool primary) {
  card(h, look("/app/bank/connect", primary), kBolt, T(ctx, "importbank.connect_title"),
       primary ? std::optional(T(ctx, "importbank.recommended")) : std::nullopt, T(ctx, "importbank.connect_body"),
       T(ctx, "importbank.connect_cta"));
}

// Has a look of its own instead of one from look(): green, with a badge in every case, and it
// leads to the bank page rather than to the connect form.
void importBankConnectedCard(Html& h, const http::RequestContext& ctx) {
  const CardLook green{"/app/bank",
                       "border-green-500 bg-green-50 hover:bg-green-100",
                       "focus:ring-green-500",
                       "bg-green-600 text-white",
                       "text-green-900",
                       "text-green-700",
                       "text-green-700",
                       "bg-green-100 text-green-800"};
  card(h, green, kCheck, T(ctx, "importbank.connected_title"), T(ctx, "importbank.connected_badge"),
       T(ctx, "importbank.connected_body"), T(ctx, "importbank.connected_cta"));
}

// Follows the same primary rule as the connect card. The two don't know of each other; the page
// decides which are highlighted.
void importBankCSVCard(Html& h, const http::RequestContext& ctx, bool primary) {
  card(h, look("/app/transactions/import", primary), kDocPlus, T(ctx, "importbank.csv_title"),
       primary ? std::optional(T(ctx, "importbank.recommended")) : std::nullopt, T(ctx, "importbank.csv_body"),
       T(ctx, "importbank.csv_cta"));
}

}  // namespace html
