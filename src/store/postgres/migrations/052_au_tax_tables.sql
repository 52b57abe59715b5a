-- Australian depreciation (Division 40 assets, Division 43 capital works) and land tax.

CREATE TABLE IF NOT EXISTS au_depreciation_assets (
    id                   UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id             UUID NOT NULL,
    property_id          UUID NOT NULL,
    name                 TEXT NOT NULL,
    purchase_date        DATE NOT NULL,
    cost_cents           BIGINT NOT NULL,
    effective_life_years INTEGER NOT NULL,
    method               TEXT NOT NULL,
    is_new_asset         BOOLEAN NOT NULL DEFAULT false,
    disposed_date        DATE
);

ALTER TABLE au_depreciation_assets ENABLE ROW LEVEL SECURITY;

ALTER TABLE au_depreciation_assets FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS au_depreciation_assets_owner ON au_depreciation_assets;

CREATE POLICY au_depreciation_assets_owner ON au_depreciation_assets
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS au_depreciation_assets_admin ON au_depreciation_assets;

CREATE POLICY au_depreciation_assets_admin ON au_depreciation_assets
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_au_depreciation_assets_property ON au_depreciation_assets (property_id);

CREATE TABLE IF NOT EXISTS au_capital_works (
    id                      UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                UUID NOT NULL,
    property_id             UUID NOT NULL,
    description             TEXT NOT NULL,
    construction_date       DATE NOT NULL,
    construction_cost_cents BIGINT NOT NULL,
    deduction_rate_pct      DOUBLE PRECISION NOT NULL,
    updated_at              TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (property_id, owner_id)
);

ALTER TABLE au_capital_works ENABLE ROW LEVEL SECURITY;

ALTER TABLE au_capital_works FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS au_capital_works_owner ON au_capital_works;

CREATE POLICY au_capital_works_owner ON au_capital_works
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS au_capital_works_admin ON au_capital_works;

CREATE POLICY au_capital_works_admin ON au_capital_works
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS au_land_tax (
    id                        UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                  UUID NOT NULL,
    property_id               UUID NOT NULL,
    assessment_year           INTEGER NOT NULL,
    assessed_land_value_cents BIGINT NOT NULL DEFAULT 0,
    tax_paid_cents            BIGINT,
    payment_date              DATE,
    UNIQUE (property_id, assessment_year)
);

ALTER TABLE au_land_tax ENABLE ROW LEVEL SECURITY;

ALTER TABLE au_land_tax FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS au_land_tax_owner ON au_land_tax;

CREATE POLICY au_land_tax_owner ON au_land_tax
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS au_land_tax_admin ON au_land_tax;

CREATE POLICY au_land_tax_admin ON au_land_tax
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE au_depreciation_assets ADD CONSTRAINT au_depreciation_assets_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE au_depreciation_assets ADD CONSTRAINT au_depreciation_assets_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE au_capital_works ADD CONSTRAINT au_capital_works_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE au_capital_works ADD CONSTRAINT au_capital_works_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE au_land_tax ADD CONSTRAINT au_land_tax_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE au_land_tax ADD CONSTRAINT au_land_tax_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
