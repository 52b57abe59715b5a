-- Nothing to change in this edition (its row triggers move the kept income of a removed tenancy at
-- once, without row versions to walk); the number is kept so both editions count alike.

SELECT 1;
