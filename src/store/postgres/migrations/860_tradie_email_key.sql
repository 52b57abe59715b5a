-- Each address-book entry's e-mail address lower-cased (email_key), generated from the address, and
-- indexed: the tradesperson's job portal finds the entries that carry a verified profile's address
-- by it. Under row-level security a condition on lower(email) cannot use the index of lower(email)
-- (lower() is not leakproof, so the policy must be checked first), and every entry of the platform
-- was read; a condition on the column itself can. The index of lower(email) has no reader left.
ALTER TABLE tradies ADD COLUMN IF NOT EXISTS email_key TEXT GENERATED ALWAYS AS (lower(email)) STORED;
CREATE INDEX IF NOT EXISTS idx_tradies_email_key ON tradies (email_key);
DROP INDEX IF EXISTS idx_tradies_email_lower;
