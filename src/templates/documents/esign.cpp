// The e-sign pages and mail bodies.
#include "templates/documents/esign.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Shared by the three fields of the request form and the name field of the tenant's page. It is
// written between the quotes of a class attribute, so it has to stay free of double quotes.
constexpr std::string_view kEsignInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
// The tick is hidden from screen readers, so it needs text beside it that says the same thing;
// each use below is followed by such a sentence. shrink-0 keeps a long sentence from squeezing it
// in its flex row.
constexpr std::string_view kTick =
    "<svg class=\"h-5 w-5 text-green-700 shrink-0\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
    "stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M5 13l4 4L19 7\"/></svg>";

// Writes one label and value as a div holding a dt and a dd, so the caller must have a dl open.
// The callers' lists are two-column grids: wide makes the pair span both columns, and mono sets
// the value in small fixed-width type that may break anywhere, which a long hash needs to stay
// inside the card. An empty value still gives a row, so a caller that wants none has to test
// first. The flags are positional: false, true means wide without mono.
void dlItem(Html& h, std::string_view label, std::string_view value, bool mono = false, bool wide = false) {
  h.Markup(wide ? "<div class=\"col-span-2\">" : "<div>")
      .Markup("<dt class=\"text-gray-600\">")
      .Text(label)
      .Markup(mono ? "</dt><dd class=\"font-mono text-xs break-all text-gray-900\">"
                   : "</dt><dd class=\"text-gray-900\">")
      .Text(value)
      .Markup("</dd></div>");
}

// The lines sit in a details element, which starts closed and opens without any script. The caller
// passes finished text, already translated and joined, and each entry becomes a paragraph of its
// own in the given order.
void techLines(Html& h, const http::RequestContext& ctx, const std::vector<std::string>& lines) {
  h.Markup("<details class=\"text-sm\"><summary class=\"cursor-pointer text-gray-700\">")
      .Text(T(ctx, "ll.esign.tech_details"))
      .Markup("</summary><div class=\"mt-2 font-mono text-xs text-gray-700 space-y-1 break-all\">");
  // An empty vector leaves just the summary with nothing under it.
  for (const auto& l : lines) h.Markup("<p>").Text(l).Markup("</p>");
  h.Markup("</div></details>");
}

}  // namespace

