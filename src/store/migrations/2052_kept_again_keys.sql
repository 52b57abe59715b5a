-- The keys a write asks the generated upkeep to work again (src/kept/upkeep.cpp): an empty view
-- whose INSTEAD OF triggers, one per kept table and column, work the kept rows of each key put in
-- again from their figure's definition. The triggers of the feeding tables put their rows' keys in,
-- so that each connection's schema holds a definition once, not in every trigger of every feeding
-- table.
CREATE VIEW IF NOT EXISTS kept_again_keys AS SELECT NULL AS figure, NULL AS owner_id, NULL AS k WHERE 0;
