// A loopback fake of the outside address and council data services, for tests, answering as each
// service documents its requests: the LINZ web feature service (address layer 105689, building
// layer 101290, GeoJSON), the postal address tools (suggest, details), ArcGIS layer queries
// (/arcgis/<source_key>/query) and the Auckland council's property search and rate assessment.
// Its data are fixtures a test adds; every request is recorded.
#pragma once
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

namespace addrfake {

struct Recorded {
  std::string path;
  std::map<std::string, std::string> query;  // decoded
  std::string referer, userAgent, accept;
};

struct Address {  // one feature of the LINZ address layer
  long long id = 0;
  std::string number, road, suburb, town, ta;
  double x = 0, y = 0;
  std::string full() const;
};

class FakeSources {
 public:
  FakeSources();
  ~FakeSources();
  std::string origin() const;  // "http://127.0.0.1:port"
  std::string linzRoot() const { return origin() + "/linz"; }
  std::string layerURL(const std::string& key) const { return origin() + "/arcgis/" + key + "/query"; }
  std::string aucklandSearch() const { return origin() + "/auckland/search"; }
  std::string aucklandRate() const { return origin() + "/auckland/properties"; }
  std::string nzpostRoot() const { return origin() + "/nzpost"; }

  void addAddress(Address a);
  // The building layer's authority of a suburb (or of a town when suburb is "").
  void addBuilding(const std::string& suburb, const std::string& town, const std::string& ta);
  // A layer feature: attributes as a JSON object text, found by LIKE on its address attribute.
  void addFeature(const std::string& key, const std::string& addressField, const std::string& attributesJSON);
  // Auckland: a search item and its rate-assessment reply (JSON text).
  void addAuckland(const std::string& id, const std::string& address, const std::string& rateJSON);
  // Postal: a delivery point (its full address is what the suggest answers for a matching text).
  void addPostal(long long dpid, const std::string& fullAddress, const std::string& postcode,
                 const std::string& meshblock = "MB1");
  // Postal requests wait this long before answering (to see the budget and the parallelism).
  void setPostalDelay(int ms);
  // The next answer of a path prefix ("/linz", "/arcgis", "/auckland", "/nzpost") is this status.
  void failNext(const std::string& prefix, int status);

  std::vector<Recorded> requests(const std::string& pathPrefix = "") const;
  int maxPostalInFlight() const;
  void clear();

 private:
  void handle(http::Request& req, http::Response& res);
  mutable std::mutex mu_;
  std::vector<Recorded> log_;
  std::vector<Address> addresses_;
  std::vector<std::vector<std::string>> buildings_;                                   // suburb, town, ta
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> features_;  // key -> (address, attrs)
  std::map<std::string, std::string> addressFields_;
  std::vector<std::vector<std::string>> auckland_;  // id, address, rate
  std::vector<std::vector<std::string>> postal_;    // dpid, full, postcode, meshblock
  std::map<std::string, int> fail_;
  int postalDelay_ = 0, postalInFlight_ = 0, postalMax_ = 0;
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

// SQL LIKE of a pattern with "%" wildcards, ASCII case ignored.
bool likeMatch(const std::string& text, const std::string& pattern);

}  // namespace addrfake
