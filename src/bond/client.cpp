// The bond API client over libcurl, the records' JSON forms and the identity provider's grants.
#include "bond/client.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <strings.h>

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "http/url.h"
#include "runtime/encoding.h"

namespace bond {
namespace {

using ojson = nlohmann::ordered_json;
// 4 MiB, the most that collect gathers of one answer.
constexpr size_t kMaxBody = 4u << 20;

struct Answer {
  long status = 0;
  std::string body;
};

// libcurl's write callback. Returning less than it was given makes curl stop with a write error,
// so an answer over the limit ends as an Error from send and not as a shortened body.
size_t collect(char* p, size_t s, size_t n, void* u) {
  auto* out = static_cast<std::string*>(u);
  if (out->size() + s * n > kMaxBody) return 0;
  out->append(p, s * n);
  return s * n;
}

// One exchange: 30 seconds in all, 10 to connect, no redirects. Throws Error("<prefix>http: ...")
// when nothing came back.
Answer send(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
            const std::string& body, std::string_view errPrefix = "") {
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) throw Error(std::string(errPrefix) + "build request: curl init failed");
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> hdrs(nullptr, curl_slist_free_all);
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  // No "Expect: 100-continue" pause before a body.
  list = curl_slist_append(list, "Expect:");
  hdrs.reset(list);
  Answer a;
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  // A body passed along with GET is not sent. For the other methods curl keeps a pointer to the
  // body without copying it, so the caller's string must last until the transfer ends.
  if (method != "GET") {
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs.get());
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  // Without this curl may use signals for its timeouts, which does not suit a program with several
  // threads.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(c.get());
  // A 4xx or 5xx answer is still CURLE_OK here; the callers judge the status themselves.
  if (rc != CURLE_OK) throw Error(std::string(errPrefix) + "http: " + curl_easy_strerror(rc));
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

// Whole dollars are written as an integer and the rest as a decimal number: 45000 gives 450, 45050
// gives 450.5.
ojson dollars(std::int64_t cents) {
  if (cents % 100 == 0) return ojson(cents / 100);
  return ojson(static_cast<double>(cents) / 100.0);
}

// Leaves the key out when the text is empty, so an optional field is absent and not sent as "".
// Fields assigned directly are sent even when empty.
void putIf(ojson& o, const char* key, const std::string& v) {
  if (!v.empty()) o[key] = v;
}

ojson regAddress(const RegAddress& a) {
  ojson o = ojson::object();
  if (a.AddressDPID != 0) o["addressDpid"] = a.AddressDPID;
  o["addressLine1"] = a.AddressLine1;
  putIf(o, "addressLine2", a.AddressLine2);
  o["addressCity"] = a.AddressCity;
  putIf(o, "addressPostcode", a.AddressPostcode);
  o["addressCountryId"] = a.AddressCountryID;
  return o;
}

// Builds one lodgement in the order the fields are assigned, since ordered_json keeps that order.
// Amounts come in as cents and go out through dollars.
ojson lodgement(const LodgementRequest& r) {
  ojson o = ojson::object();
  o["landlordId"] = r.LandlordID;
  ojson addr = ojson::object();
  const auto& a = r.TenancyAddress;
  if (a.AddressDPID != 0) addr["addressDpid"] = a.AddressDPID;
  addr["addressLine1"] = a.AddressLine1;
  putIf(addr, "addressLine2", a.AddressLine2);
  addr["addressCity"] = a.AddressCity;
  putIf(addr, "addressPostcode", a.AddressPostcode);
  addr["addressCountryId"] = a.AddressCountryID;
  addr["dwellingType"] = a.DwellingType;
  addr["numberOfBedrooms"] = a.NumberOfBedrooms;
  o["tenancyAddress"] = std::move(addr);
  // The tenancy part is optional as a whole; when it is present with neither a date nor a rent, an
  // empty object is sent.
  if (r.Tenancy) {
    ojson t = ojson::object();
    putIf(t, "tenancyStartDate", r.Tenancy->TenancyStartDate);
    if (r.Tenancy->WeeklyRentCents != 0) t["weeklyRent"] = dollars(r.Tenancy->WeeklyRentCents);
    o["tenancy"] = std::move(t);
  }
  ojson tenants = ojson::array();
  for (const auto& t : r.Tenants) {
    ojson x = ojson::object();
    x["firstName"] = t.FirstName;
    x["lastName"] = t.LastName;
    putIf(x, "dateOfBirth", t.DateOfBirth);
    putIf(x, "emailAddress", t.EmailAddress);
    putIf(x, "contactPhone", t.ContactPhone);
    x["tenantType"] = t.TenantType;
    x["contactPreference"] = t.ContactPreference;
    x["effectiveFrom"] = t.EffectiveFrom;
    if (t.PhysicalAddress) x["physicalAddress"] = regAddress(*t.PhysicalAddress);
    tenants.push_back(std::move(x));
  }
  o["tenants"] = std::move(tenants);
  ojson b = ojson::object();
  b["totalGeneralBondAmount"] = dollars(r.Bond.TotalGeneralBondCents);
  // The general amount is sent even at 0, while the pet amount appears just when there is one. The
  // payment below follows the same rule.
  if (r.Bond.TotalPetBondCents != 0) b["totalPetBondAmount"] = dollars(r.Bond.TotalPetBondCents);
  b["bondType"] = r.Bond.BondType;
  o["bond"] = std::move(b);
  ojson p = ojson::object();
  const auto& pay = r.Payment;
  p["paymentMethodId"] = pay.PaymentMethodID;
  p["paymentType"] = pay.PaymentType;
  p["statementReference"] = pay.StatementReference;
  p["expectedGeneralPaymentAmount"] = dollars(pay.ExpectedGeneralPaymentCents);
  if (pay.ExpectedPetPaymentCents != 0) p["expectedPetPaymentAmount"] = dollars(pay.ExpectedPetPaymentCents);
  // The total is taken from the request as given; nothing here adds up the general and pet parts,
  // so the caller must keep the three in agreement.
  p["totalExpectedPaymentAmount"] = dollars(pay.TotalExpectedPaymentCents);
  putIf(p, "ddAuthId", pay.DdAuthID);
  o["payment"] = std::move(p);
  return o;
}

ojson split(const RefundSplit& s) {
  ojson o = ojson::object();
  o["landlordAmount"] = dollars(s.LandlordCents);
  o["tenantAmount"] = dollars(s.TenantCents);
  return o;
}

// Reads a text field leniently: a missing key, null or a number gives "". The argument must be a
// JSON object, which the callers check first.
std::string str(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Text that is not JSON throws, but valid JSON without a "submissionId" text gives an empty id,
// which the caller has to expect.
SubmissionResponse decodeSubmission(const std::string& body) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(body);
  } catch (const std::exception& e) {
    throw Error(std::string("decode: ") + e.what());
  }
  return SubmissionResponse{j.is_object() ? str(j, "submissionId") : std::string()};
}

// 16 random bytes as 32 hex characters. The boundary must not occur in the part it encloses, and
// at this length a chance match is practically impossible.
std::string randomBoundary() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw Error("create form field: random source failed");
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Holds the address, key and token for its whole life and opens a new curl handle for each call. A
// renewed token therefore needs a new client.
class HTTPClient final : public Client {
 public:
  HTTPClient(std::string base, std::string key, std::string token)
      : base_(std::move(base)), key_(std::move(key)), token_(std::move(token)) {}

