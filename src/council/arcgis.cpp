// ArcGIS council layers: the layer table, the value conversions and the generic layer client.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "council/council.h"
#include "council/http.h"
#include "runtime/log.h"

namespace council {

using json = nlohmann::json;

namespace {

// Takes the raw JSON text of one attribute, so a string still has its quotes. Empty text and text
// that does not parse both become JSON null, because the false argument turns parse exceptions
// off. The converters below therefore see one kind of "nothing" and need no error path.
json parseValue(const std::string& v) {
  if (v.empty()) return json();
  json j = json::parse(v, nullptr, false);
  return j.is_discarded() ? json() : j;
}

std::string trimWS(std::string_view s) {
  // For a blank string both searches return npos, so testing b alone is enough before the
  // subtraction.
  size_t b = s.find_first_not_of(" \t\r\n\f\v"), e = s.find_last_not_of(" \t\r\n\f\v");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// A whole decimal number (as strtod reads it, nothing left over, no hex or inf/nan).
std::optional<double> readDecimal(const std::string& s) {
  if (s.empty()) return std::nullopt;
  // The character filter runs first because strtod by itself would accept leading spaces, hex,
  // "inf" and "nan".
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // Catches what the filter lets through: "12-3" stops strtod before the end, and "1e999"
  // overflows to infinity.
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Rounds instead of truncating, since a decimal amount is often just below its true value in
// binary: 19.99 * 100 comes out slightly under 1999, and a plain cast would give 1998.
std::int64_t centsOf(double d) { return static_cast<std::int64_t>(std::llround(d * 100)); }

// Midnight UTC at the start of the given day. It does not check the date, so callers pass a fixed
// day or one that has already been validated.
TimePoint utcDate(int y, unsigned m, unsigned d) {
  return std::chrono::sys_days(std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d));
}

}  // namespace

// Accepts a JSON number or a string holding one. Dollar signs and commas are dropped wherever they
// stand, so "$1,250,000" gives 1250000. Null, booleans, arrays, objects and strings with other
// text, such as "650 m2", give nullopt; parseLandArea relies on that last case to move on to the
// label form.
std::optional<double> toFloat64(const std::string& v) {
  json j = parseValue(v);
  if (j.is_number()) return j.get<double>();
  if (!j.is_string()) return std::nullopt;
  std::string s;
  for (char c : j.get<std::string>())
    if (c != '$' && c != ',') s += c;
  return readDecimal(trimWS(s));
}

// Returns 0 both for a real zero and for a value that can't be read, so the caller can't tell them
// apart and treats 0 as "not given". "$650,000" gives 65000000.
std::int64_t dollarsToCents(const std::string& v) {
  auto d = toFloat64(v);
  if (!d || *d == 0) return 0;
  return centsOf(*d);
}

// Only JSON strings count: a number or null gives "". A string that is just "0" after trimming is
// also taken as a blank, so a placeholder zero does not end up as a title or a description.
std::string nonEmptyString(const std::string& v) {
  json j = parseValue(v);
  if (!j.is_string()) return "";
  std::string s = trimWS(j.get<std::string>());
  return s == "0" ? "" : s;
}

// Reads a number followed by an optional unit word and returns square metres, or 0 when the text
// does not start with a number. "1.5 ha" gives 15000 and "650 m2" gives 650. The unit must be a
// separate word: "1.5ha" is one word, fails readDecimal and gives 0.
double parseAreaLabel(const std::string& v) {
  json j = parseValue(v);
  if (!j.is_string()) return 0;
  std::string s = trimWS(j.get<std::string>());
  if (s.empty()) return 0;
  std::vector<std::string> words;
  size_t i = 0;
  // Splits on runs of whitespace, so extra spaces between the number and its unit make no empty
  // words.
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t b = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > b) words.push_back(s.substr(b, i - b));
  }
  auto n = words.empty() ? std::nullopt : readDecimal(words[0]);
  if (!n) return 0;
  // Only ha, in any letter case, changes the scale; another second word, or none, leaves the
  // number as square metres.
  if (words.size() > 1 && (words[1] == "ha" || words[1] == "HA" || words[1] == "Ha" || words[1] == "hA"))
    return *n * 10000;
  return *n;
}

