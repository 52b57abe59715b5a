-- The owner's open reminders by due date and id: the home page reads its first ten due by the
-- horizon in that order, instead of every reminder due by then with its day's others sorted (more
-- reminders share a day on a large portfolio).
CREATE INDEX IF NOT EXISTS idx_reminders_owner_open ON reminders (owner_id, due_date, id) WHERE NOT completed;
