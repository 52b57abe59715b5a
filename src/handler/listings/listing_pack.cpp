// The listing pack: the advertisement texts (one pure function), the page that shows them with copy
// buttons, and the ZIP archive of texts and photos built in memory.
#include "handler/listings/listing_pack.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "documents/zip_stream.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/properties/properties.h"
#include "http/streamed_body.h"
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

// The site name shown in the README, once in the file list and once as a heading in the posting
// tips. The archive entry name ad-realestate.txt is written out separately, so changing this value
// does not rename that file.
constexpr std::string_view kGenericSite = "realestate.co.nz";

// Ends all three advertisement bodies. The bracketed part is a placeholder that the owner must
// replace before posting; the README in the archive repeats that instruction, so the two texts
// need to stay in step.
constexpr std::string_view kClosing =
    "Bond is a maximum of 4 weeks' rent and will be lodged with Tenancy Services as required by the Residential "
    "Tenancies Act 1986. Healthy Homes: [state your current Healthy Homes Standards compliance here before posting].";

// Maps amenity keys to the wording used in advertisements. It doubles as a filter: an amenity
// whose key has no entry here is left out of the ad even when its bit is set on the property. The
// map is built on the first call and then shared, and its string views point at literals, so they
// stay valid for the whole run.
const std::map<std::string_view, std::string_view>& amenityAdLabel() {
  static const std::map<std::string_view, std::string_view> labels = {{"furnished", "Furnished"},
                                                                      {"unfurnished", "Unfurnished"},
                                                                      {"refrigerator", "Fridge"},
                                                                      {"washing_machine", "Washing machine"},
                                                                      {"dryer", "Dryer"},
                                                                      {"heater", "Heater"},
                                                                      {"heat_pump", "Heat pump"},
                                                                      {"dishwasher", "Dishwasher"},
                                                                      {"garage", "Garage"},
                                                                      {"deck", "Deck"},
                                                                      {"fireplace", "Fireplace"},
                                                                      {"alarm", "Alarm"},
                                                                      {"fenced", "Fully fenced"},
                                                                      {"fibre", "Fibre broadband"},
                                                                      {"solar", "Solar"},
                                                                      {"ev_charger", "EV charger"},
                                                                      {"air_con", "Air conditioning"}};
  return labels;
}

// Upper-cases the first character after each run of whitespace and leaves the rest as typed, so
// "town house" becomes "Town House". It is needed where the property type opens the title, which
// happens when there is no bedroom count.
std::string capitaliseWords(std::string_view s) {
  std::string out(s);
  bool start = true;
  for (auto& c : out) {
    // The cast matters because isspace and toupper are undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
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

// Builds the README from fixed lines, broken up where a line has to include kGenericSite and so
// cannot be a literal.
std::string readme() {
  std::string padded = "  " + std::string(kGenericSite) + ":";
  // Tip texts start at column 21. "  realestate.co.nz:" is 19 characters, so two spaces are added;
  // a name too long for the column gets no padding at all.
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

}  // namespace

// Formats whole dollars with thousands separators. The division drops any cents, so 65050 gives
// "$650". The grouping expects an amount that is not negative, and buildListingAdCopy calls it
// only when the rent is above zero.
std::string adDollars(std::int64_t cents) {
  std::string digits = std::to_string(cents / 100);
  if (digits.size() <= 3) return "$" + digits;
  std::string out = "$";
  // The leading group takes the digits left over from groups of three. For 12345 that is two
  // digits, giving "$12" and then ",345"; for 123456 it is none, and the i > 0 test stops a comma
  // from landing right after the dollar sign.
  std::size_t first = digits.size() % 3;
  if (first) out += digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); i += 3) {
    if (i > 0) out += ",";
    out += digits.substr(i, 3);
  }
  return out;
}

// Limits the title to 80 bytes, not characters, so a title with multi-byte letters may be
// shortened a little before it reaches 80 characters. A title of exactly 80 bytes is kept whole.
std::string cutTradeMeTitle(std::string_view title) {
  if (title.size() <= 80) return std::string(title);
  // 77 bytes plus the three dots make 80. If byte 77 is the second half of a two-byte letter, the
  // cut moves back to 76 and that letter is dropped entirely. Trimming afterwards avoids a space
  // before the dots.
  std::size_t cut = 77;
  // Back off over continuation bytes so a multi-byte character is never split.
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return model::TrimSpace(title.substr(0, cut)) + "...";
}

