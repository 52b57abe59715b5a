-- The communications log: one property's entries newest first (the log filtered by a property reads
-- them in order and stops at its page), one tenant's entries (the search by tenant name), and a
-- trigram index of the entries' text for its search.
--
-- crm_log_text is an external-content FTS5 table over crm_log (its rowid is the entry's rowid),
-- kept by the three triggers below. Called as crm_log_text('"text"') (an FTS5 phrase: the text in
-- double quotes, its own double quotes doubled) it gives the ids of the entries whose body holds the
-- text in any letter case, for a text of three characters or more. PostgreSQL has a function of the
-- same name and answer over a trigram index of the bodies. A later rebuild of crm_log that gives its
-- rows new rowids must end with INSERT INTO crm_log_text (crm_log_text) VALUES ('rebuild').

CREATE INDEX IF NOT EXISTS idx_crm_log_owner_property ON crm_log (owner_id, property_id, logged_at DESC);

CREATE INDEX IF NOT EXISTS idx_crm_log_owner_tenant ON crm_log (owner_id, tenant_id);

CREATE VIRTUAL TABLE IF NOT EXISTS crm_log_text USING fts5(
    id UNINDEXED, body, content = 'crm_log', content_rowid = 'rowid', tokenize = 'trigram');

INSERT INTO crm_log_text (crm_log_text) VALUES ('rebuild');

CREATE TRIGGER IF NOT EXISTS crm_log_text_insert AFTER INSERT ON crm_log BEGIN
    INSERT INTO crm_log_text (rowid, id, body) VALUES (new.rowid, new.id, new.body);
END;

CREATE TRIGGER IF NOT EXISTS crm_log_text_delete AFTER DELETE ON crm_log BEGIN
    INSERT INTO crm_log_text (crm_log_text, rowid, id, body) VALUES ('delete', old.rowid, old.id, old.body);
END;

CREATE TRIGGER IF NOT EXISTS crm_log_text_update AFTER UPDATE OF id, body ON crm_log BEGIN
    INSERT INTO crm_log_text (crm_log_text, rowid, id, body) VALUES ('delete', old.rowid, old.id, old.body);
    INSERT INTO crm_log_text (rowid, id, body) VALUES (new.rowid, new.id, new.body);
END;
