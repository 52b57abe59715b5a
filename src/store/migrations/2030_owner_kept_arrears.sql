-- What the kept arrears figures of an account's open-ended tenancies on a property add up to, kept
-- by the day each figure's run starts (owner_kept_arrears): how many, how many count (current with
-- rent above 0 in force), their weekly rent, how many owe and what they owe. The console's home and
-- rent roll read the days up to today and take away the few rows whose run ended before the arrears
-- job reached them, instead of reading every tenancy that may owe. Kept by the upkeep generated from
-- its registry entry (src/kept/kept.cpp), made after the numbered migrations; the figures already
-- kept are summed here.
CREATE TABLE IF NOT EXISTS owner_kept_arrears (
    owner_id      TEXT NOT NULL,
    kept_on       TEXT NOT NULL,
    tenancies     INTEGER NOT NULL DEFAULT 0,
    with_rent     INTEGER NOT NULL DEFAULT 0,
    weekly_cents  INTEGER NOT NULL DEFAULT 0,
    in_arrears    INTEGER NOT NULL DEFAULT 0,
    arrears_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, kept_on)
) WITHOUT ROWID;

INSERT INTO owner_kept_arrears (owner_id, kept_on, tenancies, with_rent, weekly_cents, in_arrears, arrears_cents)
SELECT w.owner_id, w.kept_on, COUNT(*), SUM(CASE WHEN w.kept_counts THEN 1 ELSE 0 END),
    SUM(CASE WHEN w.kept_counts THEN w.kept_weekly_cents ELSE 0 END),
    SUM(CASE WHEN w.kept_arrears_cents > 0 THEN 1 ELSE 0 END), COALESCE(SUM(w.kept_arrears_cents), 0)
FROM tenancy_arrears_watch w
WHERE w.end_date IS NULL AND w.property_id IS NOT NULL AND w.kept_on IS NOT NULL AND w.kept_until IS NOT NULL
    AND EXISTS (SELECT 1 FROM owners o WHERE o.id = w.owner_id)
GROUP BY w.owner_id, w.kept_on;
