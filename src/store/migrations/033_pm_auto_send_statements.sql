-- Automatic sending of owner statements.

ALTER TABLE owners ADD COLUMN pm_auto_send_statements INTEGER NOT NULL DEFAULT 0;
