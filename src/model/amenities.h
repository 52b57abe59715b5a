// Property amenities kept as one bit mask per property, with their display order and keys.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct Amenity {
  std::string_view Key;
  std::int64_t Bit;
  // Translation key of the amenity's label: "property.amenity." followed by the key.
  std::string I18nKey() const;
};

// Every amenity in display order.
std::span<const Amenity> Amenities();

// The key is a known amenity and its bit is set in the mask.
bool HasAmenity(std::int64_t mask, std::string_view key);
// Keys whose bits are set, in display order.
std::vector<std::string> AmenitiesToKeys(std::int64_t mask);
// The OR of the bits of the known keys; unknown keys are skipped.
std::int64_t AmenitiesFromKeys(std::span<const std::string> keys);

}  // namespace model
