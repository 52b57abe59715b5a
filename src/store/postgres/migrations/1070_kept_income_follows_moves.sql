-- The kept income of a tenancy (tenancy_payment_totals, tenancy_day_income, tenancy_month_income,
-- and through them property_month_income and what is kept from it) counts a transaction for its
-- match only while the transaction, the match and the tenancy name the same owner. The triggers
-- that move those figures fired on a transaction's amount, status and date, a match's tenancy and
-- transaction, and a tenancy's tracking start and property, but not on their owner: a matched line
-- moved to another owner left the figures counting it. Now a change of owner (or id) moves them
-- too. The registry of kept figures (src/kept/) holds each figure's full work-out, which
-- `tallowbrook kept check` compares with.

DROP TRIGGER IF EXISTS tenancy_income_transaction_update ON transactions;
CREATE TRIGGER tenancy_income_transaction_update
AFTER UPDATE OF id, owner_id, amount_cents, match_status, txn_date ON transactions
FOR EACH ROW
WHEN (((OLD.amount_cents > 0 AND OLD.match_status = 'matched') OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched'))
    AND (OLD.amount_cents IS DISTINCT FROM NEW.amount_cents OR OLD.match_status IS DISTINCT FROM NEW.match_status
        OR OLD.txn_date IS DISTINCT FROM NEW.txn_date OR OLD.owner_id IS DISTINCT FROM NEW.owner_id
        OR OLD.id IS DISTINCT FROM NEW.id))
EXECUTE FUNCTION tenancy_income_on_transaction();

DROP TRIGGER IF EXISTS tenancy_income_match ON transaction_matches;
CREATE TRIGGER tenancy_income_match
AFTER INSERT OR DELETE OR UPDATE OF tenancy_id, transaction_id, owner_id ON transaction_matches
FOR EACH ROW EXECUTE FUNCTION tenancy_income_on_match();

-- A tenancy given to another owner: its income is worked out again (tenancy_payment_totals_refresh).
DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_change ON tenancies;
CREATE TRIGGER tenancy_payment_totals_tenancy_change
AFTER UPDATE OF arrears_from, property_id, owner_id ON tenancies
FOR EACH ROW
WHEN (OLD.arrears_from IS DISTINCT FROM NEW.arrears_from OR OLD.property_id IS DISTINCT FROM NEW.property_id
    OR OLD.owner_id IS DISTINCT FROM NEW.owner_id)
EXECUTE FUNCTION tenancy_payment_totals_on_tenancy();
