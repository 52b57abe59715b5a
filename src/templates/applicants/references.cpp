/*
 * Draws the reference-check screens by writing HTML into the Html object, from data structs it
 * reads but never changes. The landlord's page branches on IsNew: either a form that creates a
 * card, or the working card, whose forms save the answers and send the e-mail. The referee's page
 * posts to a path built from a token instead of the card's id, using the same "q_" field names.
 * Question keys tie these together: a key names the field, finds the stored answer and, with the
 * card's kind, picks the wording through refQ.
 */
#include "templates/applicants/references.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

constexpr const char* kInput =
    "mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// The comparison is exact, so any status not listed, an empty one included, falls through to grey.
std::string_view statusColor(std::string_view status) {
  if (status == "sent") return "bg-purple-100 text-purple-800";
  if (status == "responded") return "bg-green-100 text-green-800";
  if (status == "completed") return "bg-green-700 text-white";
  return "bg-gray-100 text-gray-800";
}

// The status serves twice, as the colour and as the end of a text key: "sent" gives purple and the
// text of "ref.status.sent". A new status therefore needs a text under that prefix, and stays grey
// until statusColor knows it.
void statusBadge(Html& h, const http::RequestContext& ctx, std::string_view status) {
  h.Markup("<span class=\"rounded-full px-2 py-0.5 text-xs font-medium ")
      .Markup(statusColor(status))
      .Markup("\">")
      .Text(T(ctx, "ref.status." + std::string(status)))
      .Markup("</span>");
}

// Label and input are tied by the id "ref-" plus name, while the posted field keeps the bare name:
// "referee_name" gets the id "ref-referee_name". The hint is placed inside the label, so it
// becomes part of the field's accessible name. maxLength is a limit in the browser only; a handler
// can't rely on it.
void textField(Html& h, std::string_view type, std::string_view name, std::string_view label, std::string_view value,
               std::string_view hint = {}, int maxLength = 200) {
  const std::string id = "ref-" + std::string(name);
  h.Markup("<div><label class=\"block text-sm font-medium text-gray-800\"").Attr("for", id).Markup(">").Text(label);
  if (!hint.empty()) h.Markup(" <span class=\"font-normal text-gray-600\">").Text(hint).Markup("</span>");
  h.Markup("</label><input")
      .Attr("type", type)
      .Attr("id", id)
      .Attr("name", name)
      .Attr("value", value)
      .Attr("maxlength", std::to_string(maxLength))
      .Markup(" class=\"")
      .Markup(kInput)
      .Markup("\"></div>");
}

