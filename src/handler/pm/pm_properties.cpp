// The property manager's contact link and listing posts, each on a property of the acting account.
#include "handler/pm/pm_properties.h"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/properties/property_summary.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/properties/property_summary.h"

namespace handler {
namespace {

// Handles two form posts on a property of the signed-in account: linking it to a landlord contact,
// and saving its public listing. Both resolve the property first, then write through WithOwner
// with the account's id in the WHERE clause, so a row count other than 1 becomes a 404. A listing
// saved as "listed" then goes on to EnsureListingSlug, which builds a readable address from the
// property's own address and retries with random suffixes until the unique index accepts it. Store
// errors from either step are logged and answered with a 500.
constexpr std::int64_t kMaxAskingRentCents = 100'000'000;  // $1,000,000 a week
constexpr std::size_t kListingDescriptionChars = 1500;
// The first text is the name the form posts, the second the label that opens the message shown on
// a refusal, as in "Asking rent must be at most $1,000,000."
constexpr input::Field kListingStatus{"listing_status", "Listing status", 20},
    kListingRent{"listing_asking_rent_cents", "Asking rent", 30},
    kListingAvailable{"listing_available_date", "Available from", 10},
    kListingDescription{"listing_description", "Listing description", kListingDescriptionChars};
// Matched exactly, letter case included: "LISTED" is refused. A new status also needs a flash key
// at the end of UIPMListingUpdate, where whatever is neither listed nor leased counts as removed.
constexpr std::string_view kListingStatusList[] = {"unlisted", "listed", "leased"};
constexpr std::span<const std::string_view> kListingStatuses{kListingStatusList};

// On nullopt the response is already written, a 404 for a malformed id or a redirect to the login
// page, so the caller must return without touching it. The id's form is checked before the
// sign-in, so a malformed one gives 404 even when signed out.
std::optional<std::string> propertyID(http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

// Turns a cleared description into no value, so the store is not handed an empty string.
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::string slugify(std::string_view text) {
  utf8proc_uint8_t* out = nullptr;
  // Decomposing splits a letter from its accent, which STRIPMARK can then drop: "Ō" becomes "O"
  // and a combining macron, then "O", and case folding makes it "o". The length is passed because
  // a string_view need not end in a zero byte.
  auto n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &out, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD));
  // A negative count is an error, such as text that is not UTF-8. Only single bytes are lowered
  // then; the cast to unsigned char matters because tolower is undefined for negative values.
  if (n < 0) {
    std::string lower(text);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }
  std::string folded(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  // utf8proc allocates the result with malloc and leaves it to the caller, so it is copied first
  // and then freed here.
  std::free(out);
  return folded;
}

std::string listingSlugBase(std::string_view address, std::string_view suburb, std::string_view city) {
  std::string joined;
  for (std::string_view part : {address, suburb, city}) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += "-";
    joined += slugify(part);
  }
  std::string out;
  // A separator is remembered and written only when a further letter or digit follows, which folds
  // runs into one and drops leading and trailing ones. "12 Kauri St", "Te Aro", "Wellington" gives
  // "12-kauri-st-te-aro-wellington".
  bool dash = false;
  for (unsigned char c : joined) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !out.empty()) out += '-';
      out += static_cast<char>(c);
      dash = false;
    } else {
      dash = true;
    }
  }
  // The text is plain ASCII by now, so the cut cannot split a character. A suffix added later
  // comes on top: 80 characters, a "-" and 4 digits make 85.
  if (out.size() > 80) out.resize(80);
  return out;
}

std::string randomHex(int count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
  runtime::RandomBytes(bytes.data(), bytes.size());
  // One random byte per digit, of which the low four bits pick the digit; 0x3A gives "a".
  for (unsigned char b : bytes) out += kHex[b & 15];
  return out;
}

