-- Nothing to change in this edition.

SELECT 1;
