-- Each landlord's trust balance kept beside the ledger (the entries without a landlord are one pool,
-- keyed ''): an entry that comes adds its signed amount, one that goes takes it away, an edited one
-- does both; a landlord left without entries loses its row. The money held over all landlords and the month summary's opening balances read these
-- rows instead of summing every entry of the office. Two transactions writing one landlord's entries
-- at once take turns on its row (ON CONFLICT takes the row lock).

CREATE TABLE IF NOT EXISTS trust_balances (
    owner_id      UUID NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    landlord_key  TEXT NOT NULL,
    balance_cents BIGINT NOT NULL DEFAULT 0,
    entry_count   BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, landlord_key)
);

ALTER TABLE trust_balances ENABLE ROW LEVEL SECURITY;

ALTER TABLE trust_balances FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS trust_balances_owner ON trust_balances;

CREATE POLICY trust_balances_owner ON trust_balances
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS trust_balances_admin ON trust_balances;

CREATE POLICY trust_balances_admin ON trust_balances
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

CREATE OR REPLACE FUNCTION trust_balances_apply() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        UPDATE trust_balances SET balance_cents = balance_cents -
            (CASE WHEN OLD.entry_type IN ('receipt', 'adjustment') THEN OLD.amount_cents ELSE -OLD.amount_cents END),
            entry_count = entry_count - 1
            WHERE owner_id = OLD.owner_id AND landlord_key = COALESCE(OLD.landlord_contact_id::text, '');
        DELETE FROM trust_balances WHERE owner_id = OLD.owner_id AND landlord_key = COALESCE(OLD.landlord_contact_id::text, '')
            AND entry_count <= 0;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO trust_balances (owner_id, landlord_key, balance_cents, entry_count)
        VALUES (NEW.owner_id, COALESCE(NEW.landlord_contact_id::text, ''),
            CASE WHEN NEW.entry_type IN ('receipt', 'adjustment') THEN NEW.amount_cents ELSE -NEW.amount_cents END, 1)
        ON CONFLICT (owner_id, landlord_key) DO UPDATE SET balance_cents = trust_balances.balance_cents + EXCLUDED.balance_cents,
            entry_count = trust_balances.entry_count + 1;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS trust_balances_apply ON trust_ledger_entries;

CREATE TRIGGER trust_balances_apply
AFTER INSERT OR DELETE OR UPDATE OF owner_id, landlord_contact_id, entry_type, amount_cents ON trust_ledger_entries
FOR EACH ROW EXECUTE FUNCTION trust_balances_apply();

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO trust_balances (owner_id, landlord_key, balance_cents, entry_count)
SELECT owner_id, COALESCE(landlord_contact_id::text, ''),
    SUM(CASE WHEN entry_type IN ('receipt', 'adjustment') THEN amount_cents ELSE -amount_cents END)::bigint, COUNT(*)
    FROM trust_ledger_entries GROUP BY owner_id, COALESCE(landlord_contact_id::text, '')
ON CONFLICT (owner_id, landlord_key) DO UPDATE SET balance_cents = EXCLUDED.balance_cents, entry_count = EXCLUDED.entry_count;

SELECT set_config('app.is_admin', 'false', true);