  // Sends all the lodgements as one JSON array inside a single multipart form field, so one
  // submission id covers the whole list.
  SubmissionResponse Lodge(const std::vector<LodgementRequest>& lodgements) override {
    const std::string json = LodgementsJSON(lodgements);
    const std::string boundary = randomBoundary();
    // The blank line ends the part's headers, and the final boundary has two more hyphens to close
    // the form. The Content-Type header must name the same boundary.
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"lodgements\"\r\n\r\n" + json +
                       "\r\n--" + boundary + "--\r\n";
    auto hs = common();
    hs.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    Answer a = send("POST", base_ + "/lodgements", hs, body);
    // Accepts 200 and 202; postJSON also takes 201.
    if (a.status != 200 && a.status != 202)
      throw Error("lodgement returned " + std::to_string(a.status) + ": " + a.body);
    return decodeSubmission(a.body);
  }

  // The number becomes a path segment and the landlord a query value, so they are escaped by
  // different rules. Fields missing from the answer come back as empty texts.
  LodgementStatusResponse GetLodgement(std::string_view number, std::string_view landlord) override {
    auto hs = common();
    hs.push_back("Accept: application/json");
    Answer a =
        send("GET",
             base_ + "/lodgements/" + http::PathEscape(number) + "?landlordNumber=" + http::QueryEscape(landlord), hs,
             "");
    if (a.status != 200) throw Error("API returned " + std::to_string(a.status) + ": " + a.body);
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(a.body);
    } catch (const std::exception& e) {
      throw Error(std::string("decode: ") + e.what());
    }
    LodgementStatusResponse r;
    if (!j.is_object()) return r;
    r.LodgementRequestNumber = str(j, "lodgementRequestNumber");
    r.StatusCode = str(j, "statusCode");
    r.SubmissionDate = str(j, "submissionDate");
    r.RequestExpiryDate = str(j, "requestExpiryDate");
    // Gives an empty object when the part is missing or of another type, so the reads below need
    // no checks of their own.
    auto obj = [&](const char* k) {
      auto it = j.find(k);
      return it != j.end() && it->is_object() ? *it : nlohmann::json::object();
    };
    auto l = obj("landlord");
    r.LandlordName = str(l, "landlordName");
    r.LandlordNumber = str(l, "landlordNumber");
    r.BondNumber = str(obj("bond"), "bondNumber");
    auto p = obj("payment");
    r.StatementReference = str(p, "statementReference");
    r.PaymentMethodID = str(p, "paymentMethodId");
    auto t = obj("tenancyAddress");
    r.AddressLine1 = str(t, "addressLine1");
    r.AddressLine2 = str(t, "addressLine2");
    r.AddressCity = str(t, "addressCity");
    r.AddressPostcode = str(t, "addressPostcode");
    return r;
  }

