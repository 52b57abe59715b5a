-- Tables older databases lacked, the co-tenant list with its trigger, and one rent row per property and day.

CREATE TABLE IF NOT EXISTS password_reset_tokens (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID,
    profile_id UUID,
    token_hash TEXT NOT NULL UNIQUE,
    expires_at TIMESTAMPTZ NOT NULL,
    used_at    TIMESTAMPTZ
);

CREATE TABLE IF NOT EXISTS tenancy_tenants (
    tenancy_id UUID NOT NULL,
    tenant_id  UUID NOT NULL,
    owner_id   UUID NOT NULL,
    PRIMARY KEY (tenancy_id, tenant_id)
);

CREATE TABLE IF NOT EXISTS activity_log (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    actor_id    TEXT,
    property_id UUID,
    tenancy_id  UUID,
    action      TEXT NOT NULL,
    summary     TEXT,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id)
SELECT id, tenant_id, owner_id FROM tenancies
ON CONFLICT DO NOTHING;

CREATE OR REPLACE FUNCTION tenancies_sync_primary_tenant() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id)
    VALUES (NEW.id, NEW.tenant_id, NEW.owner_id)
    ON CONFLICT DO NOTHING;
    RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS tenancies_sync_primary_tenant ON tenancies;
CREATE TRIGGER tenancies_sync_primary_tenant
AFTER INSERT ON tenancies
FOR EACH ROW EXECUTE FUNCTION tenancies_sync_primary_tenant();

ALTER TABLE rent_schedule ADD COLUMN IF NOT EXISTS payment_frequency TEXT NOT NULL DEFAULT 'weekly';

CREATE UNIQUE INDEX IF NOT EXISTS idx_rent_schedule_unique ON rent_schedule (property_id, effective_date);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE password_reset_tokens ADD CONSTRAINT password_reset_tokens_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_tenants ADD CONSTRAINT tenancy_tenants_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_tenants ADD CONSTRAINT tenancy_tenants_tenant_id_fkey FOREIGN KEY (tenant_id) REFERENCES tenants (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_tenants ADD CONSTRAINT tenancy_tenants_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE activity_log ADD CONSTRAINT activity_log_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
