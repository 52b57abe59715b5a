// The landlord's signing page and the public verification pages (complete documents of their own,
// in English markup with the visitor's texts).
#include "templates/documents/signing.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Renders the landlord's signing form and the public pages that show the outcome of a signature
// check. The signing form sits inside the App layout, while each verification page hands its card
// as a lambda to publicShell, which writes the document around it. No signature is checked here:
// verdicts arrive as flags in the page data, and the code turns them into colours, icons and
// texts. band draws the heading of a result card, and sigRow draws one signature for the two pages
// that list several. Markup is written in order, so each lambda must close the tags it opens
// before it returns.
constexpr std::string_view kShield =
    "<svg class=\"h-6 w-6\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" stroke-width=\"2\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M9 12l2 2 4-4m5.618-4.016A11.955 "
    "11.955 0 0112 2.944a11.955 11.955 0 01-8.618 3.04A12.02 12.02 0 003 9c0 5.591 3.824 10.29 9 11.622 5.176-1.332 9-6.03 "
    "9-11.622 0-1.042-.133-2.052-.382-3.016z\"/></svg>";
constexpr std::string_view kWarn =
    "<svg class=\"h-6 w-6\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" stroke-width=\"2\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M12 9v2m0 4h.01m-6.938 4h13.856c1.54 "
    "0 2.502-1.667 1.732-3L13.732 4c-.77-1.333-2.694-1.333-3.464 0L3.34 16c-.77 1.333.192 3 1.732 3z\"/></svg>";
// Like the shield and the warning sign, this icon names no colour of its own: its stroke is
// currentColor, so it takes the text colour of the band around it. The tick and the cross below
// carry their own colour class, because they stand in rows whose text is of other colours.
constexpr std::string_view kInfo =
    "<svg class=\"h-6 w-6\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" stroke-width=\"2\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M13 16h-1v-4h-1m1-4h.01M21 12a9 9 0 "
    "11-18 0 9 9 0 0118 0z\"/></svg>";
constexpr std::string_view kSigningTick =
    "<svg class=\"h-5 w-5 text-green-700 shrink-0\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
    "stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M9 12l2 2 4-4m6 "
    "2a9 9 0 11-18 0 9 9 0 0118 0z\"/></svg>";
constexpr std::string_view kCross =
    "<svg class=\"h-5 w-5 text-red-700 shrink-0\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
    "stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M10 14l2-2m0 0l2-2m-2 "
    "2l-2-2m2 2l2 2m7-2a9 9 0 11-18 0 9 9 0 0118 0z\"/></svg>";

// A public page: its own document, the logo over a caption, the card(s), the "Verified by" footer.
void publicShell(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view caption,
                 std::string_view appDomain, const Component& body) {
  // These pages do not go through App, so the head, the stylesheet link and the main element are
  // written here. Body and main stay open until the footer call at the end of the function.
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>")
      .Text(title)
      .Markup("</title><link rel=\"stylesheet\"")
      .URLAttr("href", staticURL("/static/tailwind.min.css"))
      .Markup(
          "></head><body class=\"bg-gray-100 min-h-screen\"><main class=\"mx-auto max-w-xl px-4 py-10\">"
          "<div class=\"mb-6 text-center\"><img src=\"/static/logo.png\" alt=\"TallowBrook\" class=\"mx-auto h-10\">"
          "<p class=\"mt-2 text-sm text-gray-600\">")
      .Text(caption)
      .Markup("</p></div>");
  // The page's own card goes between the caption and the footer. A tag left open by the body would
  // swallow the footer.
  h.Render(body);
  // This text is HTML with a %s where the link belongs. It is fetched with plain T, so the
  // placeholder is still in it and is filled in below.
  std::string footer = T(ctx, "ll.signing.verified_by_html");
  // The finished footer is written with Raw, which is why the domain is escaped here, once for the
  // href and once for the visible text.
  std::string link =
      "<a class=\"underline text-indigo-700\" href=\"https://" + Escape(appDomain) + "\">" + Escape(appDomain) + "</a>";
  // The 2 is the length of "%s". Only the first placeholder is replaced, and a translation without
  // one is printed as it is, with no link.
  if (auto at = footer.find("%s"); at != std::string::npos) footer.replace(at, 2, link);
  h.Markup("<p class=\"mt-8 text-center text-xs text-gray-600\">")
      .Raw(SafeHtml::Trusted(footer))
      .Markup("</p></main></body></html>");
}

