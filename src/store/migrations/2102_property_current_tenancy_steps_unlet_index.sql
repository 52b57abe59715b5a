-- The applicant's acceptance lists the owner's vacant properties by address. Only a property whose
-- kept steps show no tenancy running without an end (not occupied at their far end) can be vacant:
-- this index holds those rows alone, so the page reads them and not every let property of the owner.
CREATE INDEX IF NOT EXISTS idx_property_current_tenancy_steps_owner_unlet
    ON property_current_tenancy_steps (owner_id, property_id)
    WHERE step_date = 'infinity' AND occupied = 0;
