-- Pet bond of tenancies; entry notice time of inspections.

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS pet_bond_cents BIGINT;

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS pet_bond_lodged BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS pet_bond_reference TEXT;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS notice_sent_at TIMESTAMPTZ;