// Colour and icon are written as markup, so callers pass constants from this file; the heading
// goes through Text and may hold translated or formatted words. The callers set alert for failed
// verdicts and leave it off both for valid results and for a document without signatures, which is
// no failure.
void band(Html& h, std::string_view colour, std::string_view icon, std::string_view heading, bool alert) {
  h.Markup("<div class=\"flex items-center gap-3 px-6 py-4 ").Markup(colour).Markup("\"");
  if (alert) h.Markup(" role=\"alert\"");
  h.Markup(">").Markup(icon).Markup("<h1 class=\"text-lg font-semibold\">").Text(heading).Markup("</h1></div>");
}

// Draws one list item, so the caller must have a ul open. The name, role, time and colour are
// shown in either form; withContact adds the e-mail address, the verdict in words and the link to
// the signature's own page. SignerRole is printed as given, so a raw role name has to be turned
// into a label before the call.
void sigRow(Html& h, const http::RequestContext& ctx, const VerifyDocSig& s, bool withContact) {
  // Valid steers the background, the icon and the data attribute together. The attribute holds
  // true or false whatever the visitor's language, so scripts and tests can read the verdict
  // without parsing translated text.
  h.Markup("<li class=\"flex items-start gap-3 rounded-lg p-3 ")
      .Markup(s.Valid ? "bg-green-50" : "bg-red-50")
      .Markup("\" data-sig-valid=\"")
      .Markup(s.Valid ? "true" : "false")
      .Markup("\">")
      .Markup(s.Valid ? kSigningTick : kCross)
      .Markup("<div class=\"min-w-0\"><p class=\"font-semibold text-gray-900\">")
      .Text(s.SignerName)
      .Markup("</p>");
  if (withContact) h.Markup("<p class=\"text-xs text-gray-600\">").Text(s.SignerEmail).Markup("</p>");
  h.Markup("<p class=\"text-xs text-gray-700\">").Text(s.SignerRole).Markup(" &middot; ").Text(s.SignedAt);
  if (withContact)
    h.Markup(" &middot; <span class=\"")
        .Markup(s.Valid ? "text-green-800" : "text-red-800")
        .Markup("\">")
        .Text(T(ctx, s.Valid ? "ll.signing.valid" : "ll.signing.invalid"))
        .Markup("</span>");
  h.Markup("</p>");
  if (withContact)
    h.Markup("<a class=\"text-xs text-indigo-700 underline\"")
        .URLAttr("href", s.VerifyURL)
        .Markup(">")
        .Text(T(ctx, "ll.signing.view_sig_details"))
        .Markup("</a>");
  h.Markup("</div></li>");
}

}  // namespace

// Relies on T giving back the key itself when there is no such text. The role "tenant" asks for
// "ll.signing.role_tenant"; if the answer equals that key, the general signer label is used
// instead. An unknown role therefore shows a readable word and not a key, and a new role needs
// only a new translation.
std::string sigRoleLabel(const http::RequestContext& ctx, std::string_view role) {
  std::string key = "ll.signing.role_" + std::string(role);
  std::string t = T(ctx, key);
  return t == key ? T(ctx, "ll.signing.role_signer") : t;
}

