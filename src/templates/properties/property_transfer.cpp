// Transfer pages and mails; every value is escaped, the mails are English.
#include "templates/properties/property_transfer.h"

#include "mailer/wording.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// The context is built once, on the first call, and every later lookup gets a reference to that
// same object. Only the locale is filled in, so it serves for looking up wording and carries no
// session or request to read from.
const http::RequestContext& english() {
  static const http::RequestContext ctx = [] {
    http::RequestContext c;
    c.locale = "en";
    return c;
  }();
  return ctx;
}

// Mail wording goes through here and not through the context of whoever triggers the mail, so a
// sender browsing in another language still sends an English one.
std::string en(std::string_view key) { return T(english(), key); }

// One white card on a grey page: label, heading, then the body's markup.
std::string mailDocument(std::string_view label, std::string_view heading, const Component& body,
                         std::string_view footer, std::string_view appDomain) {
  // The mail is written into a buffer of its own, unlike the pages, which write into the caller's
  // Html; take() hands the finished string out at the end. Styles sit inline on each element
  // because many mail programs drop style sheets, so a new element needs its own style attribute.
  Html h;
  h.Markup("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>").Text(heading);
  h.Markup(
      "</title></head><body style=\"margin:0;background:#f3f4f6;font-family:Arial,sans-serif;color:#111827\">"
      "<div style=\"max-width:560px;margin:24px auto;background:#ffffff;border:1px solid #e5e7eb;border-radius:12px;"
      "padding:28px\"><p style=\"margin:0;font-size:12px;letter-spacing:1px;text-transform:uppercase;color:#6b7280\">");
  h.Text(label).Markup("</p><h1 style=\"margin:6px 0 18px;font-size:20px\">").Text(heading).Markup("</h1>");
  // The body is written between the heading and the footer rule, inside the open card div. It has
  // to close every tag it opens, or the footer ends up inside its last element.
  h.Render(body);
  h.Markup(
      "<hr style=\"border:none;border-top:1px solid #e5e7eb;margin:24px 0 12px\"><p style=\"font-size:12px;color:#6b7280\">");
  h.Text(footer);
  // Expects a bare host name, because the scheme is put in front here. An empty one leaves out
  // both the dash and the link, and the footer text stands alone.
  if (!appDomain.empty())
    h.Markup(" - <a style=\"color:#6b7280\"")
        .URLAttr("href", "https://" + std::string(appDomain))
        .Markup(">")
        .Text(appDomain)
        .Markup("</a>");
  h.Markup("</p></div></body></html>");
  return h.take();
}

// A link styled as a button, since forms and scripts are unreliable in mail. The href has to be a
// complete address: a mail has no page against which a relative path could be resolved. Nothing
// here tests for an empty one, so a caller with an optional link tests it first.
void mailButton(Html& h, std::string_view href, std::string_view label) {
  h.Markup(
       "<p style=\"margin:24px 0\"><a style=\"background:#4f46e5;color:#ffffff;padding:12px 20px;border-radius:8px;"
       "text-decoration:none;font-weight:bold\"")
      .URLAttr("href", href)
      .Markup(">")
      .Text(label)
      .Markup("</a></p>");
}

}  // namespace

