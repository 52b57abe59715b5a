-- Migration 1296 filled the rebuilt owner_month_category_expenses from the lines already there
-- while the owner policies applied: a migration's role is no superuser and passes them only as the
-- operator (app.is_admin), so on a database with lines the fill found none and left the rows empty
-- (the home page's chart, the reports' totals and the profit and loss report then showed no
-- expenses for whole months). Every row is worked out again from the lines, past the policies, and
-- the scope's setting is put back. Rows the triggers moved since then are replaced with the same
-- work-out.
SELECT set_config('app.is_admin', 'true', true);

DELETE FROM owner_month_category_expenses;

INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
SELECT x.owner_id, x.month, x.category, x.for_landlord, SUM(x.cents)::bigint, COUNT(*)::bigint FROM (
    SELECT e.owner_id, left(e.expense_date::text, 7) AS month, COALESCE(e.category, '') AS category,
        p.landlord_contact_id IS NOT NULL AS for_landlord, e.amount_cents AS cents
        FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
    UNION ALL
    SELECT t.owner_id, left(t.txn_date::text, 7), t.expense_category, p.landlord_contact_id IS NOT NULL,
        ABS(t.amount_cents) FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.month, x.category, x.for_landlord;

SELECT set_config('app.is_admin', 'false', true);