void EnsureListingSlug(Handler& h, const std::string& owner, const std::string& propertyID) {
  std::optional<std::string> slug, suburb;
  std::string address, city;
  bool found = false;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    found = q.QueryRow(
                 "SELECT listing_slug, address_line1, suburb, city FROM properties WHERE id = $1::uuid AND "
                 "owner_id = $2::uuid",
                 {propertyID, owner})
                .TryScan(slug, address, suburb, city);
  });
  // An existing address is kept, so links to it go on working when the address fields change or
  // the property is listed again.
  if (!found || (slug && !slug->empty())) return;
  // The public address names one property across every account; the unique index settles a race
  // between two saves, and the loser takes a suffix.
  std::string base = listingSlugBase(address, suburb.value_or(""), city);
  if (base.empty()) base = "listing-" + randomHex(8);
  bool taken = false;
  // Asked as admin because the address must be unique across accounts, while an owner's own scope
  // is limited to that owner's rows. The answer just saves a failed first try; the index decides.
  h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT EXISTS(SELECT 1 FROM properties WHERE listing_slug = $1)", {base}).Scan(taken);
  });
  std::string candidate = taken ? base + "-" + randomHex(4) : base;
  // At most six updates: the first candidate and five fresh suffixes, after which the violation
  // goes to the caller. Each try is a new WithOwner call, since PostgreSQL accepts no further
  // statements in a transaction that has failed.
  for (int attempt = 0;; ++attempt) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The condition on an empty slug protects an address that a concurrent save has just given
        // this property. No row is changed then, and that counts as done.
        q.Exec(
            "UPDATE properties SET listing_slug = $3 WHERE id = $1::uuid AND owner_id = $2::uuid AND "
            "(listing_slug IS NULL OR listing_slug = '')",
            {propertyID, owner, candidate});
      });
      return;
    } catch (const store::UniqueViolation&) {
      if (attempt >= 5) throw;
      candidate = base + "-" + randomHex(4);
    }
  }
}

void UIPMAssignContact(Handler& h, http::Request& req, http::Response& res) {
  auto id = propertyID(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  std::string contact = model::TrimSpace(req.FormValue("contact_id"));
  // An empty contact_id is valid and means unlink, so the id check is skipped for it.
  if (!contact.empty() && !runtime::Valid(contact)) return res.Error(kNotFound, 404);
  contact = store::NormalizeID(contact);
  bool found = true;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Both the property and the contact must be the acting account's.
      if (!contact.empty()) {
        std::string got;
        if (!q.QueryRow("SELECT id::text FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid",
                        {contact, owner})
                 .TryScan(got)) {
          found = false;
          return;
        }
      }
      // The link and is_pm_managed are set from the same test, so this statement cannot leave one
      // without the other.
      found =
          q.Exec(
              "UPDATE properties SET landlord_contact_id = $3, is_pm_managed = $4, updated_at = $5 WHERE id = $1::uuid "
              "AND owner_id = $2::uuid",
              {*id, owner, contact.empty() ? store::Arg(nullptr) : store::Arg(contact), !contact.empty(),
               h.clock().Now()}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMAssignContact", {{"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  uiRedirect(res, req,
             "/app/properties/" + *id +
                 "/summary?flash=" + (contact.empty() ? "flash.management_removed" : "flash.contact_assigned"));
}

void UIPMListingUpdate(Handler& h, http::Request& req, http::Response& res) {
  auto id = propertyID(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  // Every field through the one reader; the rent is dollars a week, read by the strict money reader.
  input::Form in(req);
  // A post without a status counts as "unlisted", while an unknown one is a refusal.
  const std::string status = in.OneOf(kListingStatus, kListingStatuses, "unlisted");
  const auto asking = in.Money(kListingRent, 0, kMaxAskingRentCents);
  const auto available = in.Date(kListingAvailable);
  const auto description = nonEmpty(model::TrimSpace(in.Text(kListingDescription)));
  // Nothing has been written at this point. The summary page is drawn again with the typed texts
  // laid over the stored listing, so the user can correct one field without retyping the rest.
  if (in.refusal())
    return renderPropertySummary(h, req, res, [&](html::PropertySummaryData& d) {
      auto& p = d.Property;
      p.ListingStatus = in.Typed(kListingStatus.name);
      d.ListingRentTyped = in.Typed(kListingRent.name);
      p.ListingAvailableDate = in.Typed(kListingAvailable.name);
      p.ListingDescription = in.Typed(kListingDescription.name);
      d.Flash = "ERR:" + in.refusal()->message;
      res.status = 422;
    });
  try {
    bool found = false;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // All four listing columns are replaced on each save, so a rent left out of the post clears
      // the stored one.
      found =
          q.Exec(
              "UPDATE properties SET listing_status = $3, listing_asking_rent_cents = $4, listing_available_date = $5, "
              "listing_description = $6, updated_at = $7 WHERE id = $1::uuid AND owner_id = $2::uuid",
              {*id, owner, status, asking, available, description, h.clock().Now()}) == 1;
    });
    if (!found) return res.Error(kNotFound, 404);
    // Leasing or unlisting does not clear the slug, so a property listed again returns at its
    // earlier address.
    if (status == "listed") EnsureListingSlug(h, owner, *id);
  } catch (const std::exception& e) {
    logging::Error("UIPMListingUpdate", {{"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::string flash = status == "listed"   ? "flash.listing_listed"
                      : status == "leased" ? "flash.listing_leased"
                                           : "flash.listing_removed";
  uiRedirect(res, req, "/app/properties/" + *id + "/summary?flash=" + flash);
}

}  // namespace handler