// Each input is filled from d, so a refused create can be drawn again with the typed values if the
// handler puts them back into d. ProfileID must be set here, since it is part of the action path.
void createForm(Html& h, const http::RequestContext& ctx, const applicants::ReferenceCardData& d) {
  h.Markup("<form method=\"POST\" class=\"space-y-4 rounded-lg border border-gray-200 bg-white p-4\"")
      .Attr("action", "/app/applicants/" + d.ProfileID + "/reference")
      .Markup(">");
  CSRFField(h, ctx);
  // The action path names the applicant but not the kind of reference, so the kind travels as a
  // hidden field.
  h.Markup("<input type=\"hidden\" name=\"card_type\"").Attr("value", d.CardType).Markup(">");
  textField(h, "text", "subject_name", T(ctx, "ref.subject_name"), d.SubjectName);
  h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
  textField(h, "text", "referee_name", T(ctx, "ref.referee_name"), d.RefereeName);
  // The empty hint is passed only to reach the length argument; textField draws no hint span for
  // it.
  textField(h, "tel", "referee_phone", T(ctx, "ref.referee_phone"), d.RefereePhone, {}, 50);
  h.Markup("</div>");
  textField(h, "email", "referee_email", T(ctx, "ref.referee_email"), d.RefereeEmail, T(ctx, "ref.referee_email_hint"),
            254);
  h.Markup(
       "<button type=\"submit\" class=\"rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
      .Text(T(ctx, "ref.create_card"))
      .Markup("</button></form>");
}

// An empty value draws nothing, so callers can pass each timestamp unconditionally and the card
// lists only the events that have one.
void timeLine(Html& h, std::string_view label, std::string_view value, std::string_view colour) {
  if (value.empty()) return;
  h.Markup("<p class=\"")
      .Markup(colour)
      .Markup("\">")
      .Text(std::string(label) + ": " + std::string(value))
      .Markup("</p>");
}

// Needs d.CardID, which is part of both action paths. Saving and e-mailing are separate forms
// placed one after the other, because HTML forms can't be nested. The e-mail button therefore
// doesn't submit answers or notes typed above it.
void workingCard(Html& h, const http::RequestContext& ctx, const applicants::ReferenceCardData& d) {
  h.Markup(
       "<div class=\"space-y-4 rounded-lg border border-gray-200 bg-white p-4\">"
       "<div class=\"flex flex-wrap items-start justify-between gap-3\"><div><p class=\"text-xs uppercase tracking-wide text-gray-600\">")
      .Text(T(ctx, "ref.referee"))
      .Markup("</p><p class=\"font-medium text-gray-900\">")
      .Text(d.RefereeName)
      .Markup("</p>");
  // With no phone number the link is left out, as a bare "tel:" would dial nothing.
  if (!d.RefereePhone.empty())
    h.Markup("<a class=\"text-2xl font-semibold text-indigo-700 hover:underline\"")
        .URLAttr("href", "tel:" + d.RefereePhone)
        .Markup(">")
        .Text(d.RefereePhone)
        .Markup("</a>");
  h.Markup("</div><div class=\"text-right text-xs\">");
  timeLine(h, T(ctx, "ref.opened"), d.OpenedAt, "text-gray-700");
  timeLine(h, T(ctx, "ref.completed"), d.CompletedAt, "text-green-800");
  timeLine(h, T(ctx, "ref.emailed"), d.SentAt, "text-purple-800");
  timeLine(h, T(ctx, "ref.responded"), d.RespondedAt, "text-green-800");
  h.Markup("<p class=\"mt-1\">");
  statusBadge(h, ctx, d.Status);
  h.Markup("</p></div></div>");

  h.Markup("<form method=\"POST\" class=\"space-y-3\"")
      .Attr("action", "/app/reference/" + d.CardID + "/save")
      .Markup(">");
  CSRFField(h, ctx);
  // QuestionKeys decides which questions appear and in what order. An answer stored under a key
  // that isn't in the list is not drawn, and so is not posted back by this form.
  for (const auto& key : d.QuestionKeys) {
    const std::string id = "q_" + key;
    // find leaves the const map alone and lets a question without an answer show an empty box.
    auto it = d.Answers.find(key);
    h.Markup("<div><label class=\"block text-sm font-medium text-gray-800\"")
        .Attr("for", id)
        .Markup(">")
        .Text(refQ(ctx, d.CardType, key))
        .Markup("</label><textarea rows=\"2\" maxlength=\"5000\"")
        .Attr("id", id)
        .Attr("name", id)
        .Markup(" class=\"")
        .Markup(kInput)
        .Markup("\">")
        .Text(it == d.Answers.end() ? std::string() : it->second)
        .Markup("</textarea></div>");
  }
  // The notes and both submit buttons belong to the save form. A browser sends mark_complete only
  // for the button that was pressed, so one action receives "0" for a draft and "1" for
  // completion.
  h.Markup("<div><label for=\"ref-notes\" class=\"block text-sm font-medium text-gray-800\">")
      .Text(T(ctx, "ref.notes"))
      .Markup("</label><textarea id=\"ref-notes\" name=\"notes\" rows=\"3\" maxlength=\"10000\" class=\"")
      .Markup(kInput)
      .Markup("\">")
      .Text(d.Notes)
      .Markup(
          "</textarea></div><div class=\"flex flex-wrap gap-2\">"
          "<button type=\"submit\" name=\"mark_complete\" value=\"0\" class=\"rounded-md border border-gray-300 bg-white px-4 py-2 text-sm font-medium text-gray-800 hover:bg-gray-50\">")
      .Text(T(ctx, "ref.save_draft"))
      .Markup(
          "</button><button type=\"submit\" name=\"mark_complete\" value=\"1\" class=\"rounded-md bg-green-700 px-4 py-2 text-sm font-medium text-white hover:bg-green-800\">")
      .Text(T(ctx, "ref.mark_complete"))
      .Markup("</button></div></form>");

  // Once the referee has answered or the card is complete there is nothing left to ask for. A card
  // with status "sent" still gets the button, so the e-mail can be requested again.
  if (d.Status != "responded" && d.Status != "completed") {
    h.Markup("<form method=\"POST\" class=\"space-y-2 border-t border-gray-200 pt-4\"")
        .Attr("action", "/app/reference/" + d.CardID + "/send-email")
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<p class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "ref.email_instead"))
        .Markup(
            "</p><button type=\"submit\" class=\"rounded-md bg-purple-700 px-4 py-2 text-sm font-medium text-white hover:bg-purple-800\">")
        .Text(T(ctx, "ref.send_email_btn"))
        .Markup("</button></form>");
  }
  h.Markup("</div>");
}

}  // namespace

