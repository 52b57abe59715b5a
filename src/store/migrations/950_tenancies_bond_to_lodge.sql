-- The tenancies whose bond is still to be lodged (a bond amount, neither lodged nor submitted), by
-- owner in the bond-lodgement list's order: the list reads just these few, however many tenancies
-- the owner has, and the database keeps the set as tenancies are written and bonds lodged. The
-- condition is the list's own, word for word, so that the planner sees the index answers it.
CREATE INDEX IF NOT EXISTS idx_tenancies_bond_to_lodge ON tenancies (owner_id, start_date DESC, id)
    WHERE bond_amount_cents > 0 AND NOT bond_lodged AND COALESCE(bond_submission_status, '') = '';
