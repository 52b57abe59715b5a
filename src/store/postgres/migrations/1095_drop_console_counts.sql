-- owner_console_counts (an account's own managed properties and open-ended tenancies, with rent and
-- their properties) and owner_contact_property_counts (an account's properties and open-ended
-- tenancies with rent by landlord contact) were kept by statement triggers on every write of
-- properties and of the kept arrears rows. They are now worked out on read from the account's
-- indexes (src/tenancy/console_counts.h): under two milliseconds each at 2,000 properties and 2,000
-- open-ended tenancies. The tables, their triggers and their functions go (see src/kept/ for the
-- figures still kept).
DROP TRIGGER IF EXISTS owner_console_counts_property_insert ON properties;
DROP TRIGGER IF EXISTS owner_console_counts_property_delete ON properties;
DROP TRIGGER IF EXISTS owner_console_counts_property_update ON properties;
DROP TRIGGER IF EXISTS owner_console_counts_watch_insert ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_console_counts_watch_delete ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_console_counts_watch_update ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_contact_property_counts_insert ON properties;
DROP TRIGGER IF EXISTS owner_contact_property_counts_delete ON properties;
DROP TRIGGER IF EXISTS owner_contact_property_counts_update ON properties;
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_insert ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_delete ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_update ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_insert ON properties;
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_delete ON properties;
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_update ON properties;
DROP FUNCTION IF EXISTS owner_console_counts_on_property();
DROP FUNCTION IF EXISTS owner_console_counts_on_watch();
DROP FUNCTION IF EXISTS owner_console_counts_move_managed(UUID[], INT[]);
DROP FUNCTION IF EXISTS owner_console_counts_move_open(UUID[], UUID[], INT[], INT[], BIGINT[]);
DROP FUNCTION IF EXISTS owner_contact_property_counts_on_insert();
DROP FUNCTION IF EXISTS owner_contact_property_counts_on_delete();
DROP FUNCTION IF EXISTS owner_contact_property_counts_on_update();
DROP FUNCTION IF EXISTS owner_contact_property_counts_move(UUID[], UUID[], INT[]);
DROP FUNCTION IF EXISTS owner_contact_open_rent_on_property();
DROP FUNCTION IF EXISTS owner_contact_open_rent_on_watch();
DROP FUNCTION IF EXISTS owner_contact_open_rent_move(UUID[], UUID[], BIGINT[]);
DROP TABLE IF EXISTS owner_console_counts;
DROP TABLE IF EXISTS owner_contact_property_counts;
