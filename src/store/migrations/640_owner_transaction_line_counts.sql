-- The number of each owner's bank lines, kept beside the count of those waiting to be matched so
-- that the operator console's account page reads one row instead of counting the owner's lines
-- (400,000 index entries on a large ledger). An owner without a row has none. The triggers move
-- the count by one for each line that comes or goes, or moves to another owner.

ALTER TABLE owner_transaction_counts ADD COLUMN line_count INTEGER NOT NULL DEFAULT 0;

-- The lines already there.
INSERT INTO owner_transaction_counts (owner_id, line_count)
SELECT tx.owner_id, COUNT(*) FROM transactions tx JOIN owners o ON o.id = tx.owner_id GROUP BY tx.owner_id
ON CONFLICT (owner_id) DO UPDATE SET line_count = excluded.line_count;

CREATE TRIGGER IF NOT EXISTS owner_transaction_line_counts_insert
AFTER INSERT ON transactions
BEGIN
    INSERT INTO owner_transaction_counts (owner_id, line_count) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET line_count = line_count + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_transaction_line_counts_delete
AFTER DELETE ON transactions
BEGIN
    UPDATE owner_transaction_counts SET line_count = line_count - 1 WHERE owner_id = OLD.owner_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_transaction_line_counts_update
AFTER UPDATE OF owner_id ON transactions
WHEN OLD.owner_id <> NEW.owner_id
BEGIN
    UPDATE owner_transaction_counts SET line_count = line_count - 1 WHERE owner_id = OLD.owner_id;
    INSERT INTO owner_transaction_counts (owner_id, line_count) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET line_count = line_count + 1;
END;
