-- The platform's ledger figures of the operator dashboard, kept from the ledger's changes so that
-- the page reads a few small rows instead of every bank line of the platform: per slot (the first
-- character of the owner's id, so that writers of different accounts seldom touch the same row)
-- the number of lines, matched lines and ignored lines; and per date and slot the rent received,
-- each credit's amount once for each of its matches. A later rebuild of transactions or
-- transaction_matches must make these triggers again.
CREATE TABLE IF NOT EXISTS ledger_status_totals (
    slot    TEXT NOT NULL PRIMARY KEY,
    lines   INTEGER NOT NULL DEFAULT 0,
    matched INTEGER NOT NULL DEFAULT 0,
    ignored INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS ledger_received_days (
    txn_date       TEXT NOT NULL,
    slot           TEXT NOT NULL,
    received_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (txn_date, slot)
);

INSERT INTO ledger_status_totals (slot, lines, matched, ignored)
SELECT substr(owner_id, 1, 1), COUNT(*), SUM(match_status = 'matched'), SUM(match_status = 'ignored')
FROM transactions GROUP BY substr(owner_id, 1, 1);

INSERT INTO ledger_received_days (txn_date, slot, received_cents)
SELECT t.txn_date, substr(t.owner_id, 1, 1), SUM(t.amount_cents)
FROM transactions t JOIN transaction_matches m ON m.transaction_id = t.id
WHERE t.amount_cents > 0 GROUP BY t.txn_date, substr(t.owner_id, 1, 1);

CREATE TRIGGER IF NOT EXISTS ledger_totals_txn_insert AFTER INSERT ON transactions BEGIN
    INSERT INTO ledger_status_totals (slot, lines, matched, ignored)
    VALUES (substr(new.owner_id, 1, 1), 1, new.match_status = 'matched', new.match_status = 'ignored')
    ON CONFLICT (slot) DO UPDATE SET lines = lines + excluded.lines, matched = matched + excluded.matched,
        ignored = ignored + excluded.ignored;
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT new.txn_date, substr(new.owner_id, 1, 1),
        new.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE m.transaction_id = new.id)
    WHERE new.amount_cents > 0 AND EXISTS (SELECT 1 FROM transaction_matches m WHERE m.transaction_id = new.id)
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
END;

CREATE TRIGGER IF NOT EXISTS ledger_totals_txn_delete AFTER DELETE ON transactions BEGIN
    INSERT INTO ledger_status_totals (slot, lines, matched, ignored)
    VALUES (substr(old.owner_id, 1, 1), -1, -(old.match_status = 'matched'), -(old.match_status = 'ignored'))
    ON CONFLICT (slot) DO UPDATE SET lines = lines + excluded.lines, matched = matched + excluded.matched,
        ignored = ignored + excluded.ignored;
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT old.txn_date, substr(old.owner_id, 1, 1),
        -old.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE m.transaction_id = old.id)
    WHERE old.amount_cents > 0 AND EXISTS (SELECT 1 FROM transaction_matches m WHERE m.transaction_id = old.id)
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
END;

-- An update takes the old row's part away and adds the new row's.
CREATE TRIGGER IF NOT EXISTS ledger_totals_txn_update AFTER UPDATE OF id, owner_id, txn_date, amount_cents, match_status
ON transactions BEGIN
    INSERT INTO ledger_status_totals (slot, lines, matched, ignored)
    VALUES (substr(old.owner_id, 1, 1), -1, -(old.match_status = 'matched'), -(old.match_status = 'ignored'))
    ON CONFLICT (slot) DO UPDATE SET lines = lines + excluded.lines, matched = matched + excluded.matched,
        ignored = ignored + excluded.ignored;
    INSERT INTO ledger_status_totals (slot, lines, matched, ignored)
    VALUES (substr(new.owner_id, 1, 1), 1, new.match_status = 'matched', new.match_status = 'ignored')
    ON CONFLICT (slot) DO UPDATE SET lines = lines + excluded.lines, matched = matched + excluded.matched,
        ignored = ignored + excluded.ignored;
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT old.txn_date, substr(old.owner_id, 1, 1),
        -old.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE m.transaction_id = old.id)
    WHERE old.amount_cents > 0 AND EXISTS (SELECT 1 FROM transaction_matches m WHERE m.transaction_id = old.id)
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT new.txn_date, substr(new.owner_id, 1, 1),
        new.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE m.transaction_id = new.id)
    WHERE new.amount_cents > 0 AND EXISTS (SELECT 1 FROM transaction_matches m WHERE m.transaction_id = new.id)
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
END;

CREATE TRIGGER IF NOT EXISTS ledger_totals_match_insert AFTER INSERT ON transaction_matches BEGIN
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT t.txn_date, substr(t.owner_id, 1, 1), t.amount_cents FROM transactions t
    WHERE t.id = new.transaction_id AND t.amount_cents > 0
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
END;

CREATE TRIGGER IF NOT EXISTS ledger_totals_match_delete AFTER DELETE ON transaction_matches BEGIN
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT t.txn_date, substr(t.owner_id, 1, 1), -t.amount_cents FROM transactions t
    WHERE t.id = old.transaction_id AND t.amount_cents > 0
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
END;

CREATE TRIGGER IF NOT EXISTS ledger_totals_match_update AFTER UPDATE OF transaction_id ON transaction_matches BEGIN
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT t.txn_date, substr(t.owner_id, 1, 1), -t.amount_cents FROM transactions t
    WHERE t.id = old.transaction_id AND t.amount_cents > 0
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
    INSERT INTO ledger_received_days (txn_date, slot, received_cents)
    SELECT t.txn_date, substr(t.owner_id, 1, 1), t.amount_cents FROM transactions t
    WHERE t.id = new.transaction_id AND t.amount_cents > 0
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = received_cents + excluded.received_cents;
END;

-- PostgreSQL notes each statement's differences here and moves the totals at commit; SQLite's row
-- triggers above move them at once, and leave this table empty.
CREATE TABLE IF NOT EXISTS ledger_totals_changes (
    xact           INTEGER NOT NULL,
    slot           TEXT NOT NULL,
    txn_date       TEXT,
    lines          INTEGER NOT NULL DEFAULT 0,
    matched        INTEGER NOT NULL DEFAULT 0,
    ignored        INTEGER NOT NULL DEFAULT 0,
    received_cents INTEGER NOT NULL DEFAULT 0
);
