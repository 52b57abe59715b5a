-- Credit checks: a landlord's orders for an applicant newest first (the applicant page's status,
-- the open checkouts it settles, the order's duplicate tests), the sweep's paid orders still
-- awaiting their report, an applicant's live reports, and the latest withdrawal of a consent.
CREATE INDEX IF NOT EXISTS idx_credit_report_requests_owner_profile ON credit_report_requests
    (owner_id, tenant_profile_id, requested_at);
CREATE INDEX IF NOT EXISTS idx_credit_report_requests_pending_report ON credit_report_requests
    (requested_at) WHERE status = 'pending_report';
CREATE INDEX IF NOT EXISTS idx_credit_report_cache_profile ON credit_report_cache (tenant_profile_id, expires_at);
CREATE INDEX IF NOT EXISTS idx_applicant_consent_log_profile ON applicant_consent_log
    (tenant_profile_id, consent_type, created_at);
