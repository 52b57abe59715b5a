-- The feature-request board under row-level security: any account reads the visible requests and
-- its own hidden ones; a vote's count moves on a request the account may see; only the author
-- deletes a request; an account touches only its own votes. The operator (app.is_admin) sees all.

ALTER TABLE feature_requests ENABLE ROW LEVEL SECURITY;

ALTER TABLE feature_requests FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS feature_requests_read ON feature_requests;

CREATE POLICY feature_requests_read ON feature_requests FOR SELECT
    USING (visible OR owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid
           OR current_setting('app.is_admin', true) = 'true');

DROP POLICY IF EXISTS feature_requests_insert ON feature_requests;

CREATE POLICY feature_requests_insert ON feature_requests FOR INSERT
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid
                OR current_setting('app.is_admin', true) = 'true');

DROP POLICY IF EXISTS feature_requests_update ON feature_requests;

CREATE POLICY feature_requests_update ON feature_requests FOR UPDATE
    USING (visible OR owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid
           OR current_setting('app.is_admin', true) = 'true')
    WITH CHECK (visible OR owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid
                OR current_setting('app.is_admin', true) = 'true');

DROP POLICY IF EXISTS feature_requests_delete ON feature_requests;

CREATE POLICY feature_requests_delete ON feature_requests FOR DELETE
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid
           OR current_setting('app.is_admin', true) = 'true');

ALTER TABLE feature_request_votes ENABLE ROW LEVEL SECURITY;

ALTER TABLE feature_request_votes FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS feature_request_votes_owner ON feature_request_votes;

CREATE POLICY feature_request_votes_owner ON feature_request_votes
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid
           OR current_setting('app.is_admin', true) = 'true')
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid
                OR current_setting('app.is_admin', true) = 'true');
