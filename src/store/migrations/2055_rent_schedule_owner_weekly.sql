-- Whether another of the owner's properties is paid a given weekly rent (a new tenancy's matching
-- asks it of the new rent) is a search of the owner's rows at that rent, not a walk of all of them.
CREATE INDEX IF NOT EXISTS idx_rent_schedule_owner_weekly ON rent_schedule (owner_id, weekly_rent_cents, property_id);
