-- An account's landlord contacts, counted (owner_contact_counts) for the console's home, which
-- counted them on every view. Kept by the upkeep generated from its registry entry
-- (src/kept/kept.cpp), made after the numbered migrations; the contacts already there are counted
-- here.
CREATE TABLE IF NOT EXISTS owner_contact_counts (
    owner_id          TEXT NOT NULL PRIMARY KEY,
    landlord_contacts INTEGER NOT NULL DEFAULT 0
);

INSERT INTO owner_contact_counts (owner_id, landlord_contacts)
SELECT c.owner_id, COUNT(*) FROM landlord_contacts c
WHERE EXISTS (SELECT 1 FROM owners o WHERE o.id = c.owner_id)
GROUP BY c.owner_id;
