-- Each account's address and name as the operator's account search reads them: one lower-cased
-- text, the address, a line break, the name. Kept by the two triggers below; the search scans the
-- index of (search_text, id), far smaller than the accounts' rows, instead of folding every account
-- on each search. A later rebuild of owners must make the triggers again.
ALTER TABLE owners ADD COLUMN search_text TEXT;
UPDATE owners SET search_text = lower(email || '
' || COALESCE(full_name, ''));
CREATE INDEX IF NOT EXISTS idx_owners_search_text ON owners (search_text, id);

CREATE TRIGGER IF NOT EXISTS owners_search_text_insert AFTER INSERT ON owners BEGIN
    UPDATE owners SET search_text = lower(new.email || '
' || COALESCE(new.full_name, '')) WHERE rowid = new.rowid;
END;

CREATE TRIGGER IF NOT EXISTS owners_search_text_update AFTER UPDATE OF email, full_name ON owners BEGIN
    UPDATE owners SET search_text = lower(new.email || '
' || COALESCE(new.full_name, '')) WHERE rowid = new.rowid;
END;
