// Reference check cards: the kinds and their questions, the stored answers, the landlord's card
// routes, the questionnaire mail and the referee's token link.
#include "handler/applicants/references.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "auth/input_rules.h"
#include "handler/auth/register.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/portals/applicant_home.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/applicants/references.h"
#include "templates/html.h"

namespace applicants {
namespace {

// The kinds and their questions, in the order in which answers are read and stored. A key is used
// in two more places, as the form field "q_" plus the key and as "key" in the stored answers, so
// renaming one cuts existing answers off from their question. The transparent std::less<> lets a
// string_view be looked up without building a string.
const std::map<std::string, std::vector<std::string>, std::less<>>& questionLists() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> kLists = {
      {"prev_landlord",
       {"tenancy_dates", "weekly_rent", "paid_on_time", "left_clean", "any_damage", "any_complaints", "rent_again"}},
      {"employment",
       {"confirm_employed", "job_title", "employment_type", "length_employed", "income_confirmed", "likely_continue"}},
      {"character", {"how_known", "how_long", "reliability", "recommend"}},
  };
  return kLists;
}

}  // namespace

bool IsReferenceKind(std::string_view kind) { return questionLists().count(kind) > 0; }

// Returns a reference into static data, valid for the life of the program. An unknown kind gets a
// shared empty list instead of a failure, so a card of such a kind has no questions.
const std::vector<std::string>& ReferenceQuestionKeys(std::string_view kind) {
  static const std::vector<std::string> kNone;
  const auto& lists = questionLists();
  auto it = lists.find(kind);
  return it == lists.end() ? kNone : it->second;
}

std::vector<ReferenceAnswer> ReferenceAnswersFromForm(const http::Request& req, std::string_view kind) {
  std::vector<ReferenceAnswer> out;
  // The card's kind decides which fields are read, so extra "q_" fields in a post are ignored. A
  // question gets an entry even when its answer is blank, which keeps the stored array complete
  // and in question order.
  for (const auto& key : ReferenceQuestionKeys(kind)) out.push_back({key, model::TrimSpace(req.FormValue("q_" + key))});
  return out;
}

// One Check runs over the whole set and gives at most one refusal; an empty result means the
// answers may be stored. The field name matches the one the answer was read from, for example
// "q_how_long".
std::optional<handler::input::Refusal> CheckReferenceAnswers(const std::vector<ReferenceAnswer>& answers) {
  handler::input::Check c;
  for (const auto& a : answers) {
    const std::string name = "q_" + a.Key;
    c.Text({name, "Answer", kReferenceAnswerChars}, a.Answer);
  }
  return c.refusal();
}

// The stored form is an array of objects, such as [{"key":"how_long","answer":"5 years"}].
// ordered_json keeps "key" before "answer" as inserted. An empty set becomes "[]".
std::string EncodeReferenceAnswers(const std::vector<ReferenceAnswer>& answers) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const auto& a : answers) {
    nlohmann::ordered_json o;
    o["key"] = a.Key;
    o["answer"] = a.Answer;
    arr.push_back(std::move(o));
  }
  // The replace handler swaps invalid UTF-8 for the replacement character; with the library's
  // default, dump would throw on such bytes and the save would fail.
  return arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Reads leniently, so that a damaged value shows a card with fewer answers instead of an error
// page. If a key occurs twice, the later answer wins.
std::map<std::string, std::string> DecodeReferenceAnswers(std::string_view json) {
  std::map<std::string, std::string> out;
  if (json.empty()) return out;
  // With exceptions turned off, a parse failure gives a discarded value, which is not an array and
  // so ends in the empty map below.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (!doc.is_array()) return out;
  for (const auto& o : doc) {
    // A bad entry is skipped on its own, and the good ones around it are kept.
    if (!o.is_object()) continue;
    auto k = o.find("key"), a = o.find("answer");
    if (k == o.end() || a == o.end() || !k->is_string() || !a->is_string()) continue;
    out[k->get<std::string>()] = a->get<std::string>();
  }
  return out;
}

