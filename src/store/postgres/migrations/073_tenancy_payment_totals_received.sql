-- The kept per-tenancy payment totals also hold what pages of whole tenancies show, so that none of
-- them reads the ledger: last_paid_date is the latest date, and received_cents and received_count
-- the sum and number, of the positive amounts of the tenancy's transactions matched to it
-- (a transaction_matches row and match_status 'matched'), whatever their date (arrears_from bounds
-- paid_cents only). Migration 064's refresh function now recomputes all four figures in one read of
-- the tenancy's matches; its triggers stay as they are.

ALTER TABLE tenancy_payment_totals ADD COLUMN IF NOT EXISTS last_paid_date DATE;
ALTER TABLE tenancy_payment_totals ADD COLUMN IF NOT EXISTS received_cents BIGINT NOT NULL DEFAULT 0;
ALTER TABLE tenancy_payment_totals ADD COLUMN IF NOT EXISTS received_count BIGINT NOT NULL DEFAULT 0;

-- Recomputes one tenancy's figures. The row is locked first (created when missing) and the sums
-- read by a later statement, so two transactions that change the same tenancy's payments at once
-- take turns and the second sums what the first committed.
CREATE OR REPLACE FUNCTION tenancy_payment_totals_refresh(tid UUID) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    oid UUID;
BEGIN
    IF tid IS NULL THEN
        RETURN;
    END IF;
    SELECT owner_id INTO oid FROM tenancies WHERE id = tid;
    IF oid IS NULL THEN
        DELETE FROM tenancy_payment_totals WHERE tenancy_id = tid;
        RETURN;
    END IF;
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents) VALUES (tid, oid, 0)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = EXCLUDED.owner_id;
    UPDATE tenancy_payment_totals pt SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0)::bigint,
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0)::bigint, COUNT(tx.id)::bigint
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tid AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE pt.tenancy_id = tid;
END
$$;

-- The figures of the rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
SELECT t.id, t.owner_id, 0 FROM tenancies t
ON CONFLICT (tenancy_id) DO NOTHING;

UPDATE tenancy_payment_totals pt SET (paid_cents, last_paid_date, received_cents, received_count) = (
    SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0)::bigint,
        MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0)::bigint, COUNT(tx.id)::bigint
    FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
    WHERE tm.tenancy_id = pt.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched');

SELECT set_config('app.is_admin', 'false', true);
