// A loopback fake of the listing site (Trade Me) for tests, answering as the client expects of it:
// the OAuth steps (request token, the browser's authorisation as a 302 back to the callback, access
// token), each Authorization header checked parameter by parameter and in order; photo upload,
// listing and withdrawal under the API header with the access token; the public locality list
// without any Authorization. Every request is recorded. The next answer of an endpoint can be
// scripted, and the next call of an endpoint can be held open until released (or the fake stops),
// to show the client's time limit.
#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http {
class Server;
struct Request;
struct Response;
}  // namespace http

namespace trademefake {

struct Seen {
  std::string method, path, query;
  std::string authorization, contentType, accept;
  bool hasAuthorization = false;
  std::string body;
};

// Endpoint names for script and hold.
inline constexpr const char* kRequestToken = "request_token";
inline constexpr const char* kAccessToken = "access_token";
inline constexpr const char* kPhoto = "photo";
inline constexpr const char* kSelling = "selling";
inline constexpr const char* kWithdraw = "withdraw";
inline constexpr const char* kLocalities = "localities";

// The locality list the fake serves unless told otherwise.
inline constexpr const char* kSampleLocalities =
    R"([{"LocalityId":1,"Name":"Wellington","Districts":[{"DistrictId":11,"Name":"Wellington City","Suburbs":[{"SuburbId":111,"Name":"Te Aro"}]}]}])";

class FakeTradeMe {
 public:
  // The consumer credentials the headers must carry and the callback the request token must name.
  FakeTradeMe(std::string consumerKey, std::string consumerSecret, std::string callback);
  ~FakeTradeMe();
  FakeTradeMe(const FakeTradeMe&) = delete;
  FakeTradeMe& operator=(const FakeTradeMe&) = delete;

  std::string origin() const;  // "http://127.0.0.1:port"
  std::string oauthBase() const { return origin(); }
  std::string apiBase() const { return origin() + "/v1"; }
  std::string webBase() const { return origin() + "/web"; }
  // An origin on which nothing listens: every call there is refused.
  static std::string RefusingOrigin();

  // The next call of the endpoint answers this status and body (text as given), in order.
  void script(const std::string& endpoint, int status, std::string body);
  // The next call of the endpoint gets no answer until release() or the fake stops.
  void hold(const std::string& endpoint);
  void release();
  // The ListingId of the next successful listings (987654 by default).
  void setListingId(long long id);
  void setLocalities(std::string body);
  // Replaces the "https://host" of the callback in the authorisation's 302 (browser tests serve
  // the application over plain HTTP on loopback).
  void setCallbackBase(std::string base);
  // The nickname the access token answers with; empty leaves it out.
  void setNickname(std::string nickname);

  // Requests so far, optionally only those whose path ends with the suffix.
  std::vector<Seen> requests(const std::string& pathSuffix = "") const;
  void clear();

 private:
  struct Scripted {
    int status;
    std::string body;
  };
  void handle(http::Request& req, http::Response& res);
  bool next(const std::string& endpoint, Scripted& out);
  void waitIfHeld(const std::string& endpoint);
  std::string checkHeader(const std::string& header, const std::vector<std::string>& order,
                          const std::map<std::string, std::string>& want) const;

  std::string key_, secret_, callback_, callbackBase_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, bool> held_;  // endpoint -> the next call waits
  int release_ = 0;                   // bumped by release()
  std::vector<Seen> log_;
  std::map<std::string, std::vector<Scripted>> scripted_;
  long long listingID_ = 987654;
  long long nextPhoto_ = 123;
  std::string localities_ = kSampleLocalities;
  std::string nickname_ = "Jo B";
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

}  // namespace trademefake
