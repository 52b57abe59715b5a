-- What the kept arrears rows of each account add up to, summed again from every account's rows. The
-- fill that made owner_kept_arrears read the kept arrears rows through the owner policies without
-- the operator's setting, so on a database migrated by the application role (no superuser) it summed
-- none, and each later write of a row moved the sums by its change alone.
SELECT set_config('app.is_admin', 'true', true);

DELETE FROM owner_kept_arrears;

INSERT INTO owner_kept_arrears (owner_id, kept_on, tenancies, with_rent, weekly_cents, in_arrears, arrears_cents)
SELECT w.owner_id, w.kept_on, COUNT(*), SUM(CASE WHEN w.kept_counts THEN 1 ELSE 0 END),
    SUM(CASE WHEN w.kept_counts THEN w.kept_weekly_cents ELSE 0 END),
    SUM(CASE WHEN w.kept_arrears_cents > 0 THEN 1 ELSE 0 END), COALESCE(SUM(w.kept_arrears_cents), 0)
FROM tenancy_arrears_watch w
WHERE w.end_date IS NULL AND w.property_id IS NOT NULL AND w.kept_on IS NOT NULL AND w.kept_until IS NOT NULL
    AND EXISTS (SELECT 1 FROM owners o WHERE o.id = w.owner_id)
GROUP BY w.owner_id, w.kept_on;

SELECT set_config('app.is_admin', 'false', true);
