-- Saved bank-statement templates are kept per owner and bank name as template text.
-- The table is rebuilt because its earlier name and mapping columns could not be left empty;
-- an earlier template keeps its name as the bank name (the first of a repeated name wins).

CREATE TABLE csv_import_templates_new (
    id            TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    bank_name     TEXT NOT NULL,
    template_spec TEXT NOT NULL,
    created_at    TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at    TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, bank_name)
);
INSERT OR IGNORE INTO csv_import_templates_new (id, owner_id, bank_name, template_spec, created_at, updated_at)
SELECT id, owner_id, name, mapping, created_at, updated_at FROM csv_import_templates ORDER BY created_at;
DROP TABLE csv_import_templates;
ALTER TABLE csv_import_templates_new RENAME TO csv_import_templates;
