-- An account's landlord contacts counted again from every account's rows. The fill that made
-- owner_contact_counts read the contacts through the owner policies without the operator's
-- setting, so on a database migrated by the application role (no superuser) it counted none, and
-- the console's home showed no contacts until a check repaired each account.
SELECT set_config('app.is_admin', 'true', true);

DELETE FROM owner_contact_counts;

INSERT INTO owner_contact_counts (owner_id, landlord_contacts)
SELECT c.owner_id, COUNT(*) FROM landlord_contacts c
WHERE EXISTS (SELECT 1 FROM owners o WHERE o.id = c.owner_id)
GROUP BY c.owner_id;

SELECT set_config('app.is_admin', 'false', true);
