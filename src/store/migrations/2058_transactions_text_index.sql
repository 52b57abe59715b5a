-- The bank lines' texts as the transactions list's search box reads them (description, reference,
-- particulars, code), in a trigram index by the line's rowid: a text of three or more characters
-- held by few lines is found through it instead of walking every line of the account. The index
-- holds each trigram's lines only, not where in them (detail none: a smaller index, cheaper to keep
-- on a statement's import); the rows found are tested again. It reads its texts from transactions
-- (external content) and is kept by the three triggers below; a later rebuild of transactions
-- that gives its rows new rowids must make them again and end with
-- INSERT INTO transactions_text (transactions_text) VALUES ('rebuild'). PostgreSQL has no
-- counterpart: its list walks the account's lines in the list's order as before.
CREATE VIRTUAL TABLE IF NOT EXISTS transactions_text USING fts5(
    description, meta_reference, meta_particulars, meta_code,
    content = 'transactions', content_rowid = 'rowid', tokenize = 'trigram', detail = 'none');
INSERT INTO transactions_text (transactions_text) VALUES ('rebuild');

CREATE TRIGGER IF NOT EXISTS transactions_text_insert AFTER INSERT ON transactions BEGIN
    INSERT INTO transactions_text (rowid, description, meta_reference, meta_particulars, meta_code)
    VALUES (new.rowid, new.description, new.meta_reference, new.meta_particulars, new.meta_code);
END;

CREATE TRIGGER IF NOT EXISTS transactions_text_delete AFTER DELETE ON transactions BEGIN
    INSERT INTO transactions_text (transactions_text, rowid, description, meta_reference, meta_particulars, meta_code)
    VALUES ('delete', old.rowid, old.description, old.meta_reference, old.meta_particulars, old.meta_code);
END;

CREATE TRIGGER IF NOT EXISTS transactions_text_update
AFTER UPDATE OF description, meta_reference, meta_particulars, meta_code ON transactions BEGIN
    INSERT INTO transactions_text (transactions_text, rowid, description, meta_reference, meta_particulars, meta_code)
    VALUES ('delete', old.rowid, old.description, old.meta_reference, old.meta_particulars, old.meta_code);
    INSERT INTO transactions_text (rowid, description, meta_reference, meta_particulars, meta_code)
    VALUES (new.rowid, new.description, new.meta_reference, new.meta_particulars, new.meta_code);
END;