// Date and clock time must come from the same zone, or they could disagree around midnight: 01:07
// UTC on 5 March 2024 is "05 Mar 2024 14:07" here.
std::string DayMonthYearTime(TimePoint t) {
  if (t == TimePoint{}) return {};
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  const auto local = nz.ToLocal(t);
  // Subtracting the start of the local day leaves the time since midnight. For 14:07 that is 847
  // minutes, split below into 14 and 7; seconds are dropped.
  const auto sinceMidnight = local - std::chrono::floor<std::chrono::days>(local);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(sinceMidnight).count();
  char hm[24];  // room for any two ints, so the compiler sees no truncation
  std::snprintf(hm, sizeof hm, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return DayMonthYear(t) + " " + hm;
}

std::vector<ReferenceCardSummary> LoadReferenceCardsOfProfile(store::Store& db, std::string_view ownerID,
                                                              std::string_view profileID) {
  std::vector<ReferenceCardSummary> out;
  db.WithOwnerRead(ownerID, [&](store::Querier& q) {
    // The owner is in the condition as well as in the WithOwnerRead call, so both must match for a
    // card to be listed. Newest cards come first, with the id as tie-break for equal times.
    auto rows = q.Query(
        "SELECT CAST(id AS TEXT), card_type, status, mode, COALESCE(referee_name, ''), created_at FROM reference_checks "
        "WHERE owner_id = $1 AND tenant_profile_id = $2 ORDER BY created_at DESC, id DESC",
        {store::Arg(std::string(ownerID)), store::Arg(std::string(profileID))});
    while (rows.Next()) {
      ReferenceCardSummary c;
      TimePoint created{};
      rows.Scan(c.ID, c.CardType, c.Status, c.Mode, c.RefereeName, created);
      c.CreatedAt = DayMonthYear(created);
      out.push_back(std::move(c));
    }
  });
  return out;
}

// Empty when the owner has no card with this id, so a card of another owner looks the same as one
// that does not exist. Database errors are thrown on to the handlers, which answer them.
std::optional<ReferenceCardData> loadReferenceCard(store::Store& db, std::string_view ownerID,
                                                   std::string_view cardID) {
  std::optional<ReferenceCardData> out;
  db.WithOwnerRead(ownerID, [&](store::Querier& q) {
    ReferenceCardData d;
    std::string responses;
    TimePoint opened{}, completed{}, sent{}, responded{};
    // Fourteen columns are read into fourteen targets in the same order. COALESCE turns missing
    // text into empty text, and the four times start at zero, which DayMonthYearTime shows as
    // empty.
    if (!q.QueryRow("SELECT card_type, mode, status, COALESCE(subject_name, ''), COALESCE(referee_name, ''), "
                    "COALESCE(referee_phone, ''), COALESCE(referee_email, ''), COALESCE(responses, ''), "
                    "COALESCE(notes, ''), COALESCE(CAST(tenant_profile_id AS TEXT), ''), opened_at, completed_at, "
                    "sent_at, responded_at FROM reference_checks WHERE id = $1 AND owner_id = $2",
                    {store::Arg(std::string(cardID)), store::Arg(std::string(ownerID))})
             .TryScan(d.CardType, d.Mode, d.Status, d.SubjectName, d.RefereeName, d.RefereePhone, d.RefereeEmail,
                      responses, d.Notes, d.ProfileID, opened, completed, sent, responded))
      return;
    d.OwnerID = std::string(ownerID);
    d.CardID = std::string(cardID);
    // The questions follow from the stored kind, so this has to come after the read. The answers
    // are a map by key, and a question without a stored answer simply has no entry.
    d.QuestionKeys = ReferenceQuestionKeys(d.CardType);
    d.Answers = DecodeReferenceAnswers(responses);
    d.OpenedAt = DayMonthYearTime(opened);
    d.CompletedAt = DayMonthYearTime(completed);
    d.SentAt = DayMonthYearTime(sent);
    d.RespondedAt = DayMonthYearTime(responded);
    out = std::move(d);
  });
  return out;
}

// Builds subject and body without sending anything. The names reach the body through Text and the
// links through URLAttr, while Markup carries only the fixed fragments written here; keep that
// split when adding to the mail.
QuestionnaireMail referenceQuestionnaireMail(std::string_view refereeName, std::string_view landlordName,
                                             std::string_view subjectName, std::string_view cardType,
                                             std::string_view respondLink, std::string_view registerLink) {
  constexpr std::string_view en = "en";
  // The names are put through oneLineSubject before use because the applicant's name goes into the
  // Subject header, where a line break would not belong.
  const std::string referee = handler::oneLineSubject(refereeName), landlord = handler::oneLineSubject(landlordName),
                    subject = handler::oneLineSubject(subjectName);
  QuestionnaireMail m;
  // The name is added after a dash only when there is one, so a card without an applicant's name
  // does not end its subject in " - ".
  m.Subject = i18n::T(en, "ref.email.subject") + (subject.empty() ? std::string() : " - " + subject);
  html::Html b;
  b.Markup("<!doctype html><html lang=\"en\"><body style=\"font-family:Arial,sans-serif;color:#374151\"><p>")
      .Text(mailer::greeting(i18n::T(en, "ref.email.greeting"), referee))
      .Markup("</p><p>")
      .Text(i18n::Tf(en, "ref.email.intro", landlord, subject, i18n::T(en, "ref.card." + std::string(cardType))))
      .Markup(
          "</p><p style=\"margin:24px 0\"><a style=\"background:#4f46e5;color:#ffffff;font-weight:bold;"
          "padding:12px 20px;border-radius:6px;text-decoration:none\"")
      .URLAttr("href", respondLink)
      .Markup(">")
      .Text(i18n::T(en, "ref.email.cta"))
      .Markup("</a></p><p style=\"font-size:13px;color:#6b7280\">")
      .Text(i18n::T(en, "ref.email.privacy"))
      .Markup("</p><hr style=\"border:none;border-top:1px solid #e5e7eb\"><p style=\"font-size:13px;color:#9ca3af\">")
      .Text(i18n::T(en, "ref.email.affiliate"))
      .Markup(" <a")
      .URLAttr("href", registerLink)
      .Markup(">")
      .Text(i18n::T(en, "ref.email.affiliate_link"))
      .Markup("</a></p></body></html>");
  m.HTML = b.str();
  return m;
}

}  // namespace applicants

