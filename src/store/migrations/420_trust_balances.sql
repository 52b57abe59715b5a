-- Each landlord's trust balance kept beside the ledger (the entries without a landlord are one pool,
-- keyed ''): an entry that comes adds its signed amount, one that goes takes it away, an edited one
-- does both; a landlord left without entries loses its row. The money held over all landlords and the month summary's opening balances read these
-- rows instead of summing every entry of the office.

CREATE TABLE IF NOT EXISTS trust_balances (
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    landlord_key  TEXT NOT NULL,
    balance_cents INTEGER NOT NULL DEFAULT 0,
    entry_count   INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, landlord_key)
);

INSERT INTO trust_balances (owner_id, landlord_key, balance_cents, entry_count)
SELECT owner_id, COALESCE(landlord_contact_id, ''),
    SUM(CASE WHEN entry_type IN ('receipt', 'adjustment') THEN amount_cents ELSE -amount_cents END), COUNT(*)
    FROM trust_ledger_entries GROUP BY owner_id, COALESCE(landlord_contact_id, '');

DROP TRIGGER IF EXISTS trust_balances_add;

DROP TRIGGER IF EXISTS trust_balances_take;

DROP TRIGGER IF EXISTS trust_balances_change;

CREATE TRIGGER trust_balances_add
AFTER INSERT ON trust_ledger_entries
BEGIN
    INSERT INTO trust_balances (owner_id, landlord_key, balance_cents, entry_count)
    VALUES (NEW.owner_id, COALESCE(NEW.landlord_contact_id, ''),
        CASE WHEN NEW.entry_type IN ('receipt', 'adjustment') THEN NEW.amount_cents ELSE -NEW.amount_cents END, 1)
    ON CONFLICT (owner_id, landlord_key) DO UPDATE SET balance_cents = balance_cents + excluded.balance_cents,
        entry_count = entry_count + 1;
END;

CREATE TRIGGER trust_balances_take
AFTER DELETE ON trust_ledger_entries
BEGIN
    UPDATE trust_balances SET balance_cents = balance_cents -
        (CASE WHEN OLD.entry_type IN ('receipt', 'adjustment') THEN OLD.amount_cents ELSE -OLD.amount_cents END),
        entry_count = entry_count - 1
        WHERE owner_id = OLD.owner_id AND landlord_key = COALESCE(OLD.landlord_contact_id, '');
    DELETE FROM trust_balances WHERE owner_id = OLD.owner_id AND landlord_key = COALESCE(OLD.landlord_contact_id, '')
        AND entry_count <= 0;
END;

CREATE TRIGGER trust_balances_change
AFTER UPDATE OF owner_id, landlord_contact_id, entry_type, amount_cents ON trust_ledger_entries
BEGIN
    UPDATE trust_balances SET balance_cents = balance_cents -
        (CASE WHEN OLD.entry_type IN ('receipt', 'adjustment') THEN OLD.amount_cents ELSE -OLD.amount_cents END),
        entry_count = entry_count - 1
        WHERE owner_id = OLD.owner_id AND landlord_key = COALESCE(OLD.landlord_contact_id, '');
    DELETE FROM trust_balances WHERE owner_id = OLD.owner_id AND landlord_key = COALESCE(OLD.landlord_contact_id, '')
        AND entry_count <= 0;
    INSERT INTO trust_balances (owner_id, landlord_key, balance_cents, entry_count)
    VALUES (NEW.owner_id, COALESCE(NEW.landlord_contact_id, ''),
        CASE WHEN NEW.entry_type IN ('receipt', 'adjustment') THEN NEW.amount_cents ELSE -NEW.amount_cents END, 1)
    ON CONFLICT (owner_id, landlord_key) DO UPDATE SET balance_cents = balance_cents + excluded.balance_cents,
        entry_count = entry_count + 1;
END;
