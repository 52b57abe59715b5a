-- Wrong console passwords, counted per operator and client address as the landlords' are: five
-- from one address within 15 minutes lock that pair for 15 minutes; ten from any addresses within
-- 15 minutes lock the operator (admin_users.login_locked_until) for 15 minutes, right password or
-- not.
CREATE TABLE IF NOT EXISTS admin_login_failures (
    admin_id       TEXT NOT NULL,
    client_key     TEXT NOT NULL,
    failures       INTEGER NOT NULL DEFAULT 0,
    last_failed_at TEXT NOT NULL,
    locked_until   TEXT,
    PRIMARY KEY (admin_id, client_key)
);
ALTER TABLE admin_users ADD COLUMN login_locked_until TEXT;
