-- The current tenancy steps and the rent in force are kept by triggers the build makes from their
-- registry entries (src/kept/upkeep.h, created after the numbered migrations): each property's
-- steps worked again from its rows, the owner's steps their sums; and the rent in force kept per
-- property as the change each date brings, the owner's changes their sums. The hand-written
-- triggers and functions they replace go.
DROP FUNCTION IF EXISTS owner_rent_in_force_on_change() CASCADE;
DROP FUNCTION IF EXISTS current_tenancy_steps_on_property() CASCADE;
DROP FUNCTION IF EXISTS current_tenancy_steps_on_property_row() CASCADE;
DROP FUNCTION IF EXISTS current_tenancy_steps_refresh(uuid);

-- A property's part of its owner's rent in force: a rent row counts a year of its rent
-- (annual_rent_cents) from its date until the property's next row, so each row's date changes it
-- by its year of rent less that of the row before.
CREATE TABLE IF NOT EXISTS property_rent_in_force_changes (
    property_id  UUID NOT NULL,
    owner_id     UUID NOT NULL,
    change_date  DATE NOT NULL,
    annual_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, change_date)
);

CREATE INDEX IF NOT EXISTS idx_property_rent_in_force_changes_owner_date
    ON property_rent_in_force_changes (owner_id, change_date);

ALTER TABLE property_rent_in_force_changes ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_rent_in_force_changes FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_rent_in_force_changes_owner ON property_rent_in_force_changes;

CREATE POLICY property_rent_in_force_changes_owner ON property_rent_in_force_changes
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS property_rent_in_force_changes_admin ON property_rent_in_force_changes;

CREATE POLICY property_rent_in_force_changes_admin ON property_rent_in_force_changes
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The rows already there, read and written across owners.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO property_rent_in_force_changes (property_id, owner_id, change_date, annual_cents)
SELECT s.property_id, s.owner_id, s.effective_date,
    COALESCE(s.annual_rent_cents, 0)::bigint - COALESCE((SELECT COALESCE(b.annual_rent_cents, 0)::bigint FROM rent_schedule b
        WHERE b.owner_id = s.owner_id AND b.property_id = s.property_id AND b.effective_date < s.effective_date
        ORDER BY b.effective_date DESC LIMIT 1), 0)
FROM rent_schedule s;

-- The owner's changes as the sums of its properties'.
DELETE FROM owner_rent_in_force_changes;
INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
SELECT owner_id, change_date, SUM(annual_cents) FROM property_rent_in_force_changes
GROUP BY owner_id, change_date HAVING SUM(annual_cents) <> 0;

SELECT set_config('app.is_admin', 'false', true);
