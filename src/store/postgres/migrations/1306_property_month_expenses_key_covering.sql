-- The accounting page reads the kept expense months of a page of properties by the key (owner,
-- property, month): the key holds each row's cost and count too, so that those rows are read from
-- the index alone, not each from the table (where a property's months lie on as many pages as it
-- has months). The key's columns and what ON CONFLICT names stay as they were.
ALTER TABLE property_month_expenses DROP CONSTRAINT IF EXISTS property_month_expenses_pkey,
    ADD CONSTRAINT property_month_expenses_pkey PRIMARY KEY (owner_id, property_id, expense_month)
        INCLUDE (expense_cents, expense_count);
