-- The owner's current tenancies with what their rent statuses, arrears and bond figures read (the
-- home page, the arrears page and the tasks hub): the read comes from the index alone, with no visit
-- to each tenancy's row. It replaces the index by owner and end date, whose columns it begins with.
-- (The kept payment totals get no such index: every matched payment rewrites a total, and on
-- PostgreSQL an index holding it would stop those updates being heap-only.)
CREATE INDEX IF NOT EXISTS idx_tenancies_owner_end_current ON tenancies
    (owner_id, end_date, property_id, id, start_date, arrears_from, activated_at, bond_amount_cents, bond_lodged,
     auto_reminders_enabled);
DROP INDEX IF EXISTS idx_tenancies_owner_end;
