-- The operator who made a change while viewing the account as its holder; NULL for the holder's
-- own changes.
ALTER TABLE activity_log ADD COLUMN IF NOT EXISTS actor_admin_id UUID;
