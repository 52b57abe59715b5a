-- The trust ledger shows the newest receipts that no owner statement has taken yet: an index of
-- the credits without a statement in date and id order, so that the page walks them newest first
-- and stops at its tenth, instead of reading and sorting every line of the newest day.
CREATE INDEX IF NOT EXISTS idx_transactions_awaiting_statement ON transactions (owner_id, txn_date, id)
    WHERE amount_cents > 0 AND disbursement_statement_id IS NULL;