// AlreadySigned, Notice and CanSign are tested one by one, and none is derived from another here.
// The caller decides the combination: a document with an earlier signature still gets the form
// when CanSign is set, and a page with CanSign off explains itself only if Notice is filled.
void DocumentSignPage(Html& h, const http::RequestContext& ctx, const SigningData& d) {
  App(h, ctx, {.title = T(ctx, "ll.esign.sign_doc_btn"), .active = "documents"}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.esign.sign_doc_btn"));
    h.Markup("<div class=\"max-w-2xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6 space-y-6\">");
      // This box only points to the earlier signature's verification page. It does not end the
      // page, so the details below are shown in this case too.
      if (d.AlreadySigned) {
        h.Markup(
             "<div class=\"rounded-lg border border-green-200 bg-green-50 p-3 text-sm text-green-900\" "
             "id=\"already-signed\"><p class=\"font-medium\">")
            .Text(T(ctx, "ll.signing.doc_already_signed"))
            .Markup("</p><a class=\"underline\"")
            .URLAttr("href", d.AlreadyURL)
            .Markup(">")
            .Text(T(ctx, "ll.signing.view_verification"))
            .Markup("</a></div>");
      }
      h.Markup("<section><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.signing.doc_details"))
          .Markup("</h2><dl class=\"mt-2 grid grid-cols-2 gap-3 text-sm\"><div><dt class=\"text-gray-600\">")
          .Text(T(ctx, "ll.esign.lbl_filename"))
          .Markup("</dt><dd class=\"text-gray-900\">")
          .Text(d.Filename)
          .Markup("</dd></div><div><dt class=\"text-gray-600\">")
          .Text(T(ctx, "ll.esign.lbl_size"))
          .Markup("</dt><dd class=\"text-gray-900\">")
          .Text(d.SizeText)
          .Markup("</dd></div><div class=\"col-span-2\"><dt class=\"text-gray-600\">")
          .Text(T(ctx, "ll.esign.lbl_sha256"))
          .Markup("</dt><dd class=\"font-mono text-xs break-all text-gray-900\">")
          .Text(d.DocumentHash)
          .Markup("</dd></div></dl></section>");
      h.Markup("<section><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.signing.signing_as_heading"))
          .Markup("</h2><dl class=\"mt-2 grid grid-cols-2 gap-3 text-sm\"><div><dt class=\"text-gray-600\">")
          .Text(T(ctx, "ll.esign.lbl_name"))
          .Markup("</dt><dd class=\"text-gray-900\">")
          .Text(d.SignerName)
          .Markup("</dd></div><div><dt class=\"text-gray-600\">")
          .Text(T(ctx, "ll.esign.lbl_email"))
          .Markup("</dt><dd class=\"text-gray-900\">")
          .Text(d.SignerEmail)
          .Markup("</dd></div></dl></section>");
      if (!d.Notice.empty())
        h.Markup(
             "<div role=\"alert\" id=\"cannot-sign\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-3 "
             "text-sm text-amber-900\">")
            .Text(d.Notice)
            .Markup("</div>");
      if (d.CanSign) {
        // The form posts to a path built from DocumentID, and the only fields written here are the
        // token and the consent box. The name and e-mail above are display text and are not sent
        // back.
        h.Markup("<form method=\"POST\" class=\"space-y-4\"")
            .URLAttr("action", "/app/documents/" + d.DocumentID + "/sign")
            .Markup(">");
        // Has to be written between the form tags, or the token would not be sent with the post.
        CSRFField(h, ctx);
        // The required attribute makes the browser hold back the post until the box is ticked; an
        // unticked checkbox sends no consent field at all. The sentence beside it is a translation
        // containing HTML and goes out with Raw, so the name and e-mail are escaped before they
        // are put into it.
        h.Markup(
             "<label class=\"flex items-start gap-3 rounded-lg border border-gray-300 p-3 text-sm text-gray-800\">"
             "<input type=\"checkbox\" name=\"consent\" required class=\"mt-1\"><span>")
            .Raw(
                SafeHtml::Trusted(Tf(ctx, "ll.esign.consent_tenant_html", Escape(d.SignerName), Escape(d.SignerEmail))))
            .Markup(
                "</span></label><div class=\"flex justify-end items-center gap-3\">"
                "<a href=\"/app/documents\" class=\"text-sm text-gray-700 hover:underline\">")
            .Text(T(ctx, "btn.cancel"))
            .Markup(
                "</a><button type=\"submit\" class=\"px-4 py-2 bg-indigo-700 text-white text-sm font-medium "
                "rounded-lg hover:bg-indigo-800\">")
            .Text(T(ctx, "ll.esign.sign_doc_btn"))
            .Markup("</button></div></form>");
      }
      // Stands outside the CanSign block, so the key fingerprint can be read even when there is no
      // form. The last div closed here is the padded one opened at the top of the card.
      h.Markup("<details class=\"text-sm\"><summary class=\"cursor-pointer text-gray-700\">")
          .Text(T(ctx, "ll.esign.tech_details"))
          .Markup("</summary><div class=\"mt-2 font-mono text-xs text-gray-700 space-y-1 break-all\"><p>")
          .Text(T(ctx, "ll.signing.algorithm"))
          .Markup("</p><p>")
          .Text(T(ctx, "ll.signing.key_fingerprint"))
          .Markup(" ")
          .Text(d.Fingerprint)
          .Markup("</p><p>")
          .Text(T(ctx, "ll.signing.message_format"))
          .Markup("</p></div></details></div>");
    });
    h.Markup("</div>");
  });
}

