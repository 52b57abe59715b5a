-- PostgreSQL's fill of the rebuilt owner_month_category_expenses (migration 1296) ran under its
-- owner policies and found no lines; it is worked out again there. SQLite has no policies and its
-- fill was whole: the same work-out here replaces the rows with what they already are, so that
-- both databases take the same steps.
DELETE FROM owner_month_category_expenses;

INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
SELECT x.owner_id, x.month, x.category, x.for_landlord, SUM(x.cents), COUNT(*) FROM (
    SELECT e.owner_id, substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category,
        p.landlord_contact_id IS NOT NULL AS for_landlord, e.amount_cents AS cents
        FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
    UNION ALL
    SELECT t.owner_id, substr(t.txn_date, 1, 7), t.expense_category, p.landlord_contact_id IS NOT NULL,
        ABS(t.amount_cents) FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.month, x.category, x.for_landlord;
