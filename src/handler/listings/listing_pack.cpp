// The listing pack: the advertisement texts (one pure function), the page that shows them with copy
// buttons, and the ZIP archive of texts and photos built in memory.
#include "handler/listings/listing_pack.h"

#include <zip.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/properties/properties.h"
#include "model/amenities.h"
#include "model/listing.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/listings/listing_pack.h"

namespace handler {
namespace {

constexpr std::string_view kGenericSite = "realestate.co.nz";

constexpr std::string_view kClosing =
    "Bond is a maximum of 4 weeks' rent and will be lodged with Tenancy Services as required by the Residential "
    "Tenancies Act 1986. Healthy Homes: [state your current Healthy Homes Standards compliance here before posting].";

const std::map<std::string_view, std::string_view>& amenityAdLabel() {
  static const std::map<std::string_view, std::string_view> labels = {
      {"furnished", "Furnished"},     {"unfurnished", "Unfurnished"},   {"refrigerator", "Fridge"},
      {"washing_machine", "Washing machine"}, {"dryer", "Dryer"},     {"heater", "Heater"},
      {"heat_pump", "Heat pump"},     {"dishwasher", "Dishwasher"},     {"garage", "Garage"},
      {"deck", "Deck"},               {"fireplace", "Fireplace"},       {"alarm", "Alarm"},
      {"fenced", "Fully fenced"},     {"fibre", "Fibre broadband"},     {"solar", "Solar"},
      {"ev_charger", "EV charger"},   {"air_con", "Air conditioning"}};
  return labels;
}

std::string capitaliseWords(std::string_view s) {
  std::string out(s);
  bool start = true;
  for (auto& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isspace(u)) {
      start = true;
    } else {
      if (start) c = static_cast<char>(std::toupper(u));
      start = false;
    }
  }
  return out;
}

std::string readme() {
  std::string padded = "  " + std::string(kGenericSite) + ":";
  if (padded.size() < 21) padded.append(21 - padded.size(), ' ');
  std::string r;
  for (std::string_view line : {
           std::string_view("TallowBrook NZ - listing pack"),
           std::string_view("============================="),
           std::string_view(""),
           std::string_view("This pack contains ready-to-paste advertisement text and your property"),
           std::string_view("photos. You post these yourself - there is no automatic syndication."),
           std::string_view(""),
           std::string_view("FILES"),
           std::string_view("  ad-trademe.txt     Title (max 80 characters) + listing body for TradeMe"),
           std::string_view("  ad-facebook.txt    Friendly post for Facebook Marketplace / rental groups"),
       }) {
    r.append(line).push_back('\n');
  }
  r += "  ad-realestate.txt  Generic body for " + std::string(kGenericSite) + " or any other site\n";
  for (std::string_view line : {
           std::string_view("  photos/            Your listing photos, in display order"),
           std::string_view(""),
           std::string_view("POSTING TIPS"),
           std::string_view("  TradeMe Property:  Trade Me account > Property > List a rental. Paste the"),
           std::string_view("                     title and body. Upload the photos folder. Set rent and"),
           std::string_view("                     bond exactly as written so tenants can filter correctly."),
           std::string_view("  Facebook:          Marketplace > Create listing > Rental, or post straight"),
           std::string_view("                     into a local \"<your town> rentals\" group. Upload photos"),
           std::string_view("                     first - photo-led posts get far more enquiries."),
       }) {
    r.append(line).push_back('\n');
  }
  r += padded + "Most listings there are agency-loaded. If you have a\n";
  for (std::string_view line : {
           std::string_view("                     private-listing option, paste ad-realestate.txt."),
           std::string_view(""),
           std::string_view("BEFORE YOU POST"),
           std::string_view("  Replace the Healthy Homes line with your actual compliance position. Do"),
           std::string_view("  not claim compliance you cannot evidence - it is a tenancy obligation."),
       }) {
    r.append(line).push_back('\n');
  }
  return r;
}

void addBuffer(zip_t* z, const PackEntry& e) {
  zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
  if (!src) return;
  zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (idx < 0) {
    zip_source_free(src);  // the entry is left out; the next one follows
    return;
  }
  auto i = static_cast<zip_uint64_t>(idx);
  zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 0);
  // DOS date 1980-01-01 (day 1, month 1, year 0), time 00:00:00.
  zip_file_set_dostime(z, i, 0, (1 << 5) | 1, 0);
}

}  // namespace

