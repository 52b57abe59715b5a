-- likelihood(test, probability): SQLite's own function, which tells its planner how often a test
-- holds (a read of the few rows an index range holds, where the statistics cannot tell it from
-- all of an owner's rows). The same text runs here: an SQL function of one expression, inlined by
-- the planner, so the test is planned as if written alone.
CREATE OR REPLACE FUNCTION likelihood(test boolean, probability double precision) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT test $$;
