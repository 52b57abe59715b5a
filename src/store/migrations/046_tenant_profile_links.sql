-- The applicant profile behind a tenant record; checklist steps marked not applicable
-- (their keys joined by commas, NULL when none).

ALTER TABLE tenants ADD COLUMN tenant_profile_id TEXT;
ALTER TABLE tenancy_checklist ADD COLUMN skipped_steps TEXT;
