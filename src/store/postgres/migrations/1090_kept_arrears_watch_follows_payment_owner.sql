-- The kept arrears row of a tenancy holds the payment total its own owner's matches make
-- (tenancy_payment_totals.paid_cents where the total names the tenancy's owner). Its trigger fired
-- on a total's tenancy and amount, not its owner: a total moved to another owner left the row's
-- paid_cents as it was. Now a change of owner works the row out again too. The registry of kept
-- figures (src/kept/) lists each figure's feeding columns; its parity test holds the triggers to them.
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid ON tenancy_payment_totals;

CREATE TRIGGER tenancy_arrears_watch_paid
AFTER INSERT OR DELETE OR UPDATE OF tenancy_id, owner_id, paid_cents ON tenancy_payment_totals
FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_on_paid();
