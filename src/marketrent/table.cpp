// The bond statistics table and its lookup.
#include "marketrent/table.h"

#include <mutex>
#include <unordered_map>

namespace marketrent {
namespace {

// One authority's figures as literals: weekly dollars and a count of bonds. build copies them into
// MedianRent records, so this type is not seen outside the file.
struct TARow {
  const char* ta;
  std::int64_t median, lower, upper, bonds;
};

// The names are the lookup keys, byte for byte, so respelling one changes what callers must pass.
// Should a name appear twice, emplace in build keeps the first row and drops the second without
// notice.
constexpr TARow kTA[] = {
    {"Far North District", 550, 480, 650, 4920},
    {"Whangarei District", 600, 536, 671, 10383},
    {"Kaipara District", 583, 488, 673, 1908},
    {"Thames-Coromandel District", 575, 540, 650, 2391},
    {"Hauraki District", 540, 475, 583, 1689},
    {"Waikato District", 610, 500, 715, 5976},
    {"Matamata-Piako District", 600, 580, 680, 3060},
    {"Hamilton City", 560, 420, 650, 34959},
    {"Waipa District", 620, 545, 720, 5208},
    {"Otorohanga District", 460, 319, 630, 621},
    {"South Waikato District", 480, 440, 520, 2808},
    {"Waitomo District", 450, 400, 500, 735},
    {"Taupo District", 630, 520, 740, 4416},
    {"Western Bay of Plenty District", 630, 515, 700, 3720},
    {"Tauranga City", 730, 650, 795, 19581},
    {"Rotorua District", 575, 499, 650, 9516},
    {"Whakatane District", 610, 525, 650, 2892},
    {"Kawerau District", 550, 550, 600, 864},
    {"Gisborne District", 635, 550, 700, 4509},
    {"Wairoa District", 458, 358, 483, 681},
    {"Hastings District", 590, 500, 674, 7584},
    {"Napier City", 650, 521, 688, 6690},
    {"Central Hawke's Bay District", 500, 390, 550, 891},
    {"New Plymouth District", 600, 520, 670, 9333},
    {"Stratford District", 550, 500, 585, 783},
    {"South Taranaki District", 540, 450, 580, 2379},
    {"Ruapehu District", 420, 321, 519, 1323},
    {"Whanganui District", 520, 450, 583, 5436},
    {"Rangitikei District", 470, 430, 500, 1224},
    {"Manawatu District", 598, 475, 623, 2502},
    {"Palmerston North City", 540, 400, 640, 13251},
    {"Tararua District", 450, 385, 508, 1320},
    {"Horowhenua District", 510, 469, 553, 4212},
    {"Kapiti Coast District", 600, 450, 688, 5538},
    {"Porirua City", 688, 550, 760, 5556},
    {"Upper Hutt City", 580, 490, 660, 4986},
    {"Lower Hutt City", 595, 495, 695, 13938},
    {"Wellington City", 650, 495, 795, 42087},
    {"Masterton District", 500, 420, 544, 3306},
    {"Carterton District", 525, 431, 565, 765},
    {"South Wairarapa District", 550, 466, 595, 780},
    {"Tasman District", 593, 515, 650, 4224},
    {"Nelson City", 570, 450, 641, 6744},
    {"Marlborough District", 560, 475, 630, 4296},
    {"Kaikoura District", 535, 430, 550, 333},
    {"Buller District", 450, 380, 480, 846},
    {"Grey District", 450, 400, 480, 903},
    {"Westland District", 448, 313, 515, 522},
    {"Hurunui District", 530, 450, 580, 762},
    {"Waimakariri District", 597, 550, 661, 3903},
    {"Christchurch City", 575, 495, 680, 66183},
    {"Selwyn District", 625, 553, 660, 4596},
    {"Ashburton District", 500, 450, 560, 2847},
    {"Timaru District", 475, 410, 548, 4146},
    {"Mackenzie District", 425, 303, 450, 450},
    {"Waitaki District", 480, 430, 530, 1524},
    {"Central Otago District", 605, 521, 720, 2088},
    {"Queenstown-Lakes District", 750, 550, 978, 7551},
    {"Dunedin City", 772, 540, 1050, 20754},
    {"Clutha District", 385, 359, 508, 1119},
    {"Southland District", 460, 375, 520, 1410},
    {"Gore District", 450, 410, 600, 1344},
    {"Invercargill City", 490, 425, 560, 7113},
    {"Auckland", 650, 530, 780, 256212},
};

// m[0] is the weekly median for one bedroom and m[4] that for five; build relies on this offset of
// one.
struct BRRow {
  const char* ta;
  std::int64_t m[5];
};

// Each name must be spelled as in kTA. build looks it up there and skips a row it cannot find,
// which would leave that authority without bedroom figures and raise no error.
constexpr BRRow kBedrooms[] = {
    {"Auckland", {450, 580, 700, 850, 1000}},
    {"Wellington City", {420, 550, 700, 850, 950}},
    {"Christchurch City", {370, 480, 600, 720, 820}},
    {"Hamilton City", {350, 470, 600, 700, 780}},
    {"Tauranga City", {480, 600, 750, 870, 950}},
    {"Dunedin City", {300, 440, 560, 700, 850}},
    {"Lower Hutt City", {380, 500, 630, 760, 880}},
    {"Upper Hutt City", {370, 480, 600, 720, 800}},
    {"Porirua City", {420, 550, 700, 830, 920}},
    {"Nelson City", {350, 470, 600, 720, 800}},
    {"Queenstown-Lakes District", {500, 650, 800, 950, 1100}},
    {"Palmerston North City", {320, 420, 570, 680, 760}},
    {"New Plymouth District", {370, 490, 630, 750, 840}},
    {"Napier City", {400, 520, 680, 800, 900}},
    {"Hastings District", {380, 480, 620, 750, 850}},
    {"Whangarei District", {380, 490, 630, 740, 830}},
    {"Kapiti Coast District", {380, 480, 620, 760, 860}},
    {"Selwyn District", {400, 520, 650, 780, 880}},
    {"Waimakariri District", {370, 490, 620, 740, 840}},
    {"Invercargill City", {300, 400, 520, 620, 700}},
};

// Shares of the authority's bonds by bedroom count, in percent.
constexpr std::int64_t kShares[5] = {25, 25, 30, 15, 5};

// Null until build has finished, then never changed or freed, so readers need no lock once Init
// has returned.
std::unordered_map<std::string, MedianRent>* byTA = nullptr;
std::once_flag built;

// The quartiles are estimated as 82% and 118% of the median, cut to whole dollars and then rounded
// to 5. For a median of 700: 574 becomes 575 and 826 becomes 825.
BedroomMedian bedroomMedian(std::int64_t beds, std::int64_t median, std::int64_t bonds) {
  return {beds, median, roundTo5(median * 82 / 100), roundTo5(median * 118 / 100), bonds};
}

// Fills the map from kTA first, because the bedroom rows are attached to entries that must already
// exist and take their bond totals from them.
void build() {
  auto* m = new std::unordered_map<std::string, MedianRent>();
  m->reserve(64);
  for (const auto& r : kTA) m->emplace(r.ta, MedianRent{r.ta, r.median, r.lower, r.upper, r.bonds, nullptr});
  for (const auto& r : kBedrooms) {
    auto it = m->find(r.ta);
    if (it == m->end()) continue;
    auto beds = std::make_shared<std::map<std::int64_t, BedroomMedian>>();
    // Each count gets its share of the authority's bonds, multiplied before dividing so that only
    // the last fraction is cut. Auckland's three-bedroom share is 256212 * 30 / 100 = 76863.
    // Because each share is cut down, the five can add up to slightly less than the total: 256210
    // here.
    for (std::int64_t k = 1; k <= 5; ++k)
      beds->emplace(k, bedroomMedian(k, r.m[k - 1], it->second.ActiveBonds * kShares[k - 1] / 100));
    // Stored as a pointer to const, so each copy of the record that a lookup returns shares this
    // one map and cannot alter it.
    it->second.ByBedrooms = std::move(beds);
  }
  // Published last, so byTA never points at a half-filled map. If something above throws,
  // call_once leaves the flag unset and the next call builds again.
  byTA = m;
}

}  // namespace

// Integer division drops the remainder after 2 is added: 531 gives 533 / 5 * 5 = 530 and 369 gives
// 371 / 5 * 5 = 370. This is the nearest multiple for amounts of zero or more, as division
// truncates toward zero.
std::int64_t roundTo5(std::int64_t n) { return (n + 2) / 5 * 5; }

// Threads that arrive during the first build wait until it is done, so byTA is set whenever this
// returns.
void Init() { std::call_once(built, build); }

std::pair<MedianRent, bool> LookupByBedroom(std::string_view ta, std::int64_t bedrooms) {
  Init();
  auto it = byTA->find(std::string(ta));
  if (it == byTA->end()) return {MedianRent{}, false};
  // A copy, because the lines below overwrite its figures and the table's own entry must keep the
  // overall ones.
  MedianRent r = it->second;
  if (bedrooms > 0 && r.ByBedrooms) {
    // A count with no entry, such as 6, leaves the authority's overall figures in place and the
    // result still says found, so a caller cannot tell from the flag whether the record was
    // narrowed.
    if (auto b = r.ByBedrooms->find(bedrooms); b != r.ByBedrooms->end()) {
      r.MedianWeekly = b->second.MedianWeekly;
      r.LowerQ = b->second.LowerQ;
      r.UpperQ = b->second.UpperQ;
      r.ActiveBonds = b->second.ActiveBonds;
    }
  }
  return {r, true};
}

}  // namespace marketrent

namespace marketrent {

// LookupByBedroom does not apply this itself, so a caller holding a stored name has to pass it
// through here first or "Hutt City" is not found.
std::string tableName(std::string_view stored) {
  return stored == "Hutt City" ? "Lower Hutt City" : std::string(stored);
}

}  // namespace marketrent