  SubmissionResponse Register(const RegistrationRequest& r) override {
    return postJSON("/registration", RegistrationJSON(r));
  }
  SubmissionResponse Refund(const RefundRequest& r) override { return postJSON("/refunds", RefundJSON(r)); }

 private:
  std::vector<std::string> common() const {
    return {"Authorization: Bearer " + token_, "Ocp-Apim-Subscription-Key: " + key_};
  }
  // Shared by Register and Refund, which differ in path and body alone. Any status other than 200,
  // 201 or 202 becomes an Error carrying the answer's text.
  SubmissionResponse postJSON(const std::string& path, const std::string& body) {
    auto hs = common();
    hs.push_back("Content-Type: application/json");
    Answer a = send("POST", base_ + path, hs, body);
    if (a.status != 200 && a.status != 201 && a.status != 202)
      throw Error("API returned " + std::to_string(a.status) + ": " + a.body);
    return decodeSubmission(a.body);
  }

  std::string base_, key_, token_;
};

std::string basicAuth(const AppCredentials& app) {
  return "Authorization: Basic " + runtime::base64Encode(app.ClientID + ":" + app.ClientSecret);
}

// Adds the policy as a query parameter: an address without "?" gets "?p=", one that already has a
// query gets "&p=".
std::string withPolicy(const std::string& url) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "p=" + std::string(kPolicy);
}

// Posts a grant for ExchangeCode and RefreshToken. errWord opens the message for a refused grant,
// so the two can be told apart; transport and parse errors read the same for both.
TokenResponse tokenGrant(const AppCredentials& app, const http::Values& form, const char* errWord) {
  Answer a = send("POST", withPolicy(app.TokenURL), {"Content-Type: application/x-www-form-urlencoded", basicAuth(app)},
                  form.Encode());
  if (a.status != 200) throw Error(std::string(errWord) + " " + std::to_string(a.status) + ": " + a.body);
  TokenResponse t;
  try {
    auto j = nlohmann::json::parse(a.body);
    // Thrown inside the try, so it leaves as "parse response: not an object", like a syntax error.
    if (!j.is_object()) throw std::runtime_error("not an object");
    t.AccessToken = str(j, "access_token");
    t.RefreshToken = str(j, "refresh_token");
    t.TokenType = str(j, "token_type");
    // The lifetime may come as 3600 or as "3600". Text that is not a number makes stoll throw and
    // fails the whole grant; a missing field leaves ExpiresIn at its initial value.
    if (auto it = j.find("expires_in"); it != j.end()) {
      if (it->is_number_integer()) t.ExpiresIn = it->get<long long>();
      else if (it->is_string()) t.ExpiresIn = std::stoll(it->get<std::string>());
    }
  } catch (const std::exception& e) {
    throw Error(std::string("parse response: ") + e.what());
  }
  return t;
}

}  // namespace