// The landlord's form for starting a request. The name, address and message in d are written back
// into the fields, so the same function serves a first visit, with these empty or prefilled, and a
// return with d.Error set. Both notices above the card are optional and independent of each other.
void ESignInitPage(Html& h, const http::RequestContext& ctx, const ESignInitData& d) {
  // App and PageHeader take the body as a function and call it where it belongs in their own
  // markup. Each lambda's h parameter hides the outer one, so the code inside writes to the page
  // it is handed. The captures are references, which suits calls made while this function is still
  // running.
  App(h, ctx, {.title = T(ctx, "ll.esign.request_title"), .active = "documents"}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.esign.request_title"), [&](Html& h) {
      h.Markup("<a href=\"/app/documents\" class=\"text-sm text-gray-700 hover:text-gray-900\">&larr; ")
          .Text(T(ctx, "ll.esign.back_to_docs"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"max-w-2xl space-y-4\">");
    if (!d.Error.empty())
      h.Markup(
           "<div role=\"alert\" id=\"esign-error\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
           "text-red-800\">")
          .Text(d.Error)
          .Markup("</div>");
    // The notice only links to the request already under way; the form below is written either
    // way. With ActiveRequestID "7" the link goes to /app/esign/7.
    if (!d.ActiveRequestID.empty())
      h.Markup("<div class=\"rounded-lg border border-yellow-200 bg-yellow-50 p-3 text-sm text-yellow-900\">")
          .Text(T(ctx, "ll.esign.active_exists"))
          .Markup(" <a class=\"underline\"")
          .URLAttr("href", "/app/esign/" + d.ActiveRequestID)
          .Markup(">")
          .Text(T(ctx, "ll.esign.view_request"))
          .Markup(" &rarr;</a></div>");
    // The padded div opened first in this card stays open across both lists, the form and the
    // technical details, and is closed at the end of the lambda. Moving a step means keeping each
    // closing tag after the content it encloses.
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6 space-y-6\"><section><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.esign.doc_heading"))
          .Markup("</h2><dl class=\"mt-2 grid grid-cols-2 gap-3 text-sm\">");
      dlItem(h, T(ctx, "ll.esign.lbl_filename"), d.Filename);
      dlItem(h, T(ctx, "ll.esign.lbl_size"), d.SizeText);
      // The hash takes both flags: fixed-width type and the full width of the grid.
      dlItem(h, T(ctx, "ll.esign.lbl_sha256"), d.DocumentHash, true, true);
      h.Markup("</dl></section><section><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.esign.signing_as_landlord"))
          .Markup("</h2><dl class=\"mt-2 grid grid-cols-2 gap-3 text-sm\">");
      dlItem(h, T(ctx, "ll.esign.lbl_name"), d.SignerName);
      dlItem(h, T(ctx, "ll.esign.lbl_email"), d.SignerEmail);
      // The document's ID travels in the address and not in a field: DocumentID "42" posts to
      // /app/documents/42/esign. The signer shown above is display only, with no input that would
      // send it.
      h.Markup("</dl></section><form method=\"POST\" class=\"space-y-4\" id=\"esign-form\"")
          .URLAttr("action", "/app/documents/" + d.DocumentID + "/esign")
          .Markup(">");
      // This has to come after the form tag and before its end, or the browser would not send the
      // field with the post.
      CSRFField(h, ctx);
      h.Markup("<h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.esign.countersigner_heading"))
          .Markup("</h2>");
      // The group's first argument is the same string as the input's id; change the two together.
      // The name attribute is what the posted value arrives under.
      FormGroup(h, "tenant_name", T(ctx, "ll.esign.lbl_legal_name"), [&](Html& h) {
        h.Markup("<input type=\"text\" id=\"tenant_name\" name=\"tenant_name\" required autocomplete=\"off\"")
            .Attr("value", d.TenantName)
            .Attr("placeholder", T(ctx, "ll.esign.placeholder_name"))
            .Markup(" class=\"")
            .Markup(kEsignInput)
            .Markup("\">");
      });
      // The input is of type text, so the browser insists only that it is filled in and does not
      // check the form of an address. The hint's id must match aria-describedby, which is how a
      // screen reader ties the two together.
      FormGroup(h, "tenant_email", T(ctx, "ll.esign.lbl_email_addrs"), [&](Html& h) {
        h.Markup(
             "<input type=\"text\" id=\"tenant_email\" name=\"tenant_email\" required aria-describedby=\"email-hint\"")
            .Attr("value", d.TenantEmail)
            .Attr("placeholder", T(ctx, "ll.esign.placeholder_email"))
            .Markup(" class=\"")
            .Markup(kEsignInput)
            .Markup("\"><p id=\"email-hint\" class=\"mt-1 text-xs text-gray-600\">")
            .Text(T(ctx, "ll.esign.email_hint"))
            .Markup("</p>");
      });
      // The one optional field: it has no required attribute. A textarea takes its starting value
      // from its content and not from a value attribute, so the message is written between the
      // tags, with no space or line break around it that would become part of the text.
      FormGroup(h, "message", T(ctx, "ll.esign.lbl_message"), [&](Html& h) {
        h.Markup("<textarea id=\"message\" name=\"message\" rows=\"3\"")
            .Attr("placeholder", T(ctx, "ll.esign.placeholder_message"))
            .Markup(" class=\"")
            .Markup(kEsignInput)
            .Markup("\">")
            .Text(d.Message)
            .Markup("</textarea>");
      });
      // The sentence in the translation has markup of its own, so it is written through Raw. The
      // signer's name and address are therefore escaped before Tf puts them in; without that, a
      // "<" in a name would be read as part of the page. The box is required and always starts
      // unticked, so consent has to be given again after an error.
      h.Markup(
           "<label class=\"flex items-start gap-3 rounded-lg border border-gray-300 p-3 text-sm text-gray-800\">"
           "<input type=\"checkbox\" name=\"consent\" required class=\"mt-1\"><span>")
          .Raw(
              SafeHtml::Trusted(Tf(ctx, "ll.esign.consent_landlord_html", Escape(d.SignerName), Escape(d.SignerEmail))))
          .Markup(
              "</span></label><div class=\"flex justify-end items-center gap-3\">"
              "<a href=\"/app/documents\" class=\"text-sm text-gray-700 hover:underline\">")
          .Text(T(ctx, "btn.cancel"))
          .Markup(
              "</a><button type=\"submit\" class=\"px-4 py-2 bg-indigo-700 text-white text-sm font-medium "
              "rounded-lg hover:bg-indigo-800\">")
          .Text(T(ctx, "ll.esign.sign_send"))
          .Markup("</button></div></form>");
      // This comes after the form's end tag but inside the card, so nothing in it is submitted.
      // The fingerprint is joined to its label to make one line of the five.
      techLines(h, ctx,
                {T(ctx, "ll.esign.algorithm"), T(ctx, "ll.esign.key_fingerprint") + " " + d.Fingerprint,
                 T(ctx, "ll.esign.message_format"), T(ctx, "ll.esign.token_info"), T(ctx, "ll.esign.token_expiry")});
      h.Markup("</div>");
    });
    h.Markup("</div>");
  });
}