// Shows one of two states inside the same card: the open invitation with its cancel button, or the
// form for a new one. An error message, if there is one, stands above the card in both states.
void PropertyTransferPage(Html& h, const http::RequestContext& ctx, const PropertyTransferData& d) {
  // The back link and both form actions are built on this path: "/summary", "/transfer" and
  // "/transfer/cancel" under the property.
  std::string base = "/app/properties/" + d.PropertyID;
  App(h, ctx, {.title = T(ctx, "ll.transfer.title"), .active = "properties"}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.transfer.title"), [&](Html& h) {
      h.Markup("<a data-smart-back class=\"text-sm text-gray-600 hover:text-gray-800\"")
          .URLAttr("href", base + "/summary");
      h.Markup(">").Text(T(ctx, "ll.props.back_to_property")).Markup("</a>");
    });
    if (!d.FlashErr.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
          .Text(d.FlashErr)
          .Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\" id=\"transfer-card\">");
      // The pending transfer's ID is the only switch between the two states. While it is set the
      // form is not rendered at all, so the page offers no second invitation until the first is
      // gone; the other Pending fields are read only in this branch.
      if (!d.PendingTransferID.empty()) {
        h.Markup("<h2 class=\"text-lg font-semibold text-amber-800\">&#9888; ")
            .Text(T(ctx, "ll.transfer.pending_heading"));
        h.Markup("</h2><p class=\"mt-2 text-sm text-gray-700\">")
            .Text(T(ctx, "ll.transfer.pending_desc"))
            .Markup(" <b>");
        // One sentence is put together from the address in bold, a full stop, the translated lead
        // and the date. The date arrives already worded, so "5 Mar 2026" is printed as it is with
        // a closing full stop.
        h.Text(d.PendingToEmail)
            .Markup("</b>. ")
            .Text(T(ctx, "ll.transfer.pending_expires") + " " + d.PendingExpiresAt + ".");
        // Cancelling changes stored state, so it is a post with the CSRF field and not a link that
        // a prefetch or a reload could follow.
        h.Markup("</p><form method=\"post\" class=\"mt-4\"").URLAttr("action", base + "/transfer/cancel");
        h.Attr("data-confirm", T(ctx, "ll.transfer.cancel_confirm")).Markup(">");
        CSRFField(h, ctx);
        h.Markup("<button type=\"submit\" class=\"px-4 py-2 text-sm rounded-lg bg-red-600 text-white\">");
        h.Text(T(ctx, "ll.transfer.cancel_btn")).Markup("</button></form>");
      } else {
        h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "ll.transfer.form_heading"));
        h.Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">")
            .Text(T(ctx, "ll.transfer.form_desc_before"))
            .Markup(" <strong>");
        h.Text(d.Address).Markup("</strong> ").Text(T(ctx, "ll.transfer.form_desc_after")).Markup("</p>");
        h.Markup(
            "<div class=\"mt-4 rounded-lg border border-indigo-100 bg-indigo-50 p-3 text-sm text-indigo-900\"><p class=\"font-medium\">");
        h.Text(T(ctx, "ll.transfer.pm_disclosure_title"))
            .Markup("</p><p>")
            .Text(T(ctx, "ll.transfer.pm_disclosure"))
            .Markup("</p></div>");
        // The input names below, to_email, message and include_tenancy, are the keys the browser
        // posts; renaming one means changing the code that reads the post as well.
        h.Markup("<form method=\"post\" id=\"transfer-form\" class=\"mt-4 space-y-4\"")
            .URLAttr("action", base + "/transfer");
        h.Attr("data-confirm", T(ctx, "ll.property.confirm_transfer")).Markup(">");
        CSRFField(h, ctx);
        h.Markup("<div><label for=\"to_email\" class=\"block text-sm font-medium text-gray-700 mb-1\">");
        h.Text(T(ctx, "ll.transfer.buyer_email_label"))
            .Markup(
                "</label><input id=\"to_email\" name=\"to_email\" type=\"email\" required "
                "class=\"w-full rounded-lg border-gray-300\"");
        // Puts back what was typed when a post was refused. On a first visit the value is empty,
        // and the browser then shows the placeholder.
        h.Attr("value", d.TypedEmail)
            .Attr("placeholder", T(ctx, "ll.property.placeholder_buyer_email"))
            .Markup("></div>");
        h.Markup("<div><label for=\"message\" class=\"block text-sm font-medium text-gray-700 mb-1\">");
        h.Text(T(ctx, "ll.transfer.message_label"))
            .Markup(
                "</label><textarea id=\"message\" name=\"message\" rows=\"3\" "
                "class=\"w-full rounded-lg border-gray-300\"");
        // A textarea has no value attribute, so the typed message goes between the tags. It
        // follows the ">" directly, because indentation written there would become part of the
        // message.
        h.Attr("placeholder", T(ctx, "ll.property.placeholder_transfer_notes")).Markup(">").Text(d.TypedMessage);
        h.Markup("</textarea></div>");
        // Offered only when there is a tenancy to hand over. A browser posts nothing for an
        // unticked box, so a missing include_tenancy covers both the unticked box and the property
        // without a tenancy.
        if (d.HasActiveTenancy) {
          h.Markup(
              "<label class=\"flex items-start gap-2 text-sm text-gray-700\"><input type=\"checkbox\" id=\"include_tenancy\" "
              "name=\"include_tenancy\" value=\"true\" checked class=\"mt-1\"><span><span class=\"font-medium\">");
          h.Text(T(ctx, "ll.transfer.include_tenancy_label"))
              .Markup("</span><br>")
              .Text(T(ctx, "ll.transfer.include_tenancy_before"));
          // No space is written between the name and the text after it, so any space or
          // punctuation wanted there has to come from the translation itself.
          h.Markup(" <strong>")
              .Text(d.TenantName)
              .Markup("</strong>")
              .Text(T(ctx, "ll.transfer.include_tenancy_after"));
          h.Markup("</span></label>");
        }
        h.Markup(
             "<div class=\"flex items-center gap-3\"><button type=\"submit\" class=\"px-4 py-2 text-sm rounded-lg "
             "bg-indigo-600 text-white\">")
            .Text(T(ctx, "ll.transfer.send_btn"));
        h.Markup("</button><span class=\"text-xs text-gray-600\">")
            .Text(T(ctx, "ll.transfer.expires_note"))
            .Markup("</span></div></form>");
        h.Markup("<details class=\"mt-6 text-sm text-gray-700\"><summary class=\"cursor-pointer font-medium\">");
        h.Text(T(ctx, "ll.transfer.what_gets_transferred")).Markup("</summary><div class=\"mt-2 space-y-2\">");
        // Takes two translation keys, not finished texts: the first becomes the bold lead, the
        // second the explanation after it.
        auto para = [&](std::string_view lead, std::string_view text) {
          h.Markup("<p><b>").Text(T(ctx, lead)).Markup("</b> ").Text(T(ctx, text)).Markup("</p>");
        };
        para("ll.transfer.with_tenancy", "ll.transfer.with_tenancy_detail");
        para("ll.transfer.without_tenancy", "ll.transfer.without_tenancy_detail");
        para("ll.transfer.stays_with_you", "ll.transfer.stays_with_you_detail");
        // The flag starts out true in the data, so a caller serving another jurisdiction has to
        // clear it to drop this paragraph; the three above are shown everywhere.
        if (d.IsNZ) para("ll.transfer.tenant_notification", "ll.transfer.tenant_notification_detail");
        h.Markup("</div></details>");
      }
      h.Markup("</div>");
    });
  });
}

