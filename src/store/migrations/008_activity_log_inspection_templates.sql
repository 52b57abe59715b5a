-- Activity feed rebuilt with its summary column (earlier rows are discarded); inspection room templates.

DROP TABLE IF EXISTS activity_log;
CREATE TABLE activity_log (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    actor_id    TEXT,
    property_id TEXT,
    tenancy_id  TEXT,
    action      TEXT NOT NULL,
    summary     TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_activity_log_owner ON activity_log (owner_id, created_at DESC);

CREATE TABLE IF NOT EXISTS inspection_templates (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    items       TEXT NOT NULL DEFAULT '[]',
    updated_at  TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, property_id)
);