// A bare number carries no unit, so the layer's configured unit decides: 0.065 with "hectares"
// gives about 650. A text label names its own unit, so the configured one is ignored there. The
// result can be 0 or negative (a string "-5" comes back from parseAreaLabel as -5), which is why
// the caller keeps only values above 0.
double parseLandArea(const std::string& v, std::string_view unit) {
  auto d = toFloat64(v);
  if (d && *d > 0) return unit == "hectares" ? *d * 10000 : *d;
  return parseAreaLabel(v);
}

// Tries the numeric forms first, then four text forms, and returns nullopt when none fits. Numbers
// may arrive as JSON numbers or as numeric strings, since toFloat64 reads both.
std::optional<TimePoint> parseValuationDate(const std::string& v) {
  json j = parseValue(v);
  if (j.is_null()) return std::nullopt;
  auto d = toFloat64(v);
  // A value from 1900 to 2100 is a bare year and becomes 1 July of that year, so 2023 gives
  // 2023-07-01. This test has to come before the next one, which would read 2023 as about two
  // seconds after the start of 1970.
  if (d && *d >= 1900 && *d <= 2100) return utcDate(static_cast<int>(*d), 7, 1);
  // Other non-zero numbers are milliseconds since 1970 UTC: 1693526400000 gives 2023-09-01. Zero
  // is not taken as a date; it falls through, matches no text form and ends as nullopt.
  if (d && *d != 0) return TimePoint(std::chrono::milliseconds(static_cast<std::int64_t>(*d)));
  if (!j.is_string()) return std::nullopt;
  const std::string s = j.get<std::string>();
  if (s.empty()) return std::nullopt;
  std::smatch m;
  // Static, so the patterns are compiled once. They are used with regex_match, which must cover
  // the whole string, so no text can fit two of them and trailing text such as a zone suffix makes
  // the match fail.
  static const std::regex ymd(R"((\d{4})-(\d{2})-(\d{2}))"), dmy(R"((\d{2})/(\d{2})/(\d{4}))"),
      ymdt(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2}))"), my(R"(([A-Za-z]+) (\d{4}))");
  // The patterns check digits only. Without this calendar check 2023-02-30 would roll over to 2
  // March instead of being refused.
  auto valid = [](int y, unsigned mo, unsigned da) {
    return std::chrono::year_month_day(std::chrono::year(y) / std::chrono::month(mo) / std::chrono::day(da)).ok();
  };
  if (std::regex_match(s, m, ymd)) {
    int y = std::stoi(m[1]);
    unsigned mo = std::stoul(m[2]), da = std::stoul(m[3]);
    if (valid(y, mo, da)) return utcDate(y, mo, da);
    return std::nullopt;
  }
  // Day comes first here: 01/09/2023 is 1 September, hence m[1] for the day and m[2] for the
  // month.
  if (std::regex_match(s, m, dmy)) {
    int y = std::stoi(m[3]);
    unsigned mo = std::stoul(m[2]), da = std::stoul(m[1]);
    if (valid(y, mo, da)) return utcDate(y, mo, da);
    return std::nullopt;
  }
  if (std::regex_match(s, m, ymdt)) {
    int y = std::stoi(m[1]);
    unsigned mo = std::stoul(m[2]), da = std::stoul(m[3]);
    int hh = std::stoi(m[4]), mi = std::stoi(m[5]), ss = std::stoi(m[6]);
    // The time parts get their own range check, because adding hours or minutes that are too large
    // would silently move the result to a later time or day.
    if (!valid(y, mo, da) || hh > 23 || mi > 59 || ss > 59) return std::nullopt;
    // The text has no zone, so the time is taken as UTC, like the other forms.
    return utcDate(y, mo, da) + std::chrono::hours(hh) + std::chrono::minutes(mi) + std::chrono::seconds(ss);
  }
  // Month and year give the first of the month: "September 2023" becomes 2023-09-01. Letter case
  // does not matter, but the name must be in full; "Sep 2023" fits the pattern, finds no name and
  // ends as nullopt.
  if (std::regex_match(s, m, my)) {
    static const char* names[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
    std::string name = m[1];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (unsigned i = 0; i < 12; ++i)
      if (name == names[i]) return utcDate(std::stoi(m[2]), i + 1, 1);
  }
  return std::nullopt;
}