// Built on Base and not on the App frame, because the reader may arrive from the mail without
// being signed in. Seller, address and scope are shown either way; CanAccept decides whether the
// accept button or the sign-in links follow.
void PropertyTransferAcceptPage(Html& h, const http::RequestContext& ctx, const PropertyTransferAcceptData& d) {
  Base(h, ctx, T(ctx, "transfer.accept.title"), "", [&](Html& h) {
    h.Markup(
        "<main class=\"min-h-screen bg-gray-50 flex flex-col items-center px-4 py-12\"><img src=\"/static/logo.png\" "
        "alt=\"TallowBrook\" class=\"h-10 w-auto\"><h1 class=\"mt-4 text-2xl font-bold text-gray-900\">");
    h.Text(T(ctx, "transfer.accept.heading"))
        .Markup(
            "</h1><div id=\"transfer-accept\" class=\"mt-6 w-full max-w-lg rounded-xl "
            "border border-gray-200 bg-white p-6 text-gray-800\"><p><b>");
    h.Text(d.SellerName).Markup("</b> ").Text(T(ctx, "transfer.accept.is_transferring")).Markup(" <b>").Text(d.Address);
    h.Markup("</b> ").Text(T(ctx, "transfer.accept.to_you")).Markup("</p><p class=\"mt-3\">");
    // Prefix, scope and full stop make one sentence, so the two scope texts have to read as its
    // ending and carry no full stop of their own.
    h.Text(T(ctx, "transfer.accept.includes_prefix") + " " +
           T(ctx, d.IncludesTenancy ? "transfer.accept.includes_full" : "transfer.accept.includes_property_only") +
           ".");
    h.Markup("</p>");
    // The same path is the target of the accept post and the return address in the sign-in links.
    // The token goes in unchanged, as it already has the form it takes in the link.
    std::string path = "/transfer/" + d.URLToken;
    if (d.CanAccept) {
      // Accepting takes a separate post, so merely opening the link, as a mail program's preview
      // may do, does not submit it.
      h.Markup("<form method=\"post\" class=\"mt-6\"").URLAttr("action", path).Markup(">");
      CSRFField(h, ctx);
      h.Markup(
           "<button type=\"submit\" id=\"accept-transfer\" class=\"w-full px-4 py-2 rounded-lg bg-indigo-600 text-white "
           "font-medium\">")
          .Text(T(ctx, "transfer.accept.accept_btn"))
          .Markup("</button></form>");
    } else {
      h.Markup("<p class=\"mt-3 text-sm text-gray-600\">")
          .Text(T(ctx, "transfer.accept.sign_in_prompt"))
          .Markup("</p>");
      // The page's own path travels along as next, so the invitation is not lost on the way
      // through signing in: the token "abc" gives "/login?next=/transfer/abc".
      h.Markup(
           "<div class=\"mt-6 flex flex-col gap-3\"><a class=\"px-4 py-2 rounded-lg bg-indigo-600 text-white text-center "
           "font-medium\"")
          .URLAttr("href", "/login?next=" + path)
          .Markup(">")
          .Text(T(ctx, "transfer.accept.sign_in_btn"));
      h.Markup("</a>");
      // The register page may not be among the routes being served, so the link is written only
      // when the route exists. Sign-in is offered without such a test.
      if (routeExists(ctx, "/register"))
        h.Markup("<a class=\"px-4 py-2 rounded-lg border border-gray-300 text-center text-gray-800\"")
            .URLAttr("href", "/register?next=" + path)
            .Markup(">")
            .Text(T(ctx, "transfer.accept.register_btn"))
            .Markup("</a>");
      h.Markup("</div>");
    }
    h.Markup("</div></main>");
  });
}

