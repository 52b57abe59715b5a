-- Reference check cards: a landlord's checks of an applicant's referees, answered on the card by
-- the landlord or by the referee through a mailed link (only the link token's SHA-256 is kept).
-- The answers are JSON text: an array of {"key", "answer"} in the questions' order, kept as written.
CREATE TABLE IF NOT EXISTS reference_checks (
    id                     UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id               UUID NOT NULL,
    tenant_profile_id      UUID,
    card_type              TEXT NOT NULL,
    mode                   TEXT NOT NULL DEFAULT 'onscreen',
    status                 TEXT NOT NULL DEFAULT 'open',
    subject_name           TEXT,
    referee_name           TEXT,
    referee_phone          TEXT,
    referee_email          TEXT,
    responses              TEXT,
    notes                  TEXT,
    response_token         TEXT,
    response_token_expires TIMESTAMPTZ,
    opened_at              TIMESTAMPTZ NOT NULL,
    sent_at                TIMESTAMPTZ,
    responded_at           TIMESTAMPTZ,
    completed_at           TIMESTAMPTZ,
    created_at             TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at             TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE reference_checks ENABLE ROW LEVEL SECURITY;
ALTER TABLE reference_checks FORCE ROW LEVEL SECURITY;

-- The landlord's pages reach only the landlord's cards.
DROP POLICY IF EXISTS reference_checks_owner ON reference_checks;
CREATE POLICY reference_checks_owner ON reference_checks
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

-- The referee's link, which has no account, finds its card in the operator scope.
DROP POLICY IF EXISTS reference_checks_admin ON reference_checks;
CREATE POLICY reference_checks_admin ON reference_checks
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

CREATE INDEX IF NOT EXISTS idx_reference_checks_owner_profile ON reference_checks (owner_id, tenant_profile_id, created_at);
CREATE INDEX IF NOT EXISTS idx_reference_checks_token ON reference_checks (response_token) WHERE response_token IS NOT NULL;
