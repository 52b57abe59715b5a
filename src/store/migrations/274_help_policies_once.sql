-- PostgreSQL's policies of the support inbox and the feature board read their settings once per
-- statement; this database has no row-level security, and this number keeps both in step.
SELECT 1;
