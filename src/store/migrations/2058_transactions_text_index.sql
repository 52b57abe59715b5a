-- The bank lines' texts as the transactions list's search box reads them (description, reference,
-- particulars, code), in a trigram index by the line's rowid: a text of three or more characters
-- held by few lines is found through it instead of walking every line of the account. The index
-- holds each trigram's lines only, not where in them (detail none: a smaller index, cheaper to keep
-- on a statement's import); the rows found are tested again. It reads its texts from transactions
-- (external content) and is kept by the upkeep made from its declaration beside the kept figures
-- (kept::TextIndexes, src/kept), which the migration runner creates after the numbered migrations
-- and, where a database had none, follows with a rebuild of the index; a later rebuild of
-- transactions that gives its rows new rowids must end with
-- INSERT INTO transactions_text (transactions_text) VALUES ('rebuild'). PostgreSQL has no
-- counterpart: its list walks the account's lines in the list's order as before.
CREATE VIRTUAL TABLE IF NOT EXISTS transactions_text USING fts5(
    description, meta_reference, meta_particulars, meta_code,
    content = 'transactions', content_rowid = 'rowid', tokenize = 'trigram', detail = 'none');
INSERT INTO transactions_text (transactions_text) VALUES ('rebuild');
