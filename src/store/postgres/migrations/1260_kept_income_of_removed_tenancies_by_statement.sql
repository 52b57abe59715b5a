-- A tenancy that goes takes its kept income rows with it and has its property's month rows of
-- income worked out again from the tenancies left (property_month_income_recompute). That ran once
-- per tenancy removed; since the sums kept from the month rows (the year income, the own months)
-- move within each statement (migration 1250), a statement removing many tenancies (the account
-- purge removes all of an account's at once) moved the owner's sums twice per tenancy, each move
-- walking the versions the earlier ones left in the transaction. Now the removal is handled once
-- per statement: the removed tenancies' rows go in three grouped deletes, and the month rows of
-- every property they were on are worked out again together, once.

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_tenancies_removed() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    props UUID[];
BEGIN
    DELETE FROM tenancy_payment_totals WHERE tenancy_id IN (SELECT r.id FROM removed r);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT r.id FROM removed r);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (SELECT r.id FROM removed r);
    SELECT array_agg(DISTINCT r.property_id) INTO props FROM removed r WHERE r.property_id IS NOT NULL;
    IF props IS NULL THEN
        RETURN NULL;
    END IF;
    DELETE FROM property_month_income WHERE property_id = ANY (props);
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents)::bigint, SUM(mi.income_count)::bigint
        FROM tenancies t
        JOIN tenancy_month_income mi ON mi.tenancy_id = t.id
        WHERE t.property_id = ANY (props)
        GROUP BY t.property_id, mi.owner_id, mi.income_month
        ORDER BY t.property_id, mi.owner_id, mi.income_month
    ON CONFLICT (property_id, owner_id, income_month)
    DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy ON tenancies;
CREATE TRIGGER tenancy_payment_totals_tenancy AFTER DELETE ON tenancies REFERENCING OLD TABLE AS removed
    FOR EACH STATEMENT EXECUTE FUNCTION tenancy_payment_totals_on_tenancies_removed();
