// Reference check cards and the referee's questionnaire, told once and run on SQLite and
// PostgreSQL. Included after applicants_cases.h (its Landlord fixture and helpers).
#pragma once
#include <nlohmann/json.hpp>

#include <regex>

#include "auth/input_rules.h"
#include "handler/applicants/applicants_cases.h"
#include "handler/applicants/references.h"

namespace handler {
namespace applicantcases {

// Each helper here drives one reference card route through the Landlord fixture's call(), and
// column() and cards() then read the reference_checks table directly to show what the route really
// stored. The tests below build one Cards, create a card, take its id from the redirect with
// createdID() and pass that id on to view(), save() and send(). The referee's side has no owner:
// respond() knows only the token, which a test gets from the captured mail through respondLink().
// All steps of a test share the fixture's database, clock and cfg, so their order matters.
template <class Env>
struct Cards : Landlord<Env> {
  using Landlord<Env>::call;
  using Landlord<Env>::db;
  // A card column of any owner, as text ("NULL" for null).
  std::string column(const std::string& card, const std::string& col) {
    // The column name is joined into the SQL because a placeholder can only stand for a value;
    // pass literal names only. The COALESCE keeps a null apart from an empty text, which comes
    // back as "".
    std::string v;
    db().WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(CAST(" + col + " AS TEXT), 'NULL') FROM reference_checks WHERE id = $1", {card})
          .Scan(v);
    });
    return v;
  }
  // Counts the cards of all owners, so a refused create shows up here whichever owner it might
  // have been stored under.
  long cards() {
    long n = 0;
    db().WithAdmin([&](store::Querier& q) { q.QueryRow("SELECT COUNT(*) FROM reference_checks", {}).Scan(n); });
    return n;
  }
  http::Response create(const std::string& owner, const std::string& profile,
                        std::vector<std::pair<std::string, std::string>> form) {
    return call(UIReferenceCardCreate, owner, "/app/applicants/" + profile + "/reference", "", {{"id", profile}}, form);
  }
  // The new card's id from the create answer's Location.
  static std::string createdID(const http::Response& r) {
    // "/app/reference/" is 15 characters long, so substr(15) leaves what follows it, the bare id.
    // A refused create redirects nowhere of that shape and gives "", which callers must check
    // before using the id.
    const std::string loc = r.headers.Get("Location");
    return loc.rfind("/app/reference/", 0) == 0 ? loc.substr(15) : "";
  }
  http::Response view(const std::string& owner, const std::string& card) {
    return call(UIReferenceCardView, owner, "/app/reference/" + card, "", {{"cardID", card}});
  }
  http::Response save(const std::string& owner, const std::string& card,
                      std::vector<std::pair<std::string, std::string>> form) {
    return call(UIReferenceCardSave, owner, "/app/reference/" + card + "/save", "", {{"cardID", card}}, form);
  }
  // The form holds no address and no names: what goes into the mail has to come from the stored
  // card.
  http::Response send(const std::string& owner, const std::string& card) {
    return call(UIReferenceCardSendEmail, owner, "/app/reference/" + card + "/send-email", "", {{"cardID", card}},
                {{"_csrf", std::string(64, 'c')}});
  }
  // An empty form means the GET page, any field at all the POST. A post without fields therefore
  // cannot be told through this helper. The owner is empty because the token alone opens the page.
  http::Response respond(const std::string& token, std::vector<std::pair<std::string, std::string>> form = {}) {
    return call(form.empty() ? UIReferenceRespondPage : UIReferenceRespondSubmit, "", "/reference/respond/" + token, "",
                {{"token", token}}, form);
  }
};

// The respond link of a questionnaire mail.
inline std::string respondLink(const std::string& mail) {
  // The match holds iterators into the searched string, so the text needs a named local that
  // outlives m. The result is the 48 hex digits of the token alone, or "" when the mail has no
  // such link.
  std::smatch m;
  const std::string text = mailText(mail);
  static const std::regex link("https://tallowbrook\\.test/reference/respond/([0-9a-f]{48})");
  return std::regex_search(text, m, link) ? m[1].str() : "";
}

