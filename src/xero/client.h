// The accounting service (Xero): its OAuth token and connections endpoints and the accounting API
// calls the pushes, the webhook and the bill intake make. One API value serves the whole process
// (settings, the transport, the per-organisation limit of calls in flight); a Client is the
// per-call handle of one organisation. Failures throw xero::Error with the step in the message.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace xero {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One HTTP exchange; status 0 means no answer arrived (error says why).
struct Exchange {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{25000};
};
struct Answer {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // by lower-case name
  std::string error;
};

// The wire: libcurl in production; never throws, a failure is an Answer with status 0.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Answer Send(const Exchange& e) = 0;
};
std::shared_ptr<Transport> NewCurlTransport();

using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct Settings {
  std::string clientID, clientSecret;
  std::string authorizeURL = "https://login.xero.com/identity/connect/authorize";
  std::string tokenURL = "https://identity.xero.com/connect/token";
  std::string connectionsURL = "https://api.xero.com/connections";
  std::string apiBase = "https://api.xero.com/api.xro/2.0/";  // ends in "/"
  std::chrono::milliseconds timeout{25000};                   // each request
  std::chrono::milliseconds revokeDeadline{10000};            // a whole revocation
  int maxInFlight = 4;                                        // per organisation (Xero allows 5)
  Sleeper sleep;                                              // null: the thread sleeps
  std::shared_ptr<Transport> transport;                       // null: libcurl
};

// The token endpoint's answer.
struct Tokens {
  std::string accessToken, refreshToken, tokenType, idToken;
  long long expiresIn = 0;  // seconds
};
struct Connection {
  std::string id, tenantID, tenantType, tenantName;
};

// Amounts are integer cents; the wire carries dollars (150, 450.5, 450.05).
struct Invoice {
  std::string contactName, description;
  std::int64_t cents = 0;
  std::string date, dueDate, reference, accountCode;  // accountCode empty: "200"
};
struct Bill {
  std::string contactName, description;
  std::int64_t cents = 0;
  std::string date, reference, accountCode, category;  // accountCode empty: "400"
  bool gstInclusive = false;
};
// An invoice or bill as GET Invoices/{id} returns it (the first element).
struct InvoiceDetails {
  std::string invoiceID, invoiceNumber, status, type, reference;
  std::string contactName, contactNumber, taxNumber;
  std::string dateString, date, dueDate;  // as sent
  double total = 0;
};

class API {
 public:
  explicit API(Settings s);
  const Settings& settings() const { return s_; }

  // The authorisation address: the endpoint and the parameters in alphabetical order.
  std::string AuthorizeURL(const std::string& redirectURI, const std::string& scope, const std::string& state,
                           const std::string& codeChallenge) const;
  // The authorisation-code grant with the PKCE verifier ("Xero returned %d: %s").
  Tokens ExchangeCode(const std::string& code, const std::string& redirectURI, const std::string& verifier);
  // The refresh grant ("Xero refresh returned %d: %s").
  Tokens Refresh(const std::string& refreshToken);
  // The organisations the token reaches, in the service's order.
  std::vector<Connection> Connections(const std::string& accessToken);
  // Removes every connection the token reaches, all within revokeDeadline from the call: each
  // request's timeout is cut to what is left and nothing is sent once it has passed. The
  // connections whose removal was sent, whatever the answer; never throws.
  std::vector<Connection> RevokeConnections(const std::string& accessToken);

  // The accounting API's one request routine: at most three attempts; 429 and 503 wait
  // Retry-After (whole seconds above 0, at most 60) or 1 s then 2 s; a missing answer is tried
  // again only for GET. The body of a 2xx answer, else Error ("xero returned %d: %s", "http: %s").
  std::string Request(const std::string& accessToken, const std::string& tenantID, const std::string& method,
                      const std::string& path, const std::string& body = "", const std::string& idempotencyKey = "");

 private:
  Answer sendLimited(const std::string& tenantID, const Exchange& e);
  void sleep(std::chrono::milliseconds d);

  Settings s_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, int> inFlight_;
};

// The handle of one organisation for one push: the access token and the organisation id.
class Client {
 public:
  Client(API& api, std::string accessToken, std::string tenantID)
      : api_(api), token_(std::move(accessToken)), tenant_(std::move(tenantID)) {}
  // Each create POST carries the Idempotency-Key given (a retry of it replays the first answer).
  std::string CreateInvoice(const Invoice& inv, const std::string& idempotencyKey);
  std::string CreateBill(const Bill& bill, const std::string& idempotencyKey);
  // The contact of exactly this name, else a new one.
  std::string CreateContact(const std::string& name, const std::string& email, const std::string& idempotencyKey);
  // GET Invoices/{id}; nothing when the answer lists none.
  std::optional<InvoiceDetails> GetInvoice(const std::string& invoiceID);

 private:
  API& api_;
  std::string token_, tenant_;
};

// Request bodies, exactly as sent (keys in Xero's order, amounts as short decimals).
std::string InvoiceJSON(const Invoice& inv);
std::string BillJSON(const Bill& bill);
// Cents as the shortest decimal of the dollars: 15000 -> "150", 45050 -> "450.5", 45005 -> "450.05".
std::string DollarsText(std::int64_t cents);
// The wait a Retry-After value asks for: whole seconds above 0, capped at 60; else 0.
std::chrono::seconds RetryAfter(const std::string& value);
// The query of a contact lookup by exact name ("where=Name%3D%3D%22Jane+Doe%22").
std::string ContactWhereQuery(const std::string& name);
// "/Date(1709596800000+0000)/" or an ISO text as "YYYY-MM-DD"; empty when unusable.
std::string ParseXeroDate(const std::string& s);

}  // namespace xero
