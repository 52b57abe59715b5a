-- The two text indexes (transactions_text, crm_log_text) are kept by upkeep generated from their
-- entries beside the kept figures (src/kept), made after the numbered migrations as the figures'
-- is: the triggers written for them before go (the communications log's, and the bank lines' of
-- a database migrated while their migration still wrote them). The runner, making an index's generated
-- triggers where the database had none, fills the index again from its content in that same
-- transaction, so a line or log entry written between this migration and that one is not lost.
DROP TRIGGER IF EXISTS transactions_text_insert;
DROP TRIGGER IF EXISTS transactions_text_delete;
DROP TRIGGER IF EXISTS transactions_text_update;
DROP TRIGGER IF EXISTS crm_log_text_insert;
DROP TRIGGER IF EXISTS crm_log_text_delete;
DROP TRIGGER IF EXISTS crm_log_text_update;
