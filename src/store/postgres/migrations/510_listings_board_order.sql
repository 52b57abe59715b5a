-- The listings board reads the listed properties a page at a time in its order (available date,
-- undated last, then city, address and id): walking this index, a page stops at its last card
-- instead of sorting every listed property first.
CREATE INDEX IF NOT EXISTS idx_properties_listed_board ON properties (listing_available_date, city, address_line1, id)
    WHERE listing_status = 'listed';