// Turns a property into the texts without touching the database or the response, so the page and
// the archive show the same wording for the same data. Optional fields that are unset or zero
// mostly drop their line instead of printing an empty value.
listingAdCopy buildListingAdCopy(const model::Property& p) {
  const int bedrooms = p.Bedrooms.value_or(0);
  std::string type = model::TrimSpace(p.PropertyType);
  if (type.empty()) type = "property";
  std::string suburb = p.Suburb ? model::TrimSpace(*p.Suburb) : std::string();
  std::string locality = suburb.empty() ? p.City : suburb + ", " + p.City;

  // With three bedrooms the title reads like "3-bedroom house for rent in Suburb, City". Without a
  // count the type comes first and is capitalised, as in "House for rent in City".
  std::string title = bedrooms >= 1 ? std::to_string(bedrooms) + "-bedroom " + type + " for rent in " + locality
                                    : capitaliseWords(type) + " for rent in " + locality;

  const std::int64_t rent = p.ListingAskingRentCents.value_or(0);
  std::string rentText = rent > 0 ? adDollars(rent) + " per week" : "Contact for rent";

  std::vector<std::string> facts;
  facts.push_back("Address: " + model::TrimSpace(p.AddressLine1) + ", " + locality);
  facts.push_back("Rent: " + rentText);
  // The bond is weekly rent times weeks, worked out in 64-bit cents: 65000 at 4 weeks is 260000,
  // shown as "$2,600 (4 weeks)". It needs a known rent, so a "Contact for rent" listing has no
  // bond line.
  if (p.BondWeeks && *p.BondWeeks >= 1 && rent > 0)
    facts.push_back("Bond: " + adDollars(rent * static_cast<std::int64_t>(*p.BondWeeks)) + " (" +
                    std::to_string(*p.BondWeeks) + " weeks)");
  if (p.ListingAvailableDate && !p.ListingAvailableDate->empty())
    facts.push_back("Available from: " + *p.ListingAvailableDate);
  if (bedrooms > 0) facts.push_back("Bedrooms: " + std::to_string(bedrooms));
  if (p.Bathrooms && *p.Bathrooms > 0) facts.push_back("Bathrooms: " + std::to_string(*p.Bathrooms));
  // The detailed counts take priority: one covered and two off-street give 3, whatever Carparks
  // says. The single total is used only when the three add up to zero.
  auto carparks = static_cast<std::int16_t>(p.CarparksCovered.value_or(0) + p.CarparksOffstreet.value_or(0) +
                                            p.CarparksStreet.value_or(0));
  if (carparks == 0) carparks = p.Carparks.value_or(0);
  if (carparks > 0) facts.push_back("Carparks: " + std::to_string(carparks));
  if (p.MaxOccupants && *p.MaxOccupants > 0) facts.push_back("Maximum occupants: " + std::to_string(*p.MaxOccupants));
  // Pets has three states: yes, no and unset, and unset prints nothing. Smoking is mentioned only
  // when it is explicitly refused.
  if (p.PetsOK) facts.push_back(*p.PetsOK ? "Pets: negotiable" : "Pets: not permitted");
  if (p.SmokersOK && !*p.SmokersOK) facts.push_back("Smoking: not permitted");
  std::string factsBlock;
  for (std::size_t i = 0; i < facts.size(); ++i) factsBlock += (i ? "\n" : "") + facts[i];

  std::string features;
  for (const auto& a : model::Amenities()) {
    if (!(p.AmenitiesBitmask & a.Bit)) continue;
    auto it = amenityAdLabel().find(a.Key);
    if (it == amenityAdLabel().end()) continue;
    // The heading is written together with the first labelled amenity, so a property with none
    // gets no empty "Features:" section. The order is that of model::Amenities().
    features += features.empty() ? "\n\nFeatures:\n- " : "\n- ";
    features += it->second;
  }

  std::string description;
  if (p.ListingDescription) {
    std::string clean = model::SanitiseListingDescription(*p.ListingDescription);
    // The blank line belongs to the description itself, so the bodies below can join the parts
    // directly without leaving a gap when it is missing or sanitised down to nothing.
    if (!clean.empty()) description = "\n\n" + clean;
  }

  listingAdCopy out;
  out.Headline = title;
  out.TradeMeTitle = cutTradeMeTitle(title);
  // This body has no title because the title goes into its own field. The other two bodies are
  // pasted as one text and therefore start with it, uncut.
  out.TradeMeBody = factsBlock + features + description + "\n\n" + std::string(kClosing);
  out.FacebookBody = title + "\n\n" + (rent > 0 ? rentText + ".\n" : std::string()) + factsBlock + features +
                     description + "\n\nMessage me to arrange a viewing. " + std::string(kClosing);
  out.GenericBody = title + "\n\n" + factsBlock + features + description + "\n\n" + std::string(kClosing);
  return out;
}

