-- The outbox takes its present name.

ALTER TABLE IF EXISTS sh_quorlith_pending RENAME TO sh_pomrel_pending;