// Takes no data about a transfer, so it can be rendered when there is no record to show, and it
// names neither a property nor a seller.
void PropertyTransferExpiredPage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "transfer.expired.title"), "", [&](Html& h) {
    h.Markup(
        "<main class=\"min-h-screen bg-gray-50 flex flex-col items-center px-4 py-12 text-center\"><img src=\"/static/logo.png\" "
        "alt=\"TallowBrook\" class=\"h-10 w-auto\"><h1 class=\"mt-4 text-2xl font-bold text-gray-900\">");
    h.Text(T(ctx, "transfer.expired.heading"))
        .Markup("</h1><p class=\"mt-3 text-gray-700\">")
        .Text(T(ctx, "transfer.expired.body"));
    h.Markup("</p><a href=\"/\" class=\"mt-6 text-indigo-700 underline\">")
        .Text(T(ctx, "transfer.expired.home_link"))
        .Markup("</a></main>");
  });
}

// Fills subject, HTML and plain text from the same arguments. The HTML takes most of its wording
// from translation keys while the scope sentence and the plain text are written out here, so a
// change of wording may have to be made in both places.
MailParts propertyTransferInviteEmail(std::string_view recipientName, std::string_view senderName,
                                      std::string_view address, bool includeTenancy, std::string_view message,
                                      std::string_view acceptURL, std::string_view appDomain) {
  MailParts m;
  std::string heading = en("prop.transfer.invite.email.heading");
  // With the address "12 Elm Street" the subject reads as the heading, then ": 12 Elm Street -
  // TallowBrook".
  m.Subject = heading + ": " + std::string(address) + " - TallowBrook";
  std::string scope =
      includeTenancy ? "This transfer includes the active tenancy, tenant records, documents, and rent payment history."
                     : "This transfer includes the property details only (no tenancy or tenant data).";
  // The body captures heading, scope and the arguments by reference. That holds because
  // mailDocument runs it before returning; it must not be kept for later.
  m.HTML = mailDocument(
      en("prop.transfer.invite.email.label"), heading,
      [&](Html& h) {
        h.Markup("<p>").Text(mailer::greeting("Hi", recipientName)).Markup("</p>");
        h.Markup("<p><b>")
            .Text(senderName)
            .Markup("</b> ")
            .Text(en("prop.transfer.invite.email.initiated"))
            .Markup(" <b>");
        h.Text(address)
            .Markup("</b> ")
            .Text(en("prop.transfer.invite.email.to_you"))
            .Markup("</p><p>")
            .Text(scope)
            .Markup("</p>");
        // The sender's note is optional, and an empty one leaves no empty grey box. The quotation
        // marks are fixed markup around it, while the note itself goes through Text.
        if (!message.empty())
          h.Markup("<p style=\"background:#f3f4f6;padding:12px;border-radius:8px;font-style:italic\">&#34;")
              .Text(message)
              .Markup("&#34;</p>");
        mailButton(h, acceptURL, en("prop.transfer.invite.email.cta"));
        h.Markup("<p style=\"font-size:13px;color:#4b5563\">")
            .Text(en("prop.transfer.invite.email.expires_note"))
            .Markup("</p>");
      },
      en("prop.transfer.invite.email.footer"), appDomain);
  // The plain part serves readers whose mail program shows no HTML. Its 14 days are a literal,
  // whereas the HTML takes its expiry note from a translation, so both have to follow if the
  // lifetime of an invitation changes.
  m.Text = mailer::greeting("Hi", recipientName) + "\n\nProperty transfer from " + std::string(senderName) + ": " +
           std::string(address) + "\n\nAccept: " + std::string(acceptURL) + "\n\nExpires in 14 days.";
  return m;
}

