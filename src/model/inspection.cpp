// Inspection vocabularies, checklists, dates and the comparison.
#include "model/inspection.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "model/dates.h"
#include "model/money_format.h"
#include "model/text.h"

namespace model {

bool IsInspectionType(std::string_view t) {
  return std::find(kInspectionTypes.begin(), kInspectionTypes.end(), t) != kInspectionTypes.end();
}

bool IsInspectionCondition(std::string_view c) {
  return std::find(kInspectionConditions.begin(), kInspectionConditions.end(), c) != kInspectionConditions.end();
}

// The severity is the position in kInspectionConditions, so reordering that array changes the
// outcome of comparisons. Unknown text shares 0 with "good"; only IsInspectionCondition tells the
// two apart.
int ConditionSeverity(std::string_view c) {
  auto it = std::find(kInspectionConditions.begin(), kInspectionConditions.end(), c);
  return it == kInspectionConditions.end() ? 0 : static_cast<int>(it - kInspectionConditions.begin());
}

std::vector<std::string> generateDefaultItems(int bedrooms, int bathrooms, std::string_view propertyType) {
  std::vector<std::string> out;
  for (int i = 1; i <= bedrooms; ++i) out.push_back(fmt::format("Bedroom {}", i));
  // Only a single bathroom goes unnumbered. Zero takes the other branch, whose loop then adds
  // nothing.
  if (bathrooms == 1) out.emplace_back("Bathroom");
  else
    for (int i = 1; i <= bathrooms; ++i) out.push_back(fmt::format("Bathroom {}", i));
  for (const char* r : {"Kitchen", "Lounge", "Laundry", "Hallway"}) out.emplace_back(r);
  if (propertyType != "unit" && propertyType != "apartment") {
    out.emplace_back("Garage");
    out.emplace_back("Outdoor Area");
  }
  return out;
}

std::vector<std::string> parseTemplateItems(std::string_view stored) {
  std::vector<std::string> out;
  // With exceptions switched off, malformed text, the empty string included, comes back as a
  // discarded value instead of throwing.
  auto doc = nlohmann::json::parse(stored, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return out;
  for (const auto& el : doc) {
    // An element that is not an object voids the whole list, even names already read, whereas an
    // object without a text name is merely skipped: [{"name":"Hall"},3] gives nothing,
    // [{"name":"Hall"},{}] gives "Hall".
    if (!el.is_object()) return {};
    auto it = el.find("name");
    if (it == el.end() || !it->is_string()) continue;
    std::string name = it->get<std::string>();
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

std::string buildTemplateItemsJSON(const std::vector<std::string>& names) {
  // The ordered type writes members as they were inserted; the plain json type would sort them to
  // category, name, order.
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  int order = 0;
  for (const auto& n : names) {
    nlohmann::ordered_json o;
    o["name"] = n;
    o["category"] = "room";
    o["order"] = order++;
    arr.push_back(std::move(o));
  }
  // An indent of -1 writes everything on one line. The replace handler puts U+FFFD in place of
  // invalid UTF-8, where the default handler would throw.
  return arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> templateNamesFromForm(const std::vector<std::string>& posted) {
  std::vector<std::string> out;
  for (const auto& p : posted) {
    std::string t = TrimSpace(p);
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

std::chrono::year_month_day nextRoutineInspection(std::chrono::year_month_day today, int months) {
  using namespace std::chrono;
  return year_month_day{AddMonths(sys_days{today}, months)};
}

VisitMileage visitMileage(std::string_view inspectionDate, int km, int rateCents) {
  VisitMileage m;
  // The cast comes first so that the whole product is computed in long long: 12 km at 117 cents is
  // 12 * 2 * 117 = 2808 cents.
  m.Cents = static_cast<long long>(km) * 2 * rateCents;
  // FormatMoneyCents leaves out zero cents, so a rate of 100 reads "$1/km" and one of 117 reads
  // "$1.17/km".
  m.Description = fmt::format("Inspection visit - {} - {} km round trip @ {}/km (IRD)", inspectionDate, km * 2,
                              FormatMoneyCents(rateCents));
  return m;
}

Comparison compareInspections(const std::vector<ComparisonItem>& moveIn, const std::vector<ComparisonItem>& moveOut) {
  // Each side: rooms in order of first appearance, the last item of a room kept.
  auto byRoom = [](const std::vector<ComparisonItem>& items, std::vector<std::string>& order) {
    // The map sorts its keys, so the order of appearance has to be kept apart in the vector.
    std::map<std::string, ComparisonItem> m;
    for (const auto& it : items) {
      // This check must precede the assignment, which itself inserts the key. A repeated room thus
      // keeps its first position but takes its last content.
      if (!m.count(it.Room)) order.push_back(it.Room);
      m[it.Room] = it;
    }
    return m;
  };
  std::vector<std::string> inOrder, outOrder;
  auto in = byRoom(moveIn, inOrder);
  auto out = byRoom(moveOut, outOrder);
  std::vector<std::string> rooms = inOrder;
  for (const auto& r : outOrder)
    if (!in.count(r)) rooms.push_back(r);

  Comparison c;
  for (const auto& room : rooms) {
    ComparisonRow row;
    row.Room = room;
    auto i = in.find(room);
    auto o = out.find(room);
    if (i != in.end()) {
      row.MoveInCond = i->second.Condition;
      row.MoveInNotes = i->second.Notes;
      row.MoveInPhoto = i->second.HasPhoto;
    }
    if (o != out.end()) {
      row.MoveOutCond = o->second.Condition;
      row.MoveOutNotes = o->second.Notes;
      row.MoveOutPhoto = o->second.HasPhoto;
    }
    // A room seen on one side only has nothing to compare: the other side's fields stay empty and
    // it never adds to WorseCount.
    if (i == in.end() || o == out.end()) {
      row.Delta = "incomplete";
    } else {
      // A higher number is a worse state: fair (1) to damaged (3) is "worse", poor (2) to fair (1)
      // is "better". Unknown text ranks as 0 here, level with "good".
      const int a = ConditionSeverity(row.MoveInCond), b = ConditionSeverity(row.MoveOutCond);
      row.Delta = b > a ? "worse" : b < a ? "better" : "same";
      if (b > a) ++c.WorseCount;
    }
    c.Rows.push_back(std::move(row));
  }
  return c;
}

}  // namespace model
