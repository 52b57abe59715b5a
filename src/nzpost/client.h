// The postal service's address tools: suggestions of postal addresses for a text and the full
// postal record (postcode, delivery point id, meshblock, coordinates) of one delivery point.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "linz/client.h"

namespace nzpost {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SuggestResult {
  std::int64_t DPID = 0;
  std::string FullAddress;
  std::string SourceDesc;
};

struct AddressDetail {
  std::int64_t DPID = 0;
  std::string AddressLine1, AddressLine2, AddressLine3, Postcode;
  std::int64_t StreetNumber = 0;
  std::string StreetAlpha, RoadName, RoadTypeName, RoadSuffixName, UnitType, UnitValue, Floor, Suburb, CityTown,
      MailTown, Meshblock;
  std::int64_t ParcelID = 0;
  std::string Deliverable, Physical, SourceDesc, RuralDelivery;
  std::vector<double> NZGD2kCoord;  // longitude, latitude
  double Latitude() const { return NZGD2kCoord.size() >= 2 ? NZGD2kCoord[1] : 0; }
  double Longitude() const { return NZGD2kCoord.size() >= 2 ? NZGD2kCoord[0] : 0; }
};

struct Settings {
  std::string APIRoot;  // the address tools' API root
  std::string Site;     // the postal service's public web site (sent as the Referer's base)
  std::chrono::milliseconds Timeout{10000};
};

class Client {
 public:
  explicit Client(Settings s);
  // At most max (10 when not above 0) suggestions in the service's order. Throws Error.
  std::vector<SuggestResult> Suggest(std::string_view q, int max, linz::Deadline deadline = linz::Forever) const;
  // The first record of the delivery point. Throws Error.
  AddressDetail Details(std::int64_t dpid, linz::Deadline deadline = linz::Forever) const;

 private:
  std::string doGet(const std::string& url, linz::Deadline deadline) const;
  Settings s_;
};

}  // namespace nzpost
