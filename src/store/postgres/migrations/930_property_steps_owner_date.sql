-- A property's kept step rows found by owner and date: while the day is not the same in every
-- jurisdiction the home page adds to the owner's sums after the latest today the few property rows
-- dated between the earliest and the latest, each read against its own property's today.
CREATE INDEX IF NOT EXISTS idx_property_current_tenancy_steps_owner_date
    ON property_current_tenancy_steps (owner_id, step_date);
