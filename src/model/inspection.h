// Property inspections without the database: the vocabularies stored with an inspection (types,
// conditions, room keys), a property's room checklist (its default rooms and its stored JSON), the
// date of the next routine inspection, the mileage of a visit and the move-in/move-out comparison.
#pragma once
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// The five inspection types, in the order the forms offer them.
inline constexpr std::array<std::string_view, 5> kInspectionTypes = {"routine", "pre_tenancy", "final", "maintenance",
                                                                     "other"};
// The four conditions, from best to worst (their index is the severity).
inline constexpr std::array<std::string_view, 4> kInspectionConditions = {"good", "fair", "poor", "damaged"};
// The room keys of the add-item picker, in its order.
inline constexpr std::array<std::string_view, 15> kInspectionRooms = {"kitchen",   "lounge",    "dining",
                                                                      "bedroom_1", "bedroom_2", "bedroom_3",
                                                                      "bedroom_4", "bathroom",  "ensuite",
                                                                      "laundry",   "hallway",   "garage",
                                                                      "garden",    "exterior",  "other"};

bool IsInspectionType(std::string_view t);
bool IsInspectionCondition(std::string_view c);
// good 0, fair 1, poor 2, damaged 3; any other text 0.
int ConditionSeverity(std::string_view c);

// The rooms proposed for a property without a checklist: "Bedroom 1".."Bedroom n", "Bathroom" (one)
// or "Bathroom 1".."Bathroom n", Kitchen, Lounge, Laundry, Hallway, and Garage and Outdoor Area
// unless the type is exactly "unit" or "apartment".
std::vector<std::string> generateDefaultItems(int bedrooms, int bathrooms, std::string_view propertyType);
// The names of a stored checklist, in order, empty names dropped; nothing when the text is not a
// JSON array of objects.
std::vector<std::string> parseTemplateItems(std::string_view stored);
// The stored checklist of names: [{"name":..,"category":"room","order":i},..] in that member
// order; "[]" for none.
std::string buildTemplateItemsJSON(const std::vector<std::string>& names);
// Posted checklist rows: trimmed, empty ones dropped.
std::vector<std::string> templateNamesFromForm(const std::vector<std::string>& posted);

// The next routine inspection: `months` calendar months after today (the property's interval,
// tenancy::InspectionIntervalMonths); a day the month lacks gives its last day (30 November + 3
// gives 28 February, or 29 February in a leap year).
std::chrono::year_month_day nextRoutineInspection(std::chrono::year_month_day today, int months);

// The mileage expense of a visit: the round trip (2 x km) at the rate, and its description
// "Inspection visit - <date> - <2km> km round trip @ $<rate>/km (IRD)".
struct VisitMileage {
  long long Cents = 0;
  std::string Description;
};
VisitMileage visitMileage(std::string_view inspectionDate, int km, int rateCents);

// One inspection's item as the comparison reads it.
struct ComparisonItem {
  std::string Room;
  std::string Condition;
  std::string Notes;
  bool HasPhoto = false;
};
struct ComparisonRow {
  std::string Room;
  std::string MoveInCond, MoveInNotes;
  bool MoveInPhoto = false;
  std::string MoveOutCond, MoveOutNotes;
  bool MoveOutPhoto = false;
  std::string Delta;  // "better", "same", "worse", "incomplete"
};
struct Comparison {
  std::vector<ComparisonRow> Rows;
  int WorseCount = 0;
};
// Rooms matched by exact text: the move-in rooms in their order, then rooms only the move-out has.
// Each side's items come in reading order and the last item of a room wins.
Comparison compareInspections(const std::vector<ComparisonItem>& moveIn, const std::vector<ComparisonItem>& moveOut);

}  // namespace model