namespace handler {
namespace {

using applicants::TimePoint;

// One wording for an unknown token, an expired one and a failed lookup, so the reply does not tell
// a visitor which of these happened.
constexpr std::string_view kLinkGone = "This reference request link is invalid or has expired.";

void referencesNotFound(http::Response& res) { res.Error("404 page not found", 404); }

// The card id of the path, lower-cased; empty when it is not UUID text.
std::string cardIDOf(const http::Request& req) { return applicants::CanonicalID(req.Param("cardID")); }

// A new card of this kind for the owner's applicant, named as in the profile; cards are made only for an
// applicant whose profile is shared with the owner. Empty once 404 (no live share) or 500 is answered.
std::optional<applicants::ReferenceCardData> newReferenceCard(Handler& h, http::Response& res, const char* where,
                                                              const std::string& owner, const std::string& profile,
                                                              const std::string& kind, TimePoint now) {
  // The name and the permission come from one query. A returned row is itself the proof of a live
  // share, so live is true even when the name is empty. LIMIT 1 suffices, since several live
  // shares of one profile would give the same name.
  std::string name;
  bool live = false;
  try {
    live = h.DB->QueryRowNoRLS(
                   "SELECT COALESCE(NULLIF(p.full_name, ''), p.email, '') FROM profile_shares s JOIN tenant_profiles p "
                   "ON p.id = s.tenant_profile_id WHERE s.tenant_profile_id = $3 AND " +
                       applicants::LiveShareCondition("s", 1, 2) + " LIMIT 1",
                   {store::Arg(owner), store::Arg(applicants::NowArg(now)), store::Arg(profile)})
               .TryScan(name);
  } catch (const std::exception& e) {
    // The where text names the calling route in the log, as both the new and the create route come
    // through here.
    logging::Error(std::string(where) + ": db", {{"err", e.what()}});
    res.Error("database error", 500);
    return std::nullopt;
  }
  if (!live) {
    referencesNotFound(res);
    return std::nullopt;
  }
  applicants::ReferenceCardData d;
  // Nothing is stored yet: the card exists only as data for the form, and its row is inserted by
  // UIReferenceCardCreate.
  d.IsNew = true;
  d.OwnerID = owner;
  d.ProfileID = profile;
  d.CardType = kind;
  d.SubjectName = name;
  d.QuestionKeys = applicants::ReferenceQuestionKeys(kind);
  return d;
}

}  // namespace

// Shows the blank form for a new card. Opening it leaves no trace in the database, so it can be
// reloaded or abandoned freely.
void UIReferenceCardNew(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string profile = applicants::CanonicalID(req.Param("id"));
  if (profile.empty() || owner.empty()) return referencesNotFound(res);
  std::string kind = req.Query("type");
  // A missing or unknown type in the address falls back to the previous-landlord questions instead
  // of an error, since this is only the start of a form.
  if (!applicants::IsReferenceKind(kind)) kind = "prev_landlord";
  const auto d = newReferenceCard(h, res, "UIReferenceCardNew", owner, profile, kind, h.clock().Now());
  // When the result is empty, newReferenceCard has already written the 404 or 500, so nothing more
  // may be sent.
  if (!d) return;
  render(res, req, [&](html::Html& out) { html::ReferenceCardPage(out, req.ctx, *d); });
}

// Checks the form first, then the share, and only then inserts. A refused form is shown again with
// status 422; a stored card leads on to its own page.
void UIReferenceCardCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string profile = applicants::CanonicalID(req.Param("id"));
  if (profile.empty() || owner.empty()) return referencesNotFound(res);
  input::Form in(req);
  const std::string kind = model::TrimSpace(in.Text({"card_type", "Card", 50}));
  // The kind is tested only while no field has been refused, so a refusal of the card_type text
  // itself keeps its own message.
  if (in.ok() && !applicants::IsReferenceKind(kind)) in.Refuse("card_type", "Card: choose a kind of reference check.");
  const std::string subject = model::TrimSpace(
                        in.Text({"subject_name", "Applicant's name", applicants::kReferenceNameChars})),
                    referee =
                        model::TrimSpace(in.Text({"referee_name", "Referee's name", applicants::kReferenceNameChars})),
                    phone = model::TrimSpace(in.Text({"referee_phone", "Referee's phone", input::kPhoneChars}));
  // A refused address becomes an empty string here, so the form shown again takes the typed text
  // from the request instead.
  const std::string email = in.Email({"referee_email", "Referee's e-mail", input::kEmailChars}).value_or("");
  const std::string back = "/app/applicants/" + profile + "?flash=";
  const auto now = h.clock().Now();
  // From here the refusal path also goes through newReferenceCard, so an applicant without a live
  // share gives a 404 even for a form with mistakes.
  if (in.refusal()) {
    // The new card's form again with the message and what was typed; no card is made.
    auto d = newReferenceCard(h, res, "UIReferenceCardCreate", owner, profile,
                              applicants::IsReferenceKind(kind) ? kind : "prev_landlord", now);
    if (!d) return;
    d->SubjectName = input::AsTyped(subject);
    d->RefereeName = input::AsTyped(referee);
    d->RefereePhone = input::AsTyped(phone);
    d->RefereeEmail = input::AsTyped(model::TrimSpace(req.FormValue("referee_email")));
    d->ErrMsg = in.refusal()->message;
    res.status = 422;
    return render(res, req, [&](html::Html& out) { html::ReferenceCardPage(out, req.ctx, *d); });
  }
  const std::string id = runtime::New();
  bool live = false;
  try {
    // The share test and the insert run inside the same WithOwner call, so the card is written
    // only after the share was found live there. The form may have been open for a while, and a
    // share revoked or expired since then stops the insert.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      long n = 0;
      q.QueryRow("SELECT COUNT(*) FROM profile_shares s WHERE s.tenant_profile_id = $3 AND " +
                     applicants::LiveShareCondition("s", 1, 2),
                 {store::Arg(owner), store::Arg(applicants::NowArg(now)), store::Arg(profile)})
          .Scan(n);
      live = n > 0;
      // Leaves only the lambda; the 404 is answered after WithOwner has returned.
      if (!live) return;
      // A new card starts in mode 'onscreen' and status 'open'; sending the questionnaire later
      // changes both. Parameter 9 fills the opened, created and updated times, so the three are
      // equal at the start.
      q.Exec(
          "INSERT INTO reference_checks (id, owner_id, tenant_profile_id, card_type, mode, status, subject_name, "
          "referee_name, referee_phone, referee_email, opened_at, created_at, updated_at) VALUES ($1, $2, $3, $4, "
          "'onscreen', 'open', $5, $6, $7, $8, $9, $9, $9)",
          {store::Arg(id), store::Arg(owner), store::Arg(profile), store::Arg(kind), store::Arg(subject),
           store::Arg(referee), store::Arg(phone), store::Arg(email), store::Arg(now)});
    });
  } catch (const std::exception& e) {
    logging::Error("UIReferenceCardCreate: db", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.could_not_save");
  }
  if (!live) return referencesNotFound(res);
  uiRedirect(res, req, "/app/reference/" + id);
}

