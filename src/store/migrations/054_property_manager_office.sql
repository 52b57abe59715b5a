-- The property manager's back office: owner statements with their lines, the trust ledger,
-- fee schedules of client landlords, the compliance checklist, directory leads and viewings.

CREATE TABLE IF NOT EXISTS owner_statements (
    id                      TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id                TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    landlord_contact_id     TEXT NOT NULL REFERENCES landlord_contacts(id),
    period_start            TEXT NOT NULL,
    period_end              TEXT NOT NULL,
    -- "draft", "sent" or "paid".
    status                  TEXT NOT NULL DEFAULT 'draft',
    gross_rent_cents        INTEGER NOT NULL DEFAULT 0,
    management_fee_cents    INTEGER NOT NULL DEFAULT 0,
    letting_fee_cents       INTEGER NOT NULL DEFAULT 0,
    other_fees_cents        INTEGER NOT NULL DEFAULT 0,
    maintenance_costs_cents INTEGER NOT NULL DEFAULT 0,
    other_expenses_cents    INTEGER NOT NULL DEFAULT 0,
    net_payout_cents        INTEGER NOT NULL DEFAULT 0,
    payout_date             TEXT,
    payout_reference        TEXT,
    pdf_s3_key              TEXT,
    emailed_at              TEXT,
    notes                   TEXT,
    created_at              TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at              TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_owner_statements_owner ON owner_statements (owner_id, period_start DESC);

CREATE TABLE IF NOT EXISTS owner_statement_lines (
    id             TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id       TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    statement_id   TEXT NOT NULL REFERENCES owner_statements(id) ON DELETE CASCADE,
    line_type      TEXT NOT NULL,
    description    TEXT NOT NULL DEFAULT '',
    property_id    TEXT REFERENCES properties(id),
    tenancy_id     TEXT REFERENCES tenancies(id),
    transaction_id TEXT REFERENCES transactions(id),
    amount_cents   INTEGER NOT NULL DEFAULT 0,
    gst_cents      INTEGER NOT NULL DEFAULT 0,
    line_date      TEXT,
    sort_order     INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_owner_statement_lines_statement ON owner_statement_lines (statement_id, sort_order);

CREATE TABLE IF NOT EXISTS trust_ledger_entries (
    id                  TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id            TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    entry_type          TEXT NOT NULL,
    amount_cents        INTEGER NOT NULL,
    entry_date          TEXT NOT NULL,
    landlord_contact_id TEXT REFERENCES landlord_contacts(id),
    statement_id        TEXT REFERENCES owner_statements(id),
    property_id         TEXT REFERENCES properties(id),
    transaction_id      TEXT REFERENCES transactions(id),
    description         TEXT NOT NULL DEFAULT '',
    notes               TEXT,
    -- "system" or "pm".
    created_by          TEXT NOT NULL DEFAULT 'system',
    created_at          TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_owner ON trust_ledger_entries (owner_id, entry_date DESC, created_at DESC);

CREATE TABLE IF NOT EXISTS fee_schedules (
    id                  TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id            TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    landlord_contact_id TEXT NOT NULL REFERENCES landlord_contacts(id) ON DELETE CASCADE,
    fee_type            TEXT NOT NULL,
    rate_type           TEXT NOT NULL,
    rate                REAL NOT NULL DEFAULT 0,
    gst_inclusive       INTEGER NOT NULL DEFAULT 0,
    effective_from      TEXT NOT NULL DEFAULT (date('now')),
    effective_to        TEXT,
    notes               TEXT,
    created_at          TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_fee_schedules_contact ON fee_schedules (landlord_contact_id);

CREATE TABLE IF NOT EXISTS pm_compliance_items (
    id            TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    title         TEXT NOT NULL,
    -- "qualification", "insurance", "membership", "registration" or "other".
    category      TEXT NOT NULL,
    checked       INTEGER NOT NULL DEFAULT 0,
    notes         TEXT,
    expiry_date   TEXT,
    reminder_days INTEGER NOT NULL DEFAULT 30,
    sort_order    INTEGER NOT NULL DEFAULT 0,
    created_at    TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at    TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_pm_compliance_items_owner ON pm_compliance_items (owner_id, sort_order);

CREATE TABLE IF NOT EXISTS pm_directory_leads (
    id                           TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id                     TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    pm_owner_id                  TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    name                         TEXT NOT NULL,
    email                        TEXT NOT NULL,
    phone                        TEXT,
    suburb                       TEXT,
    rent_sought_cents            INTEGER,
    move_in_date                 TEXT,
    message                      TEXT,
    estimated_annual_value_cents INTEGER,
    -- "directory", "public_profile" or "listing_booking".
    source                       TEXT,
    source_slug                  TEXT,
    created_ip                   TEXT,
    user_agent                   TEXT,
    stage                        TEXT NOT NULL DEFAULT 'new',
    contacted_at                 TEXT,
    created_at                   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_pm_directory_leads_pm ON pm_directory_leads (pm_owner_id, created_at DESC);

CREATE TABLE IF NOT EXISTS viewings (
    id               TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id         TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id      TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    -- "private" or "open_home".
    viewing_type     TEXT NOT NULL DEFAULT 'private',
    scheduled_at     TEXT NOT NULL,
    duration_minutes INTEGER NOT NULL DEFAULT 30,
    contact_name     TEXT,
    contact_email    TEXT,
    contact_phone    TEXT,
    -- "scheduled", "confirmed", "completed", "no_show" or "cancelled".
    status           TEXT NOT NULL DEFAULT 'scheduled',
    notes            TEXT,
    reminder_sent_at TEXT,
    created_at       TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_viewings_owner ON viewings (owner_id, scheduled_at);
