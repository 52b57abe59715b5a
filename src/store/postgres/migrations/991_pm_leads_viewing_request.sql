-- A viewing request from a listing page names the listed property it asks about and, when the
-- visitor gave a time, the instant asked for (their wall-clock time in the property's zone), so
-- the enquiry can be shown and booked in that property's zone.
ALTER TABLE pm_directory_leads ADD COLUMN IF NOT EXISTS property_id UUID;
ALTER TABLE pm_directory_leads ADD COLUMN IF NOT EXISTS preferred_viewing_at TIMESTAMPTZ;
