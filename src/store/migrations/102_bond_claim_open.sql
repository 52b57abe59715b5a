-- A tenancy has at most one bond refund claim that is not yet lodged: two first visits or two
-- proposals at once can never leave two open claims behind.
CREATE UNIQUE INDEX IF NOT EXISTS idx_bond_refund_claims_open ON bond_refund_claims (tenancy_id) WHERE status <> 'lodged';
