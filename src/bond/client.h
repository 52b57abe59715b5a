// The client of Tenancy Services' bond API (version 3, behind the government API gateway) and of
// its identity provider: the request and answer records, the four bond operations on behalf of
// one landlord, the token grants, and the form in which amounts travel (dollars from cents).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bond {

// Every failure of this package: the message is the step and the cause ("lodgement returned 201:
// {...}", "http: ...", "decode: ..."), with the service's whole answer body where it gave one.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the service lives: the gateway origin ("https://host", no trailing "/") and the identity
// provider's authorisation and token endpoints. Deployment settings; empty means not configured.
struct Endpoints {
  std::string GatewayOrigin;
  std::string AuthorizeURL;
  std::string TokenURL;
};

// The API's base URL: the origin, "/sandbox" or "/gateway", then "/tenancy-services/tenancy-bond/v3".
std::string BaseURL(std::string_view gatewayOrigin, bool sandbox);
// The scope of the user-token grant ("<origin>/<stage>/BOND:manage offline_access").
std::string UserScope(std::string_view gatewayOrigin, bool sandbox);

// A whole amount of cents as the service takes dollars: a JSON number in its shortest form
// (190000 -> "1900", 95050 -> "950.5", 12345 -> "123.45", never "1900.0").
std::string DollarsJSON(std::int64_t cents);

// ---- request records (members written in this order; "omitted" members are left out when
// empty, zero or absent) ----

struct RegAddress {
  std::int64_t AddressDPID = 0;  // omitted when zero
  std::string AddressLine1;
  std::string AddressLine2;  // omitted when empty
  std::string AddressCity;
  std::string AddressPostcode;  // omitted when empty
  std::string AddressCountryID;
};

struct LodgeAddress {
  std::int64_t AddressDPID = 0;  // omitted when zero
  std::string AddressLine1;
  std::string AddressLine2;  // omitted when empty
  std::string AddressCity;
  std::string AddressPostcode;  // omitted when empty
  std::string AddressCountryID;
  std::string DwellingType;
  int NumberOfBedrooms = 0;  // always written
};

struct LodgeTenancy {
  std::string TenancyStartDate;      // omitted when empty
  std::int64_t WeeklyRentCents = 0;  // omitted when zero
};

struct LodgeTenant {
  std::string FirstName;
  std::string LastName;
  std::string DateOfBirth;   // omitted when empty
  std::string EmailAddress;  // omitted when empty
  std::string ContactPhone;  // omitted when empty
  std::string TenantType;
  std::string ContactPreference;
  std::string EffectiveFrom;
  std::optional<RegAddress> PhysicalAddress;  // omitted when absent
};

struct LodgeBond {
  std::int64_t TotalGeneralBondCents = 0;
  std::int64_t TotalPetBondCents = 0;  // omitted when zero
  std::string BondType;
};

struct LodgePayment {
  std::string PaymentMethodID;
  std::string PaymentType;
  std::string StatementReference;
  std::int64_t ExpectedGeneralPaymentCents = 0;
  std::int64_t ExpectedPetPaymentCents = 0;  // omitted when zero
  std::int64_t TotalExpectedPaymentCents = 0;
  std::string DdAuthID;  // omitted when empty
};

struct LodgementRequest {
  std::string LandlordID;
  LodgeAddress TenancyAddress;
  std::optional<LodgeTenancy> Tenancy;  // omitted when absent
  std::vector<LodgeTenant> Tenants;
  LodgeBond Bond;
  LodgePayment Payment;
};

struct RegLandlord {
  std::string LandlordID;  // omitted when empty
  std::string LandlordName;
  std::string EmailAddress;
  std::string ContactPhone;
  std::string LandlordTypeID;
  RegAddress PhysicalAddress;  // always written
};

struct RegLandlordContact {
  std::string FirstName;
  std::string LastName;
  std::string EmailAddress;
};

struct RegistrationRequest {
  RegLandlord Landlord;
  RegLandlordContact LandlordContact;
};

struct RefundSplit {
  std::int64_t LandlordCents = 0;
  std::int64_t TenantCents = 0;
};

