-- Automatic sending of owner statements.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_auto_send_statements BOOLEAN NOT NULL DEFAULT false;