// Shows a stored card to its owner. The id is checked for UUID form first, so malformed text in
// the path gets a 404 without a query.
void UIReferenceCardView(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = cardIDOf(req);
  if (id.empty() || owner.empty()) return referencesNotFound(res);
  std::optional<applicants::ReferenceCardData> d;
  try {
    d = applicants::loadReferenceCard(*h.DB, owner, id);
  } catch (const std::exception& e) {
    logging::Error("UIReferenceCardView: db", {{"cardID", id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!d) {
    logging::Info("UIReferenceCardView: not found", {{"cardID", id}});
    return res.Error("not found", 404);
  }
  d->Flash = req.Query("flash");
  // The page holds the referee's contact details and answers, so the browser is told not to keep a
  // copy.
  res.headers.Set("Cache-Control", "no-store");
  render(res, req, [&](html::Html& out) { html::ReferenceCardPage(out, req.ctx, *d); });
}

// Saves the landlord's own notes and answers on a card, and completes the card when asked. The
// form sends the full set of answers, and the save replaces the stored set as a whole, so a field
// left blank overwrites what was there.
void UIReferenceCardSave(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = cardIDOf(req);
  if (id.empty() || owner.empty()) return referencesNotFound(res);
  const std::string back = "/app/reference/" + id + "?flash=";
  input::Form in(req);
  const std::string notes = model::TrimSpace(in.Text({"notes", "Notes", applicants::kReferenceNotesChars}));
  const bool complete = req.FormValue("mark_complete") == "1";
  const auto now = h.clock().Now();
  // The lambda only records what happened; the response is written by the switch below, after the
  // database work has ended. The other routes with an Outcome follow the same pattern.
  enum class Outcome { Saved, NotFound, Refused } outcome = Outcome::Saved;
  // Starts with any refusal of the notes, so that message takes precedence over one about an
  // answer.
  std::optional<input::Refusal> refusal = in.refusal();
  std::vector<applicants::ReferenceAnswer> answers;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::string kind;
      // The kind must be read from the stored card before the answers, because it decides which
      // fields belong to it. This read also settles that the card is the owner's.
      if (!q.QueryRow("SELECT card_type FROM reference_checks WHERE id = $1 AND owner_id = $2",
                      {store::Arg(id), store::Arg(owner)})
               .TryScan(kind)) {
        outcome = Outcome::NotFound;
        return;
      }
      // Answers are collected even when the notes were already refused, so the form shown again
      // can hold everything that was typed.
      answers = applicants::ReferenceAnswersFromForm(req, kind);
      if (!refusal) refusal = applicants::CheckReferenceAnswers(answers);
      if (refusal) {
        outcome = Outcome::Refused;
        return;
      }
      const std::string json = applicants::EncodeReferenceAnswers(answers);
      // COALESCE keeps the first completion time when a completed card is saved again with the
      // mark. A save without the mark leaves the status as it is, so it does not reopen a
      // completed card.
      if (complete)
        q.Exec(
            "UPDATE reference_checks SET responses = $3, notes = $4, status = 'completed', "
            "completed_at = COALESCE(completed_at, $5), updated_at = $5 WHERE id = $1 AND owner_id = $2",
            {store::Arg(id), store::Arg(owner), store::Arg(json), store::Arg(notes), store::Arg(now)});
      else
        q.Exec(
            "UPDATE reference_checks SET responses = $3, notes = $4, updated_at = $5 WHERE id = $1 AND owner_id = $2",
            {store::Arg(id), store::Arg(owner), store::Arg(json), store::Arg(notes), store::Arg(now)});
    });
  } catch (const std::exception& e) {
    logging::Error("UIReferenceCardSave: db", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.could_not_save");
  }
  switch (outcome) {
    case Outcome::NotFound: return res.Error("not found", 404);
    case Outcome::Refused: {
      // The card again (422) with the message and the answers and notes as typed; nothing is saved.
      std::optional<applicants::ReferenceCardData> d;
      try {
        // The card is loaded again for the parts the form does not send, such as the names and
        // times, and the typed answers and notes are then laid over the stored ones.
        d = applicants::loadReferenceCard(*h.DB, owner, id);
      } catch (const std::exception& e) {
        logging::Error("UIReferenceCardSave: db", {{"cardID", id}, {"err", e.what()}});
        return res.Error("database error", 500);
      }
      if (!d) return res.Error("not found", 404);
      for (const auto& a : answers) d->Answers[a.Key] = input::AsTyped(a.Answer);
      d->Notes = input::AsTyped(notes);
      d->ErrMsg = refusal->message;
      res.status = 422;
      res.headers.Set("Cache-Control", "no-store");
      return render(res, req, [&](html::Html& out) { html::ReferenceCardPage(out, req.ctx, *d); });
    }
    case Outcome::Saved: break;
  }
  uiRedirect(res, req, back + "flash.reference_saved");
}

// Mails the questionnaire link to the referee. The card is updated first and the mail goes out
// afterwards in the background, so that the link can be found by the time the referee opens it.
void UIReferenceCardSendEmail(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = cardIDOf(req);
  if (id.empty() || owner.empty()) return referencesNotFound(res);
  const std::string back = "/app/reference/" + id + "?flash=";
  // Nothing is stored unless the mail can go: a transport and a public address for the link.
  std::shared_ptr<mailer::Sender> sender = mailSender(h, "reference_request");
  const std::string base = h.cfg().PublicBase();
  // The raw token goes only into the mailed link; the row gets its SHA-256 digest. The link
  // therefore cannot be rebuilt from the database, and sending again needs a new token.
  const std::string token = runtime::newResponseToken();
  const auto now = h.clock().Now();
  enum class Outcome { Sent, NotFound, NoEmail, NoTransport } outcome = Outcome::Sent;
  std::string kind, email, referee, subject, landlord;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      if (!q.QueryRow("SELECT card_type, COALESCE(referee_email, ''), COALESCE(referee_name, ''), "
                      "COALESCE(subject_name, '') FROM reference_checks WHERE id = $1 AND owner_id = $2",
                      {store::Arg(id), store::Arg(owner)})
               .TryScan(kind, email, referee, subject)) {
        outcome = Outcome::NotFound;
        return;
      }
      if (email.empty()) {
        outcome = Outcome::NoEmail;
        return;
      }
      // Tested after the card and its address, so a missing card or a missing e-mail is reported
      // as such even when mail is not set up.
      if (!sender || base.empty()) {
        outcome = Outcome::NoTransport;
        return;
      }
      // Sending again overwrites the digest, so the earlier link stops working, and the status
      // goes back to 'sent', which lets the referee answer once more. Stored responses stay until
      // a new answer replaces them. The link lasts 30 days, 24 * 30 = 720 hours from now.
      q.Exec(
          "UPDATE reference_checks SET mode = 'email', status = 'sent', response_token = $3, "
          "response_token_expires = $4, sent_at = $5, updated_at = $5 WHERE id = $1 AND owner_id = $2",
          {store::Arg(id), store::Arg(owner), store::Arg(auth::sha256Hex(token)),
           store::Arg(now + std::chrono::hours(24 * 30)), store::Arg(now)});
      // The landlord's name is the full name, else the e-mail. If no row is read, it stays empty
      // and the mail is still sent.
      q.QueryRow("SELECT COALESCE(NULLIF(full_name, ''), email, '') FROM owners WHERE id = $1", {store::Arg(owner)})
          .TryScan(landlord);
    });
  } catch (const std::exception& e) {
    logging::Error("UIReferenceCardSendEmail: db or no email", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.reference_no_email");
  }
  switch (outcome) {
    case Outcome::NotFound: return res.Error("not found", 404);
    case Outcome::NoEmail:
      logging::Error("UIReferenceCardSendEmail: db or no email", {{"err", "no referee email"}});
      return uiRedirect(res, req, back + "ERR:flash.reference_no_email");
    case Outcome::NoTransport:
      logging::Warn("UIReferenceCardSendEmail: no mail transport", {{"cardID", id}});
      return uiRedirect(res, req, back + "ERR:flash.reference_not_sent");
    case Outcome::Sent: break;
  }
  std::string registerLink = flywheelInviteURL(h, "", email, referee);
  // Without an invite address the mail falls back to the plain registration page, so its second
  // link has a target either way.
  if (registerLink.empty()) registerLink = base + "/register";
  const auto mail = applicants::referenceQuestionnaireMail(referee, landlord, subject, kind,
                                                           base + "/reference/respond/" + token, registerLink);
  // The lambda copies the sender, address and mail, because this handler's local variables may be
  // gone when the task runs. The redirect below does not wait for the result, and a delivery
  // failure appears only in the log, with the address masked.
  runtime::Go("reference questionnaire email", [sender, email, mail] {
    try {
      sender->SendHTML(email, mail.Subject, mail.HTML, stripHTMLForText(mail.HTML));
    } catch (const std::exception& e) {
      logging::Warn("sendReferenceQuestionnaireEmail: failed", {{"to", maskEmail(email)}, {"err", e.what()}});
    }
  });
  uiRedirect(res, req, back + "flash.reference_sent");
}

