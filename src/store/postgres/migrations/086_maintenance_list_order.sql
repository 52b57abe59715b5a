-- The maintenance list reads an account's requests in urgency order (status rank, priority rank,
-- newest first) a page at a time: an index in that order lets a page stop after its rows instead
-- of sorting every request of the account. The two CASE expressions are the list statement's own.
CREATE INDEX IF NOT EXISTS idx_maintenance_owner_order ON maintenance_requests (owner_id,
    (CASE status WHEN 'reported' THEN 1 WHEN 'assigned' THEN 2 WHEN 'in_progress' THEN 3 WHEN 'completed' THEN 4 WHEN 'cancelled' THEN 5 ELSE 6 END),
    (CASE priority WHEN 'urgent' THEN 1 WHEN 'high' THEN 2 WHEN 'normal' THEN 3 WHEN 'low' THEN 4 ELSE 5 END),
    created_at DESC, id DESC);
