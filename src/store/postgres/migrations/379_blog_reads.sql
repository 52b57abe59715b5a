-- Read-depth milestones of blog articles: one row per accepted beacon, the visitor named only by
-- a daily hash. Written in batches by the beacon's queue, read by the operator's blog statistics.
CREATE TABLE IF NOT EXISTS blog_reads (
    id          BIGSERIAL PRIMARY KEY,
    slug        TEXT NOT NULL,
    milestone   INTEGER NOT NULL,
    ip_hash     TEXT NOT NULL,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_blog_reads_created ON blog_reads (created_at);
CREATE INDEX IF NOT EXISTS idx_blog_reads_slug_milestone ON blog_reads (slug, milestone);
