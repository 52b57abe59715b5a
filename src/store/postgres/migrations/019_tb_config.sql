-- Instance settings and feature-use counters.

CREATE TABLE IF NOT EXISTS tb_config (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

INSERT INTO tb_config (key, value) VALUES ('instance_id', replace(gen_random_uuid()::text, '-', ''))
ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS tb_usage (
    key   TEXT PRIMARY KEY,
    value BIGINT NOT NULL DEFAULT 0
);

INSERT INTO tb_usage (key, value) VALUES
    ('bank_import_manual', 0),
    ('bank_import_csv', 0),
    ('templates_created', 0),
    ('templates_used', 0),
    ('esign_sent', 0),
    ('bond_lodged', 0),
    ('inspections_created', 0),
    ('letters_sent', 0),
    ('reminders_sent', 0)
ON CONFLICT DO NOTHING;
