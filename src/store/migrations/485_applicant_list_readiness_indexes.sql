-- The landlord's applicant list walks the owner's live shares newest first (ties by id) and stops
-- at a page, probing each applicant's referees by kind and address history by dates from the index.
CREATE INDEX IF NOT EXISTS idx_profile_shares_owner_live_order ON profile_shares (owner_id, created_at, id)
    WHERE initiated_by = 'tenant' AND revoked_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_tenant_references_profile_type ON tenant_references (tenant_profile_id, ref_type);
CREATE INDEX IF NOT EXISTS idx_tenant_rental_history_profile_dates ON tenant_rental_history (tenant_profile_id, start_date, end_date);
