-- At most one running evidence bundle build per tribunal case: a second start joins it.
CREATE UNIQUE INDEX IF NOT EXISTS idx_tribunal_evidence_builds_running ON tribunal_evidence_builds (case_id) WHERE status = 'running';
