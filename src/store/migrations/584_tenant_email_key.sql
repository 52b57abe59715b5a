-- Each tenant record's address lower-cased (email_key), kept from the address by the two triggers
-- below, and indexed for the records not yet linked to a profile: the tenant portal finds a
-- verified profile's records by it. PostgreSQL generates the same column: under row-level security
-- only a leakproof condition may use an index, and a condition on lower(email) is not one. A later
-- rebuild of tenants must make the triggers again.
ALTER TABLE tenants ADD COLUMN email_key TEXT;
UPDATE tenants SET email_key = lower(email) WHERE email IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_tenants_email_key ON tenants (email_key) WHERE tenant_profile_id IS NULL;

CREATE TRIGGER IF NOT EXISTS tenants_email_key_insert AFTER INSERT ON tenants WHEN new.email IS NOT NULL BEGIN
    UPDATE tenants SET email_key = lower(new.email) WHERE rowid = new.rowid;
END;

CREATE TRIGGER IF NOT EXISTS tenants_email_key_update AFTER UPDATE OF email ON tenants BEGIN
    UPDATE tenants SET email_key = lower(new.email) WHERE rowid = new.rowid;
END;
