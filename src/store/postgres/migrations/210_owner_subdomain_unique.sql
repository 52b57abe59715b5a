-- An account's own host name: at most one account holds a subdomain. Blank names are no names, and
-- where two accounts held the same name before this rule existed, the earliest account keeps it.
-- email_hmac: the keyed digest of the address of an account that asked to be deleted.

UPDATE owners SET subdomain = NULL WHERE subdomain IS NOT NULL AND trim(subdomain) = '';
UPDATE owners SET subdomain = NULL
WHERE subdomain IS NOT NULL
  AND EXISTS (SELECT 1 FROM owners o2
              WHERE o2.subdomain = owners.subdomain
                AND (o2.created_at < owners.created_at OR (o2.created_at = owners.created_at AND o2.id < owners.id)));
CREATE UNIQUE INDEX IF NOT EXISTS idx_owners_subdomain ON owners (subdomain) WHERE subdomain IS NOT NULL;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS email_hmac TEXT;
