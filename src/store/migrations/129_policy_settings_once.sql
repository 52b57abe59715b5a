-- Row-level security is PostgreSQL's own: nothing to change here.

SELECT 1;
