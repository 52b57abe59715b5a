-- A year of each schedule row's rent, as the rent service works it out (rent::AnnualRentOf) and
-- writes it with the row, so that the figures that sum a year of rent read it instead of counting
-- periods in SQL. The rows already there are filled by the migration runner from the same
-- function (annual_rent_cents is none until then).
ALTER TABLE rent_schedule ADD COLUMN annual_rent_cents BIGINT;