// Looks for four digits at the end of a line, starting from the last line, and returns them as
// text so that a leading zero survives. "12 Example Street\r\nWellington 6011" gives "6011"; an
// address with no such line gives "".
std::string extractPostcode(std::string_view address) {
  std::string s;
  for (size_t i = 0; i < address.size(); ++i) {
    // Turns both "\r\n" and a lone "\r" into "\n", so the split below has one separator to look
    // for. The extra step over "\n" keeps a pair from making an empty line.
    if (address[i] == '\r') {
      s += '\n';
      if (i + 1 < address.size() && address[i + 1] == '\n') ++i;
    } else {
      s += address[i];
    }
  }
  std::vector<std::string> lines;
  size_t b = 0;
  // Runs one position past the end so that the last line, which has no newline after it, is also
  // stored.
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '\n') {
      lines.push_back(s.substr(b, i - b));
      b = i + 1;
    }
  // The digits must start the line or follow something other than a letter, digit or underscore.
  // This keeps the tail of a longer number or code from matching: "16011" does not yield "6011".
  static const std::regex re(R"((?:^|[^0-9A-Za-z_])(\d{4})\s*$)");
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string line = trimWS(*it);
    std::smatch m;
    // The number is compared by value but returned as written: "0110" passes as 110 and keeps its
    // zero, while "0109" is refused and the search goes on to the line above.
    if (std::regex_search(line, m, re) && std::stoi(m[1]) >= 110) return m[1];
  }
  return "";
}

