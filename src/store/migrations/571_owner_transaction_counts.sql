-- The number of the owner's bank lines waiting to be matched (match_status 'unmatched'), kept so
-- that the home page reads one row instead of counting the owner's unmatched lines (14,000 index
-- entries on a 100,000-line ledger). An owner without a row has none. The triggers move the count
-- by one for each line that comes, goes or changes status; SQLite has one writer at a time, so the
-- row per owner is no point of contention.

CREATE TABLE IF NOT EXISTS owner_transaction_counts (
    owner_id        TEXT NOT NULL PRIMARY KEY REFERENCES owners(id) ON DELETE CASCADE,
    unmatched_count INTEGER NOT NULL DEFAULT 0
);

-- The lines already there.
INSERT INTO owner_transaction_counts (owner_id, unmatched_count)
SELECT tx.owner_id, COUNT(*) FROM transactions tx JOIN owners o ON o.id = tx.owner_id
    WHERE tx.match_status = 'unmatched' GROUP BY tx.owner_id;

CREATE TRIGGER IF NOT EXISTS owner_transaction_counts_insert
AFTER INSERT ON transactions
WHEN NEW.match_status = 'unmatched'
BEGIN
    INSERT INTO owner_transaction_counts (owner_id, unmatched_count) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET unmatched_count = unmatched_count + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_transaction_counts_delete
AFTER DELETE ON transactions
WHEN OLD.match_status = 'unmatched'
BEGIN
    UPDATE owner_transaction_counts SET unmatched_count = unmatched_count - 1 WHERE owner_id = OLD.owner_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_transaction_counts_update
AFTER UPDATE OF match_status, owner_id ON transactions
WHEN (OLD.match_status = 'unmatched') <> (NEW.match_status = 'unmatched') OR
     (OLD.owner_id <> NEW.owner_id AND OLD.match_status = 'unmatched')
BEGIN
    UPDATE owner_transaction_counts SET unmatched_count = unmatched_count - 1
        WHERE owner_id = OLD.owner_id AND OLD.match_status = 'unmatched';
    INSERT INTO owner_transaction_counts (owner_id, unmatched_count)
        SELECT NEW.owner_id, 1 WHERE NEW.match_status = 'unmatched'
    ON CONFLICT (owner_id) DO UPDATE SET unmatched_count = unmatched_count + 1;
END;