// Shows one request in two cards: its details with the signatures so far, then its events. Two
// separate things steer it: the signature IDs decide which signatures are listed, and the status
// "pending" decides whether the waiting line and the buttons can appear.
void ESignStatusPage(Html& h, const http::RequestContext& ctx, const ESignStatusData& d) {
  App(h, ctx, {.title = T(ctx, "ll.esign.status_title"), .active = "documents", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.esign.status_title"), [&](Html& h) {
      h.Markup("<a href=\"/app/documents\" class=\"text-sm text-gray-700 hover:text-gray-900\">&larr; ")
          .Text(T(ctx, "ll.esign.back_to_docs"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"max-w-2xl space-y-4\">");
    Card(h, [&](Html& h) {
      // StatusColor goes into the class attribute as markup, so it must be class names chosen by
      // the program and not text from a user. StatusLabel is the wording shown; comparisons
      // further down use d.Status, which is not displayed.
      h.Markup(
           "<div class=\"p-6 space-y-4\"><div class=\"flex items-center justify-between\">"
           "<h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.esign.signing_ceremony"))
          .Markup("</h2><span id=\"esign-status\" class=\"rounded-full px-3 py-1 text-xs font-medium ")
          .Markup(d.StatusColor)
          .Markup("\">")
          .Text(d.StatusLabel)
          .Markup("</span></div><dl class=\"grid grid-cols-2 gap-3 text-sm\">");
      dlItem(h, T(ctx, "ll.esign.doc_heading"), d.DocumentName);
      dlItem(h, T(ctx, "ll.esign.lbl_created"), d.CreatedAt);
      dlItem(h, T(ctx, "ll.esign.lbl_sha256_short"), d.DocumentHash, true, true);
      dlItem(h, T(ctx, "ll.esign.lbl_tenant"), d.TenantName);
      dlItem(h, T(ctx, "ll.esign.lbl_tenant_email"), d.TenantEmail);
      // Tested here because dlItem would otherwise draw a label with nothing beside it. The
      // message gets the full width but ordinary type.
      if (!d.Message.empty()) dlItem(h, T(ctx, "ll.esign.lbl_message_short"), d.Message, false, true);
      h.Markup("</dl><div class=\"border-t border-gray-200 pt-4 space-y-2 text-sm\">");
      // The signature's ID both shows that it exists and forms the link: LandlordSigID "a1" leads
      // to /verify/a1.
      if (!d.LandlordSigID.empty())
        h.Markup("<p class=\"flex items-center gap-2\">")
            .Markup(kTick)
            .Text(T(ctx, "ll.esign.landlord_signed") + " " + d.LandlordSignedAt)
            .Markup(" <a class=\"text-indigo-700 underline\"")
            .URLAttr("href", "/verify/" + d.LandlordSigID)
            .Markup(">")
            .Text(T(ctx, "ll.esign.lbl_verify"))
            .Markup("</a></p>");
      // A tenant signature is looked for first, so the waiting line appears only while there is
      // none and the request is pending. A request that is neither signed by the tenant nor
      // pending, such as a cancelled one, gets no line here at all.
      if (!d.TenantSigID.empty())
        h.Markup("<p class=\"flex items-center gap-2\">")
            .Markup(kTick)
            .Text(T(ctx, "ll.esign.tenant_signed") + " " + d.TenantSignedAt)
            .Markup(" <a class=\"text-indigo-700 underline\"")
            .URLAttr("href", "/verify/" + d.TenantSigID)
            .Markup(">verify</a></p>");
      else if (d.Status == "pending")
        h.Markup("<p class=\"text-yellow-900\">")
            .Text(Tf(ctx, "ll.esign.awaiting_tenant", d.TokenExpiresAt))
            .Markup("</p>");
      h.Markup("</div>");
      // Resending and cancelling post to different addresses, and HTML does not allow one form
      // inside another, so they are two forms side by side. For RequestID "7" they go to
      // /app/esign/7/resend and /app/esign/7/cancel.
      if (d.Status == "pending") {
        h.Markup("<div class=\"flex gap-3\"><form method=\"POST\"")
            .URLAttr("action", "/app/esign/" + d.RequestID + "/resend")
            .Markup(">");
        // Each of the two forms sends only its own fields, so the CSRF field is written once in
        // each.
        CSRFField(h, ctx);
        h.Markup(
             "<button type=\"submit\" class=\"px-4 py-2 bg-indigo-700 text-white text-sm font-medium rounded-lg "
             "hover:bg-indigo-800\">")
            .Text(T(ctx, "ll.esign.resend_invitation"))
            .Markup("</button></form><form method=\"POST\"")
            .URLAttr("action", "/app/esign/" + d.RequestID + "/cancel")
            .Attr("data-confirm", T(ctx, "ll.esign.confirm_cancel"))
            .Markup(">");
        // Only this second form carries data-confirm, the question to put before a request is
        // cancelled; resending has none.
        CSRFField(h, ctx);
        h.Markup(
             "<button type=\"submit\" class=\"px-4 py-2 bg-red-700 text-white text-sm font-medium rounded-lg "
             "hover:bg-red-800\">")
            .Text(T(ctx, "ll.esign.cancel_request"))
            .Markup("</button></form></div>");
      }
      h.Markup("</div>");
    });
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\"><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.esign.evidence_timeline"))
          .Markup("</h2>");
      // The return leaves this card's lambda and not the whole page, so the padded div is closed
      // here first. Anything added after the list below will be skipped when there are no events.
      if (d.Events.empty()) {
        h.Markup("<p class=\"mt-2 text-sm text-gray-700\">").Text(T(ctx, "ll.esign.no_events")).Markup("</p></div>");
        return;
      }
      h.Markup("<ol class=\"mt-3 space-y-3\" id=\"esign-events\">");
      // Events appear in the order of the vector; no sorting is done here, so the caller settles
      // which comes first.
      for (const auto& e : d.Events) {
        h.Markup(
             "<li class=\"flex gap-3\"><span class=\"mt-1.5 h-2 w-2 rounded-full bg-indigo-500 shrink-0\" "
             "aria-hidden=\"true\"></span><div><p class=\"text-sm text-gray-900\">")
            .Text(e.Label)
            .Markup("</p><p class=\"text-xs text-gray-600\">")
            .Text(e.CreatedAt);
        // The separator belongs to the optional part, so an event without an address reads as its
        // time followed directly by the role in brackets, with no stray dot.
        if (!e.IPAddress.empty()) h.Markup(" &middot; IP: ").Text(e.IPAddress);
        h.Markup(" (").Text(e.ActorRole).Markup(")</p></div></li>");
      }
      h.Markup("</ol></div>");
    });
    h.Markup("</div>");
  });
}

