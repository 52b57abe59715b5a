-- The keys a write asks SQLite's generated upkeep to work again (src/kept/upkeep.cpp), an empty
-- view there; PostgreSQL's statement triggers work their keys again themselves, and the view is
-- kept here only so that both databases hold the same objects.
CREATE OR REPLACE VIEW kept_again_keys AS SELECT NULL::text AS figure, NULL::uuid AS owner_id, NULL::text AS k WHERE false;