// The working card and the referee's page both take their wording from here, so landlord and
// referee read the same question for the same kind and key. It stands outside the unnamed
// namespace because the header declares it.
std::string refQ(const http::RequestContext& ctx, std::string_view kind, std::string_view key) {
  return T(ctx, "ref.q." + std::string(kind) + "." + std::string(key));
}

void ReferenceCardPage(Html& h, const http::RequestContext& ctx, const applicants::ReferenceCardData& d) {
  const std::string title = T(ctx, "ref.card." + d.CardType);
  // The lambdas capture by reference and use title and d, so they must run before this function
  // returns. Their own h parameter hides the outer one, which makes the output go to the Html
  // object the layout hands in.
  App(h, ctx, AppArgs{title, "applicants", d.Flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      // The back link needs the applicant's id; without it the header is drawn with no link.
      if (!d.ProfileID.empty())
        h.Markup("<a class=\"text-sm text-indigo-700 hover:underline\"")
            .Attr("href", "/app/applicants/" + d.ProfileID)
            .Markup(">")
            .Text(T(ctx, "ref.back_to_applicant"))
            .Markup("</a>");
    });
    h.Markup("<div class=\"mx-auto max-w-2xl space-y-4 p-4\">");
    if (!d.SubjectName.empty())
      h.Markup("<p class=\"text-sm text-gray-700\">")
          .Text(T(ctx, "ref.checking"))
          .Markup(" <span class=\"font-medium text-gray-900\">")
          .Text(d.SubjectName)
          .Markup("</span></p>");
    if (!d.ErrMsg.empty())
      h.Markup(
           "<p role=\"alert\" data-field-error class=\"rounded-md bg-red-50 p-3 text-sm font-medium text-red-800\">")
          .Text(d.ErrMsg)
          .Markup("</p>");
    // createForm uses ProfileID for its path and workingCard uses CardID, so IsNew must agree with
    // the id that is filled in.
    if (d.IsNew) createForm(h, ctx, d);
    else workingCard(h, ctx, d);
    h.Markup("</div>");
  });
}

// Cards are listed in the order given. The section's id lets a link jump to it with
// "#reference-checks".
void ReferenceChecksSection(Html& h, const http::RequestContext& ctx, std::string_view profileID,
                            const std::vector<applicants::ReferenceCardSummary>& cards) {
  h.Markup(
       "<section id=\"reference-checks\" class=\"rounded-lg border border-gray-200 bg-white p-4\"><h2 class=\"mb-2 text-sm font-semibold uppercase tracking-wide text-gray-700\">")
      .Text(T(ctx, "ref.section_title"))
      .Markup("</h2>");
  // The message comes in addition to the list, which is then an empty ul; the new-card links below
  // are drawn either way.
  if (cards.empty()) h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "ref.no_cards")).Markup("</p>");
  h.Markup("<ul class=\"space-y-2\">");
  for (const auto& c : cards) {
    h.Markup(
         "<li class=\"flex flex-wrap items-center justify-between gap-2 text-sm\"><a class=\"text-indigo-700 hover:underline\"")
        .Attr("href", "/app/reference/" + c.ID)
        .Markup(">")
        .Text(T(ctx, "ref.card." + c.CardType));
    // The separator is tied to the name, so a card without a referee shows its kind alone, with no
    // trailing dash.
    if (!c.RefereeName.empty()) h.Text(" - " + c.RefereeName);
    h.Markup("</a><span class=\"flex items-center gap-2 text-gray-600\"><span>")
        .Text(T(ctx, "ref.mode." + c.Mode) + " · " + c.CreatedAt)
        .Markup("</span>");
    statusBadge(h, ctx, c.Status);
    h.Markup("</span></li>");
  }
  h.Markup("</ul><div class=\"mt-3 flex flex-wrap gap-2\">");
  // Each kind is both the query value and a key suffix: "character" gives "?type=character" and
  // the text "ref.new.character". A kind added here also needs texts under "ref.card." for its
  // title and "ref.q." for its questions.
  for (const char* kind : {"prev_landlord", "employment", "character"})
    h.Markup("<a class=\"rounded-md border border-indigo-200 px-3 py-1.5 text-sm text-indigo-700 hover:bg-indigo-50\"")
        .Attr("href", "/app/applicants/" + std::string(profileID) + "/reference/new?type=" + kind)
        .Markup(">")
        .Text(T(ctx, std::string("ref.new.") + kind))
        .Markup("</a>");
  h.Markup("</div></section>");
}

