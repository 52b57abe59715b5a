-- owner_console_counts (an account's own managed properties and open-ended tenancies, with rent and
-- their properties) and owner_contact_property_counts (an account's properties and open-ended
-- tenancies with rent by landlord contact) were kept by triggers on every write of properties and
-- of the kept arrears rows. They are now worked out on read from the account's indexes
-- (src/tenancy/console_counts.h): under a millisecond each at 2,000 properties and 2,000 open-ended
-- tenancies. The tables and their triggers go (see src/kept/ for the figures still kept).
DROP TRIGGER IF EXISTS owner_console_counts_property_insert;
DROP TRIGGER IF EXISTS owner_console_counts_property_delete;
DROP TRIGGER IF EXISTS owner_console_counts_property_update;
DROP TRIGGER IF EXISTS owner_console_counts_watch_insert;
DROP TRIGGER IF EXISTS owner_console_counts_watch_delete;
DROP TRIGGER IF EXISTS owner_console_counts_watch_update;
DROP TRIGGER IF EXISTS owner_contact_property_counts_insert;
DROP TRIGGER IF EXISTS owner_contact_property_counts_delete;
DROP TRIGGER IF EXISTS owner_contact_property_counts_update;
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_insert;
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_delete;
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_update;
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_insert;
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_delete;
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_update;
DROP TABLE IF EXISTS owner_console_counts;
DROP TABLE IF EXISTS owner_contact_property_counts;
