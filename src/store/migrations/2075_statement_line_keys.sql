-- A bank statement's line (source 'csv_import') is kept once per account by its import hash, a
-- digest of the line's date, amount, description and reference: two lines of one hash are of one
-- day. Its unique key is now the account, the line's date and the hash, so a statement's lines go
-- into the key's index at their days' places (a statement's days, a few index pages each) and not
-- each at a random place among all the account's hashes: a 100,000-line statement rewrote one
-- index page per line in each slice's commit once the account held a few hundred thousand lines.
-- The other keys kept in import_hash (a paid statement's payout, a Xero invoice's payment) do not
-- carry a date and stay unique by themselves.
DROP INDEX IF EXISTS idx_transactions_import_hash;
CREATE UNIQUE INDEX IF NOT EXISTS idx_transactions_import_hash ON transactions (owner_id, import_hash)
    WHERE import_hash IS NOT NULL AND source <> 'csv_import';
CREATE UNIQUE INDEX IF NOT EXISTS idx_transactions_statement_line ON transactions (owner_id, txn_date, import_hash)
    WHERE import_hash IS NOT NULL AND source = 'csv_import';