namespace {

// The card a referee's token opens: its kind, the applicant's name and its status; nullopt when the
// token is unknown, replaced or past its expiry.
struct RespondCard {
  // Kind is the card_type, which picks the questions; Status is compared with "responded" to see
  // whether the card has been answered.
  std::string Kind, Subject, Status;
};
// Callers pass the digest of the token, as that is what the column holds. The expiry test is
// strict, so a link is gone at the very instant it expires.
std::optional<RespondCard> respondCard(store::Querier& q, const std::string& digest, TimePoint now) {
  RespondCard c;
  if (!q.QueryRow("SELECT card_type, COALESCE(subject_name, ''), status FROM reference_checks "
                  "WHERE response_token = $1 AND response_token_expires > $2",
                  {store::Arg(digest), store::Arg(now)})
           .TryScan(c.Kind, c.Subject, c.Status))
    return std::nullopt;
  return c;
}

// Serves the first opening, the form after a refusal and the page of a card already answered. The
// first and last use the default empty message and answers.
void renderRespondPage(http::Request& req, http::Response& res, const std::string& token, const RespondCard& c,
                       const std::string& errMsg = "", const std::map<std::string, std::string>& answers = {}) {
  applicants::ReferenceRespondData d;
  d.ErrMsg = errMsg;
  d.Answers = answers;
  d.Token = token;
  d.CardType = c.Kind;
  d.SubjectName = c.Subject;
  d.QuestionKeys = applicants::ReferenceQuestionKeys(c.Kind);
  d.AlreadyResponded = c.Status == "responded";
  res.headers.Set("Cache-Control", "no-store");
  // The token is part of this page's address, so the browser is told to send no referrer when a
  // link on the page is followed or a resource is loaded.
  res.headers.Set("Referrer-Policy", "no-referrer");
  render(res, req, [&](html::Html& out) { html::ReferenceRespondPage(out, req.ctx, d); });
}

}  // namespace

