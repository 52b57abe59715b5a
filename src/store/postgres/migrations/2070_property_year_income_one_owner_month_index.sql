-- The owner's twelve-month rows of a month are read through the index ordered by income (the
-- income panel reads it from its top); the readers by property look a row up by its key. The second
-- index of the owner's months, by property, cost each payment a page for each of the twelve months
-- the payment counts in (12 of the 109 pages a payment wrote on SQLite at 2,000 properties).
DROP INDEX IF EXISTS idx_property_year_income_owner_end;
