-- A shared profile's public view looks for a view of the share from the same address in the last
-- ten minutes before it records one. Every opening of the applicant by the landlord adds a view,
-- so with the share's views indexed by share alone that look walked all of them on each load. The
-- share's views by address and time; the count of a share's views reads the same index.
DROP INDEX IF EXISTS idx_profile_share_views_share;
CREATE INDEX IF NOT EXISTS idx_profile_share_views_share ON profile_share_views (profile_share_id, viewer_ip, viewed_at);
