// The property manager's viewing diary: the record, its loaders, the diary list, the new-viewing
// form, and a viewing's page with its status, notes and delete posts.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/config.h"
#include "runtime/clock.h"

namespace handler {

struct Viewing {
  std::string ID, OwnerID, PropertyID, PropertyAddress, ViewingType;
  runtime::TimePoint ScheduledAt{};
  int DurationMinutes = 30;
  std::optional<std::string> ContactName, ContactEmail, ContactPhone;
  std::string Status;
  std::optional<std::string> Notes;
  jurisdiction::Zone Zone;  // the property's: its times are read and shown in it

  // Starts after now and is neither cancelled, completed nor a no-show.
  bool IsUpcoming(runtime::TimePoint now) const;
};

// The manager's whole diary, latest first (one statement naming the manager).
std::vector<Viewing> loadViewings(Handler& h, std::string_view ownerID);
// One viewing of the manager; nothing for an unknown or another account's id.
std::optional<Viewing> loadViewingByID(Handler& h, std::string_view ownerID, std::string_view id);

// "YYYY-MM-DDTHH:MM" (nothing else) read as wall-clock time in zone; a time the clock change skips
// gives the instant of the change.
std::optional<runtime::TimePoint> parseViewingTime(std::string_view text, const jurisdiction::Zone& zone);
// "Tue 1 Jul 2025, 10:00am" in zone.
std::string fmtDatetime(runtime::TimePoint t, const jurisdiction::Zone& zone);

inline constexpr int kViewingMinMinutes = 15, kViewingMaxMinutes = 180;

void UIPMViewingsList(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/viewings
void UIPMViewingNew(Handler& h, http::Request& req, http::Response& res);    // GET and POST /app/pm/viewings/new
// GET /app/pm/viewings/properties?q=text: the non-archived properties in the manager's reach whose
// "address, city" holds the text (ignoring case), at most kSearchResults, as the pickers' JSON
// [{"id","name"}]; [] for empty or overlong text. The form's picker past a list's worth of them.
void UIPMViewingPropertySearch(Handler& h, http::Request& req, http::Response& res);
// Its statement: $1 the manager, $2 the LIKE pattern (likeContains), $3 the LIMIT; the id and the
// name first.
const std::string& viewingPropertySearchSQL();
// The same with the manager's own half read from the search index: its properties that hold the
// piece $4 (at most a few hundred: handler::searchGram), each matched by its key in subqueries of
// its own row, and sorted.
const std::string& viewingPropertySearchByPieceSQL();
void UIPMViewingDetail(Handler& h, http::Request& req, http::Response& res);        // GET /app/pm/viewings/{id}
void UIPMViewingUpdateStatus(Handler& h, http::Request& req, http::Response& res);  // POST .../{id}/status/{status}
void UIPMViewingSaveNotes(Handler& h, http::Request& req, http::Response& res);     // POST .../{id}/notes
void UIPMViewingDelete(Handler& h, http::Request& req, http::Response& res);        // POST .../{id}/delete

}  // namespace handler
