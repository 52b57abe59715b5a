// Reference check cards: a landlord's checks of an applicant's referees (a previous landlord, an
// employer, a character referee), each with its kind's fixed questions. The landlord phones and
// types the answers, or mails the questionnaire; the referee answers through a token link.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/applicants/pipeline.h"
#include "handler/handler.h"
#include "handler/input.h"
#include "http/request.h"
#include "http/response.h"

namespace applicants {

// "prev_landlord", "employment" or "character".
bool IsReferenceKind(std::string_view kind);
// The kind's question keys in the order they are shown and stored; empty for any other kind.
const std::vector<std::string>& ReferenceQuestionKeys(std::string_view kind);

struct ReferenceAnswer {
  std::string Key, Answer;
};
// The kind's answers from a form: for each question key the field "q_" + key, trimmed (absent: empty).
std::vector<ReferenceAnswer> ReferenceAnswersFromForm(const http::Request& req, std::string_view kind);
// The stored form: a JSON array of {"key": ..., "answer": ...} in the answers' order.
std::string EncodeReferenceAnswers(const std::vector<ReferenceAnswer>& answers);
// Answer by key of the stored form; empty for empty or unreadable text.
std::map<std::string, std::string> DecodeReferenceAnswers(std::string_view json);

// Answers and names are bounded: a public form must not store whatever is posted.
inline constexpr size_t kReferenceAnswerChars = 5000;
inline constexpr size_t kReferenceNotesChars = 10000;
inline constexpr size_t kReferenceNameChars = 200;

// "07 Mar 2025 09:05": an instant in New Zealand time (empty for the zero instant).
std::string DayMonthYearTime(TimePoint t);

// One card as the applicant page lists it.
struct ReferenceCardSummary {
  std::string ID, CardType, Status, Mode, RefereeName, CreatedAt;
};
// The owner's cards of a profile, newest first. Throws on a database failure.
std::vector<ReferenceCardSummary> LoadReferenceCardsOfProfile(store::Store& db, std::string_view ownerID,
                                                              std::string_view profileID);

// The card page's record (the create form when IsNew).
struct ReferenceCardData {
  std::string OwnerID, CardID, ProfileID, CardType, Mode, Status, SubjectName, RefereeName, RefereePhone, RefereeEmail,
      Notes;
  std::vector<std::string> QuestionKeys;
  std::map<std::string, std::string> Answers;
  bool IsNew = false;
  std::string OpenedAt, CompletedAt, SentAt, RespondedAt;  // New Zealand time, "DD Mon YYYY HH:MM"
  std::string Flash;
  std::string ErrMsg;  // a refused post's message, shown above its form
};
// The owner's card with that (canonical) id; nullopt when the owner has none. Throws on a database failure.
std::optional<ReferenceCardData> loadReferenceCard(store::Store& db, std::string_view ownerID, std::string_view cardID);

// The referee's page.
struct ReferenceRespondData {
  std::string Token, CardType, SubjectName;
  std::vector<std::string> QuestionKeys;
  bool AlreadyResponded = false;
  // A refused response: its message and the answers as typed.
  std::string ErrMsg;
  std::map<std::string, std::string> Answers;
};

// The first answer that is too long or not readable text; nothing when all are fine.
std::optional<handler::input::Refusal> CheckReferenceAnswers(const std::vector<ReferenceAnswer>& answers);

// The questionnaire mail (English, whatever the landlord's language). Names are taken as one line.
struct QuestionnaireMail {
  std::string Subject, HTML;
};
QuestionnaireMail referenceQuestionnaireMail(std::string_view refereeName, std::string_view landlordName,
                                             std::string_view subjectName, std::string_view cardType,
                                             std::string_view respondLink, std::string_view registerLink);

}  // namespace applicants

namespace handler {

// Landlord routes (cloud edition, account holder only).
void UIReferenceCardNew(Handler& h, http::Request& req, http::Response& res);  // GET /app/applicants/{id}/reference/new
void UIReferenceCardCreate(Handler& h, http::Request& req, http::Response& res);  // POST /app/applicants/{id}/reference
void UIReferenceCardView(Handler& h, http::Request& req, http::Response& res);    // GET  /app/reference/{cardID}
void UIReferenceCardSave(Handler& h, http::Request& req, http::Response& res);    // POST /app/reference/{cardID}/save
void UIReferenceCardSendEmail(Handler& h, http::Request& req,
                              http::Response& res);  // POST /app/reference/{cardID}/send-email
// The referee's token link: no session, no CSRF check (the token is the credential).
void UIReferenceRespondPage(Handler& h, http::Request& req, http::Response& res);    // GET  /reference/respond/{token}
void UIReferenceRespondSubmit(Handler& h, http::Request& req, http::Response& res);  // POST /reference/respond/{token}

}  // namespace handler
