-- An account's landlord contacts, counted (owner_contact_counts) for the console's home, which
-- counted them on every view. Kept by the upkeep generated from its registry entry
-- (src/kept/kept.cpp), made after the numbered migrations; the contacts already there are counted
-- here.
CREATE TABLE IF NOT EXISTS owner_contact_counts (
    owner_id          UUID NOT NULL PRIMARY KEY,
    landlord_contacts BIGINT NOT NULL DEFAULT 0
);

ALTER TABLE owner_contact_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_contact_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_contact_counts_owner ON owner_contact_counts;

CREATE POLICY owner_contact_counts_owner ON owner_contact_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_contact_counts_admin ON owner_contact_counts;

CREATE POLICY owner_contact_counts_admin ON owner_contact_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

INSERT INTO owner_contact_counts (owner_id, landlord_contacts)
SELECT c.owner_id, COUNT(*) FROM landlord_contacts c
WHERE EXISTS (SELECT 1 FROM owners o WHERE o.id = c.owner_id)
GROUP BY c.owner_id;
