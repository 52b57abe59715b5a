-- What the arrears figures need to know without working out every current tenancy's rent periods:
-- for each tenancy, a date before which none of its rent periods can be owed (settled_until, a
-- lower bound of the start of the first period its counted payments do not cover, in the payment
-- frequency of its property's latest rent schedule row), that latest row's date and weekly rent
-- (and whether it is above 0), and the tenancy's end date. While the latest row is in force (its
-- date not after today) and today is not after settled_until, the tenancy owes nothing: the arrears
-- pages read only the other current tenancies in full. The bound holds because every period's rent
-- is at most the largest of the schedule's rents in that frequency (rounded up), so the payments
-- cover at least paid / that many periods counted from the tracking start (the later of the start
-- and arrears_from); a month is added by calendar months, here less three days (SQLite carries a
-- day the month lacks into the next month, where the periods stop at the month's last day). A draft
-- or a tenancy without rent owes nothing ('9999-12-31'); a start that is not a date gives no bound
-- (NULL: read in full). Kept by triggers on the tenancy, its payment totals and its property's
-- schedule.
CREATE TABLE IF NOT EXISTS tenancy_arrears_watch (
    tenancy_id       TEXT NOT NULL PRIMARY KEY,
    owner_id         TEXT NOT NULL,
    property_id      TEXT,
    end_date         TEXT,
    latest_rent_date TEXT,
    rent_positive    INTEGER NOT NULL DEFAULT 0,
    latest_weekly_cents INTEGER NOT NULL DEFAULT 0,
    settled_until    TEXT
);

-- The owner's current tenancies by end date, with what tells which of them may owe.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner ON tenancy_arrears_watch
    (owner_id, end_date, settled_until, latest_rent_date, rent_positive, property_id, tenancy_id);

-- A property's tenancies, for a page that walks the owner's properties in address order.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_property ON tenancy_arrears_watch
    (property_id, owner_id, end_date, settled_until, latest_rent_date, rent_positive, tenancy_id);

-- The tenancies already there.
INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE true) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_tenancy_insert AFTER INSERT ON tenancies BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.id = NEW.id) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_tenancy_update
AFTER UPDATE OF id, owner_id, property_id, start_date, end_date, arrears_from, activated_at ON tenancies BEGIN
    DELETE FROM tenancy_arrears_watch WHERE tenancy_id = OLD.id AND OLD.id <> NEW.id;
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.id = NEW.id) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_tenancy_delete AFTER DELETE ON tenancies BEGIN
    DELETE FROM tenancy_arrears_watch WHERE tenancy_id = OLD.id;
END;

-- A payment total that comes, changes or goes.
CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_paid_insert AFTER INSERT ON tenancy_payment_totals BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.id = NEW.tenancy_id) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_paid_update AFTER UPDATE OF tenancy_id, paid_cents ON tenancy_payment_totals BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.id IN (OLD.tenancy_id, NEW.tenancy_id)) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_paid_delete AFTER DELETE ON tenancy_payment_totals BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.id = OLD.tenancy_id) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;

-- A schedule row that comes, changes or goes: every tenancy of its property.
CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_rent_insert AFTER INSERT ON rent_schedule BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.property_id = NEW.property_id) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_rent_update
AFTER UPDATE OF owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period ON rent_schedule BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.property_id IN (OLD.property_id, NEW.property_id)) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_rent_delete AFTER DELETE ON rent_schedule BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.property_id = OLD.property_id) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until;
END;