// Shows a single signature. Valid selects the band and, further down, whether the hint about
// checking the file appears; the file name, time and technical values are printed for an invalid
// signature as well, so the visitor can see what was checked.
void VerifyPage(Html& h, const http::RequestContext& ctx, const VerifyData& d, std::string_view appDomain) {
  publicShell(
      h, ctx, T(ctx, "ll.signing.verify_sig_title"), T(ctx, "ll.signing.sig_verification"), appDomain, [&](Html& h) {
        // The message stands in a box of its own above the card. Flash is not printed directly but
        // goes through flashText, which supplies the text for the visitor.
        if (!d.Flash.empty())
          h.Markup(
               "<div class=\"mb-4 rounded-lg border border-green-200 bg-green-50 p-3 text-sm text-green-900\" "
               "id=\"verify-flash\">")
              .Text(flashText(ctx, d.Flash))
              .Markup("</div>");
        h.Markup("<div class=\"overflow-hidden rounded-xl bg-white shadow\">");
        if (d.Valid) band(h, "bg-green-100 text-green-900", kShield, T(ctx, "ll.signing.valid_sig"), false);
        else band(h, "bg-red-100 text-red-900", kWarn, T(ctx, "ll.signing.invalid_sig"), true);
        h.Markup(
             "<div class=\"p-6 space-y-4\"><dl class=\"grid grid-cols-2 gap-4 text-sm\"><div><dt class=\"text-gray-600\">")
            .Text(T(ctx, "ll.signing.lbl_document"))
            .Markup("</dt><dd class=\"font-medium text-gray-900 break-words\">")
            .Text(d.Filename)
            .Markup("</dd></div><div><dt class=\"text-gray-600\">")
            .Text(T(ctx, "ll.signing.lbl_signed"))
            .Markup("</dt><dd class=\"font-medium text-gray-900\" id=\"signed-at\">")
            .Text(d.SignedAt)
            .Markup("</dd></div></dl>");
        h.Markup("<details class=\"text-sm\"><summary class=\"cursor-pointer text-gray-700\">")
            .Text(T(ctx, "ll.signing.crypto_details"))
            .Markup("</summary><div class=\"mt-2 font-mono text-xs text-gray-700 space-y-1 break-all\">");
        // Only the first pair spells out its type; the braces after it take that type from it, so
        // the first entry must keep it if the list is reordered. The values are views of the
        // strings in d, so nothing is copied. The labels are fixed and not translated.
        for (auto [label, value] : {std::pair<std::string_view, std::string_view>{"ID:", d.SignatureID},
                                    {"SHA-256:", d.DocumentHash},
                                    {"Signature:", d.Signature},
                                    {"Nonce:", d.Nonce},
                                    {"Fingerprint:", d.Fingerprint}})
          h.Markup("<p>").Text(label).Markup(" ").Text(value).Markup("</p>");
        h.Markup("<p>").Text(T(ctx, "ll.signing.algorithm")).Markup("</p></div></details>");
        // The sentence says which content the signature holds for, so it needs both a valid
        // verdict and a hash to quote.
        if (d.Valid && !d.DocumentHash.empty()) {
          // Quotes the first 16 characters of the hash, a quarter of a SHA-256 written as 64 hex
          // digits; substr returns a shorter value whole. The full hash is in the details above.
          // The link itself is relative and stays on the current host, while its visible text
          // shows appDomain in front of the path.
          h.Markup("<p class=\"text-sm text-gray-800\">")
              .Text(Tf(ctx, "ll.signing.valid_for_hash", d.DocumentHash.substr(0, 16)))
              .Markup("</p><p class=\"text-sm text-gray-700\">")
              .Text(T(ctx, "ll.signing.verify_doc_hint"))
              .Markup(" <a class=\"underline text-indigo-700\" href=\"/verify/document\">")
              .Text(std::string(appDomain) + "/verify/document")
              .Markup("</a></p>");
        }
        h.Markup("</div></div>");
      });
}