// Opens the questionnaire for whoever holds the link. Viewing changes nothing on the card, so the
// link can be opened repeatedly until it expires.
void UIReferenceRespondPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return referencesNotFound(res);
  std::optional<RespondCard> card;
  try {
    // The referee brings no owner id, so the lookup runs under WithAdmin and the token's digest
    // alone selects the card.
    h.DB->WithAdmin([&](store::Querier& q) { card = respondCard(q, auth::sha256Hex(token), h.clock().Now()); });
  } catch (const std::exception& e) {
    logging::Error("UIReferenceRespondPage: db", {{"err", e.what()}});
  }
  // A database failure above leaves the card empty and so ends here too, with the same message as
  // an unknown link; the log has the difference.
  if (!card) return res.Error(kLinkGone, 404);
  renderRespondPage(req, res, token, *card);
}

// Stores the referee's answers once. The steps are lookup, already-answered test, answer check and
// guarded update, and the first one that fails decides the reply.
void UIReferenceRespondSubmit(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return referencesNotFound(res);
  const std::string digest = auth::sha256Hex(token);
  // Taken once, so the lookup and the update judge the expiry at the same instant and a link
  // cannot run out between the two.
  const auto now = h.clock().Now();
  // Declared outside the try because the catch block needs it: a filled card means the lookup
  // worked and the failure came later.
  std::optional<RespondCard> card;
  enum class Outcome { Stored, Gone, Already, Refused } outcome = Outcome::Stored;
  std::optional<input::Refusal> refusal;
  std::vector<applicants::ReferenceAnswer> answers;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      card = respondCard(q, digest, now);
      if (!card) {
        outcome = Outcome::Gone;
        return;
      }
      if (card->Status == "responded") {
        outcome = Outcome::Already;
        return;
      }
      // The questions come from the stored kind, not from the post, so the sender cannot choose
      // another list.
      answers = applicants::ReferenceAnswersFromForm(req, card->Kind);
      // The single equals sign is meant: it stores the refusal and tests it in one step.
      if ((refusal = applicants::CheckReferenceAnswers(answers))) {
        outcome = Outcome::Refused;
        return;
      }
      // The same token and expiry test again, and one answer per request: a second post finds the
      // card responded and changes nothing.
      const auto changed = q.Exec(
          "UPDATE reference_checks SET responses = $2, status = 'responded', responded_at = $3, updated_at = $3 "
          "WHERE response_token = $1 AND response_token_expires > $3 AND status <> 'responded'",
          {store::Arg(digest), store::Arg(applicants::EncodeReferenceAnswers(answers)), store::Arg(now)});
      // Two posts may both read the card as unanswered. The first update changes 1 row; the second
      // then fails the status test, changes 0 and is told the card was already answered, with the
      // first answers left in place.
      if (changed != 1) outcome = Outcome::Already;
    });
  } catch (const std::exception& e) {
    // With the card found, the referee gets a message that invites another try. Without it, the
    // reply is the one for a dead link.
    if (card) {
      logging::Error("UIReferenceRespondSubmit: db", {{"err", e.what()}});
      return res.Error("Could not save your response. Please try again.", 500);
    }
    logging::Error("UIReferenceRespondSubmit: lookup", {{"err", e.what()}});
    return res.Error(kLinkGone, 404);
  }
  switch (outcome) {
    case Outcome::Gone: return res.Error(kLinkGone, 404);
    case Outcome::Refused: {
      // The questionnaire again (422) with the message and the answers as typed.
      std::map<std::string, std::string> typed;
      for (const auto& a : answers) typed[a.Key] = input::AsTyped(a.Answer);
      res.status = 422;
      return renderRespondPage(req, res, token, *card, refusal->message, typed);
    }
    // The card may have been read before another post answered it, so the status is set by hand to
    // make the page show it as answered.
    case Outcome::Already: card->Status = "responded"; return renderRespondPage(req, res, token, *card);
    case Outcome::Stored: break;
  }
  // The thanks page is sent directly, not by redirect, so it answers the post itself; a reload
  // posts again and then meets the already-answered case.
  res.headers.Set("Cache-Control", "no-store");
  render(res, req, [&](html::Html& out) { html::ReferenceRespondThanksPage(out, req.ctx); });
}

}  // namespace handler