// One entry per council layer, read by GenericCouncilClient. In each map the left side is a fixed
// key that lookupAddress asks for and the right side is the layer's own attribute name. That
// attribute must also stand in the comma-separated field list above the map, or the reply will not
// contain it. A key left out of the map simply leaves that property field unset.
const std::vector<CouncilConfig>& councilConfigs() {
  using M = std::map<std::string, std::string>;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. For the unit at the end of each entry, parseLandArea compares with the exact word
  // "hectares"; any other spelling is treated as square metres.
  static const std::vector<CouncilConfig> table = {
      {"Wellington City",
       "wellington_city",
       "",
       "Address",
       {},
       "Address,FullAddress,CapitalValue,LandValue,ImprovementsValue,LegalDescription,Title,LandArea,PostCode,EffectiveRatingDate",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"improvement_value", "ImprovementsValue"},
         {"land_area", "LandArea"},
         {"valuation_date", "EffectiveRatingDate"},
         {"legal_description", "LegalDescription"},
         {"title_number", "Title"}},
       "sqm"},
      {"Christchurch City",
       "christchurch_city",
       "",
       "StreetAddress",
       {},
       "StreetAddress,LocalityName,CurrentCapitalValue,CurrentLandValue,CurrentImprovementValue,LandUseDescription",
       M{{"capital_value", "CurrentCapitalValue"},
         {"land_value", "CurrentLandValue"},
         {"improvement_value", "CurrentImprovementValue"},
         {"land_use", "LandUseDescription"}},
       "sqm"},
      {"Tauranga City",
       "tauranga_city",
       "",
       "ADDRESS",
       {},
       "ADDRESS,CV,LV,ANNUAL_RATES,TITLE,LEGAL_DESCRIPTION,SUBURB,CATEGORY",
       M{{"capital_value", "CV"},
         {"land_value", "LV"},
         {"annual_rates", "ANNUAL_RATES"},
         {"legal_description", "LEGAL_DESCRIPTION"},
         {"title_number", "TITLE"},
         {"land_use", "CATEGORY"}},
       "sqm"},
      {"Dunedin City",
       "dunedin_city",
       "",
       "Formatted_address",
       {},
       "Formatted_address,Rateable_Value,Total_rates,Land_Use_Descript,Area_Ha",
       M{{"capital_value", "Rateable_Value"},
         {"annual_rates", "Total_rates"},
         {"land_area", "Area_Ha"},
         {"land_use", "Land_Use_Descript"}},
       "hectares"},
      {"Palmerston North City",
       "palmerston_north_city",
       "",
       "LOCATION",
       {"LEGL_DESCR", "VAL_NO"},
       "LOCATION,CURR_LAND_VAL,CURR_CAPITAL_VAL,IMPR_VAL,RATES_TOTAL,LEGL_DESCR,VAL_NO,AREA",
       M{{"capital_value", "CURR_CAPITAL_VAL"},
         {"land_value", "CURR_LAND_VAL"},
         {"improvement_value", "IMPR_VAL"},
         {"annual_rates", "RATES_TOTAL"},
         {"land_area", "AREA"},
         {"legal_description", "LEGL_DESCR"},
         {"valuation_number", "VAL_NO"}},
       "hectares"},
      {"Invercargill City",
       "invercargill_city",
       "",
       "ADDRESS",
       {},
       "ADDRESS,CAPITAL,LAND,PROP_AREA,VGNUMBER,appellation,titles",
       M{{"capital_value", "CAPITAL"},
         {"land_value", "LAND"},
         {"land_area", "PROP_AREA"},
         {"legal_description", "appellation"},
         {"title_number", "titles"},
         {"valuation_number", "VGNUMBER"}},
       "sqm"},
      {"Selwyn District",
       "selwyn_district",
       "",
       "Location",
       {},
       "Location,CapitalValue,LandValue,CertificateTitle,FullLegal,Hectares",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"land_area", "Hectares"},
         {"legal_description", "FullLegal"},
         {"title_number", "CertificateTitle"}},
       "hectares"},
      {"Waimakariri District",
       "waimakariri_district",
       "",
       "LOCATION",
       {},
       "LOCATION,CapitalValue,LANDVALUE,ImprovementsValue,PropertyLandArea,VALNDATE,VNZ",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LANDVALUE"},
         {"improvement_value", "ImprovementsValue"},
         {"land_area", "PropertyLandArea"},
         {"valuation_date", "VALNDATE"},
         {"valuation_number", "VNZ"}},
       "hectares"},
      {"Marlborough District",
       "marlborough_district",
       "",
       "PropertyAddress",
       {},
       "PropertyAddress,CapitalValue,LandValue,ImprovementValue,LandArea,LegalDescription,ValuationDescription,ValuationBldgCondition",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"improvement_value", "ImprovementValue"},
         {"land_area", "LandArea"},
         {"legal_description", "LegalDescription"},
         {"land_use", "ValuationDescription"}},
       "hectares"},
      {"Southland District",
       "southland_district",
       "",
       "Address",
       {},
       "Address,CapitalValue,LandValue,RatesStruck,LegalDescription,ValuationNumber,CTDescription",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"annual_rates", "RatesStruck"},
         {"legal_description", "LegalDescription"},
         {"title_number", "CTDescription"},
         {"valuation_number", "ValuationNumber"}},
       "sqm"},
      {"Taranaki Regional",
       "taranaki_regional",
       "",
       "Property_Address",
       {},
       "Property_Address,Capital_Value,Land_Value,Total_Rates,Land_Area,Valuation_Date,Assessment",
       M{{"capital_value", "Capital_Value"},
         {"land_value", "Land_Value"},
         {"annual_rates", "Total_Rates"},
         {"land_area", "Land_Area"},
         {"valuation_date", "Valuation_Date"},
         {"valuation_number", "Assessment"}},
       "sqm"},
      {"Porirua City",
       "porirua_city",
       "",
       "Address",
       {},
       "Address,Total_Value,Land_Value,Imp_Value,PCC_rates,Property_Type,Valuation_No,TITLES,FULL_APP",
       M{{"capital_value", "Total_Value"},
         {"land_value", "Land_Value"},
         {"improvement_value", "Imp_Value"},
         {"annual_rates", "PCC_rates"},
         {"legal_description", "FULL_APP"},
         {"title_number", "TITLES"},
         {"land_use", "Property_Type"},
         {"valuation_number", "Valuation_No"}},
       "sqm"},
      {"Hutt City",
       "hutt_city",
       "",
       "prop_address",
       {},
       "prop_address,capital_value,land_value,prop_improv,total_rates,rates_legal,cert_of_title,prop_area,current_use_description,valuation",
       M{{"capital_value", "capital_value"},
         {"land_value", "land_value"},
         {"improvement_value", "prop_improv"},
         {"annual_rates", "total_rates"},
         {"land_area", "prop_area"},
         {"legal_description", "rates_legal"},
         {"title_number", "cert_of_title"},
         {"land_use", "current_use_description"},
         {"valuation_number", "valuation"}},
       "sqm"},
      {"Upper Hutt City",
       "upper_hutt_city",
       "",
       "Address",
       {},
       "Address,y_25_26_Capital_Value,y_25_26_General_Rates,y_25_26_Total_UHCC_Rates,Legal_Description,Certificate_of_Title",
       M{{"capital_value", "y_25_26_Capital_Value"},
         {"annual_rates", "y_25_26_Total_UHCC_Rates"},
         {"legal_description", "Legal_Description"},
         {"title_number", "Certificate_of_Title"}},
       "sqm"},
      {"Napier City",
       "napier_city",
       "",
       "property_address",
       {},
       "property_address,capital_value,land_value,improved_value,rate,legal_desc,property_type,POSTCODE,ct",
       M{{"capital_value", "capital_value"},
         {"land_value", "land_value"},
         {"improvement_value", "improved_value"},
         {"annual_rates", "rate"},
         {"legal_description", "legal_desc"},
         {"title_number", "ct"},
         {"land_use", "property_type"}},
       "sqm"},
      {"Timaru District",
       "timaru_district",
       "",
       "StreetAddress",
       {},
       "StreetAddress,CapitalValue,LandValue,ImprovementsValue,LegalDescription,LandUse,RatingHectares,ValuationNo,Category",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"improvement_value", "ImprovementsValue"},
         {"land_area", "RatingHectares"},
         {"legal_description", "LegalDescription"},
         {"land_use", "LandUse"},
         {"valuation_number", "ValuationNo"}},
       "hectares"},
      {"Whakatane District",
       "whakatane_district",
       "",
       "Location",
       {},
       "Location,LandValue,CapitalValue,ValuationNumber,LegalDescription,SurveyArea",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"land_area", "SurveyArea"},
         {"legal_description", "LegalDescription"},
         {"valuation_number", "ValuationNumber"}},
       "sqm"},
      {"ECan Regional",
       "ecan_regional",
       "",
       "StreetAddress",
       {},
       "TLA,StreetAddress,CapitalValue,LandValue,ImprovementsValue,LegalDescriptions,LandUse,Category,RatingHectares,ValuationNo",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"improvement_value", "ImprovementsValue"},
         {"land_area", "RatingHectares"},
         {"legal_description", "LegalDescriptions"},
         {"land_use", "LandUse"},
         {"valuation_number", "ValuationNo"}},
       "hectares"},
      {"ES Regional",
       "es_regional",
       "",
       "PropertyAddress",
       {},
       "PropertyAddress,CapitalValue,LandValue,Rates,PropertyArea,TerritorialAuthority,ValuationNumber",
       M{{"capital_value", "CapitalValue"},
         {"land_value", "LandValue"},
         {"annual_rates", "Rates"},
         {"land_area", "PropertyArea"},
         {"valuation_number", "ValuationNumber"}},
       "sqm"},
  };
  return table;
}