// The page the tenant reaches with a token. It writes the whole HTML document itself instead of
// going through App, so the head, stylesheet and script are all its own. The heading, error box
// and footer appear in each state; between them stands either one short card saying why there is
// nothing to sign, or the full signing card.
void ESignTenantPage(Html& h, const http::RequestContext& ctx, const ESignTenantData& d, std::string_view appDomain) {
  // True in exactly the case where the chain below reaches its last branch, the signing card. A
  // new closed state has to be added in both places, or the page would report a view of a document
  // it does not show.
  const bool open = !d.Cancelled && !d.Expired && !d.Completed;
  // The body tag is left without its closing bracket so that the data-viewed-url attribute can
  // still be added; the bracket is the first character of the next Markup. With Token "t1" an open
  // page carries /esign/t1/viewed there, and a closed one has no such attribute.
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>")
      .Text(T(ctx, "ll.esign.sign_doc_title"))
      .Markup("</title><link rel=\"stylesheet\"")
      .URLAttr("href", staticURL("/static/tailwind.min.css"))
      .Markup("></head><body class=\"bg-gray-100 min-h-screen\"");
  // The page says it was opened by a script's POST: a GET (as mail scanners make) writes nothing.
  if (open) h.Attr("data-viewed-url", "/esign/" + d.Token + "/viewed");
  h.Markup(
       "><main class=\"mx-auto max-w-xl px-4 py-10\"><div class=\"mb-6 text-center\">"
       "<img src=\"/static/logo.png\" alt=\"TallowBrook\" class=\"mx-auto h-10\"><p class=\"mt-2 text-sm text-gray-600\">")
      .Text(T(ctx, "ll.esign.digital_signing"))
      .Markup("</p></div>");
  // Written before the state is looked at, so an error shows above a closed card as well as above
  // the form.
  if (!d.Error.empty())
    h.Markup(
         "<div role=\"alert\" id=\"esign-error\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
         "text-red-800\">")
        .Text(d.Error)
        .Markup("</div>");
  // Draws the card for the three closed states, which differ only in colour, heading and text. The
  // colour is written as markup inside a class attribute, so it is for fixed class names like
  // those passed below.
  auto simple = [&](std::string_view colour, std::string_view heading, std::string_view text) {
    h.Markup("<div class=\"overflow-hidden rounded-xl bg-white shadow\"><div class=\"px-6 py-4 ")
        .Markup(colour)
        .Markup("\"><h1 class=\"text-lg font-semibold\">")
        .Text(heading)
        .Markup("</h1></div><p class=\"p-6 text-sm text-gray-700\">")
        .Text(text)
        .Markup("</p></div>");
  };
  // The first flag that is set wins: with Cancelled and Expired both true, the tenant reads that
  // the request was cancelled. Only when all three are false is the form written.
  if (d.Cancelled)
    simple("bg-gray-100 text-gray-900", T(ctx, "ll.esign.request_cancelled"), T(ctx, "ll.esign.cancelled_msg"));
  else if (d.Expired)
    simple("bg-yellow-100 text-yellow-900", T(ctx, "ll.esign.link_expired"), T(ctx, "ll.esign.expired_msg"));
  else if (d.Completed)
    simple("bg-green-100 text-green-900", T(ctx, "ll.esign.already_signed"), T(ctx, "ll.esign.already_signed_msg"));
  else {
    h.Markup(
         "<div class=\"overflow-hidden rounded-xl bg-white shadow\"><div class=\"bg-indigo-700 px-6 py-4 text-white\">"
         "<h1 class=\"text-lg font-semibold\">")
        .Text(T(ctx, "ll.esign.signature_requested"))
        .Markup("</h1><p class=\"text-sm\">")
        .Text(Tf(ctx, "ll.esign.requested_msg", d.LandlordName))
        .Markup("</p></div><div class=\"p-6 space-y-5\">");
    // The landlord's name is repeated after the quotation to show whose words they are. Without a
    // message the whole quotation is dropped, name included.
    if (!d.Message.empty())
      h.Markup("<blockquote class=\"text-sm italic text-gray-800\">&ldquo;")
          .Text(d.Message)
          .Markup("&rdquo; - ")
          .Text(d.LandlordName)
          .Markup("</blockquote>");
    h.Markup("<section><h2 class=\"text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.esign.doc_heading"))
        .Markup("</h2><dl class=\"mt-2 grid grid-cols-2 gap-3 text-sm\">");
    dlItem(h, T(ctx, "ll.esign.lbl_name"), d.DocumentName, false, true);
    dlItem(h, T(ctx, "ll.esign.lbl_sha256"), d.DocumentHash, true, true);
    h.Markup("</dl>");
    // The link uses the same token as the page. It opens in a new tab, so a name already typed
    // into the form below is not lost by reading the document, and noopener keeps that tab from
    // reaching back to this one.
    if (d.HasDownload)
      h.Markup(
           "<a class=\"mt-2 inline-block text-sm text-indigo-700 underline\" target=\"_blank\" rel=\"noopener\" "
           "id=\"esign-download\"")
          .URLAttr("href", "/esign/" + d.Token + "/download")
          .Markup(">")
          .Text(T(ctx, "ll.esign.download_review"))
          .Markup("</a>");
    h.Markup("</section><section><h2 class=\"text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.esign.landlord_signature"))
        .Markup("</h2><p class=\"mt-1 flex items-center gap-2 text-sm text-gray-800\">");
    // The tick and the signing time depend on the check's result, which the caller has already
    // worked out. Otherwise a plain sentence stands alone, without the tick or a time.
    if (d.LandlordSigValid)
      h.Markup(kTick).Text(T(ctx, "ll.esign.sig_verified") + " - " + Tf(ctx, "ll.esign.signed_at", d.LandlordSignedAt));
    else h.Text(T(ctx, "ll.esign.sig_not_verified"));
    // The form posts to the address with the token in it, for example /esign/t1, and that is how
    // the post names the request; no field repeats it.
    h.Markup("</p></section><form method=\"POST\" class=\"space-y-4\"")
        .URLAttr("action", "/esign/" + d.Token)
        .Markup(">");
    // As in the landlord's forms, the field has to lie inside the form element to be sent.
    CSRFField(h, ctx);
    h.Markup("<h2 class=\"text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.esign.your_signature"))
        .Markup("</h2><p class=\"text-sm text-gray-800\">")
        .Text(T(ctx, "ll.esign.signing_as"))
        .Markup(" <strong>")
        .Text(d.TenantName)
        .Markup("</strong> (")
        .Text(d.TenantEmail)
        .Markup(")</p>");
    // The expected name is shown just above, but the field starts empty and is not refilled after
    // an error: typing the name is the act of signing. The autocomplete value lets the browser
    // offer the person's own name.
    FormGroup(h, "signer_name", T(ctx, "ll.esign.type_name_to_sign"), [&](Html& h) {
      h.Markup("<input type=\"text\" id=\"signer_name\" name=\"signer_name\" required autocomplete=\"name\"")
          .Attr("placeholder", T(ctx, "ll.esign.placeholder_sign_name"))
          .Markup(" class=\"")
          .Markup(kEsignInput)
          .Markup("\">");
    });
    // Built like the landlord's consent: the translated sentence includes markup, so the tenant's
    // name and address are escaped before they are put into it. This box is required and starts
    // unticked too.
    h.Markup(
         "<label class=\"flex items-start gap-3 rounded-lg border border-gray-300 p-3 text-sm text-gray-800\">"
         "<input type=\"checkbox\" name=\"consent\" required class=\"mt-1\"><span>")
        .Raw(SafeHtml::Trusted(Tf(ctx, "ll.esign.consent_tenant_html", Escape(d.TenantName), Escape(d.TenantEmail))))
        .Markup(
            "</span></label><button type=\"submit\" class=\"w-full rounded-lg bg-indigo-700 px-4 py-2 font-semibold "
            "text-white hover:bg-indigo-800\">")
        .Text(T(ctx, "ll.esign.sign_doc_btn"))
        .Markup("</button><p class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "ll.esign.multi_sig_note"))
        .Markup("</p></form>");
    // Four lines here, with the notary and public key lines in place of the landlord's notes on
    // the message format and the token. Tf fills the domain into the last one.
    techLines(h, ctx,
              {T(ctx, "ll.esign.algorithm"), T(ctx, "ll.esign.key_fingerprint") + " " + d.Fingerprint,
               T(ctx, "ll.esign.notary"), Tf(ctx, "ll.esign.public_key", appDomain)});
    h.Markup("</div></div>");
  }
  // Common to all states. The script tag comes last, so the body's attribute and the form already
  // exist when it runs. The domain is copied into a std::string because a string literal cannot be
  // joined to a string_view with a plus sign; appDomain is a bare host name without a scheme.
  h.Markup("<p class=\"mt-8 text-center text-xs text-gray-600\">")
      .Text(T(ctx, "ll.esign.powered_by"))
      .Markup(" <a class=\"underline text-indigo-700\"")
      .URLAttr("href", "https://" + std::string(appDomain))
      .Markup(">TallowBrook</a></p></main><script")
      .URLAttr("src", staticURL("/static/esign.js"))
      .Markup("></script></body></html>");
}

