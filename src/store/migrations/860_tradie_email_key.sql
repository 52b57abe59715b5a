-- Each address-book entry's e-mail address lower-cased (email_key), kept from the address by the
-- two triggers below, and indexed: the tradesperson's job portal finds the entries that carry a
-- verified profile's address by it. PostgreSQL generates the same column: under row-level security
-- only a leakproof condition may use an index, and a condition on lower(email) is not one. The index
-- of lower(email) has no reader left. A later rebuild of tradies must make the triggers again.
ALTER TABLE tradies ADD COLUMN email_key TEXT;
UPDATE tradies SET email_key = lower(email) WHERE email IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_tradies_email_key ON tradies (email_key);
DROP INDEX IF EXISTS idx_tradies_email_lower;

CREATE TRIGGER IF NOT EXISTS tradies_email_key_insert AFTER INSERT ON tradies WHEN new.email IS NOT NULL BEGIN
    UPDATE tradies SET email_key = lower(new.email) WHERE rowid = new.rowid;
END;

CREATE TRIGGER IF NOT EXISTS tradies_email_key_update AFTER UPDATE OF email ON tradies BEGIN
    UPDATE tradies SET email_key = lower(new.email) WHERE rowid = new.rowid;
END;
