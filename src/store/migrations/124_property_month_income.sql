-- Matched income per owner, property and calendar month, kept so that the dashboard's twelve-month
-- chart and its income by property read one row per property and month (without tenancy ids) for
-- whole months: income_cents is the sum of the tenancy_month_income rows of the owner whose
-- tenancy is now on the property, for income_month ("YYYY-MM"); a month without such income has no
-- row.
--
-- Kept from tenancy_month_income itself: the payment-totals triggers (migration 111) only ever
-- delete a tenancy's month rows and insert them again, and each such row adds to or takes from its
-- tenancy's property. A removed tenancy's rows go after the tenancy, when its property can no
-- longer be read from it, and a tenancy may move to another property: both recompute the
-- properties concerned from the month rows of the tenancies on them.

CREATE TABLE IF NOT EXISTS property_month_income (
    property_id  TEXT NOT NULL,
    owner_id     TEXT NOT NULL,
    income_month TEXT NOT NULL,
    income_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, owner_id, income_month)
);
CREATE INDEX IF NOT EXISTS idx_property_month_income_owner ON property_month_income (owner_id, income_month, property_id, income_cents);

-- The rows already there.
DELETE FROM property_month_income;
INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents) FROM tenancy_month_income mi
    JOIN tenancies t ON t.id = mi.tenancy_id
    GROUP BY t.property_id, mi.owner_id, mi.income_month;

DROP TRIGGER IF EXISTS property_month_income_add;

CREATE TRIGGER property_month_income_add
AFTER INSERT ON tenancy_month_income
BEGIN
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
    SELECT t.property_id, NEW.owner_id, NEW.income_month, NEW.income_cents FROM tenancies t WHERE t.id = NEW.tenancy_id
    ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents;
END;

DROP TRIGGER IF EXISTS property_month_income_take;

CREATE TRIGGER property_month_income_take
AFTER DELETE ON tenancy_month_income
BEGIN
    UPDATE property_month_income SET income_cents = income_cents - OLD.income_cents
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month;
    DELETE FROM property_month_income
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month AND income_cents = 0;
END;

DROP TRIGGER IF EXISTS property_month_income_change;

CREATE TRIGGER property_month_income_change
AFTER UPDATE OF tenancy_id, owner_id, income_month, income_cents ON tenancy_month_income
BEGIN
    UPDATE property_month_income SET income_cents = income_cents - OLD.income_cents
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month;
    DELETE FROM property_month_income
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month AND income_cents = 0;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
    SELECT t.property_id, NEW.owner_id, NEW.income_month, NEW.income_cents FROM tenancies t WHERE t.id = NEW.tenancy_id
    ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents;
END;

DROP TRIGGER IF EXISTS property_month_income_tenancy_delete;

CREATE TRIGGER property_month_income_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM property_month_income WHERE property_id = OLD.property_id;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
    SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents) FROM tenancies t
        CROSS JOIN tenancy_month_income mi ON mi.tenancy_id = t.id
        WHERE t.property_id = OLD.property_id
        GROUP BY t.property_id, mi.owner_id, mi.income_month;
END;

DROP TRIGGER IF EXISTS property_month_income_tenancy_move;

CREATE TRIGGER property_month_income_tenancy_move
AFTER UPDATE OF property_id ON tenancies
BEGIN
    DELETE FROM property_month_income WHERE property_id IN (OLD.property_id, NEW.property_id);
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
    SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents) FROM tenancies t
        CROSS JOIN tenancy_month_income mi ON mi.tenancy_id = t.id
        WHERE t.property_id IN (OLD.property_id, NEW.property_id)
        GROUP BY t.property_id, mi.owner_id, mi.income_month;
END;
