-- The lines of a waiting statement that the landlord has unticked. Every line is ticked when the
-- statement is read, so the count of lines selected is the statement's new lines less these, read
-- from this small index instead of from every line of the statement (100,000 on a large one).
CREATE INDEX IF NOT EXISTS idx_statement_import_lines_excluded ON statement_import_lines
    (import_id, owner_id, is_duplicate) WHERE excluded;
