-- owner_month_income (an owner's matched income by month, summed from property_month_income) was
-- kept and read by nothing: the pages read owner_month_income_own (the owner's own properties)
-- and property_year_income. It goes, and the function that applied the property months' changes
-- at commit now keeps only those two (see src/kept/ for the kept figures that remain).

CREATE OR REPLACE FUNCTION property_month_income_apply()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
DECLARE
    x BIGINT := txid_current();
    admin TEXT;
    yProperties UUID[];
    yOwners UUID[];
    yMonths TEXT[];
    oOwners UUID[];
    oMonths TEXT[];
BEGIN
    IF current_setting('tb.income_notes_applied', true) = x::text THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('tb.income_notes_applied', x::text, true);
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    WITH taken AS (
        DELETE FROM property_month_income_changes c WHERE c.xact = x
        RETURNING c.for_owner_id AS owner_id, c.property_id, c.income_month, c.income_cents, c.income_count, c.own,
            c.income_rows
    ), ys AS (
        SELECT t.property_id, t.owner_id,
            to_char(to_date(t.income_month || '-01', 'YYYY-MM-DD') + make_interval(months => k), 'YYYY-MM') AS end_month,
            SUM(t.income_cents)::bigint AS cents, SUM(t.income_count)::bigint AS n
        FROM taken t CROSS JOIN generate_series(0, 11) k GROUP BY 1, 2, 3
        HAVING SUM(t.income_cents) <> 0 OR SUM(t.income_count) <> 0
    ), os AS (
        SELECT t.owner_id, t.income_month, SUM(t.income_cents)::bigint AS cents, SUM(t.income_count)::bigint AS n,
            SUM(t.income_rows)::bigint AS r
        FROM taken t WHERE t.own GROUP BY t.owner_id, t.income_month
        HAVING SUM(t.income_cents) <> 0 OR SUM(t.income_count) <> 0 OR SUM(t.income_rows) <> 0
    ), y_add AS (
        INSERT INTO property_year_income AS y (property_id, owner_id, end_month, income_cents, income_count)
        SELECT s.property_id, s.owner_id, s.end_month, s.cents, s.n FROM ys s WHERE s.n > 0 OR (s.n = 0 AND s.cents > 0)
        ORDER BY s.property_id, s.owner_id, s.end_month
        ON CONFLICT (property_id, owner_id, end_month) DO UPDATE
        SET income_cents = y.income_cents + EXCLUDED.income_cents, income_count = y.income_count + EXCLUDED.income_count
        RETURNING 1
    ), y_take AS (
        UPDATE property_year_income y SET income_cents = y.income_cents + s.cents, income_count = y.income_count + s.n
        FROM ys s WHERE NOT (s.n > 0 OR (s.n = 0 AND s.cents > 0)) AND y.property_id = s.property_id
        AND y.owner_id = s.owner_id AND y.end_month = s.end_month
        RETURNING y.property_id, y.owner_id, y.end_month, y.income_cents, y.income_count
    ), o_add AS (
        INSERT INTO owner_month_income_own AS o (owner_id, income_month, income_cents, income_count, income_rows)
        SELECT s.owner_id, s.income_month, s.cents, s.n, s.r FROM os s
        WHERE s.r > 0 OR (s.r = 0 AND (s.n > 0 OR (s.n = 0 AND s.cents > 0)))
        ORDER BY s.owner_id, s.income_month
        ON CONFLICT (owner_id, income_month) DO UPDATE
        SET income_cents = o.income_cents + EXCLUDED.income_cents, income_count = o.income_count + EXCLUDED.income_count,
            income_rows = o.income_rows + EXCLUDED.income_rows
        RETURNING 1
    ), o_take AS (
        UPDATE owner_month_income_own o SET income_cents = o.income_cents + s.cents, income_count = o.income_count + s.n,
            income_rows = o.income_rows + s.r
        FROM os s WHERE NOT (s.r > 0 OR (s.r = 0 AND (s.n > 0 OR (s.n = 0 AND s.cents > 0))))
        AND o.owner_id = s.owner_id AND o.income_month = s.income_month
        RETURNING o.owner_id, o.income_month, o.income_rows
    )
    SELECT (SELECT array_agg(y.property_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.owner_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.end_month) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(o.owner_id) FROM o_take o WHERE o.income_rows <= 0),
           (SELECT array_agg(o.income_month) FROM o_take o WHERE o.income_rows <= 0)
    INTO yProperties, yOwners, yMonths, oOwners, oMonths;
    IF yProperties IS NOT NULL THEN
        DELETE FROM property_year_income y USING unnest(yProperties, yOwners, yMonths) AS u(pid, oid, mon)
        WHERE y.property_id = u.pid AND y.owner_id = u.oid AND y.end_month = u.mon AND y.income_count <= 0
        AND y.income_cents = 0;
    END IF;
    IF oOwners IS NOT NULL THEN
        DELETE FROM owner_month_income_own o USING unnest(oOwners, oMonths) AS u(oid, mon)
        WHERE o.owner_id = u.oid AND o.income_month = u.mon AND o.income_rows <= 0;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    RETURN NULL;
END
$function$;

DROP TABLE IF EXISTS owner_month_income;
