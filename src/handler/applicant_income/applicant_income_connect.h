// An applicant's income from a bank connection (cloud edition): the information page, the
// open-banking consent start, refresh and disconnect of the applicant portal, the copy of an
// account's credits into the profile's income lines and the rule that categorises them. The
// consent ends in the bank pages' callback (bank_connect.h), which stores the connection here.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace bankfeed {
class Provider;
struct Context;
}  // namespace bankfeed

namespace handler {

void UIApplicantIncomeInfo(Handler& h, http::Request& req, http::Response& res);        // GET /apply/income/connect
void UIApplicantIncomeConnect(Handler& h, http::Request& req, http::Response& res);     // GET .../connect/start
void UIApplicantIncomeRefresh(Handler& h, http::Request& req, http::Response& res);     // POST .../connect/refresh
void UIApplicantIncomeDisconnect(Handler& h, http::Request& req, http::Response& res);  // POST .../connect/disconnect

// Whether the provider registered as "cdr" is an open-banking client, so an applicant can connect.
bool applicantBankAvailable();

// The category of a credit by its description, lower-cased, the first rule whose word occurs
// anywhere in it: "salary" (salary, wage), "benefit" (benefit, winz, msd), "freelance"
// (freelance, invoice), else "other".
std::string categorizeIncome(std::string_view description);

struct ApplicantIncomeSync {
  long fetched = 0;   // lines the bank sent
  long inserted = 0;  // income lines new to the profile
};
// Copies the credits of the last 90 days of one account into the profile's income lines, each
// bank line once (a line already stored is left as it is); debits, zero amounts, lines without an
// id and lines before the window are not stored. All lines go in one transaction. Throws
// bankfeed::Error when the bank's fetch fails and the store's error when writing fails; nothing
// is stored then.
ApplicantIncomeSync syncApplicantIncome(Handler& h, const std::string& profileID, const std::string& accessToken,
                                        const std::string& accountID, const bankfeed::Provider& p,
                                        const bankfeed::Context& ctx);
// The same as a background task under its own deadline; the outcome goes to the log.
void startApplicantIncomeSync(Handler& h, const std::string& profileID, const std::string& accessToken,
                              const std::string& accountID, std::shared_ptr<const bankfeed::Provider> p);

// Seals the connection on the profile: the token's stored form and the account read. Throws.
void storeApplicantBank(Handler& h, const std::string& profileID, const std::string& storedToken,
                        const std::string& accountID);

}  // namespace handler