// The origin must come without a slash at the end, since the path added here begins with one. The
// sandbox switch has to match the one used for the scope of the token.
std::string BaseURL(std::string_view origin, bool sandbox) {
  return std::string(origin) + (sandbox ? "/sandbox" : "/gateway") + "/tenancy-services/tenancy-bond/v3";
}

// offline_access asks for a refresh token along with the access token, which RefreshToken later
// needs.
std::string UserScope(std::string_view origin, bool sandbox) {
  return std::string(origin) + (sandbox ? "/sandbox" : "/gateway") + "/BOND:manage offline_access";
}

std::string DollarsJSON(std::int64_t cents) { return dollars(cents).dump(); }

// Gives an array even for a single lodgement, and "[]" for none.
std::string LodgementsJSON(const std::vector<LodgementRequest>& lodgements) {
  ojson arr = ojson::array();
  for (const auto& l : lodgements) arr.push_back(lodgement(l));
  return arr.dump();
}

std::string RegistrationJSON(const RegistrationRequest& r) {
  ojson o = ojson::object();
  ojson l = ojson::object();
  // Left out when empty, unlike the name, email and phone below.
  putIf(l, "landlordId", r.Landlord.LandlordID);
  l["landlordName"] = r.Landlord.LandlordName;
  l["emailAddress"] = r.Landlord.EmailAddress;
  l["contactPhone"] = r.Landlord.ContactPhone;
  l["landlordTypeId"] = r.Landlord.LandlordTypeID;
  l["physicalAddress"] = regAddress(r.Landlord.PhysicalAddress);
  o["landlord"] = std::move(l);
  ojson c = ojson::object();
  c["firstName"] = r.LandlordContact.FirstName;
  c["lastName"] = r.LandlordContact.LastName;
  c["emailAddress"] = r.LandlordContact.EmailAddress;
  o["landlordContact"] = std::move(c);
  return o.dump();
}

std::string RefundJSON(const RefundRequest& r) {
  ojson o = ojson::object();
  o["bondNumber"] = r.BondNumber;
  o["landlordId"] = r.LandlordID;
  // A refund part is sent when its optional is set, even with both amounts at 0; an unset one is
  // left out.
  if (r.GeneralBondRefund) o["generalBondRefund"] = split(*r.GeneralBondRefund);
  if (r.PetBondRefund) o["petBondRefund"] = split(*r.PetBondRefund);
  return o.dump();
}

std::unique_ptr<Client> NewClient(std::string baseURL, std::string subscriptionKey, std::string accessToken) {
  return std::make_unique<HTTPClient>(std::move(baseURL), std::move(subscriptionKey), std::move(accessToken));
}

// OAuth requires the redirect address to be the same one the code was requested with; otherwise
// the provider refuses the exchange.
TokenResponse ExchangeCode(const AppCredentials& app, std::string_view code, std::string_view redirectURI) {
  http::Values f;
  f.Add("code", std::string(code));
  f.Add("grant_type", "authorization_code");
  f.Add("redirect_uri", std::string(redirectURI));
  return tokenGrant(app, f, "MBIE returned");
}

TokenResponse RefreshToken(const AppCredentials& app, std::string_view refreshToken) {
  http::Values f;
  f.Add("grant_type", "refresh_token");
  f.Add("refresh_token", std::string(refreshToken));
  return tokenGrant(app, f, "MBIE refresh returned");
}

// Gets a token for the application itself, with no user involved. Unlike the two grants above it
// posts to the token address without the policy parameter.
std::string Get2LeggedToken(const AppCredentials& app, std::string_view gatewayOrigin, bool sandbox) {
  http::Values f;
  f.Add("grant_type", "client_credentials");
  f.Add("scope", std::string(gatewayOrigin) + (sandbox ? "/sandbox/.default" : "/gateway/.default"));
  Answer a = send("POST", app.TokenURL, {"Content-Type: application/x-www-form-urlencoded", basicAuth(app)}, f.Encode(),
                  "2L token ");
  if (a.status != 200) throw Error("2L token returned " + std::to_string(a.status) + ": " + a.body);
  std::string token;
  try {
    auto j = nlohmann::json::parse(a.body);
    token = j.is_object() ? str(j, "access_token") : std::string();
  } catch (const std::exception& e) {
    throw Error(std::string("2L token decode: ") + e.what());
  }
  // An empty token is an error here, so a caller that gets a value back can use it without testing
  // for "".
  if (token.empty()) throw Error("2L token: empty access_token in response");
  return token;
}

}  // namespace bond