std::string adDollars(std::int64_t cents) {
  std::string digits = std::to_string(cents / 100);
  if (digits.size() <= 3) return "$" + digits;
  std::string out = "$";
  std::size_t first = digits.size() % 3;
  if (first) out += digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); i += 3) {
    if (i > 0) out += ",";
    out += digits.substr(i, 3);
  }
  return out;
}

std::string cutTradeMeTitle(std::string_view title) {
  if (title.size() <= 80) return std::string(title);
  std::size_t cut = 77;
  // Back off over continuation bytes so a multi-byte character is never split.
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return model::TrimSpace(title.substr(0, cut)) + "...";
}

listingAdCopy buildListingAdCopy(const model::Property& p) {
  const int bedrooms = p.Bedrooms.value_or(0);
  std::string type = model::TrimSpace(p.PropertyType);
  if (type.empty()) type = "property";
  std::string suburb = p.Suburb ? model::TrimSpace(*p.Suburb) : std::string();
  std::string locality = suburb.empty() ? p.City : suburb + ", " + p.City;

  std::string title = bedrooms >= 1 ? std::to_string(bedrooms) + "-bedroom " + type + " for rent in " + locality
                                    : capitaliseWords(type) + " for rent in " + locality;

  const std::int64_t rent = p.ListingAskingRentCents.value_or(0);
  std::string rentText = rent > 0 ? adDollars(rent) + " per week" : "Contact for rent";

  std::vector<std::string> facts;
  facts.push_back("Address: " + model::TrimSpace(p.AddressLine1) + ", " + locality);
  facts.push_back("Rent: " + rentText);
  if (p.BondWeeks && *p.BondWeeks >= 1 && rent > 0)
    facts.push_back("Bond: " + adDollars(rent * static_cast<std::int64_t>(*p.BondWeeks)) + " (" +
                    std::to_string(*p.BondWeeks) + " weeks)");
  if (p.ListingAvailableDate && !p.ListingAvailableDate->empty())
    facts.push_back("Available from: " + *p.ListingAvailableDate);
  if (bedrooms > 0) facts.push_back("Bedrooms: " + std::to_string(bedrooms));
  if (p.Bathrooms && *p.Bathrooms > 0) facts.push_back("Bathrooms: " + std::to_string(*p.Bathrooms));
  auto carparks = static_cast<std::int16_t>(p.CarparksCovered.value_or(0) + p.CarparksOffstreet.value_or(0) +
                                            p.CarparksStreet.value_or(0));
  if (carparks == 0) carparks = p.Carparks.value_or(0);
  if (carparks > 0) facts.push_back("Carparks: " + std::to_string(carparks));
  if (p.MaxOccupants && *p.MaxOccupants > 0) facts.push_back("Maximum occupants: " + std::to_string(*p.MaxOccupants));
  if (p.PetsOK) facts.push_back(*p.PetsOK ? "Pets: negotiable" : "Pets: not permitted");
  if (p.SmokersOK && !*p.SmokersOK) facts.push_back("Smoking: not permitted");
  std::string factsBlock;
  for (std::size_t i = 0; i < facts.size(); ++i) factsBlock += (i ? "\n" : "") + facts[i];

  std::string features;
  for (const auto& a : model::Amenities()) {
    if (!(p.AmenitiesBitmask & a.Bit)) continue;
    auto it = amenityAdLabel().find(a.Key);
    if (it == amenityAdLabel().end()) continue;
    features += features.empty() ? "\n\nFeatures:\n- " : "\n- ";
    features += it->second;
  }

  std::string description;
  if (p.ListingDescription) {
    std::string clean = model::SanitiseListingDescription(*p.ListingDescription);
    if (!clean.empty()) description = "\n\n" + clean;
  }

  listingAdCopy out;
  out.Headline = title;
  out.TradeMeTitle = cutTradeMeTitle(title);
  out.TradeMeBody = factsBlock + features + description + "\n\n" + std::string(kClosing);
  out.FacebookBody = title + "\n\n" + (rent > 0 ? rentText + ".\n" : std::string()) + factsBlock + features + description +
                     "\n\nMessage me to arrange a viewing. " + std::string(kClosing);
  out.GenericBody = title + "\n\n" + factsBlock + features + description + "\n\n" + std::string(kClosing);
  return out;
}

model::Property loadOwnedPropertyWithPhotos(Handler& h, std::string_view ownerID, std::string_view propertyID) {
  model::Property p;
  const std::string id = store::NormalizeID(propertyID);
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    auto row = q.QueryRow("SELECT " + std::string(model::propertyColumns) +
                              " FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                          {id, q.OwnerID()});
    model::scanProperty(p, row);
  });
  p.ListingPhotos = loadPropertyPhotos(h, ownerID, id);
  return p;
}

