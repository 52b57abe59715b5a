-- The support inbox's and the feature board's policies read the session's settings once per
-- statement (a scalar subquery), as every other policy does; the votes' policy is the voter's.

DROP POLICY IF EXISTS support_messages_owner ON support_messages;

CREATE POLICY support_messages_owner ON support_messages
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS support_messages_admin ON support_messages;

CREATE POLICY support_messages_admin ON support_messages
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

DROP POLICY IF EXISTS feature_requests_read ON feature_requests;

CREATE POLICY feature_requests_read ON feature_requests FOR SELECT
    USING (visible OR owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid) OR (SELECT current_setting('app.is_admin', true) = 'true'));

DROP POLICY IF EXISTS feature_requests_insert ON feature_requests;

CREATE POLICY feature_requests_insert ON feature_requests FOR INSERT
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid) OR (SELECT current_setting('app.is_admin', true) = 'true'));

DROP POLICY IF EXISTS feature_requests_update ON feature_requests;

CREATE POLICY feature_requests_update ON feature_requests FOR UPDATE
    USING (visible OR owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid) OR (SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK (visible OR owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid) OR (SELECT current_setting('app.is_admin', true) = 'true'));

DROP POLICY IF EXISTS feature_requests_delete ON feature_requests;

CREATE POLICY feature_requests_delete ON feature_requests FOR DELETE
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid) OR (SELECT current_setting('app.is_admin', true) = 'true'));

DROP POLICY IF EXISTS feature_request_votes_owner ON feature_request_votes;

DROP POLICY IF EXISTS feature_request_votes_voter ON feature_request_votes;

CREATE POLICY feature_request_votes_voter ON feature_request_votes
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid) OR (SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid) OR (SELECT current_setting('app.is_admin', true) = 'true'));
