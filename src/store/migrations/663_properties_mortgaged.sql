-- The rate-shock page sums the mortgages of the owner's live properties that have one: an index of
-- those properties alone, with what the sums read, so that an owner with few mortgages (or none)
-- reads as many entries, not one row per property.
CREATE INDEX IF NOT EXISTS idx_properties_owner_mortgaged ON properties
    (owner_id, id, mortgage_balance_cents, mortgage_rate_bps)
    WHERE mortgage_balance_cents > 0 AND mortgage_rate_bps > 0 AND archived_at IS NULL;
