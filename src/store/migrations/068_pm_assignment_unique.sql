-- One active assignment per property and manager: of duplicates already there, the earliest stays
-- and the others end now.

UPDATE pm_property_assignments SET ended_at = datetime('now'), ended_reason = 'duplicate'
WHERE ended_at IS NULL AND EXISTS (
    SELECT 1 FROM pm_property_assignments o
    WHERE o.property_id = pm_property_assignments.property_id AND o.pm_owner_id = pm_property_assignments.pm_owner_id
      AND o.ended_at IS NULL AND (o.assigned_at < pm_property_assignments.assigned_at
           OR (o.assigned_at = pm_property_assignments.assigned_at AND o.id < pm_property_assignments.id)));

CREATE UNIQUE INDEX IF NOT EXISTS idx_pm_property_assignments_active
    ON pm_property_assignments (property_id, pm_owner_id) WHERE ended_at IS NULL;