// Cards: the new-card form and the create post (kinds, the live-share rule), the card page (id
// shape, owner, New Zealand times), the save (answers in question order, trimmed, completion once).
template <class Env>
void referenceCards() {
  Cards<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Jo Example", "jo@example.com");
  t.share(p, A, 1);
  // This profile has three shares and still none that counts for A: each one misses a different
  // part of the live-share rule, so a check that forgets one part lets the 404 cases below
  // through.
  const auto unshared = t.profile("Una Shared", "una@example.com");
  t.share(unshared, A, 1, "tenant", true);  // revoked
  t.share(unshared, A, 1, "landlord");      // asked for, not given
  t.share(unshared, B, 1);                  // shared with another owner

  auto form = [&](const std::string& owner, const std::string& profile, const std::string& query = "") {
    return t.call(UIReferenceCardNew, owner, "/app/applicants/" + profile + "/reference/new" + query, "",
                  {{"id", profile}});
  };
  struct NewCase {
    std::string query, title;
  };
  // No type and an unknown type both fall back to the previous landlord form rather than being
  // refused; the create post below is stricter and answers 422 for an unknown kind.
  for (const NewCase& c : std::vector<NewCase>{{"", "Previous landlord reference"},
                                               {"?type=tenant", "Previous landlord reference"},
                                               {"?type=employment", "Employment reference"},
                                               {"?type=character", "Character / tenant reference"}}) {
    auto r = form(A, p, c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    EXPECT_NE(r.body.find("<h1 class=\"text-lg font-semibold text-gray-900\">" + c.title + "</h1>"), std::string::npos)
        << c.query;
    // The subject's name is filled in from the profile, so the landlord need not type it.
    EXPECT_NE(r.body.find("name=\"subject_name\" value=\"Jo Example\""), std::string::npos) << c.query;
    EXPECT_EQ(r.body.find("name=\"q_"), std::string::npos) << "the create form shows no questions";
  }
  EXPECT_EQ(form(A, unshared).status, 404);
  // B does have a live share, but of the other profile; access goes by owner and profile together.
  EXPECT_EQ(form(B, p).status, 404);
  EXPECT_EQ(form(A, "abc").status, 404);

  // Create: the kind is checked; a card needs the owner's live share of the profile.
  auto bad = t.create(A, p, {{"card_type", "reference"}, {"referee_name", "Rex"}});
  EXPECT_EQ(bad.status, 422);
  EXPECT_NE(bad.body.find("Card: choose a kind of reference check."), std::string::npos);
  // The refused form comes back with what was typed, so the landlord corrects the kind and loses
  // nothing else.
  EXPECT_NE(bad.body.find("value=\"Rex\""), std::string::npos);
  EXPECT_EQ(t.create(B, p, {{"card_type", "employment"}}).status, 404);
  EXPECT_EQ(t.create(A, unshared, {{"card_type", "employment"}}).status, 404);
  // Counted before the first good create, so zero proves that none of the three refused posts left
  // a row behind.
  EXPECT_EQ(t.cards(), 0);
  auto made =
      t.create(A, p, {{"card_type", " employment "}, {"subject_name", " Jo Example "}, {"referee_name", "Rita"}});
  EXPECT_EQ(made.status, 303);
  const std::string card = Cards<Env>::createdID(made);
  ASSERT_EQ(card.size(), 36u) << made.headers.Get("Location");
  // A new card starts as open and onscreen; only a mailing turns it to sent and email, as the
  // questionnaire test shows. The spaces around the kind and the name were trimmed before the
  // check and the insert.
  EXPECT_EQ(t.column(card, "status") + "|" + t.column(card, "mode") + "|" + t.column(card, "subject_name"),
            "open|onscreen|Jo Example");
  const std::string empty = Cards<Env>::createdID(t.create(A, p, {{"card_type", "prev_landlord"}}));
  ASSERT_FALSE(empty.empty());
  // A field left out of the form is stored as empty text, not as null: column() would return
  // "NULL" for that.
  EXPECT_EQ(t.column(empty, "referee_email"), "");

  // The card page: the id's shape first, then the owner.
  std::string upper = card;
  // toupper is undefined for a negative char, hence the cast to unsigned char first.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string gee = card;
  // 'g' is no hex digit, so this id has the right length and dashes and still fails the shape
  // check.
  gee[0] = 'g';
  // The two 404 bodies tell the stages apart: a malformed id gets the router-like "404 page not
  // found", a well-formed id without a card the plain "not found". Comparing only the status would
  // hide a missing shape check.
  for (const auto& [id, status, body] :
       std::vector<std::tuple<std::string, int, std::string>>{{"abc", 404, "404 page not found\n"},
                                                              {gee, 404, "404 page not found\n"},
                                                              {runtime::New(), 404, "not found\n"}}) {
    auto r = t.view(A, id);
    EXPECT_EQ(r.status, status) << id;
    EXPECT_EQ(r.body, body) << id;
  }
  EXPECT_EQ(t.view(B, card).status, 404);
  // The id is accepted in upper case and made canonical: the links checked below carry the
  // lower-case id.
  auto page = t.view(A, upper);
  ASSERT_EQ(page.status, 200);
  // Counting by rows="2" picks out the question boxes; six is the number of employment questions.
  EXPECT_EQ(count(page.body, "<textarea rows=\"2\""), 6);
  EXPECT_NE(page.body.find("What is their job title?"), std::string::npos);
  EXPECT_NE(page.body.find("href=\"/app/applicants/" + p + "\""), std::string::npos);
  EXPECT_NE(page.body.find("/app/reference/" + card + "/send-email"), std::string::npos);
  // Opened 20:05 UTC on 6 March: 09:05 on the 7th in New Zealand (daylight time).
  t.db().WithAdmin([&](store::Querier& q) {
    // The time is written straight into the row because the fixture's clock would not give an
    // instant that falls on different dates in UTC and New Zealand.
    q.Exec("UPDATE reference_checks SET opened_at = $2 WHERE id = $1", {card, at("2025-03-06 20:05:00")});
  });
  page = t.view(A, card);
  EXPECT_NE(page.body.find("Opened: 07 Mar 2025 09:05"), std::string::npos);
  EXPECT_EQ(page.body.find("Completed: "), std::string::npos);
  // 23:59 plus 12 hours is 11:59 on the next day, so the date has to be converted along with the
  // hour.
  EXPECT_EQ(applicants::DayMonthYearTime(at("2025-07-01 23:59:00")), "02 Jul 2025 11:59");  // standard time, +12

  // Save: the kind's six answers in question order, trimmed; keys of other kinds never stored.
  auto saved = t.save(
      A, card,
      {{"q_job_title", "  Manager "}, {"q_tenancy_dates", "2020"}, {"notes", " call back "}, {"mark_complete", "0"}});
  // A save that succeeds redirects back to the card, with the message named by its key in the
  // query.
  EXPECT_EQ(saved.headers.Get("Location"), "/app/reference/" + card + "?flash=flash.reference_saved");
  const auto stored = nlohmann::json::parse(t.column(card, "responses"));
  // This must stop the test on a wrong size: indexing a const JSON array past its end is
  // undefined.
  ASSERT_EQ(stored.size(), 6u);
  const std::vector<std::string> keys = {"confirm_employed", "job_title",        "employment_type",
                                         "length_employed",  "income_confirmed", "likely_continue"};
  // Questions left blank are stored with an empty answer instead of being left out, so the array
  // has an entry per question, in the kind's order. The tenancy_dates answer belongs to another
  // kind and finds no place in it.
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(stored[i]["key"], keys[i]);
    EXPECT_EQ(stored[i]["answer"], keys[i] == "job_title" ? "Manager" : "");
  }
  // Checked on the raw text, since nlohmann::json sorts object keys when it parses and would hide
  // that "key" is written before "answer".
  EXPECT_EQ(t.column(card, "responses").rfind("[{\"key\":\"confirm_employed\",\"answer\":\"\"},", 0), 0u);
  EXPECT_EQ(t.column(card, "notes") + "|" + t.column(card, "status"), "call back|open");
  EXPECT_NE(t.view(A, card).body.find(">Manager</textarea>"), std::string::npos);
  // Another owner's save changes nothing.
  EXPECT_EQ(t.save(B, card, {{"notes", "mine"}}).status, 404);
  EXPECT_EQ(t.column(card, "notes"), "call back");
  // Completion: only "1" completes, and the first completion's time stays.
  for (const char* v : {"true", "0"}) t.save(A, card, {{"mark_complete", v}});
  EXPECT_EQ(t.column(card, "status"), "open");
  // The answer is sent again with each of these saves because a question absent from the form
  // counts as an empty answer, and the page check below needs the last one.
  t.save(A, card, {{"mark_complete", "1"}, {"q_job_title", "<b>Lead</b>"}});
  const std::string first = t.column(card, "completed_at");
  // Without moving the clock, a completion that overwrote the time would write the same value and
  // go unnoticed. With it, a rewritten time would show as 14:00 instead of 12:00.
  t.env.clock.Advance(std::chrono::hours(2));
  t.save(A, card, {{"mark_complete", "1"}, {"q_job_title", "<b>Lead</b>"}});
  t.save(A, card, {{"mark_complete", "0"}, {"q_job_title", "<b>Lead</b>"}});
  EXPECT_EQ(t.column(card, "completed_at"), first);
  // The last save sent "0" and the card is still completed: saving does not reopen it.
  EXPECT_EQ(t.column(card, "status"), "completed");
  page = t.view(A, card);
  // Markup typed into an answer is drawn as text, so it cannot close the textarea or add elements.
  EXPECT_NE(page.body.find("&lt;b&gt;Lead&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.body.find("Completed: 15 Jun 2025 12:00"), std::string::npos) << "the first completion's time";
  EXPECT_EQ(page.body.find("/send-email"), std::string::npos) << "a completed card offers no mailing";
  // Too long: the card again (422) with the message and the answers and notes as typed; nothing saved.
  auto tooLong = t.save(A, card, {{"notes", std::string(10001, 'x')}, {"q_job_title", "Manager"}});
  EXPECT_EQ(tooLong.status, 422);
  EXPECT_NE(tooLong.body.find("Notes: at most 10000 characters, please."), std::string::npos);
  EXPECT_NE(tooLong.body.find(">Manager</textarea>"), std::string::npos);
  EXPECT_NE(tooLong.body.find(">" + std::string(10001, 'x') + "</textarea>"), std::string::npos);
  auto longAnswer = t.save(A, card, {{"q_job_title", std::string(5001, 'a')}});
  EXPECT_EQ(longAnswer.status, 422);
  EXPECT_NE(longAnswer.body.find("Answer: at most 5000 characters, please."), std::string::npos);
  EXPECT_EQ(t.column(card, "status"), "completed");
}

// The questionnaire: no address, no transport, the mail and its link (a digest stored), the
// referee's page and post, a second answer, a new mailing ending the first link, expiry.
template <class Env>
void refereeQuestionnaire() {
  Cards<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  // The angle brackets in the landlord's name are there for the escaping check on the mail's body.
  t.db().WithAdmin(
      [&](store::Querier& q) { q.Exec("UPDATE owners SET full_name = 'Lana <Lord>' WHERE id = $1", {A}); });
  const auto p = t.profile("Jo Example", "jo@example.com");
  t.share(p, A, 1);
  const std::string noEmail = Cards<Env>::createdID(t.create(A, p, {{"card_type", "employment"}}));
  // The line break in the subject's name would begin a Bcc header of its own if it went into the
  // Subject line as it stands.
  const std::string card = Cards<Env>::createdID(t.create(A, p,
                                                          {{"card_type", "employment"},
                                                           {"subject_name", "Jo\r\nBcc: x@example.com"},
                                                           {"referee_name", "Rita & Co"},
                                                           {"referee_email", "rita@example.com"}}));
  ASSERT_FALSE(card.empty());
  const std::string back = "/app/reference/" + card + "?flash=";

  // Neither an address nor a transport exists at this point, and the answer names the address:
  // that check comes first.
  EXPECT_EQ(t.send(A, noEmail).headers.Get("Location"),
            "/app/reference/" + noEmail + "?flash=ERR:flash.reference_no_email");
  EXPECT_EQ(t.column(noEmail, "status") + "|" + t.column(noEmail, "response_token") + "|" +
                t.column(noEmail, "sent_at"),
            "open|NULL|NULL");
  // Without a mail transport nothing is stored and the page does not claim a mail.
  EXPECT_EQ(t.send(A, card).headers.Get("Location"), back + "ERR:flash.reference_not_sent");
  EXPECT_EQ(t.column(card, "status"), "open");
  EXPECT_EQ(t.send(B, card).status, 404);
  EXPECT_EQ(t.send(A, "abc").status, 404);

  // The server has to exist before its port can go into cfg. The sends above ran with no transport
  // set, so these lines must stay below them.
  mailtest::SMTPServer smtp;
  t.cfg.SMTPHost = "127.0.0.1";
  t.cfg.SMTPPort = smtp.port();
  t.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(t.send(A, card).headers.Get("Location"), back + "flash.reference_sent");
  // The mail leaves on a background task, after the redirect has been answered; reading messages()
  // without this wait could find none.
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  auto mails = smtp.messages();
  ASSERT_EQ(mails.size(), 1u);
  // The name's line break never reaches the headers: one Subject line, no Bcc header.
  const size_t subject = mails[0].find("\nSubject: Reference request - Jo Bcc: x@example.com");
  ASSERT_NE(subject, std::string::npos) << mails[0];
  EXPECT_NE(std::string("\r\n").find(mails[0][subject + 51]), std::string::npos) << mails[0];
  EXPECT_EQ(mails[0].find("\nBcc:"), std::string::npos);
  const std::string body = mailText(mails[0]);
  EXPECT_NE(body.find("Rita &amp; Co,"), std::string::npos);
  EXPECT_NE(
      body.find(
          "Lana &lt;Lord&gt; has asked you to provide a reference for Jo Bcc: x@example.com (Employment reference)."),
      std::string::npos)
      << body;
  EXPECT_NE(body.find("https://tallowbrook.test/register/prefill/"), std::string::npos);
  const std::string first = respondLink(mails[0]);
  ASSERT_EQ(first.size(), 48u) << body;
  // Only the digest is in the table; the token itself exists in the mail's link. The test can
  // therefore get a working link from the mail but not from the row.
  EXPECT_EQ(t.column(card, "response_token"), auth::sha256Hex(first));
  EXPECT_EQ(t.column(card, "status") + "|" + t.column(card, "mode"), "sent|email");

  // The referee's page and post.
  auto page = t.respond(first);
  ASSERT_EQ(page.status, 200);
  // Here all textareas are counted, not just those with two rows: six means the referee gets the
  // questions and no notes box.
  EXPECT_EQ(count(page.body, "<textarea"), 6);
  EXPECT_NE(page.body.find("action=\"/reference/respond/" + first + "\""), std::string::npos);
  EXPECT_NE(page.body.find("name=\"_csrf\""), std::string::npos);
  EXPECT_NE(page.body.find("Reference request - TallowBrook</title>"), std::string::npos);
  // An answer too long or not readable: the questionnaire again (422) with the answers as typed
  // (unreadable bytes not drawn back); the link stays unanswered.
  for (const auto& [answer, message] :
       {std::pair<std::string, std::string>{std::string(5001, 'a'), "Answer: at most 5000 characters, please."},
        {"Fi\xC3\x28ne", "Answer: holds characters that could not be read. Please type it again."}}) {
    auto refused = t.respond(first, {{"q_job_title", answer}, {"q_confirm_employed", "Yes"}});
    EXPECT_EQ(refused.status, 422) << message;
    EXPECT_NE(refused.body.find(message), std::string::npos) << message;
    EXPECT_NE(refused.body.find(">Yes</textarea>"), std::string::npos) << message;
    EXPECT_EQ(refused.body.find("\xC3\x28"), std::string::npos) << message;
    EXPECT_EQ(t.column(card, "status"), "sent") << message;
  }
  // A field that is no question of the kind does not cause a refusal; it is simply dropped, as the
  // search for q_other confirms.
  auto thanks = t.respond(first, {{"q_job_title", "  Manager "}, {"q_confirm_employed", "Yes"}, {"q_other", "x"}});
  ASSERT_EQ(thanks.status, 200);
  EXPECT_NE(thanks.body.find("Your reference has been sent to the landlord."), std::string::npos);
  EXPECT_EQ(t.column(card, "status"), "responded");
  const std::string answers = t.column(card, "responses");
  EXPECT_EQ(nlohmann::json::parse(answers).size(), 6u);
  EXPECT_NE(answers.find("{\"key\":\"job_title\",\"answer\":\"Manager\"}"), std::string::npos);
  EXPECT_EQ(answers.find("q_other"), std::string::npos);
  const std::string already = "Thanks - a response has already been recorded for this request.";
  // Once answered, opening the link and posting to it give the same notice with status 200. The
  // second post's "Cleaner" must not replace the stored answers, which the comparison after the
  // loop checks.
  for (auto r : {t.respond(first), t.respond(first, {{"q_job_title", "Cleaner"}})}) {
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find(already), std::string::npos);
    EXPECT_EQ(r.body.find("<textarea"), std::string::npos);
  }
  EXPECT_EQ(t.column(card, "responses"), answers);
  auto landlordView = t.view(A, card);
  EXPECT_NE(landlordView.body.find("Responded: 15 Jun 2025 12:00"), std::string::npos);
  EXPECT_NE(landlordView.body.find(">Manager</textarea>"), std::string::npos);
  // The page hides the mailing of an answered card, yet the send route still takes it, as the next
  // step does.
  EXPECT_EQ(landlordView.body.find("/send-email"), std::string::npos);

  // A new mailing replaces the token: the first link is gone, the second opens the form again.
  EXPECT_EQ(t.send(A, card).headers.Get("Location"), back + "flash.reference_sent");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  // messages() holds all mails received so far, so the second questionnaire is at index 1.
  mails = smtp.messages();
  ASSERT_EQ(mails.size(), 2u);
  const std::string second = respondLink(mails[1]);
  ASSERT_EQ(second.size(), 48u);
  EXPECT_NE(second, first);
  const std::string gone = "This reference request link is invalid or has expired.\n";
  // A replaced token matches no card any more, so the page and the post both answer as for an
  // unknown link.
  for (auto r : {t.respond(first), t.respond(first, {{"q_job_title", "x"}})}) {
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, gone);
  }
  // The new mailing puts the card back to waiting: the form opens although answers from the first
  // link are still stored.
  EXPECT_EQ(count(t.respond(second).body, "<textarea"), 6);
  EXPECT_EQ(t.respond("").body, "404 page not found\n");
  // The expiry must lie after now.
  t.db().WithAdmin([&](store::Querier& q) {
    // The expiry is set to exactly the current time, the edge of the rule: equal already counts as
    // expired.
    q.Exec("UPDATE reference_checks SET response_token_expires = $2 WHERE id = $1", {card, t.now()});
  });
  EXPECT_EQ(t.respond(second).body, gone);
  // The first answers outlast both the new mailing and its expiry; only an accepted new response
  // would replace them.
  EXPECT_EQ(t.column(card, "responses"), answers);

  // The mail's texts, escaped in the body; the referee greeted by name, or with "Hello," when the
  // card names none.
  auto m = applicants::referenceQuestionnaireMail("", "L", "<i>Jo</i>", "character", "https://x.test/r/1",
                                                  "https://x.test/register");
  // The subject is a plain-text header and keeps the brackets; the same name in the HTML body is
  // escaped.
  EXPECT_EQ(m.Subject, "Reference request - <i>Jo</i>");
  EXPECT_NE(m.HTML.find("<p>Hello,</p>"), std::string::npos);
  EXPECT_NE(applicants::referenceQuestionnaireMail("Ann Lee", "L", "Jo", "character", "https://x.test/r/1", "")
                .HTML.find("<p>Dear Ann Lee,</p>"),
            std::string::npos);
  EXPECT_NE(m.HTML.find("&lt;i&gt;Jo&lt;/i&gt; (Character / tenant reference)"), std::string::npos);
}