std::vector<PackEntry> listingPackEntries(Handler& h, const model::Property& p, const listingAdCopy& ad) {
  std::vector<PackEntry> out;
  out.push_back({"ad-trademe.txt", "TITLE (max 80 chars):\n" + ad.TradeMeTitle + "\n\nLISTING TEXT:\n" + ad.TradeMeBody + "\n"});
  out.push_back({"ad-facebook.txt", ad.FacebookBody + "\n"});
  out.push_back({"ad-realestate.txt", ad.GenericBody + "\n"});
  out.push_back({"README.txt", readme()});
  if (!h.DocumentStore) return out;
  int n = 0;
  for (const auto& photo : p.ListingPhotos) {
    ++n;
    std::string bytes;
    try {
      bytes = h.DocumentStore->GetObject(photo.S3Key);
    } catch (const std::exception& e) {
      logging::Warn("listing pack: photo", {{"property", p.ID}, {"err", e.what()}});
      continue;
    }
    char number[24];  // "photos/" and any int
    std::snprintf(number, sizeof number, "photos/%02d", n);
    std::string name = number;
    // The photo's description as the photo form stores it; an older row's caption where it has none.
    std::string caption = model::TrimSpace(photo.AltText);
    if (caption.empty()) caption = model::TrimSpace(photo.Caption);
    if (!caption.empty()) {
      for (auto& c : caption)
        if (c == ' ') c = '-';
      name += "-" + exportSafeFilename(caption);
    }
    out.push_back({name + ".jpg", std::move(bytes)});
  }
  return out;
}

std::string zipEntries(const std::vector<PackEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!buffer) throw std::runtime_error("listing pack: buffer");
  zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
  if (!z) {
    zip_source_free(buffer);
    throw std::runtime_error("listing pack: open");
  }
  zip_source_keep(buffer);  // read back after zip_close
  for (const auto& e : entries) addBuffer(z, e);
  if (zip_close(z) != 0) {
    std::string why = zip_strerror(z);
    zip_discard(z);
    zip_source_free(buffer);
    throw std::runtime_error("listing pack: close: " + why);
  }
  std::string out;
  if (zip_source_open(buffer) == 0) {
    char chunk[65536];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (out.empty()) throw std::runtime_error("listing pack: empty archive");
  return out;
}

namespace {

// The owner's property or an answer already written (404 / 500).
std::optional<model::Property> propertyFor(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return std::nullopt;
  }
  try {
    return loadOwnedPropertyWithPhotos(h, req.ctx.ownerID, raw);
  } catch (const store::NotFound&) {
    res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("listing pack: load", {{"err", e.what()}});
    res.Error("database error", 500);
  }
  return std::nullopt;
}

}  // namespace

void UIPropertyListingPack(Handler& h, http::Request& req, http::Response& res) {
  auto p = propertyFor(h, req, res);
  if (!p) return;
  listingAdCopy ad = buildListingAdCopy(*p);
  html::ListingPackVM vm;
  vm.PropertyID = p->ID;
  vm.PropertyAddress = model::TrimSpace(p->AddressLine1) + ", " + p->City;
  vm.TradeMeTitle = ad.TradeMeTitle;
  vm.TradeMeBody = ad.TradeMeBody;
  vm.FacebookBody = ad.FacebookBody;
  vm.GenericBody = ad.GenericBody;
  vm.PhotoCount = static_cast<int>(p->ListingPhotos.size());
  for (const auto& photo : p->ListingPhotos) vm.PhotoURLs.push_back(photo.URL);
  render(res, req, [&](html::Html& out) { html::ListingPackPage(out, req.ctx, vm); });
}

void UIPropertyListingPackZip(Handler& h, http::Request& req, http::Response& res) {
  auto p = propertyFor(h, req, res);
  if (!p) return;
  listingAdCopy ad = buildListingAdCopy(*p);
  std::string archive;
  try {
    archive = zipEntries(listingPackEntries(h, *p, ad));
  } catch (const std::exception& e) {
    logging::Error("listing pack: zip", {{"property", p->ID}, {"err", e.what()}});
    return res.Error("failed to build pack", 500);
  }
  std::string name = "listing-pack-" + (p->ListingSlug && !p->ListingSlug->empty() ? exportSafeFilename(*p->ListingSlug)
                                                                                    : p->ID.substr(0, 8));
  res.status = 200;
  res.headers.Set("Content-Type", "application/zip");
  res.headers.Set("Content-Disposition", "attachment; filename=\"" + name + ".zip\"");
  res.body = std::move(archive);
}

}  // namespace handler
