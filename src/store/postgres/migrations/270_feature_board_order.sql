-- The feature-request board lists by votes, newest first among equal counts.
CREATE INDEX IF NOT EXISTS idx_feature_requests_board ON feature_requests (visible, vote_count DESC, created_at DESC);
