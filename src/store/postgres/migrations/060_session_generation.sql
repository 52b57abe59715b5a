-- Server-side end of sessions: every session token carries the generation of its owner's
-- sessions at sign-in; sign-out, a lockout, a password change or "sign out of all devices" move
-- the owner's generation on, and a token of an older generation no longer signs anyone in.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS session_generation BIGINT NOT NULL DEFAULT 0;
