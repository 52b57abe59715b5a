// The counts the property manager's console shows over a whole account: its own managed
// properties, its open-ended tenancies with their rent and the properties they let, read from the
// account's kept row (owner_console_counts, the sums of its properties' kept rows in
// property_console_counts; see src/kept/), so that the console reads one row whatever the
// portfolio's size; and its properties and open-ended tenancies with rent by landlord contact,
// worked out on read from the account's indexes. Each is SQL in the PostgreSQL dialect over the
// owner id parameter $<param>.
#pragma once
#include <string>
#include <string_view>

namespace tenancy {

// An expression (a bigint): the owner's properties linked to a landlord contact or flagged managed
// (the owner's own half of a manager's reach).
std::string ownManagedPropertyCountSQL(int param);

// The owner's open-ended tenancies with a property (no end date), by their property's latest rent: a
// statement of one row with n, how many, positive, those with a rent above 0, and weekly, their
// weekly rent; n alone and the properties with one, each an expression (a bigint).
std::string openTenancyCountsSQL(int param);
std::string openTenancyCountSQL(int param);
std::string openTenancyPropertyCountSQL(int param);

// An expression (a bigint): the owner's landlord contacts, from the account's kept count
// (owner_contact_counts).
std::string landlordContactCountSQL(int param);

// An expression (a bigint): the owner's properties naming the landlord contact contact (an
// expression of the statement, "lc.id"), or naming any contact when contact is empty.
std::string contactPropertyCountSQL(int param, std::string_view contact);

// A statement of a row per landlord contact with at least one: landlord_contact_id, and
// open_rent_tenancies, the open-ended tenancies with a rent above 0 of the owner's properties that
// name the contact.
std::string contactOpenRentTenanciesSQL(int param);

}  // namespace tenancy
