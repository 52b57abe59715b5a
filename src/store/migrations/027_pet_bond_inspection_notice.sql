-- Pet bond of tenancies; entry notice time of inspections.

ALTER TABLE tenancies ADD COLUMN pet_bond_cents INTEGER;
ALTER TABLE tenancies ADD COLUMN pet_bond_lodged INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tenancies ADD COLUMN pet_bond_reference TEXT;
ALTER TABLE inspections ADD COLUMN notice_sent_at TEXT;