struct RefundRequest {
  std::string BondNumber;
  std::string LandlordID;
  std::optional<RefundSplit> GeneralBondRefund;  // omitted when absent
  std::optional<RefundSplit> PetBondRefund;      // omitted when absent
};

// JSON forms of the request records, as sent (exposed for tests).
std::string LodgementsJSON(const std::vector<LodgementRequest>& lodgements);
std::string RegistrationJSON(const RegistrationRequest& r);
std::string RefundJSON(const RefundRequest& r);

// ---- answers (members the records do not name are ignored) ----

struct SubmissionResponse {
  std::string SubmissionID;  // empty when the answer has none
};

struct LodgementStatusResponse {
  std::string LodgementRequestNumber;
  std::string StatusCode;
  std::string SubmissionDate;
  std::string RequestExpiryDate;
  std::string LandlordName, LandlordNumber;
  std::string BondNumber;
  std::string StatementReference, PaymentMethodID;
  std::string AddressLine1, AddressLine2, AddressCity, AddressPostcode;
};

// The bond operations on behalf of one landlord. Each call throws Error on any failure.
class Client {
 public:
  virtual ~Client() = default;
  // POST /lodgements: a multipart form with one field "lodgements" holding the JSON array.
  // Accepts 200 and 202 only ("lodgement returned %d: %s" otherwise, 201 included).
  virtual SubmissionResponse Lodge(const std::vector<LodgementRequest>& lodgements) = 0;
  // GET /lodgements/{number}?landlordNumber=...; 200 only ("API returned %d: %s").
  virtual LodgementStatusResponse GetLodgement(std::string_view lodgementNumber, std::string_view landlordNumber) = 0;
  // POST /registration and /refunds as JSON; 200, 201 or 202 ("API returned %d: %s").
  virtual SubmissionResponse Register(const RegistrationRequest& r) = 0;
  virtual SubmissionResponse Refund(const RefundRequest& r) = 0;
};

// The HTTP client: every request carries "Authorization: Bearer <accessToken>" and the gateway's
// subscription key; 30 seconds in all, 10 to connect; redirects are not followed.
std::unique_ptr<Client> NewClient(std::string baseURL, std::string subscriptionKey, std::string accessToken);

// ---- the identity provider ----

// The identity provider's token answer.
struct TokenResponse {
  std::string AccessToken;
  std::string RefreshToken;
  std::string TokenType;
  long long ExpiresIn = 0;  // seconds
};

// The application's credentials at the identity provider.
struct AppCredentials {
  std::string TokenURL;  // the token endpoint (the consent policy is added as "p")
  std::string ClientID;
  std::string ClientSecret;
};

// The authorisation-code grant; "MBIE returned %d: %s" for an answer other than 200.
TokenResponse ExchangeCode(const AppCredentials& app, std::string_view code, std::string_view redirectURI);
// The refresh grant; "MBIE refresh returned %d: %s" for an answer other than 200.
TokenResponse RefreshToken(const AppCredentials& app, std::string_view refreshToken);
// The client-credentials grant for the application itself (scope "<origin>/<stage>/.default"),
// never cached; "2L token returned %d: %s", "2L token: empty access_token in response".
std::string Get2LeggedToken(const AppCredentials& app, std::string_view gatewayOrigin, bool sandbox);

// ---- a call passed through unchanged (the cloud's proxy for linked instances) ----

struct PassThroughRequest {
  std::string method;
  std::string url;
  // The request's only headers, besides Host and the body's Content-Length.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;  // sent for every method but GET and HEAD, and for those when not empty
};

struct PassThroughAnswer {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // every field of the final answer, in order
};

// Sends the request (10 seconds to connect, 60 in all, redirects not followed) and hands each
// piece of the answer's body to sink as it arrives, so no answer is held whole. Throws
// PassThroughBuildError when the request cannot be made, and Error("http: ...") when the service
// cannot be reached or the exchange breaks off.
struct PassThroughBuildError : Error {
  using Error::Error;
};
PassThroughAnswer PassThrough(const PassThroughRequest& req, const std::function<void(std::string_view)>& sink);

// The consent policy of the user-token grant.
inline constexpr std::string_view kPolicy = "b2c_1a_api_consent_susi";

}  // namespace bond
