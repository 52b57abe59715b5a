-- The hourly check of the owner's kept steps sums a part of the owner's properties at a time: read
-- through the owner's index of the steps by date, each part walked every step of the owner (4.3 ms
-- a part at 2,000 properties on SQLite). This index finds a part's rows by their property.
CREATE INDEX IF NOT EXISTS idx_property_current_tenancy_steps_owner_property
    ON property_current_tenancy_steps (owner_id, property_id, step_date);
