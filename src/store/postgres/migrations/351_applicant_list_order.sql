-- The console's applicant list, newest first, paged by (created_at, id).
CREATE INDEX IF NOT EXISTS idx_tenant_profiles_created ON tenant_profiles (created_at DESC, id DESC);
