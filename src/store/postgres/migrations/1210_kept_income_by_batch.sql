-- A batch of money writes (src/kept/batch.h: a matcher's pass over a statement's lines) brings the
-- matched income of the owner up to date once, for the keys it touched, instead of line by line:
-- while the owner has a row in kept_batch (written and removed inside the batch's own transaction,
-- so no other transaction ever sees it) the income triggers of its lines and matches pass, and the
-- batch works the touched rows of tenancy_payment_totals, tenancy_day_income, tenancy_month_income
-- and property_month_income out from their definitions (the registry of kept figures, src/kept/)
-- before it commits. An update whose old or new row is of an owner outside a batch still moves
-- the figures line by line.

CREATE TABLE IF NOT EXISTS kept_batch (
    owner_id UUID NOT NULL PRIMARY KEY
);

ALTER TABLE kept_batch ENABLE ROW LEVEL SECURITY;

ALTER TABLE kept_batch FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS kept_batch_owner ON kept_batch;

CREATE POLICY kept_batch_owner ON kept_batch
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS kept_batch_admin ON kept_batch;

CREATE POLICY kept_batch_admin ON kept_batch
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- Whether the change of a row of these owners is left to a batch: the owner of a new row (NEW)
-- and of an old one (OLD) each in one, where the change has them.
CREATE OR REPLACE FUNCTION kept_batch_covers(old_owner uuid, new_owner uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT (old_owner IS NULL OR EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = old_owner))
        AND (new_owner IS NULL OR EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = new_owner))
$$;

CREATE OR REPLACE FUNCTION tenancy_income_on_match() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF kept_batch_covers(CASE WHEN TG_OP IN ('UPDATE', 'DELETE') THEN OLD.owner_id END,
                         CASE WHEN TG_OP IN ('INSERT', 'UPDATE') THEN NEW.owner_id END) THEN
        RETURN NULL;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM tenancy_income_add(OLD.tenancy_id, OLD.owner_id, tx.txn_date, -(tx.amount_cents::bigint), -1)
        FROM transactions tx
        WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched';
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        PERFORM tenancy_income_add(NEW.tenancy_id, NEW.owner_id, tx.txn_date, tx.amount_cents::bigint, 1)
        FROM transactions tx
        WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched';
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_income_on_transaction() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF kept_batch_covers(CASE WHEN TG_OP IN ('UPDATE', 'DELETE') THEN OLD.owner_id END,
                         CASE WHEN TG_OP IN ('INSERT', 'UPDATE') THEN NEW.owner_id END) THEN
        IF TG_OP = 'DELETE' THEN
            RETURN OLD;
        END IF;
        RETURN NULL;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.amount_cents > 0 AND OLD.match_status = 'matched' THEN
        PERFORM tenancy_income_add(m.tenancy_id, m.owner_id, OLD.txn_date, -(OLD.amount_cents::bigint), -1)
        FROM transaction_matches m WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.amount_cents > 0 AND NEW.match_status = 'matched' THEN
        PERFORM tenancy_income_add(m.tenancy_id, m.owner_id, NEW.txn_date, NEW.amount_cents::bigint, 1)
        FROM transaction_matches m WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id;
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NULL;
END
$$;
