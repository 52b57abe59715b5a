-- A tenancy's overdue-rent notices are read by tenancy, newest issue first; and a number is given
-- once within a window, so a second post of one notice (a double click, another tab) is refused by
-- the database instead of counting twice. Copies such posts left before this are removed first,
-- keeping the notice recorded first.
DELETE FROM overdue_rent_notices WHERE EXISTS (
    SELECT 1 FROM overdue_rent_notices o2
    WHERE o2.tenancy_id = overdue_rent_notices.tenancy_id
      AND o2.window_start = overdue_rent_notices.window_start
      AND o2.notice_number = overdue_rent_notices.notice_number
      AND (o2.created_at < overdue_rent_notices.created_at
           OR (o2.created_at = overdue_rent_notices.created_at AND o2.id < overdue_rent_notices.id)));

CREATE INDEX IF NOT EXISTS idx_overdue_rent_notices_tenancy_issue ON overdue_rent_notices (tenancy_id, issue_date);

CREATE UNIQUE INDEX IF NOT EXISTS idx_overdue_rent_notices_window_number
    ON overdue_rent_notices (tenancy_id, window_start, notice_number);
