-- A year of the rent in force at each of an owner's properties, summed, kept as the change each
-- date brings, so that the accounting page reads the owner's few change rows instead of every rent
-- row. A rent row counts a year of its rent (its amount per period times the periods of a year,
-- or 52 weeks of its weekly figure when it has no amount per period) from its date until the next
-- row of its property (of the same owner). The total on a date is the sum of the owner's changes
-- dated on or before it.
--
-- A row that comes puts its rent in place of its predecessor's (or none) on its date, and gives
-- the predecessor's back on the next row's date; one that goes undoes that; one that changes does
-- both (the rows besides itself as they stand). A later rebuild of rent_schedule must make these
-- triggers again. A row whose change comes to 0 goes (the account's purge takes the rest).
CREATE TABLE IF NOT EXISTS owner_rent_in_force_changes (
    owner_id     TEXT NOT NULL,
    change_date  TEXT NOT NULL,
    annual_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, change_date)
);

INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
SELECT x.owner_id, x.d, SUM(x.v) FROM (
    SELECT s.owner_id, s.effective_date AS d,
        (CASE WHEN COALESCE(s.rent_cents_per_period, 0) > 0 THEN CAST(s.rent_cents_per_period AS INTEGER) *
            (CASE s.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
         ELSE CAST(s.weekly_rent_cents AS INTEGER) * 52 END) AS v
    FROM rent_schedule s
    UNION ALL
    SELECT s.owner_id, (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = s.owner_id
            AND n.property_id = s.property_id AND n.effective_date > s.effective_date) AS d,
        -(CASE WHEN COALESCE(s.rent_cents_per_period, 0) > 0 THEN CAST(s.rent_cents_per_period AS INTEGER) *
            (CASE s.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
          ELSE CAST(s.weekly_rent_cents AS INTEGER) * 52 END) AS v
    FROM rent_schedule s) x
WHERE x.d IS NOT NULL
GROUP BY x.owner_id, x.d HAVING SUM(x.v) <> 0
ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = excluded.annual_cents;

CREATE TRIGGER IF NOT EXISTS owner_rent_in_force_changes_add AFTER INSERT ON rent_schedule BEGIN
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT new.owner_id, x.d, SUM(x.v) FROM (
        SELECT new.effective_date AS d, ((CASE WHEN COALESCE(new.rent_cents_per_period, 0) > 0 THEN CAST(new.rent_cents_per_period AS INTEGER) * (CASE new.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(new.weekly_rent_cents AS INTEGER) * 52 END) - COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (new.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = new.owner_id AND n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (new.id)), (COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (CASE WHEN COALESCE(new.rent_cents_per_period, 0) > 0 THEN CAST(new.rent_cents_per_period AS INTEGER) * (CASE new.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(new.weekly_rent_cents AS INTEGER) * 52 END))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = new.owner_id AND annual_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_rent_in_force_changes_take AFTER DELETE ON rent_schedule BEGIN
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT old.owner_id, x.d, SUM(x.v) FROM (
        SELECT old.effective_date AS d, -((CASE WHEN COALESCE(old.rent_cents_per_period, 0) > 0 THEN CAST(old.rent_cents_per_period AS INTEGER) * (CASE old.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(old.weekly_rent_cents AS INTEGER) * 52 END) - COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = old.owner_id AND n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id)), -(COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (CASE WHEN COALESCE(old.rent_cents_per_period, 0) > 0 THEN CAST(old.rent_cents_per_period AS INTEGER) * (CASE old.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(old.weekly_rent_cents AS INTEGER) * 52 END))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = old.owner_id AND annual_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_rent_in_force_changes_change
AFTER UPDATE OF id, owner_id, property_id, effective_date, weekly_rent_cents, rent_cents_per_period, payment_frequency ON rent_schedule BEGIN
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT old.owner_id, x.d, SUM(x.v) FROM (
        SELECT old.effective_date AS d, -((CASE WHEN COALESCE(old.rent_cents_per_period, 0) > 0 THEN CAST(old.rent_cents_per_period AS INTEGER) * (CASE old.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(old.weekly_rent_cents AS INTEGER) * 52 END) - COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = old.owner_id AND n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id, new.id)), -(COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (CASE WHEN COALESCE(old.rent_cents_per_period, 0) > 0 THEN CAST(old.rent_cents_per_period AS INTEGER) * (CASE old.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(old.weekly_rent_cents AS INTEGER) * 52 END))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = old.owner_id AND annual_cents = 0;
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT new.owner_id, x.d, SUM(x.v) FROM (
        SELECT new.effective_date AS d, ((CASE WHEN COALESCE(new.rent_cents_per_period, 0) > 0 THEN CAST(new.rent_cents_per_period AS INTEGER) * (CASE new.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(new.weekly_rent_cents AS INTEGER) * 52 END) - COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = new.owner_id AND n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (old.id, new.id)), (COALESCE((SELECT (CASE WHEN COALESCE(p.rent_cents_per_period, 0) > 0 THEN CAST(p.rent_cents_per_period AS INTEGER) * (CASE p.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(p.weekly_rent_cents AS INTEGER) * 52 END) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (CASE WHEN COALESCE(new.rent_cents_per_period, 0) > 0 THEN CAST(new.rent_cents_per_period AS INTEGER) * (CASE new.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(new.weekly_rent_cents AS INTEGER) * 52 END))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = new.owner_id AND annual_cents = 0;
END;
