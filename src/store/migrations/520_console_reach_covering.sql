-- The property manager's console reads every property in its reach with its running tenancies,
-- their payment totals and the properties' rent schedules in one statement, one property at a time:
-- these indexes hold every column that read takes of the properties, tenancies and schedules, so no
-- row of those is looked up beside them. (The payment totals get none: every matched payment
-- rewrites a total, and an index holding it would be rewritten too.)
-- The manager's own linked or flagged properties (the reach's first half).
CREATE INDEX IF NOT EXISTS idx_properties_owner_reach ON properties (owner_id, landlord_contact_id, is_pm_managed, id);
-- A property in reach by id with its jurisdiction, address and landlord contact (a wider copy of the
-- index it replaces, whose columns lead it).
DROP INDEX IF EXISTS idx_properties_id_owner_address;
CREATE INDEX IF NOT EXISTS idx_properties_id_owner_address ON properties
    (id, owner_id, address_line1, suburb, city, country, state, landlord_contact_id);
-- A property's tenancies by end date, with their dates, kind and tenant (a wider copy of the index
-- it replaces, whose columns lead it).
DROP INDEX IF EXISTS idx_tenancies_property_owner;
CREATE INDEX IF NOT EXISTS idx_tenancies_property_owner ON tenancies
    (property_id, owner_id, end_date, tenant_id, activated_at, id, start_date, arrears_from, tenancy_type);
CREATE INDEX IF NOT EXISTS idx_rent_schedule_property_rent ON rent_schedule
    (property_id, owner_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period);
