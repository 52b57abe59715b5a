-- A profile's shares are read by the profile (the dashboard's live count, the shares page).
CREATE INDEX IF NOT EXISTS idx_profile_shares_profile ON profile_shares (tenant_profile_id, revoked_at);
