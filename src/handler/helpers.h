// Small helpers every page handler uses: writing a page, redirecting after a form post.
// JSON answers are in handler/json.h (kept apart so the JSON library stays out of most files).
#pragma once
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "templates/html.h"

namespace ledger {
struct PaidStatement;
}

namespace handler {

// The body of a plain 404 answer.
inline constexpr std::string_view kNotFound = "404 page not found";

// Renders the page into a buffer and answers it as text/html; a failure while rendering
// answers 500 "render error" instead (nothing has been sent yet).
void render(http::Response& res, const http::Request& req, const html::Component& page);

// After a form post: 303 See Other, or for a partial-page request (HX-Request exactly "true")
// 200 with HX-Redirect and no body. A target holding CR or LF is refused (400), never sent.
void uiRedirect(http::Response& res, const http::Request& req, std::string_view url);
// The refusal of a change to what a paid owner statement holds, naming the statement, as a flash
// value ("ERR:…", query-escaped for a redirect's "?flash=").
std::string heldByPaidStatementFlash(const ledger::PaidStatement& s);

// Where a form post goes back to: the posted `return` when it is a path under /app/ (no control
// character, encoded or not, no "//" or "\\"), else the fallback; the flash key joins with "?"
// or "&".
std::string appReturnTarget(std::string_view returnPath, std::string_view fallback, std::string_view flashKey);

// The count of a period's bar (a day's or a month's entries): `columns` ("COUNT(*)", and sums over
// the columns the rows select, named n.column) over at most html::kPeriodCountMax + 1 of the rows
// `rows` selects ("SELECT 1 FROM ... WHERE ..."), so that a busy period costs no more than that
// many rows read; html::periodCountText shows it.
std::string periodCountSQL(std::string_view rows, std::string_view columns = "COUNT(*)");

}  // namespace handler
