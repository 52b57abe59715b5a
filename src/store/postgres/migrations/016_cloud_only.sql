-- Nothing to change in this edition; the number is kept so both editions count alike.

SELECT 1;
