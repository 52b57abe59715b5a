-- Nothing to change in this edition (the cloud's key of property_month_expenses holds each row's
-- cost and count); the number is kept so both editions count alike.

SELECT 1;
