-- The applicant profile behind a tenant record; checklist steps marked not applicable
-- (their keys joined by commas, NULL when none).

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS tenant_profile_id UUID;

ALTER TABLE tenancy_checklist ADD COLUMN IF NOT EXISTS skipped_steps TEXT;