// Serves two states of one page: the upload form, and the results once ShowResults is set. The
// results keep two sources apart: Signatures are the recorded ones and decide the band, while
// Embedded are those found inside the uploaded file and get a section of their own.
void VerifyDocumentPage(Html& h, const http::RequestContext& ctx, const VerifyDocumentData& d,
                        std::string_view appDomain) {
  publicShell(
      h, ctx, T(ctx, "ll.signing.verify_doc_page_title"), T(ctx, "ll.signing.doc_verification"), appDomain,
      [&](Html& h) {
        h.Markup("<div class=\"overflow-hidden rounded-xl bg-white shadow\">");
        if (!d.ShowResults) {
          // The multipart encoding is what makes the browser send the file's content; with the
          // default encoding only its name would be posted.
          h.Markup("<div class=\"bg-indigo-700 px-6 py-4 text-white\"><h1 class=\"text-lg font-semibold\">")
              .Text(T(ctx, "ll.signing.upload_heading"))
              .Markup("</h1></div><div class=\"p-6 space-y-4\"><p class=\"text-sm text-gray-700\">")
              .Text(T(ctx, "ll.signing.upload_desc"))
              .Markup(
                  "</p><form method=\"POST\" action=\"/verify/document\" enctype=\"multipart/form-data\" "
                  "class=\"space-y-3\">");
          CSRFField(h, ctx);
          h.Markup("<label for=\"verify-file\" class=\"sr-only\">")
              .Text(T(ctx, "ll.signing.upload_heading"))
              .Markup(
                  "</label><input id=\"verify-file\" type=\"file\" name=\"file\" required class=\"block w-full text-sm\">"
                  "<p class=\"text-xs text-gray-600\">")
              .Text(T(ctx, "ll.signing.max_file_size"))
              .Markup(
                  "</p><button type=\"submit\" class=\"w-full rounded-lg bg-indigo-700 px-4 py-2 font-semibold "
                  "text-white hover:bg-indigo-800\">")
              .Text(T(ctx, "ll.signing.verify_btn"))
              .Markup("</button></form><p class=\"border-t border-gray-200 pt-4 text-xs text-gray-600\">")
              .Text(T(ctx, "ll.signing.upload_explanation"))
              .Markup("</p></div></div>");
          // Leaves the lambda only, so publicShell still writes the footer. The markup just above
          // has already closed the padded div and the card.
          return;
        }
        const size_t n = d.Signatures.size();
        // The count is tested along with AllValid, so an empty list can never show as authentic,
        // whatever the flag says. With two signatures and AllValid false the band is red; with
        // none it is grey and no alert.
        if (n > 0 && d.AllValid) band(h, "bg-green-100 text-green-900", kShield, T(ctx, "ll.signing.authentic"), false);
        else if (n > 0) band(h, "bg-red-100 text-red-900", kWarn, T(ctx, "ll.signing.sig_failed"), true);
        else band(h, "bg-gray-100 text-gray-900", kInfo, T(ctx, "ll.signing.no_sigs_title"), false);
        h.Markup("<div class=\"p-6 space-y-4\">");
        bool intactInside = false;
        // One embedded signature that is valid and covers the whole file is enough. A valid one
        // covering only part of the file does not count, and an empty list leaves the flag false.
        for (const auto& e : d.Embedded) intactInside = intactInside || (e.Valid && e.WholeFile);
        if (n == 0) {
          h.Markup("<div class=\"text-sm text-gray-700 space-y-2\"><p>")
              .Text(T(ctx, "ll.signing.no_sigs_found"))
              .Markup("</p>");
          // A file whose own signature holds was not modified: only the records' part of the text applies.
          if (!intactInside) h.Markup("<p>").Text(T(ctx, "ll.signing.no_sigs_detail")).Markup("</p>");
          h.Markup("</div>");
        }
        h.Markup("<div><p class=\"text-xs text-gray-600\">")
            .Text(T(ctx, "ll.signing.lbl_doc_hash"))
            .Markup(
                "</p><p class=\"font-mono text-xs break-all rounded bg-gray-50 p-2 text-gray-900\" id=\"upload-hash\">")
            .Text(d.Hash)
            .Markup("</p></div>");
        if (!d.Filename.empty())
          h.Markup("<div><p class=\"text-xs text-gray-600\">")
              .Text(T(ctx, "ll.signing.lbl_uploaded_file"))
              .Markup("</p><p class=\"text-sm text-gray-900\">")
              .Text(d.Filename)
              .Markup("</p></div>");
        // Does not depend on n: a file without any recorded signature can still list embedded
        // ones, so a grey band above a green entry is a possible result.
        if (!d.Embedded.empty()) {
          h.Markup(
               "<section aria-labelledby=\"embedded-heading\"><h2 id=\"embedded-heading\" "
               "class=\"text-sm font-medium text-gray-900\">")
              .Text(T(ctx, "ll.signing.embedded_heading"))
              .Markup("</h2><ul class=\"mt-2 space-y-2\">");
          for (const auto& e : d.Embedded) {
            // Green needs both flags. Valid with WholeFile gives the intact text; Valid alone
            // gives the partial text, on red, because part of the file is not covered; without
            // Valid the text is the broken one, whatever WholeFile says.
            const bool ok = e.Valid && e.WholeFile;
            h.Markup(ok ? "<li class=\"embedded-sig rounded-lg bg-green-50 p-3 text-sm text-green-900\">"
                        : "<li class=\"embedded-sig rounded-lg bg-red-50 p-3 text-sm text-red-900\">")
                .Markup("<p class=\"font-semibold\">")
                .Text(T(ctx, ok        ? "ll.signing.embedded_intact"
                             : e.Valid ? "ll.signing.embedded_partial"
                                       : "ll.signing.embedded_broken"))
                .Markup("</p>");
            // The name is shown for a broken signature too, if there is one.
            if (!e.Name.empty()) h.Markup("<p>").Text(Tf(ctx, "ll.signing.embedded_signer", e.Name)).Markup("</p>");
            // Tests Valid and not ok, so a partial signature still shows its certificate. A broken
            // one shows neither the certificate nor the line about this site's key, even if
            // ThisSiteKey is set.
            if (e.Valid) {
              h.Markup("<p class=\"text-xs\">").Text(Tf(ctx, "ll.signing.embedded_cert", e.Certificate)).Markup("</p>");
              if (e.ThisSiteKey)
                h.Markup("<p class=\"text-xs\">").Text(T(ctx, "ll.signing.embedded_this_site")).Markup("</p>");
            }
            h.Markup("</li>");
          }
          h.Markup("</ul></section>");
        }
        if (n > 0) {
          h.Markup("<p class=\"text-sm font-medium text-gray-900\">")
              .Text(TfCount(ctx, "ll.signing.sigs_found_n", static_cast<long>(n)))
              .Markup("</p><ul class=\"space-y-2\">");
          for (const auto& s : d.Signatures) {
            // The entry in d is const, so a copy takes the translated role. sigRow prints the role
            // unchanged and would otherwise show the raw name.
            VerifyDocSig shown = s;
            shown.SignerRole = sigRoleLabel(ctx, s.SignerRole);
            sigRow(h, ctx, shown, true);
          }
          h.Markup("</ul>");
        }
        // The two divs close the padding and the card, which puts the link below the card. It
        // leads back to the address the upload form posts to.
        h.Markup(
             "</div></div><p class=\"mt-4 text-center text-sm\"><a class=\"text-indigo-700 underline\" "
             "href=\"/verify/document\">")
            .Text(T(ctx, "ll.signing.verify_another"))
            .Markup("</a></p>");
      });
}