// The date is printed as received in both parts, so the caller words it for reading. Landlord name
// and email are those of the new landlord.
MailParts rtaS48TenantNoticeEmail(std::string_view tenantName, std::string_view address, std::string_view date,
                                  std::string_view landlordName, std::string_view landlordEmail,
                                  std::string_view appDomain) {
  MailParts m;
  std::string heading = en("rta48.email.heading");
  m.Subject = heading + " - " + std::string(address);
  m.HTML = mailDocument(
      en("rta48.email.label"), heading,
      [&](Html& h) {
        if (!tenantName.empty())
          h.Markup("<p>").Text(en("rta48.email.dear") + " " + std::string(tenantName) + ",").Markup("</p>");
        // The sentence runs across several pieces: prefix, date, a comma, the property wording,
        // the address in bold and the closing words. Changing one translation means reading the
        // whole sentence again.
        h.Markup("<p>").Text(en("rta48.email.body_prefix") + " " + std::string(date) + ", " +
                             en("rta48.email.body_property"));
        h.Markup(" <b>").Text(address).Markup("</b> ").Text(en("rta48.email.body_changed")).Markup("</p><p>");
        h.Text(en("rta48.email.new_landlord"))
            .Markup(" <b>")
            .Text(landlordName)
            .Markup("</b>.<br>")
            .Text(en("rta48.email.contact_prefix"));
        // The address is both the link target and the visible text, so a tenant whose device opens
        // no mail program can still copy it.
        h.Markup(" <a")
            .URLAttr("href", "mailto:" + std::string(landlordEmail))
            .Markup(">")
            .Text(landlordEmail)
            .Markup("</a></p>");
        h.Markup("<p style=\"background:#f9fafb;border:1px solid #e5e7eb;padding:12px;border-radius:8px\">");
        h.Text(en("rta48.email.terms_note")).Markup("</p>");
      },
      en("rta48.email.footer"), appDomain);
  // The notice is written out in full here, including the section it is given under, so its
  // content has to be kept in step with the rta48 translations used for the HTML.
  m.Text =
      "Dear " + std::string(tenantName) + ",\n\nAs of " + std::string(date) + ", the landlord of " +
      std::string(address) + " has changed.\nYour new landlord is " + std::string(landlordName) + " (" +
      std::string(landlordEmail) +
      ").\nYour tenancy continues under the same terms.\n\nThis notice is provided under section 48 of the Residential "
      "Tenancies Act 1986.";
  return m;
}

// No recipient name is passed in, so both parts open with a general greeting.
MailParts propertyTransferredEmail(std::string_view address, std::string_view loginURL, std::string_view appDomain) {
  MailParts m;
  std::string heading = en("prop.transfer.accept.email.heading");
  m.Subject = heading + " - TallowBrook";
  m.HTML = mailDocument(
      en("prop.transfer.accept.email.label"), heading,
      [&](Html& h) {
        h.Markup("<p>")
            .Text(en("prop.transfer.accept.email.greeting"))
            .Markup("</p><p>")
            .Text(en("prop.transfer.accept.email.body_prefix"));
        h.Markup(" <b>")
            .Text(address)
            .Markup("</b> ")
            .Text(en("prop.transfer.accept.email.body_suffix"))
            .Markup("</p>");
        // The same test on loginURL governs the button here and the sign-in line in the plain
        // part, so the two agree on whether a link is offered.
        if (!loginURL.empty()) mailButton(h, loginURL, en("prop.transfer.accept.email.cta_login"));
      },
      en("prop.transfer.accept.email.footer"), appDomain);
  // The choice stands in parentheses because + binds tighter than ?:, and its empty branch is a
  // std::string so that both branches have one type.
  m.Text = "Hi there,\n\nA rental property at " + std::string(address) +
           " has been transferred to your TallowBrook account.\n\n" +
           (loginURL.empty() ? std::string() : "Sign in to see it: " + std::string(loginURL) + "\n\n") +
           " - TallowBrook";
  return m;
}

}  // namespace html
