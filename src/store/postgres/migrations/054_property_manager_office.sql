-- The property manager's back office: owner statements with their lines, the trust ledger,
-- fee schedules of client landlords, the compliance checklist, directory leads and viewings.

CREATE TABLE IF NOT EXISTS owner_statements (
    id                      UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                UUID NOT NULL,
    landlord_contact_id     UUID NOT NULL,
    period_start            DATE NOT NULL,
    period_end              DATE NOT NULL,
    status                  TEXT NOT NULL DEFAULT 'draft',
    gross_rent_cents        BIGINT NOT NULL DEFAULT 0,
    management_fee_cents    BIGINT NOT NULL DEFAULT 0,
    letting_fee_cents       BIGINT NOT NULL DEFAULT 0,
    other_fees_cents        BIGINT NOT NULL DEFAULT 0,
    maintenance_costs_cents BIGINT NOT NULL DEFAULT 0,
    other_expenses_cents    BIGINT NOT NULL DEFAULT 0,
    net_payout_cents        BIGINT NOT NULL DEFAULT 0,
    payout_date             DATE,
    payout_reference        TEXT,
    pdf_s3_key              TEXT,
    emailed_at              TIMESTAMPTZ,
    notes                   TEXT,
    created_at              TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE owner_statements ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_statements FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_statements_owner ON owner_statements;

CREATE POLICY owner_statements_owner ON owner_statements
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS owner_statements_admin ON owner_statements;

CREATE POLICY owner_statements_admin ON owner_statements
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_owner_statements_owner ON owner_statements (owner_id, period_start DESC);

CREATE TABLE IF NOT EXISTS owner_statement_lines (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id       UUID NOT NULL,
    statement_id   UUID NOT NULL,
    line_type      TEXT NOT NULL,
    description    TEXT NOT NULL DEFAULT '',
    property_id    UUID,
    tenancy_id     UUID,
    transaction_id UUID,
    amount_cents   BIGINT NOT NULL DEFAULT 0,
    gst_cents      BIGINT NOT NULL DEFAULT 0,
    line_date      DATE,
    sort_order     INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE owner_statement_lines ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_statement_lines FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_statement_lines_owner ON owner_statement_lines;

CREATE POLICY owner_statement_lines_owner ON owner_statement_lines
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS owner_statement_lines_admin ON owner_statement_lines;

CREATE POLICY owner_statement_lines_admin ON owner_statement_lines
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_owner_statement_lines_statement ON owner_statement_lines (statement_id, sort_order);

CREATE TABLE IF NOT EXISTS trust_ledger_entries (
    id                  UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id            UUID NOT NULL,
    entry_type          TEXT NOT NULL,
    amount_cents        BIGINT NOT NULL,
    entry_date          DATE NOT NULL,
    landlord_contact_id UUID,
    statement_id        UUID,
    property_id         UUID,
    transaction_id      UUID,
    description         TEXT NOT NULL DEFAULT '',
    notes               TEXT,
    created_by          TEXT NOT NULL DEFAULT 'system',
    created_at          TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE trust_ledger_entries ENABLE ROW LEVEL SECURITY;

ALTER TABLE trust_ledger_entries FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS trust_ledger_entries_owner ON trust_ledger_entries;

CREATE POLICY trust_ledger_entries_owner ON trust_ledger_entries
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS trust_ledger_entries_admin ON trust_ledger_entries;

CREATE POLICY trust_ledger_entries_admin ON trust_ledger_entries
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_owner ON trust_ledger_entries (owner_id, entry_date DESC, created_at DESC);

CREATE TABLE IF NOT EXISTS fee_schedules (
    id                  UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id            UUID NOT NULL,
    landlord_contact_id UUID NOT NULL,
    fee_type            TEXT NOT NULL,
    rate_type           TEXT NOT NULL,
    rate                DOUBLE PRECISION NOT NULL DEFAULT 0,
    gst_inclusive       BOOLEAN NOT NULL DEFAULT false,
    effective_from      DATE NOT NULL DEFAULT CURRENT_DATE,
    effective_to        DATE,
    notes               TEXT,
    created_at          TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE fee_schedules ENABLE ROW LEVEL SECURITY;

ALTER TABLE fee_schedules FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS fee_schedules_owner ON fee_schedules;

CREATE POLICY fee_schedules_owner ON fee_schedules
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS fee_schedules_admin ON fee_schedules;

CREATE POLICY fee_schedules_admin ON fee_schedules
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_fee_schedules_contact ON fee_schedules (landlord_contact_id);

CREATE TABLE IF NOT EXISTS pm_compliance_items (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    title         TEXT NOT NULL,
    category      TEXT NOT NULL,
    checked       BOOLEAN NOT NULL DEFAULT false,
    notes         TEXT,
    expiry_date   DATE,
    reminder_days INTEGER NOT NULL DEFAULT 30,
    sort_order    INTEGER NOT NULL DEFAULT 0,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE pm_compliance_items ENABLE ROW LEVEL SECURITY;

ALTER TABLE pm_compliance_items FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS pm_compliance_items_owner ON pm_compliance_items;

CREATE POLICY pm_compliance_items_owner ON pm_compliance_items
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS pm_compliance_items_admin ON pm_compliance_items;

CREATE POLICY pm_compliance_items_admin ON pm_compliance_items
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_pm_compliance_items_owner ON pm_compliance_items (owner_id, sort_order);

CREATE TABLE IF NOT EXISTS pm_directory_leads (
    id                           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                     UUID NOT NULL,
    pm_owner_id                  UUID NOT NULL,
    name                         TEXT NOT NULL,
    email                        TEXT NOT NULL,
    phone                        TEXT,
    suburb                       TEXT,
    rent_sought_cents            BIGINT,
    move_in_date                 DATE,
    message                      TEXT,
    estimated_annual_value_cents BIGINT,
    source                       TEXT,
    source_slug                  TEXT,
    created_ip                   TEXT,
    user_agent                   TEXT,
    stage                        TEXT NOT NULL DEFAULT 'new',
    contacted_at                 TIMESTAMPTZ,
    created_at                   TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE pm_directory_leads ENABLE ROW LEVEL SECURITY;

ALTER TABLE pm_directory_leads FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS pm_directory_leads_owner ON pm_directory_leads;

CREATE POLICY pm_directory_leads_owner ON pm_directory_leads
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS pm_directory_leads_admin ON pm_directory_leads;

CREATE POLICY pm_directory_leads_admin ON pm_directory_leads
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_pm_directory_leads_pm ON pm_directory_leads (pm_owner_id, created_at DESC);

CREATE TABLE IF NOT EXISTS viewings (
    id               UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id         UUID NOT NULL,
    property_id      UUID NOT NULL,
    viewing_type     TEXT NOT NULL DEFAULT 'private',
    scheduled_at     TIMESTAMPTZ NOT NULL,
    duration_minutes INTEGER NOT NULL DEFAULT 30,
    contact_name     TEXT,
    contact_email    TEXT,
    contact_phone    TEXT,
    status           TEXT NOT NULL DEFAULT 'scheduled',
    notes            TEXT,
    reminder_sent_at TIMESTAMPTZ,
    created_at       TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE viewings ENABLE ROW LEVEL SECURITY;

ALTER TABLE viewings FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS viewings_owner ON viewings;

CREATE POLICY viewings_owner ON viewings
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS viewings_admin ON viewings;

CREATE POLICY viewings_admin ON viewings
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_viewings_owner ON viewings (owner_id, scheduled_at);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE owner_statements ADD CONSTRAINT owner_statements_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_statements ADD CONSTRAINT owner_statements_landlord_contact_id_fkey FOREIGN KEY (landlord_contact_id) REFERENCES landlord_contacts (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_statement_lines ADD CONSTRAINT owner_statement_lines_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_statement_lines ADD CONSTRAINT owner_statement_lines_statement_id_fkey FOREIGN KEY (statement_id) REFERENCES owner_statements (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_statement_lines ADD CONSTRAINT owner_statement_lines_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_statement_lines ADD CONSTRAINT owner_statement_lines_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_statement_lines ADD CONSTRAINT owner_statement_lines_transaction_id_fkey FOREIGN KEY (transaction_id) REFERENCES transactions (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE trust_ledger_entries ADD CONSTRAINT trust_ledger_entries_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE trust_ledger_entries ADD CONSTRAINT trust_ledger_entries_landlord_contact_id_fkey FOREIGN KEY (landlord_contact_id) REFERENCES landlord_contacts (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE trust_ledger_entries ADD CONSTRAINT trust_ledger_entries_statement_id_fkey FOREIGN KEY (statement_id) REFERENCES owner_statements (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE trust_ledger_entries ADD CONSTRAINT trust_ledger_entries_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE trust_ledger_entries ADD CONSTRAINT trust_ledger_entries_transaction_id_fkey FOREIGN KEY (transaction_id) REFERENCES transactions (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE fee_schedules ADD CONSTRAINT fee_schedules_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE fee_schedules ADD CONSTRAINT fee_schedules_landlord_contact_id_fkey FOREIGN KEY (landlord_contact_id) REFERENCES landlord_contacts (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE pm_compliance_items ADD CONSTRAINT pm_compliance_items_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE pm_directory_leads ADD CONSTRAINT pm_directory_leads_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE pm_directory_leads ADD CONSTRAINT pm_directory_leads_pm_owner_id_fkey FOREIGN KEY (pm_owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE viewings ADD CONSTRAINT viewings_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE viewings ADD CONSTRAINT viewings_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
