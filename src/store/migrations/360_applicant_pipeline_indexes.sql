-- The landlord's applicant pages: an owner's applications of one applicant, a submission's rows,
-- and the owner's live shares made by applicants (list, badge), newest first.
CREATE INDEX IF NOT EXISTS idx_tenant_applications_owner_profile ON tenant_applications (owner_id, tenant_profile_id);
CREATE INDEX IF NOT EXISTS idx_tenant_applications_bundle ON tenant_applications (bundle_id);
CREATE INDEX IF NOT EXISTS idx_profile_shares_owner_live ON profile_shares (owner_id, created_at)
    WHERE initiated_by = 'tenant' AND revoked_at IS NULL;
