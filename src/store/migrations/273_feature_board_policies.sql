-- The board's access rule is written into each of its statements on this database (it has no
-- row-level security); this number keeps both databases' migrations in step.
SELECT 1;
