-- Claims of pushes to the accounting service: one row per owner, kind ("rent", "expense") and
-- local record key, inserted before the push, so that each record is sent once; the service's id
-- is filled in after the push. The audit lists an owner's newest claims.

CREATE TABLE IF NOT EXISTS xero_pushed_records (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    local_kind TEXT NOT NULL,
    local_key  TEXT NOT NULL,
    xero_id    TEXT,
    pushed_at  TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, local_kind, local_key)
);
CREATE INDEX IF NOT EXISTS idx_xero_pushed_records_owner_pushed ON xero_pushed_records (owner_id, pushed_at DESC);