// Lists a document's signatures without an upload, so there is no file hash and no embedded
// section. Its rows use the short form of sigRow, which leaves out the e-mail addresses and the
// links to single signatures.
void VerifyDocPage(Html& h, const http::RequestContext& ctx, const VerifyDocData& d, std::string_view appDomain) {
  publicShell(h, ctx, T(ctx, "ll.signing.verify_doc_page_title"), T(ctx, "ll.signing.sig_verification"), appDomain,
              [&](Html& h) {
                h.Markup("<div class=\"overflow-hidden rounded-xl bg-white shadow\">");
                // Handled first, so AllValid is read only when there is at least one signature.
                if (d.Signatures.empty()) {
                  band(h, "bg-gray-100 text-gray-900", kInfo, T(ctx, "ll.signing.no_sigs_title"), false);
                  h.Markup("<p class=\"p-6 text-sm text-gray-700\">")
                      .Text(T(ctx, "ll.signing.not_signed_yet"))
                      .Markup("</p></div>");
                  // The paragraph carries its own padding, so only the card had to be closed
                  // before this return; publicShell goes on with the footer.
                  return;
                }
                // The number in the heading is the size of the whole list, which is right only
                // because this branch needs all of them to be valid. One failing signature among
                // three gives the amber band, with no count; the rows below then show which one it
                // is.
                if (d.AllValid)
                  band(h, "bg-green-100 text-green-900", kShield,
                       Tf(ctx, "ll.signing.valid_sigs_n", static_cast<long>(d.Signatures.size())), false);
                else band(h, "bg-amber-100 text-amber-900", kWarn, T(ctx, "ll.signing.sig_issue"), true);
                h.Markup("<div class=\"p-6 space-y-4\"><div><p class=\"text-xs text-gray-600\">")
                    .Text(T(ctx, "ll.signing.lbl_document"))
                    .Markup("</p><p class=\"font-medium text-gray-900 break-words\">")
                    .Text(d.Filename)
                    .Markup("</p></div><ul class=\"space-y-2 border-t border-gray-200 pt-4\">");
                for (const auto& s : d.Signatures) sigRow(h, ctx, s, false);
                // Closes the list, the padded div and the card, in that order.
                h.Markup("</ul></div></div>");
              });
}

}  // namespace html
