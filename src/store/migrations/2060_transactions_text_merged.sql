-- The bank lines' text index in one segment. Its rebuild writes it in many, and the next writes
-- each took up merging them: on a freshly migrated 500-property file, a payment's p99 was 11.5 ms
-- over its first 200 posts, against 3.5 ms without the index. Merged once here, the writes after
-- merge only the small segments they add.
INSERT INTO transactions_text (transactions_text) VALUES ('optimize');
