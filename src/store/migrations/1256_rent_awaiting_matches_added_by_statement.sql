-- Nothing to change in this edition (its row trigger's lookup is a few index reads); the number is
-- kept so both editions count alike.

SELECT 1;
