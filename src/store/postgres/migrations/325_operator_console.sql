-- The operator console: the audit trail of operators' changes (newest first), the operators'
-- second-factor set-up held apart from the factor in force, the last accepted code step and the
-- wrong codes of a pending sign-in, and the read and archive times of bug reports (filled from the
-- flags they replace). The audit trail is the operator's own record, read outside any owner scope
-- like admin_users; its details are a JSON object kept as text, as both databases hold it.
CREATE TABLE IF NOT EXISTS audit_log (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    admin_id    UUID NOT NULL,
    action      TEXT NOT NULL,
    target_type TEXT,
    target_id   UUID,
    details     TEXT,
    ip          TEXT,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_audit_log_created ON audit_log (created_at DESC);

ALTER TABLE admin_users ADD COLUMN IF NOT EXISTS totp_pending_secret TEXT NOT NULL DEFAULT '';

ALTER TABLE admin_users ADD COLUMN IF NOT EXISTS totp_last_step BIGINT;

ALTER TABLE admin_users ADD COLUMN IF NOT EXISTS totp_failed_attempts INTEGER NOT NULL DEFAULT 0;

ALTER TABLE bug_reports ADD COLUMN IF NOT EXISTS read_at TIMESTAMPTZ;

ALTER TABLE bug_reports ADD COLUMN IF NOT EXISTS archived_at TIMESTAMPTZ;

UPDATE bug_reports SET read_at = created_at WHERE is_read AND read_at IS NULL;

UPDATE bug_reports SET archived_at = created_at WHERE archived AND archived_at IS NULL;

CREATE INDEX IF NOT EXISTS idx_bug_reports_active ON bug_reports (created_at DESC) WHERE archived_at IS NULL;
