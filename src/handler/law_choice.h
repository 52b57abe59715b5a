// The law of a page about the account as a whole (help centre, letter library, arrears guide):
// every jurisdiction the account holds, and the one the page's chooser asks for.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "templates/law_choice.h"

namespace handler {

// The jurisdictions the signed-in account holds (jurisdiction::HeldByAccount) and the one to show:
// the query's "jurisdiction" when the account holds it, else the account's own record when held,
// else the first held. A code the account does not hold never chooses the law. Throws the
// store's errors.
html::LawChoice accountLawChoice(Handler& h, http::Request& req);

}  // namespace handler
