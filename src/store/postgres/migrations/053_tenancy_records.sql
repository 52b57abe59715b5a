-- Messages between landlord and tenants of a tenancy, the dated records of a property
-- (insurance, smoke alarms, meth tests, certificates and the like) and the end-of-tenancy checklist.

CREATE TABLE IF NOT EXISTS tenancy_messages (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id          UUID NOT NULL,
    tenancy_id        UUID NOT NULL,
    sender_role       TEXT NOT NULL,
    body              TEXT NOT NULL,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    read_by_owner_at  TIMESTAMPTZ,
    read_by_tenant_at TIMESTAMPTZ
);

ALTER TABLE tenancy_messages ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_messages FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_messages_owner ON tenancy_messages;

CREATE POLICY tenancy_messages_owner ON tenancy_messages
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenancy_messages_admin ON tenancy_messages;

CREATE POLICY tenancy_messages_admin ON tenancy_messages
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tenancy_messages_tenancy ON tenancy_messages (tenancy_id, created_at);

CREATE TABLE IF NOT EXISTS property_records (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    property_id UUID NOT NULL,
    record_type TEXT NOT NULL,
    label       TEXT,
    provider    TEXT,
    reference   TEXT,
    start_date  DATE,
    expiry_date DATE,
    cost_cents  BIGINT,
    notes       TEXT,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE property_records ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_records FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_records_owner ON property_records;

CREATE POLICY property_records_owner ON property_records
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS property_records_admin ON property_records;

CREATE POLICY property_records_admin ON property_records
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_property_records_property ON property_records (property_id);

CREATE TABLE IF NOT EXISTS end_of_tenancy (
    id                         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                   UUID NOT NULL,
    tenancy_id                 UUID NOT NULL UNIQUE,
    notice_given_at            TIMESTAMPTZ,
    notice_by                  TEXT,
    notice_notes               TEXT,
    final_inspection_at        TIMESTAMPTZ,
    inspection_notes           TEXT,
    keys_returned_at           TIMESTAMPTZ,
    keys_notes                 TEXT,
    utilities_transferred_at   TIMESTAMPTZ,
    utilities_notes            TEXT,
    bond_claim_submitted_at    TIMESTAMPTZ,
    bond_claim_amount_cents    BIGINT,
    bond_released_at           TIMESTAMPTZ,
    bond_released_amount_cents BIGINT,
    bond_notes                 TEXT,
    meter_readings_recorded_at TIMESTAMPTZ,
    meter_notes                TEXT,
    forwarding_address_got_at  TIMESTAMPTZ,
    general_notes              TEXT,
    skipped_steps              TEXT,
    updated_at                 TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE end_of_tenancy ENABLE ROW LEVEL SECURITY;

ALTER TABLE end_of_tenancy FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS end_of_tenancy_owner ON end_of_tenancy;

CREATE POLICY end_of_tenancy_owner ON end_of_tenancy
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS end_of_tenancy_admin ON end_of_tenancy;

CREATE POLICY end_of_tenancy_admin ON end_of_tenancy
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE tenancy_messages ADD CONSTRAINT tenancy_messages_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_messages ADD CONSTRAINT tenancy_messages_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE property_records ADD CONSTRAINT property_records_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE property_records ADD CONSTRAINT property_records_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE end_of_tenancy ADD CONSTRAINT end_of_tenancy_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE end_of_tenancy ADD CONSTRAINT end_of_tenancy_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
