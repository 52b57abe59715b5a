-- The inspections the agent's inspection list shows, kept in its order (newest first, then by
-- address), so that the list reads its page and its count from an index range of the agent instead
-- of looking up the inspections of every listed delegation and sorting them all (200 delegations on
-- a large portfolio). A row is kept for each inspection of a listed delegation's property that
-- belongs to the property's owner, with the date and address line it sorts by. Per-statement
-- triggers work each changed delegation and inspection out again from the rows themselves.
CREATE TABLE IF NOT EXISTS agent_listed_inspections (
    inspection_id   UUID NOT NULL,
    delegation_id   UUID NOT NULL,
    agent_owner_id  UUID NOT NULL,
    owner_id        UUID NOT NULL,
    property_id     UUID NOT NULL,
    inspection_date DATE,
    address_line1   TEXT NOT NULL,
    PRIMARY KEY (inspection_id, delegation_id)
);

ALTER TABLE agent_listed_inspections ENABLE ROW LEVEL SECURITY;

ALTER TABLE agent_listed_inspections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS agent_listed_inspections_owner ON agent_listed_inspections;

CREATE POLICY agent_listed_inspections_owner ON agent_listed_inspections
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS agent_listed_inspections_admin ON agent_listed_inspections;

CREATE POLICY agent_listed_inspections_admin ON agent_listed_inspections
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

CREATE INDEX IF NOT EXISTS idx_agent_listed_inspections_list ON agent_listed_inspections
    (agent_owner_id, inspection_date DESC NULLS LAST, address_line1, inspection_id);
CREATE INDEX IF NOT EXISTS idx_agent_listed_inspections_delegation ON agent_listed_inspections (delegation_id);

-- The rows of the given listed delegations and of the given inspections, worked out again, past the
-- owner policies (an inspection's owner and the delegation's manager write in different scopes),
-- the setting put back.
CREATE OR REPLACE FUNCTION agent_listed_inspections_refresh(dels UUID[], insps UUID[]) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
BEGIN
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    DELETE FROM agent_listed_inspections l WHERE l.delegation_id = ANY (dels) OR l.inspection_id = ANY (insps);
    INSERT INTO agent_listed_inspections (inspection_id, delegation_id, agent_owner_id, owner_id, property_id,
        inspection_date, address_line1)
    SELECT i.id, k.delegation_id, k.agent_owner_id, k.owner_id, k.property_id, i.inspection_date, k.address_line1
    FROM agent_listed_delegations k JOIN properties p ON p.id = k.property_id
    JOIN inspections i ON i.property_id = p.id AND i.owner_id = p.owner_id
    WHERE k.delegation_id = ANY (dels) OR i.id = ANY (insps)
    ON CONFLICT (inspection_id, delegation_id) DO UPDATE SET agent_owner_id = EXCLUDED.agent_owner_id,
        owner_id = EXCLUDED.owner_id, property_id = EXCLUDED.property_id, inspection_date = EXCLUDED.inspection_date,
        address_line1 = EXCLUDED.address_line1;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
END
$$;

CREATE OR REPLACE FUNCTION agent_listed_inspections_on_delegation() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dels UUID[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.delegation_id) INTO dels FROM added a;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(r.delegation_id) INTO dels FROM removed r;
    ELSE
        SELECT array_agg(c.delegation_id) INTO dels FROM (SELECT a.delegation_id FROM added a UNION
            SELECT r.delegation_id FROM removed r) c;
    END IF;
    IF dels IS NOT NULL THEN
        PERFORM agent_listed_inspections_refresh(dels, '{}'::uuid[]);
    END IF;
    RETURN NULL;
END
$$;

-- An inspection that comes, moves, is redated or goes (an update that leaves those columns as they
-- were moves nothing).
CREATE OR REPLACE FUNCTION agent_listed_inspections_on_inspection() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    insps UUID[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.id) INTO insps FROM added a;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(r.id) INTO insps FROM removed r;
    ELSE
        SELECT array_agg(c.id) INTO insps FROM (
            SELECT a.id FROM added a WHERE NOT EXISTS (SELECT 1 FROM removed r WHERE r.id = a.id
                AND r.owner_id IS NOT DISTINCT FROM a.owner_id AND r.property_id IS NOT DISTINCT FROM a.property_id
                AND r.inspection_date IS NOT DISTINCT FROM a.inspection_date)
            UNION
            SELECT r.id FROM removed r WHERE NOT EXISTS (SELECT 1 FROM added a WHERE a.id = r.id)) c;
    END IF;
    IF insps IS NOT NULL THEN
        PERFORM agent_listed_inspections_refresh('{}'::uuid[], insps);
    END IF;
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO agent_listed_inspections (inspection_id, delegation_id, agent_owner_id, owner_id, property_id,
    inspection_date, address_line1)
SELECT i.id, k.delegation_id, k.agent_owner_id, k.owner_id, k.property_id, i.inspection_date, k.address_line1
FROM agent_listed_delegations k JOIN properties p ON p.id = k.property_id
JOIN inspections i ON i.property_id = p.id AND i.owner_id = p.owner_id
ON CONFLICT (inspection_id, delegation_id) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_insert ON agent_listed_delegations;
CREATE TRIGGER agent_listed_inspections_delegation_insert AFTER INSERT ON agent_listed_delegations
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_inspections_on_delegation();
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_update ON agent_listed_delegations;
CREATE TRIGGER agent_listed_inspections_delegation_update AFTER UPDATE ON agent_listed_delegations
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_inspections_on_delegation();
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_delete ON agent_listed_delegations;
CREATE TRIGGER agent_listed_inspections_delegation_delete AFTER DELETE ON agent_listed_delegations
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_inspections_on_delegation();

DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_insert ON inspections;
CREATE TRIGGER agent_listed_inspections_inspection_insert AFTER INSERT ON inspections
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_inspections_on_inspection();
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_update ON inspections;
CREATE TRIGGER agent_listed_inspections_inspection_update AFTER UPDATE ON inspections
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_inspections_on_inspection();
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_delete ON inspections;
CREATE TRIGGER agent_listed_inspections_inspection_delete AFTER DELETE ON inspections
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_inspections_on_inspection();
