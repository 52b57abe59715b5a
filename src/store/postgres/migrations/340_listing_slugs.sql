-- Listing slugs name one property across every account: older duplicates get a suffix from the
-- property's own id before the unique index; the listings board reads the listed properties.

UPDATE properties SET listing_slug = listing_slug || '-' || substr(replace(id::text, '-', ''), 1, 8)
WHERE listing_slug IS NOT NULL AND listing_slug <> '' AND EXISTS (SELECT 1 FROM properties o
    WHERE o.listing_slug = properties.listing_slug AND o.id < properties.id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_properties_listing_slug ON properties (listing_slug)
    WHERE listing_slug IS NOT NULL AND listing_slug <> '';
CREATE INDEX IF NOT EXISTS idx_properties_listed ON properties (listing_status) WHERE listing_status = 'listed';
