-- The reminders page lists the owner's completed reminders newest due first: a partial index in
-- that order reads just the page's rows, where the owner's date index walked every later open
-- reminder first (most open ones fall due after the completed ones). The month bar counts a
-- month's open and completed reminders: the second index answers it without reading the rows.
CREATE INDEX IF NOT EXISTS idx_reminders_owner_completed ON reminders (owner_id, due_date, id) WHERE completed;
CREATE INDEX IF NOT EXISTS idx_reminders_owner_due_completed ON reminders (owner_id, due_date, completed);