// Builds the invitation as a complete HTML document and returns it as a string. Layout is by
// nested tables and inline styles, since many mail programs ignore stylesheets and newer layout
// rules; changes should keep to that. The wording follows the language of ctx.
std::string ESignInviteEmailHTML(const http::RequestContext& ctx, std::string_view tenantName,
                                 std::string_view landlordName, std::string_view landlordEmail,
                                 std::string_view fileName, std::string_view documentHash, std::string_view message,
                                 std::string_view signURL, std::string_view appDomain) {
  Html h;
  // The logo's cid: address points to a part of the same mail whose Content-ID is logo, so whoever
  // sends this must attach the image under that name, or it will not show.
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" "
       "content=\"width=device-width, initial-scale=1.0\"></head><body style=\"margin:0;padding:0;background:#f9fafb;"
       "font-family:system-ui,-apple-system,sans-serif;color:#333\"><table role=\"presentation\" width=\"100%\" "
       "style=\"background:#f9fafb\"><tr><td align=\"center\" style=\"padding:24px\"><table role=\"presentation\" "
       "width=\"600\" style=\"max-width:600px;width:100%;background:#ffffff;border-radius:12px;border:1px solid #e5e7eb;"
       "overflow:hidden\"><tr><td style=\"padding:24px 24px 0\"><img src=\"cid:logo\" alt=\"TallowBrook\" height=\"40\">"
       "</td></tr><tr><td style=\"padding:24px\"><p style=\"font-size:15px;color:#374151\">")
      .Text(T(ctx, "esign.invite.email.dear"))
      .Markup(" ")
      .Text(tenantName)
      .Markup(",</p><p style=\"font-size:14px;line-height:1.6\"><strong>")
      .Text(landlordName)
      .Markup("</strong> (")
      .Text(landlordEmail)
      .Markup(") ")
      .Text(T(ctx, "esign.invite.email.body"))
      .Markup(
          "</p><table role=\"presentation\" width=\"100%\" style=\"border:1px solid #e5e7eb;border-radius:8px\"><tr>"
          "<td style=\"padding:8px;font-size:13px;color:#6b7280\">")
      .Text(T(ctx, "esign.invite.email.col_doc"))
      .Markup("</td><td style=\"padding:8px;font-size:13px;font-weight:600\">")
      .Text(fileName)
      .Markup("</td></tr><tr><td style=\"padding:8px;font-size:13px;color:#6b7280\">")
      .Text(T(ctx, "esign.invite.email.col_hash"))
      .Markup("</td><td style=\"padding:8px;font-family:monospace;font-size:11px;word-break:break-all\">")
      .Text(documentHash)
      .Markup("</td></tr></table>");
  // The box for the landlord's own words is left out entirely when there are none, so the button
  // follows the document table directly.
  if (!message.empty())
    h.Markup(
         "<div style=\"background:#f0fdfa;border:1px solid #99f6e4;border-radius:8px;padding:12px 16px;margin:16px 0\">"
         "<p style=\"font-size:13px;color:#6b7280;margin:0\">")
        .Text(T(ctx, "esign.invite.email.message_from"))
        .Markup(" ")
        .Text(landlordName)
        .Markup(":</p><p style=\"font-size:14px\">")
        .Text(message)
        .Markup("</p></div>");
  // A mail has no page address to resolve a relative link against, so signURL must be complete,
  // scheme and host included. The footer's link is completed here from the bare domain, which also
  // serves as its visible text.
  h.Markup(
       "<table role=\"presentation\" style=\"margin:20px 0\"><tr><td style=\"background:#0d9488;border-radius:8px;"
       "padding:12px 24px\"><a style=\"color:#ffffff;text-decoration:none;font-weight:600;font-size:15px\"")
      .Attr("href", signURL)
      .Markup(">")
      .Text(T(ctx, "esign.invite.email.cta"))
      .Markup("</a></td></tr></table><p style=\"font-size:12px;color:#9ca3af\">")
      .Text(T(ctx, "esign.invite.email.expires_note"))
      .Markup("</p><p style=\"border-top:1px solid #e5e7eb;padding-top:12px;font-size:12px;color:#9ca3af\">")
      .Text(T(ctx, "esign.invite.email.footer"))
      .Markup(" - <a style=\"color:#0d9488\"")
      .Attr("href", "https://" + std::string(appDomain))
      .Markup(">")
      .Text(appDomain)
      .Markup("</a></p></td></tr></table></td></tr></table></body></html>");
  // take hands over the finished text and ends the use of h; nothing may be written to it
  // afterwards.
  return h.take();
}

