// The Akahu bank-data client: one client per user token, the account list, an account's name and
// its transactions through the cursor pages; the amount and date rules of an Akahu line.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bankfeed/provider.h"

namespace bankfeed {

inline constexpr std::string_view kAkahuDefaultBaseURL = "https://api.akahu.io/v1";
inline constexpr int kMaxPages = 100;  // cursor pages followed at most

struct AkahuAccount {
  std::string ID, Name, Type, Status;
};

struct AkahuTxn {
  std::string ID, AccountID, Hash, Date, Description;
  double Amount = 0;  // dollars as Akahu sends them
  std::string Type;
  std::string Particulars, Code, Reference;
};

class AkahuClient {
 public:
  // baseURL ends in "/v1" (no trailing "/").
  AkahuClient(std::string appToken, std::string userToken, std::string baseURL = std::string(kAkahuDefaultBaseURL));
  std::chrono::milliseconds timeout{30000};  // each request
  Context ctx;                               // the caller's deadline over all requests

  // Throws Error: ErrUnauthorized on 401/403, "akahu: request: ...", "akahu: decode: ...",
  // "akahu: unexpected status %d for %s".
  std::vector<AkahuAccount> ListAccounts() const;
  // The name of the listed account with that id; "account \"x\" not found in this Akahu
  // connection; available: a, b" or "no accounts found for this user token" otherwise.
  std::string GetAccountName(const std::string& accountID) const;
  // Every line of the account from the date ("YYYY-MM-DD") on, following "cursor.next" while it
  // stays on the base URL's scheme, host and port (at most kMaxPages pages). A failing page
  // fails the whole listing.
  std::vector<AkahuTxn> ListTransactions(const std::string& accountID, const std::string& startDate) const;

 private:
  // GET of the path under the base URL (or of an absolute URL); the 200 body, "" for 204.
  std::optional<std::string> get(const std::string& pathOrURL) const;
  std::string appToken_, userToken_, baseURL_;
};

// An Akahu amount in cents: the number's shortest decimal text read by the house money reader
// (1.005 is 101), "DEBIT" and "TAX" made negative, other types keeping their sign. Nothing when
// the amount is not finite or its cents leave the 32-bit range.
std::optional<std::int32_t> AkahuAmountCents(double amount, const std::string& type);

// The New Zealand calendar date of an Akahu timestamp ("2024-05-01T13:30:00.000Z" is
// "2024-05-02"); a text that is no timestamp gives its first 10 characters (or itself).
std::string parseAkahuDate(const std::string& text);

}  // namespace bankfeed
