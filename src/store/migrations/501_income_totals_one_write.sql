-- Nothing to change in this edition (its triggers already write a tenancy's totals row once per
-- payment); the number is kept so both editions count alike.

SELECT 1;