// The owner is part of the WHERE clause, so another owner's property matches no row, just like an
// id that does not exist. Photos are fetched after the owner read has ended, using the same
// normalised id.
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

// Writes the four texts first and then the photos in list order. Without a document store the
// archive holds the texts alone. The caller still has to call Finish on the zip.
void writeListingPack(Handler& h, const model::Property& p, const listingAdCopy& ad, documents::ZipStream& zip) {
  zip.Add("ad-trademe.txt",
          "TITLE (max 80 chars):\n" + ad.TradeMeTitle + "\n\nLISTING TEXT:\n" + ad.TradeMeBody + "\n");
  zip.Add("ad-facebook.txt", ad.FacebookBody + "\n");
  zip.Add("ad-realestate.txt", ad.GenericBody + "\n");
  zip.Add("README.txt", readme());
  if (!h.DocumentStore) return;
  int n = 0;
  for (const auto& photo : p.ListingPhotos) {
    // Counted before the photo is read, so a skipped photo leaves a gap: if the second fails, the
    // names run 01, 03. Two digits keep names sorted in display order up to 99 photos.
    ++n;
    char number[24];  // "photos/" and any int
    std::snprintf(number, sizeof number, "photos/%02d", n);
    std::string name = number;
    // The photo's description as the photo form stores it; an older row's caption where it has none.
    std::string caption = model::TrimSpace(photo.AltText);
    if (caption.empty()) caption = model::TrimSpace(photo.Caption);
    if (!caption.empty()) {
      // Spaces become dashes before the filename clean-up, so "Front garden" goes in as
      // "Front-garden".
      for (auto& c : caption)
        if (c == ' ') c = '-';
      name += "-" + exportSafeFilename(caption);
    }
    name += ".jpg";
    // The entry begins with the photo's first piece: a photo the store cannot give is left out.
    bool begun = false;
    try {
      h.DocumentStore->ReadObject(photo.S3Key, [&](std::string_view piece) {
        if (!begun) zip.Begin(name);
        begun = true;
        zip.Write(piece);
      });
    } catch (const http::StreamClosed&) {
      // A closed stream concerns the whole answer, not this photo, so it must not reach the
      // handler below that skips a photo and carries on.
      throw;
    } catch (const std::exception& e) {
      // Once the entry has begun, its bytes have gone to the zip and cannot be taken back, so a
      // failure here ends the whole pack instead of leaving a truncated image that looks complete.
      if (begun) throw std::runtime_error("photo " + photo.S3Key + " cut short: " + e.what());
      logging::Warn("listing pack: photo", {{"property", p.ID}, {"err", e.what()}});
      continue;
    }
    // An object with no content may never call the lambda. Beginning the entry here records an
    // empty file and gives End a matching Begin.
    if (!begun) zip.Begin(name);
    zip.End();
  }
}

namespace {

// The owner's property or an answer already written (404 / 500).
std::optional<model::Property> propertyFor(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // A malformed id is answered before the session or database is looked at. An empty result means
  // the response is already written, here or in the branches below, and the caller must simply
  // return.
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

// Shows the same texts the archive contains. Photos appear through their URL, while the archive
// reads them from the store by S3Key, so a photo counted here can still be absent from the
// download.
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
  // The download is named after the listing slug when there is one, otherwise after the first
  // eight characters of the property id.
  std::string name = "listing-pack-" + (p->ListingSlug && !p->ListingSlug->empty() ? exportSafeFilename(*p->ListingSlug)
                                                                                   : p->ID.substr(0, 8));
  // Status and headers are set before the streamed body is created, since they have to precede any
  // archive bytes.
  res.status = 200;
  res.headers.Set("Content-Type", "application/zip");
  res.headers.Set("Content-Disposition", "attachment; filename=\"" + name + ".zip\"");
  // Sent as it is made: the texts, then each photo as it is read.
  http::StreamedBody body(res);
  try {
    // Each piece the zip produces goes straight to the body, so the body must outlive the zip.
    documents::ZipStream zip([&](std::string_view bytes) { body.Append(bytes); });
    writeListingPack(h, *p, ad, zip);
    // The zip finishes first because a ZIP archive ends with its directory of entries, and those
    // bytes still have to pass through the body before it is closed.
    zip.Finish();
    body.Finish();
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("listing pack: zip", {{"property", p->ID}, {"err", e.what()}});
    // The error message is not an archive, so it should not carry the attachment name.
    res.headers.Del("Content-Disposition");
    return res.Error("failed to build pack", 500);
  }
}

}  // namespace handler
