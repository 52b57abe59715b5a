// Property amenities kept as one bit mask per property.
#include "model/amenities.h"

#include <string>
#include <unordered_map>

namespace model {
namespace {

// Translates between amenity keys and the bits of one 64-bit mask. This table fixes both the bit
// of each key and the display order, and the lookup map is built from it. Rows can be reordered
// freely, but a changed bit changes the meaning of masks already kept.
constexpr Amenity kAmenities[] = {
    {"furnished", 1},      {"unfurnished", 2}, {"refrigerator", 4}, {"washing_machine", 8}, {"dryer", 16},
    {"heater", 32},        {"heat_pump", 64},  {"dishwasher", 128}, {"garage", 256},        {"deck", 512},
    {"fireplace", 1024},   {"alarm", 2048},    {"fenced", 4096},    {"fibre", 8192},        {"solar", 16384},
    {"ev_charger", 32768}, {"air_con", 65536},
};

const std::unordered_map<std::string_view, Amenity>& amenityByKey() {
  // Built once on first use and never freed, so it stays valid during static destruction.
  static const auto* byKey = [] {
    auto* m = new std::unordered_map<std::string_view, Amenity>();
    for (const auto& a : kAmenities) m->emplace(a.Key, a);
    return m;
  }();
  return *byKey;
}

}  // namespace

std::string Amenity::I18nKey() const { return "property.amenity." + std::string(Key); }

std::span<const Amenity> Amenities() { return kAmenities; }

bool HasAmenity(std::int64_t mask, std::string_view key) {
  auto it = amenityByKey().find(key);
  return it != amenityByKey().end() && (mask & it->second.Bit) != 0;
}

std::vector<std::string> AmenitiesToKeys(std::int64_t mask) {
  std::vector<std::string> out;
  // Walking the table rather than the mask gives display order and ignores bits without a row.
  for (const auto& a : kAmenities) {
    if (mask & a.Bit) out.emplace_back(a.Key);
  }
  return out;
}

std::int64_t AmenitiesFromKeys(std::span<const std::string> keys) {
  std::int64_t mask = 0;
  for (const auto& k : keys) {
    auto it = amenityByKey().find(k);
    if (it != amenityByKey().end()) mask |= it->second.Bit;
  }
  return mask;
}

}  // namespace model