namespace {
// The part both completion mails share: the document's hash, then a link for checking each
// signature. Each address is also the link's text, so it can be read and copied where a mail
// program does not make links active. Both must therefore be full addresses.
void completeTail(Html& h, const http::RequestContext& ctx, const ESignCompleteEmailData& d) {
  h.Markup("<p><strong>")
      .Text(T(ctx, "esign.complete.email.sha256"))
      .Markup("</strong><br><code style=\"font-size:12px;word-break:break-all\">")
      .Text(d.DocHash)
      .Markup("</code></p><p><strong>")
      .Text(T(ctx, "esign.complete.email.verify_heading"))
      .Markup("</strong></p><ul><li>")
      .Text(T(ctx, "esign.complete.email.landlord"))
      .Markup(": <a")
      .Attr("href", d.LandlordSigURL)
      .Markup(">")
      .Text(d.LandlordSigURL)
      .Markup("</a></li><li>")
      .Text(T(ctx, "esign.complete.email.tenant"))
      .Markup(": <a")
      .Attr("href", d.TenantSigURL)
      .Markup(">")
      .Text(d.TenantSigURL)
      .Markup("</a></li></ul>");
}
}  // namespace

// The tenant's mail once everyone has signed: greeting, document name, the shared tail, then a
// closing note on verifying. Unlike the invitation this is a fragment, with no doctype, head or
// body of its own, so it also carries no logo.
std::string ESignCompleteTenantEmailBody(const http::RequestContext& ctx, const ESignCompleteEmailData& d) {
  Html h;
  // The greeting and the name are joined before Text, so both pass through the same call. The
  // second paragraph is opened here and closed by the next statement; the two belong together.
  h.Markup("<p>").Text(T(ctx, "esign.complete.email.hi") + " " + d.RecipientName).Markup(",</p><p>");
  h.Text(T(ctx, "esign.complete.email.all_signed")).Markup(" <strong>").Text(d.DocName).Markup("</strong>.</p>");
  completeTail(h, ctx, d);
  h.Markup("<p>").Text(T(ctx, "esign.complete.email.verify_note")).Markup("</p>");
  return h.take();
}

// The landlord's version differs in its wording, with a further sentence after the document's
// name, and in ending at the shared tail without the closing note. RecipientName is whoever this
// mail goes to, so d has to be filled anew for each of the two mails.
std::string ESignCompleteLandlordEmailBody(const http::RequestContext& ctx, const ESignCompleteEmailData& d) {
  Html h;
  h.Markup("<p>").Text(T(ctx, "esign.complete.email.hi") + " " + d.RecipientName).Markup(",</p><p>");
  h.Text(T(ctx, "esign.complete.landlord.email.ceremony_done"))
      .Markup(" <strong>")
      .Text(d.DocName)
      .Markup("</strong>. ")
      .Text(T(ctx, "esign.complete.landlord.email.ceremony_complete"))
      .Markup("</p>");
  // The paragraph above is already closed, as it must be: the tail begins with a paragraph and
  // contains a list, neither of which may stand inside another paragraph.
  completeTail(h, ctx, d);
  return h.take();
}

}  // namespace html