// The applicant page lists the owner's cards with new-card links; an answered previous-landlord
// card is a landlord reference, an answered employment card the employment reference.
template <class Env>
void referenceCardsOnDetail() {
  Cards<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Jo Example", "jo@example.com");
  // The detail page is opened by the share's id, while cards are created under the profile's id.
  // Mixing up the two gives a 404 or the wrong links.
  const auto share = t.share(p, A, 1);
  t.share(p, B, 1);
  auto detail = [&](const std::string& owner, const std::string& id) {
    return t.call(UIApplicantViewDetail, owner, "/app/applicants/" + id, "", {{"id", id}});
  };
  auto page = detail(A, share);
  ASSERT_EQ(page.status, 200);
  for (const char* kind : {"prev_landlord", "employment", "character"})
    EXPECT_NE(page.body.find("/app/applicants/" + p + "/reference/new?type=" + kind), std::string::npos) << kind;
  EXPECT_NE(page.body.find("Still needed: Photo ID, Address History, Proof of Income, Landlord/Employer Ref"),
            std::string::npos);
  const std::string landlord =
      Cards<Env>::createdID(t.create(A, p, {{"card_type", "prev_landlord"}, {"referee_name", "Len"}}));
  // The cards are listed by creation time; without this minute both would carry the same time and
  // their order would be undetermined.
  t.env.clock.Advance(std::chrono::minutes(1));
  const std::string employer = Cards<Env>::createdID(t.create(A, p, {{"card_type", "employment"}}));
  const std::string others =
      Cards<Env>::createdID(t.create(B, p, {{"card_type", "character"}, {"referee_name", "Bea"}}));
  // An empty id would be found at position 0 of any page, so the check that B's card is absent
  // needs a real one.
  ASSERT_FALSE(others.empty());
  page = detail(A, share);
  EXPECT_NE(page.body.find("href=\"/app/reference/" + landlord + "\""), std::string::npos);
  EXPECT_NE(page.body.find("Previous landlord reference - Len"), std::string::npos);
  EXPECT_EQ(page.body.find(others), std::string::npos) << "owner B's card";
  EXPECT_LT(page.body.find(employer), page.body.find(landlord)) << "newest first";
  // Both cards exist but are still open, so the reference stays on the list of what is needed.
  EXPECT_NE(page.body.find("Landlord/Employer Ref"), std::string::npos);
  t.save(A, landlord, {{"mark_complete", "1"}});
  page = detail(A, share);
  // The closing "<" pins the end of the list: the landlord reference is gone from it. Being marked
  // complete was enough, since that save held no answers.
  EXPECT_NE(page.body.find("Still needed: Photo ID, Address History, Proof of Income<"), std::string::npos)
      << page.body;
  auto readiness = applicants::ComputeReadiness([&] {
    applicants::ApplicantDetail d;
    // The values follow the field order of ReferenceCardSummary: id, kind, status, mode, referee,
    // created. "responded" is used here because the page above only covered "completed"; both
    // count as answered, and each kind sets its own flag.
    d.ReferenceCards = {{"x", "employment", "responded", "email", "", ""}};
    return d;
  }());
  EXPECT_TRUE(readiness.HasCompletedEmploymentRef);
  EXPECT_FALSE(readiness.HasCompletedLandlordRef);
}

}  // namespace applicantcases
}  // namespace handler