void ReferenceRespondPage(Html& h, const http::RequestContext& ctx, const applicants::ReferenceRespondData& d) {
  ApplicantBase(h, ctx, T(ctx, "ref.respond.title"), [&](Html& h) {
    h.Markup(
         "<main class=\"mx-auto my-8 w-full max-w-lg px-4\"><div class=\"space-y-4 rounded-xl border border-gray-200 bg-white p-6 shadow-sm\">"
         "<h1 class=\"text-xl font-semibold text-gray-900\">")
        .Text(T(ctx, "ref.respond.title"))
        .Markup("</h1>");
    // A second answer is not offered: the status text replaces the form. The return leaves only
    // the lambda, so this branch has to close the div and main opened above, which the normal path
    // does at its end.
    if (d.AlreadyResponded) {
      h.Markup("<p role=\"status\" class=\"text-green-800\">")
          .Text(T(ctx, "ref.respond.already"))
          .Markup("</p></div></main>");
      return;
    }
    // The token in the action path is what ties the post to a reference; the form itself writes no
    // card id.
    h.Markup("<p class=\"text-gray-700\">")
        .Text(T(ctx, "ref.respond.intro"))
        .Markup(" <span class=\"font-medium text-gray-900\">")
        .Text(d.SubjectName)
        .Markup("</span>.</p><form method=\"POST\" class=\"space-y-4\"")
        .Attr("action", "/reference/respond/" + d.Token)
        .Markup(">");
    CSRFField(h, ctx);
    if (!d.ErrMsg.empty())
      h.Markup("<p role=\"alert\" data-field-error class=\"text-sm font-medium text-red-700\">")
          .Text(d.ErrMsg)
          .Markup("</p>");
    // Same field names as on the working card, but each box is required here, while the landlord
    // may save a draft with gaps. Text from d.Answers is put back, so a refused post need not cost
    // the referee the typed answers.
    for (const auto& key : d.QuestionKeys) {
      const std::string id = "q_" + key;
      auto typed = d.Answers.find(key);
      h.Markup("<div><label class=\"block text-sm font-medium text-gray-800\"")
          .Attr("for", id)
          .Markup(">")
          .Text(refQ(ctx, d.CardType, key))
          .Markup("</label><textarea rows=\"2\" required maxlength=\"5000\"")
          .Attr("id", id)
          .Attr("name", id)
          .Markup(" class=\"")
          .Markup(kInput)
          .Markup("\">")
          .Text(typed == d.Answers.end() ? std::string() : typed->second)
          .Markup("</textarea></div>");
    }
    h.Markup(
         "<button type=\"submit\" class=\"w-full rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "ref.respond.submit"))
        .Markup("</button><p class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "ref.respond.privacy"))
        .Markup("</p></form></div></main>");
  });
}

// Takes only the request context, so the page shows nothing about the applicant or the answers.
// The tick is hidden from screen readers because the heading already says it.
void ReferenceRespondThanksPage(Html& h, const http::RequestContext& ctx) {
  ApplicantBase(h, ctx, T(ctx, "ref.respond.thanks_title"), [&](Html& h) {
    h.Markup(
         "<main class=\"mx-auto my-8 w-full max-w-lg px-4\"><div class=\"space-y-3 rounded-xl border border-gray-200 bg-white p-6 text-center shadow-sm\">"
         "<p aria-hidden=\"true\" class=\"text-4xl text-green-700\">&#10003;</p><h1 class=\"text-xl font-semibold text-gray-900\">")
        .Text(T(ctx, "ref.respond.thanks_title"))
        .Markup("</h1><p class=\"text-gray-700\">")
        .Text(T(ctx, "ref.respond.thanks_body"))
        .Markup("</p></div></main>");
  });
}

}  // namespace html
