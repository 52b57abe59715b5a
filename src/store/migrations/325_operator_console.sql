-- The operator console: the audit trail of operators' changes (newest first), the operators'
-- second-factor set-up held apart from the factor in force, the last accepted code step and the
-- wrong codes of a pending sign-in, and the read and archive times of bug reports (filled from the
-- flags they replace).
CREATE TABLE IF NOT EXISTS audit_log (
    id          TEXT NOT NULL PRIMARY KEY,
    admin_id    TEXT NOT NULL,
    action      TEXT NOT NULL,
    target_type TEXT,
    target_id   TEXT,
    details     TEXT,
    ip          TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_audit_log_created ON audit_log (created_at DESC);

ALTER TABLE admin_users ADD COLUMN totp_pending_secret TEXT NOT NULL DEFAULT '';
ALTER TABLE admin_users ADD COLUMN totp_last_step INTEGER;
ALTER TABLE admin_users ADD COLUMN totp_failed_attempts INTEGER NOT NULL DEFAULT 0;

ALTER TABLE bug_reports ADD COLUMN read_at TEXT;
ALTER TABLE bug_reports ADD COLUMN archived_at TEXT;
UPDATE bug_reports SET read_at = created_at WHERE is_read <> 0;
UPDATE bug_reports SET archived_at = created_at WHERE archived <> 0;
CREATE INDEX IF NOT EXISTS idx_bug_reports_active ON bug_reports (created_at DESC) WHERE archived_at IS NULL;