namespace bond {
namespace {

// What the two curl callbacks share during one PassThrough call. The pointers are borrowed from
// that call and end with it.
struct PassThroughState {
  const std::function<void(std::string_view)>* sink = nullptr;
  PassThroughAnswer* answer = nullptr;
  std::string sinkError;
};

// Hands each piece to the sink as it arrives. An exception must not pass through libcurl's C code,
// so its text is kept, and the 0 makes curl stop; PassThrough then throws it again as an Error.
size_t passThroughBody(char* p, size_t s, size_t n, void* u) {
  auto* st = static_cast<PassThroughState*>(u);
  try {
    (*st->sink)(std::string_view(p, s * n));
  } catch (const std::exception& e) {
    st->sinkError = e.what();
    return 0;
  }
  return s * n;
}

// One header line of the answer; a status line starts the fields of a new answer (after a
// 100 Continue, only the final answer's fields remain).
size_t passThroughHeader(char* p, size_t s, size_t n, void* u) {
  auto* st = static_cast<PassThroughState*>(u);
  std::string_view line(p, s * n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    st->answer->headers.clear();
    return s * n;
  }
  const size_t colon = line.find(':');
  // The blank line after the headers has no colon and is skipped. The full length is still
  // returned, because anything else would abort the transfer.
  if (colon == std::string_view::npos || colon == 0) return s * n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  // Appending keeps repeated fields in their order, such as two Set-Cookie lines.
  st->answer->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return s * n;
}

}  // namespace

// Forwards one request and streams the answer's body to the sink, without the size limit of send.
// PassThroughBuildError means the request could not be formed, Error that the exchange failed; by
// then the sink may already hold part of a body.
PassThroughAnswer PassThrough(const PassThroughRequest& req, const std::function<void(std::string_view)>& sink) {
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) throw PassThroughBuildError("build request: curl init failed");
  curl_slist* list = nullptr;
  for (const auto& [name, value] : req.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // Nothing of curl's own: no "Expect: 100-continue" pause, no default body type.
  list = curl_slist_append(list, "Expect:");
  bool typed = false;
  // Header names ignore case, so "content-type" from the caller counts too. Otherwise the bare
  // "Content-Type:" below stops curl from adding its form type to a body.
  for (const auto& h : req.headers) typed = typed || strcasecmp(h.first.c_str(), "Content-Type") == 0;
  if (!typed) list = curl_slist_append(list, "Content-Type:");
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> hdrs(list, curl_slist_free_all);
  PassThroughAnswer a;
  // The callbacks write through this into a and read the sink, so all three must live until the
  // transfer has ended.
  PassThroughState st{&sink, &a, {}};
  if (curl_easy_setopt(c.get(), CURLOPT_URL, req.url.c_str()) != CURLE_OK)
    throw PassThroughBuildError("build request: bad url");
  curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, req.method.c_str());
  if (req.method == "HEAD") {
    // Changing the method word alone is not enough for HEAD: curl would wait for the body that
    // Content-Length announces.
    curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
  } else if ((req.method != "GET") || !req.body.empty()) {
    // A GET comes here just when it has a body; without one it keeps curl's plain GET. The
    // explicit size lets a body with zero bytes through whole.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  }
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs.get());
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, passThroughBody);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &st);
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, passThroughHeader);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &st);
  // The 60 seconds cover the whole exchange, including the time the sink takes for its pieces.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // The body goes on as it came: no decoding of a compressed answer.
  curl_easy_setopt(c.get(), CURLOPT_HTTP_CONTENT_DECODING, 0L);
  CURLcode rc = curl_easy_perform(c.get());
  // curl parses the address when the transfer starts, so a malformed one shows up here and not at
  // the setopt above.
  if (rc == CURLE_URL_MALFORMAT) throw PassThroughBuildError(std::string("build request: ") + curl_easy_strerror(rc));
  if (rc != CURLE_OK) {
    // The sink's own message comes first, since curl would report just a general write error.
    if (!st.sinkError.empty()) throw Error("http: " + st.sinkError);
    throw Error(std::string("http: ") + curl_easy_strerror(rc));
  }
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

}  // namespace bond
