/*
 * Serves a standalone questionnaire to a visitor who holds a signed link, and stores the answers
 * as one database row. Both handlers recompute the link's token from the instance id, the address
 * and the secret key before doing anything else with them. The page carries those three link
 * values in hidden fields, so the POST can repeat the check without a session. Answers are then
 * checked, the client address is reduced to a keyed hash, and the insert decides between the
 * thank-you page and the not-saved page.
 */
#include "handler/public/exit_survey.h"

#include <algorithm>
#include <array>
#include <optional>

#include "auth/token.h"
#include "handler/input.h"
#include "handler/overlord/exit_survey_token.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/html.h"

namespace handler {
namespace {

// The accepted q1_reason values. The form draws its radio buttons from this list and the POST
// checks against it; each entry also needs a translation key, such as exit_survey.q1_price for
// "price".
constexpr std::array<const char*, 6> kReasons = {"too_complex",        "missing_feature", "found_alternative",
                                                 "no_longer_landlord", "price",           "other"};

// Collects the differences of all bytes before answering, so for equal lengths the time taken does
// not tell where the first mismatch is. The length test must come first, because the loop indexes
// both views by got's size.
bool sameToken(std::string_view got, std::string_view want) {
  if (got.size() != want.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < got.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ want[i]);
  return diff == 0;
}

// The token covers the id and the address exactly as given: changing either, even the letter case
// of the address, makes the link invalid. Empty parts are refused before any token is computed.
bool validLink(const Handler& h, const std::string& lid, const std::string& email, const std::string& token) {
  if (lid.empty() || email.empty() || token.empty()) return false;
  return sameToken(token, exitSurveyToken(lid, email, h.cfg().SecretKey));
}

// Builds the whole page shell and sets status, type and body together; callers only supply what
// goes below the heading. Text and Attr escape their values, while Markup writes as is, so request
// data must go through the first two.
void document(http::Response& res, const http::RequestContext& ctx, const std::string& title, bool viewport,
              const html::Component& body) {
  html::Html out;
  out.Markup("<!DOCTYPE html><html")
      .Attr("lang", ctx.locale.empty() ? "en" : ctx.locale)
      .Markup("><head><meta charset=\"utf-8\">");
  if (viewport) out.Markup("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
  out.Markup("<title>")
      .Text(title)
      .Markup("</title><link rel=\"stylesheet\"")
      .Attr("href", html::staticURL("/static/tailwind.min.css"))
      .Markup(
          "></head><body class=\"bg-gray-100 min-h-screen\"><main class=\"max-w-xl mx-auto px-4 py-10\">"
          "<div class=\"bg-white rounded-xl shadow p-6\"><h1 class=\"text-2xl font-bold text-gray-900 mb-3\">")
      .Text(title)
      .Markup("</h1>");
  body(out);
  out.Markup("</div></main></body></html>");
  res.status = 200;
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body = out.str();
}

void message(http::Response& res, const http::RequestContext& ctx, const char* titleKey, const char* bodyKey) {
  document(res, ctx, html::T(ctx, titleKey), false,
           [&](html::Html& h) { h.Markup("<p class=\"text-gray-700\">").Text(html::T(ctx, bodyKey)).Markup("</p>"); });
}

// The link values go back out as hidden inputs, since the form posts to the bare /exit-survey path
// and the POST handler reads them from the body.
void questionnaire(http::Response& res, const http::RequestContext& ctx, const std::string& lid,
                   const std::string& email, const std::string& token) {
  using html::T;
  document(res, ctx, T(ctx, "exit_survey.title"), true, [&](html::Html& h) {
    const char* input = "w-full rounded-md border border-gray-300 px-3 py-2 text-sm";
    h.Markup("<p class=\"text-gray-700 mb-6\">").Text(T(ctx, "exit_survey.intro")).Markup("</p>");
    h.Markup("<form method=\"post\" action=\"/exit-survey\" class=\"space-y-6\">");
    html::CSRFField(h, ctx);
    h.Markup("<input type=\"hidden\" name=\"lid\"").Attr("value", lid).Markup(">");
    h.Markup("<input type=\"hidden\" name=\"email\"").Attr("value", email).Markup(">");
    h.Markup("<input type=\"hidden\" name=\"token\"").Attr("value", token).Markup(">");
    h.Markup("<fieldset><legend class=\"font-medium text-gray-900 mb-2\">").Text(T(ctx, "exit_survey.q1"));
    h.Markup("</legend><div class=\"space-y-1\">");
    for (const char* r : kReasons)
      h.Markup(
           "<label class=\"flex items-center gap-2 text-sm text-gray-800\"><input type=\"radio\" name=\"q1_reason\"")
          .Attr("value", r)
          .Markup("> ")
          .Text(T(ctx, std::string("exit_survey.q1_") + r))
          .Markup("</label>");
    h.Markup("</div></fieldset><div><label for=\"q2_one_thing\" class=\"block font-medium text-gray-900 mb-2\">")
        .Text(T(ctx, "exit_survey.q2"))
        .Markup("</label><input type=\"text\" id=\"q2_one_thing\" name=\"q2_one_thing\" maxlength=\"200\"")
        .Attr("class", input)
        .Attr("placeholder", T(ctx, "exit_survey.q2_placeholder"))
        .Markup("></div><fieldset><legend class=\"font-medium text-gray-900 mb-2\">")
        .Text(T(ctx, "exit_survey.q3"))
        .Markup("</legend><div class=\"flex gap-4 mb-2\">");
    // Offers just the values 1 to 5 that the POST handler keeps as a rating.
    for (int i = 1; i <= 5; ++i)
      h.Markup("<label class=\"flex items-center gap-1 text-sm text-gray-800\"><input type=\"radio\" name=\"q3_nps\"")
          .Attr("value", std::to_string(i))
          .Markup("> ")
          .Text(std::to_string(i))
          .Markup("</label>");
    h.Markup("</div><input type=\"text\" name=\"q3_reason\" maxlength=\"200\"")
        .Attr("class", input)
        .Attr("placeholder", T(ctx, "exit_survey.q3_reason_placeholder"))
        .Attr("aria-label", T(ctx, "exit_survey.q3_reason_placeholder"))
        .Markup("></fieldset><div><label for=\"q4_free\" class=\"block font-medium text-gray-900 mb-2\">")
        .Text(T(ctx, "exit_survey.q4"))
        .Markup("</label><textarea id=\"q4_free\" name=\"q4_free\" maxlength=\"500\" rows=\"3\"")
        .Attr("class", input)
        .Attr("placeholder", T(ctx, "exit_survey.q4_placeholder"))
        .Markup(
            "></textarea></div><button type=\"submit\" class=\"px-4 py-2 rounded-lg bg-indigo-600 text-white "
            "text-sm font-medium hover:bg-indigo-700\">")
        .Text(T(ctx, "exit_survey.submit"))
        .Markup("</button></form>");
  });
}

// A skipped question is stored as NULL, so it can be told apart in queries from a given answer.
store::Arg orNull(const std::string& s) { return s.empty() ? store::Arg(nullptr) : store::Arg(s); }

}  // namespace

void UIExitSurveyPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string lid = req.Query("lid"), email = req.Query("email"), token = req.Query("token");
  if (!validLink(h, lid, email, token)) return res.Error("Invalid link", 400);
  questionnaire(res, req.ctx, lid, email, token);
}

void UIExitSurveyPost(Handler& h, http::Request& req, http::Response& res) {
  std::string lid, email, token, q1, q2, nps, q3, q4;
  // Reading a field can throw when the body cannot be parsed, so all reads sit in one block and no
  // half-read form goes further.
  try {
    lid = req.FormValue("lid");
    email = req.FormValue("email");
    token = req.FormValue("token");
    q1 = req.FormValue("q1_reason");
    q2 = req.FormValue("q2_one_thing");
    nps = req.FormValue("q3_nps");
    q3 = req.FormValue("q3_reason");
    q4 = req.FormValue("q4_free");
  } catch (const std::exception&) {
    return res.Error("bad form", 400);
  }
  if (!validLink(h, lid, email, token)) return res.Error("Invalid link", 400);
  // The question is optional: an empty reason passes and becomes NULL, but a non-empty one must
  // match the list exactly, so "Price" is refused where "price" is accepted.
  if (!q1.empty() && std::find(kReasons.begin(), kReasons.end(), q1) == kReasons.end())
    return res.Error("Invalid q1", 400);
  // The answers as typed or refused: no control character is stored.
  input::Check text;
  // The second string of each entry is the label that opens the refusal message, as in "Anything
  // else: holds a control character".
  text.Text({"q2_one_thing", "What one thing", input::kNotesChars}, q2)
      .Text({"q3_reason", "Reason", input::kNotesChars}, q3)
      .Text({"q4_free", "Anything else", input::kNotesChars}, q4);
  if (text.refusal()) return res.Error(text.refusal()->message, 400);
  std::optional<std::int64_t> rating;
  // Just one digit from 1 to 5 counts: "5" gives '5' - '0' = 5, while "0", "6", "10" and "x" leave
  // the rating unset. A bad rating is dropped without refusing the other answers.
  if (nps.size() == 1 && nps[0] >= '1' && nps[0] <= '5') rating = nps[0] - '0';
  // The bare address: a port would give a new hash on every connection.
  std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  // Keyed with the secret, so the row holds no readable address, yet equal addresses give equal
  // hashes. The 64 hex digits of SHA-256 are cut to the first 32. Changing the key or the cut
  // stops new rows from matching old ones.
  const std::string ipHash = runtime::Hex(auth::HmacSHA256(h.cfg().SecretKey, ip)).substr(0, 32);
  try {
    // The visitor is identified by the link and not by an account, so no owner id is involved
    // here. Nothing in this handler looks for an earlier answer: posting the same link again adds
    // another row. On PostgreSQL the $1::uuid cast makes an id that is no UUID fail here, even
    // with a matching token.
    h.DB->ExecNoRLS(
        "INSERT INTO sh_exit_surveys (instance_record_id, email, q1_reason, q2_one_thing, q3_nps, q3_reason, "
        "q4_free, ip_hash, user_agent) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7, $8, $9)",
        {lid, email, orNull(q1), orNull(q2), rating ? store::Arg(*rating) : store::Arg(nullptr), orNull(q3), orNull(q4),
         ipHash, req.Header("User-Agent")});
  } catch (const std::exception& e) {
    // The cause goes to the log alone; the visitor gets a plain page saying the answers were not
    // saved, which still has status 200.
    logging::Error("exit survey: insert failed", {{"err", e.what()}});
    return message(res, req.ctx, "exit_survey.not_saved_title", "exit_survey.not_saved_body");
  }
  message(res, req.ctx, "exit_survey.thanks_title", "exit_survey.thanks_body");
}

}  // namespace handler