// Turns the slash of a unit address into a space: "3/12 Example Street" becomes "3 12 Example
// Street". Only the first slash is looked at, and only at index 1 to 5, where a short unit number
// would end; a leading slash or one further along leaves the address as it was. Lookup compares
// the result with its input to see whether anything changed.
std::string normalizeSlashUnit(std::string_view a) {
  size_t i = a.find('/');
  if (i == std::string_view::npos || i < 1 || i > 5) return std::string(a);
  std::string s(a);
  s[i] = ' ';
  return s;
}

// Drops the unit and loosens the gap after the street number. "Unit 3, 12 Example Street" and
// "3/12 Example Street" both give "12%Example Street", where % is the LIKE wildcard, so "12A
// Example Street" matches too. Returns "" when the address has neither form, which tells Lookup
// that there is nothing more to try.
std::string fuzzyStreetNumber(std::string_view a) {
  std::string lower(a);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string rest;
  bool have = false;
  // The word alone is not enough: a comma must show where the unit part ends. "Flat 2 12 Example
  // Street" has none, so it goes on to the slash test and finally gives "". Lowercasing is done on
  // a copy of equal length, and the text returned keeps its original case.
  for (const char* prefix : {"unit ", "flat ", "suite ", "apartment "}) {
    if (lower.rfind(prefix, 0) == 0) {
      size_t comma = a.find(',');
      if (comma != std::string_view::npos) {
        rest = trimWS(a.substr(comma + 1));
        have = true;
        break;
      }
    }
  }
  if (!have) {
    size_t i = a.find('/');
    if (i != std::string_view::npos && i >= 1 && i <= 5) {
      rest = trimWS(a.substr(i + 1));
      have = true;
    }
  }
  if (!have || rest.empty()) return "";
  size_t sp = rest.find(' ');
  if (sp == std::string::npos) return rest;
  // Only the first space, the one after the street number, becomes a wildcard; the street name
  // must still match as written, apart from letter case.
  return rest.substr(0, sp) + "%" + rest.substr(sp + 1);
}

