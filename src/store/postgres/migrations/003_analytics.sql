-- Request analytics: page views and application events.

CREATE TABLE IF NOT EXISTS page_views (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT replace(gen_random_uuid()::text, '-', ''),
    path        TEXT NOT NULL,
    method      TEXT NOT NULL DEFAULT 'GET',
    status_code INTEGER NOT NULL DEFAULT 200,
    ip_addr     TEXT NOT NULL DEFAULT '',
    user_agent  TEXT NOT NULL DEFAULT '',
    referer     TEXT NOT NULL DEFAULT '',
    browser     TEXT NOT NULL DEFAULT '',
    os          TEXT NOT NULL DEFAULT '',
    device      TEXT NOT NULL DEFAULT '',
    is_bot      BOOLEAN NOT NULL DEFAULT false,
    bot_name    TEXT NOT NULL DEFAULT '',
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_page_views_path ON page_views (path, created_at DESC);

CREATE INDEX IF NOT EXISTS idx_page_views_time ON page_views (created_at DESC);

CREATE TABLE IF NOT EXISTS app_events (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT replace(gen_random_uuid()::text, '-', ''),
    owner_id   UUID NOT NULL,
    session_id TEXT NOT NULL DEFAULT '',
    path       TEXT NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_app_events_owner ON app_events (owner_id, created_at DESC);

CREATE INDEX IF NOT EXISTS idx_app_events_path ON app_events (path, created_at DESC);
