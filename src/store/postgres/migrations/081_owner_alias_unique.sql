-- Every account's e-mail alias belongs to it alone (replies are filed by it), and an address is
-- looked up without regard to case through lower(email). An alias held twice before this keeps
-- its earliest account; the later accounts lose it (they could not be told apart by it anyway).

UPDATE owners SET email_alias = NULL
WHERE email_alias IS NOT NULL AND email_alias <> '' AND EXISTS (
    SELECT 1 FROM owners o2
    WHERE o2.email_alias = owners.email_alias AND (o2.created_at < owners.created_at
        OR (o2.created_at = owners.created_at AND o2.id < owners.id)));

CREATE UNIQUE INDEX IF NOT EXISTS idx_owners_email_alias ON owners (email_alias) WHERE email_alias IS NOT NULL AND email_alias <> '';

CREATE INDEX IF NOT EXISTS idx_owners_email_lower ON owners (lower(email));

-- A verification link finds its account by the stored fingerprint of its token.
CREATE INDEX IF NOT EXISTS idx_owners_email_verify_token ON owners (email_verify_token) WHERE email_verify_token IS NOT NULL;