// Builds a case-insensitive "contains" test on the address field, and the same test joined with OR
// for each extra field, so the searched text may also hit, for example, a legal description or a
// valuation number in layers that list those.
std::string whereClause(const CouncilConfig& c, std::string_view address) {
  std::string esc;
  // Single quotes are doubled so that a name such as O'Connell does not end the SQL literal early.
  // The % sign is passed through unchanged, and fuzzyStreetNumber depends on that for its
  // wildcard.
  for (char ch : address) esc += ch == '\'' ? std::string("''") : std::string(1, ch);
  std::string w = "UPPER(" + c.AddressField + ") LIKE UPPER('%" + esc + "%')";
  for (const auto& f : c.ExtraWhereFields) w += " OR UPPER(" + f + ") LIKE UPPER('%" + esc + "%')";
  return w;
}

// Runs one query for one spelling of the address. No match is nullopt, while a failed request or
// an undecodable reply throws an Error that begins with the council's source key. Callers must
// keep the two apart, since Lookup goes on to the next spelling only after nullopt.
std::optional<PropertyData> GenericCouncilClient::lookupAddress(std::string_view address, Deadline deadline) {
  logging::Debug("council/generic: lookup", {{"council", c_.Name}, {"address", std::string(address)}});
  // Asks for one record without geometry. The query sets no sort order, so when several properties
  // match, the server decides which one comes back.
  const std::string url = c_.BaseURL + "?" +
                          formEncodeSorted({{"f", "json"},
                                            {"outFields", c_.OutFields},
                                            {"resultRecordCount", "1"},
                                            {"returnGeometry", "false"},
                                            {"where", whereClause(c_, address)}});
  auto a = httpGet(url, {{"Accept", "application/json"}}, timeout_, deadline);
  const std::string& k = c_.SourceKey;
  // Status 0 means that there was no HTTP reply at all, so the message carries the transport
  // error; this is tested first because 0 would also fail the check for 200.
  if (a.status == 0) throw Error("council/" + k + ": http: " + a.error);
  if (a.status != 200) throw Error("council/" + k + ": unexpected status " + std::to_string(a.status));
  json doc = json::parse(a.body, nullptr, false);
  // A body that is not JSON parses to a discarded value, which is not an object either, so this
  // one test covers both cases.
  if (!doc.is_object()) throw Error("council/" + k + ": decode: not a JSON object");
  auto features = doc.find("features");
  // A reply without a features array is handled like one with an empty array: no match, not an
  // error. The check for empty also guards the [0] below.
  if (features == doc.end() || !features->is_array() || features->empty()) {
    logging::Debug("council/generic: no match", {{"council", c_.Name}, {"address", std::string(address)}});
    return std::nullopt;
  }
  const json& first = (*features)[0];
  // value() throws when called on something other than an object, hence the test first. It returns
  // an existing "attributes" as it is, even null, so the next line swaps anything but an object
  // for an empty one, and the lookups below then find nothing.
  json attrs = first.is_object() ? first.value("attributes", json::object()) : json::object();
  if (!attrs.is_object()) attrs = json::object();
  // Returns an attribute as JSON text, not as plain text, because the converters parse it again
  // and need to tell a number from a string: the string 650 m2 comes back with its quotes. A key
  // that the council does not map and an attribute missing from the reply both give "", which
  // parseValue reads as null.
  auto attr = [&](const std::string& key) -> std::string {
    auto f = c_.FieldMap.find(key);
    if (f == c_.FieldMap.end()) return "";
    auto it = attrs.find(f->second);
    return it == attrs.end() ? "" : it->dump();
  };
  PropertyData d;
  d.Source = c_.SourceKey;
  // Sets the field only for a non-zero amount, so an absent, unreadable or zero value stays unset
  // instead of being reported as $0.
  auto money = [&](const char* key, std::optional<std::int64_t>& out) {
    if (auto c = dollarsToCents(attr(key)); c != 0) out = c;
  };
  money("capital_value", d.CapitalValueCents);
  money("land_value", d.LandValueCents);
  money("improvement_value", d.ImprovementValueCents);
  money("annual_rates", d.AnnualRatesCents);
  // Zero is parseLandArea's sign for "unknown" and negative areas make no sense, so both leave the
  // field unset.
  if (double area = parseLandArea(attr("land_area"), c_.AreaUnit); area > 0) d.LandAreaSqm = area;
  if (c_.FieldMap.count("valuation_date")) d.ValuationDate = parseValuationDate(attr("valuation_date"));
  // Blank strings and "0" leave the field unset, following nonEmptyString.
  auto textField = [&](const char* key, std::optional<std::string>& out) {
    if (auto s = nonEmptyString(attr(key)); !s.empty()) out = s;
  };
  textField("legal_description", d.LegalDescription);
  textField("title_number", d.TitleNumber);
  textField("land_use", d.LandUse);
  textField("valuation_number", d.ValuationNumber);
  // The postcode is taken from the address that the layer returned, not from the one searched for.
  // The attribute is found by AddressField directly, since the address has no key in FieldMap.
  // Going through dump and nonEmptyString decodes the string again, so line breaks in it reach
  // extractPostcode as real characters.
  if (auto it = attrs.find(c_.AddressField); it != attrs.end()) {
    std::string addr = nonEmptyString(it->dump());
    if (!addr.empty()) {
      if (auto pc = extractPostcode(addr); !pc.empty()) d.Postcode = pc;
    }
  }
  return d;
}

// Tries up to three spellings, from the most exact to the loosest, and returns the first hit. For
// "3/12 Example Street" these are "3 12 Example Street", the address as given, and "12%Example
// Street". All requests share the one deadline, and an Error from any of them leaves at once
// without trying the rest.
std::optional<PropertyData> GenericCouncilClient::Lookup(std::string_view address, Deadline deadline) {
  const std::string normal = normalizeSlashUnit(address);
  // When there was no unit slash to replace, the two spellings are equal and the same query would
  // be sent twice.
  if (normal != address) {
    if (auto d = lookupAddress(normal, deadline)) return d;
  }
  if (auto d = lookupAddress(address, deadline)) return d;
  const std::string fuzzy = fuzzyStreetNumber(address);
  if (fuzzy.empty()) return std::nullopt;
  logging::Debug("council/generic: retrying with fuzzy match",
                 {{"council", c_.Name}, {"original", std::string(address)}, {"fuzzy", fuzzy}});
  // The unit number is no longer part of this search, so the record found may belong to the whole
  // building or to another unit. That is why it comes last, after both spellings that keep the
  // unit have found nothing.
  return lookupAddress(fuzzy, deadline);
}

}  // namespace council
