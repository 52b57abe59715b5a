-- Messages between landlord and tenants of a tenancy, the dated records of a property
-- (insurance, smoke alarms, meth tests, certificates and the like) and the end-of-tenancy checklist.

CREATE TABLE IF NOT EXISTS tenancy_messages (
    id                TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id          TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id        TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    -- "owner" or "tenant".
    sender_role       TEXT NOT NULL,
    body              TEXT NOT NULL,
    created_at        TEXT NOT NULL DEFAULT (datetime('now')),
    read_by_owner_at  TEXT,
    read_by_tenant_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_tenancy_messages_tenancy ON tenancy_messages (tenancy_id, created_at);

CREATE TABLE IF NOT EXISTS property_records (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    record_type TEXT NOT NULL,
    label       TEXT,
    provider    TEXT,
    reference   TEXT,
    start_date  TEXT,
    expiry_date TEXT,
    cost_cents  INTEGER,
    notes       TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_property_records_property ON property_records (property_id);

CREATE TABLE IF NOT EXISTS end_of_tenancy (
    id                         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id                   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id                 TEXT NOT NULL UNIQUE REFERENCES tenancies(id) ON DELETE CASCADE,
    notice_given_at            TEXT,
    notice_by                  TEXT,
    notice_notes               TEXT,
    final_inspection_at        TEXT,
    inspection_notes           TEXT,
    keys_returned_at           TEXT,
    keys_notes                 TEXT,
    utilities_transferred_at   TEXT,
    utilities_notes            TEXT,
    bond_claim_submitted_at    TEXT,
    bond_claim_amount_cents    INTEGER,
    bond_released_at           TEXT,
    bond_released_amount_cents INTEGER,
    bond_notes                 TEXT,
    meter_readings_recorded_at TEXT,
    meter_notes                TEXT,
    forwarding_address_got_at  TEXT,
    general_notes              TEXT,
    skipped_steps              TEXT,
    updated_at                 TEXT NOT NULL DEFAULT (datetime('now'))
);
