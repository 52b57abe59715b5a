-- Row-level security reads the session's settings once per statement, not once per row. A policy
-- such as owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid looks the
-- setting up by name, and parses the uuid, for every row a statement reads (counting an owner's
-- 14,000 unmatched transactions spent most of its time there). Written as a scalar subquery the
-- planner works it out once per statement (an init plan) and compares each row with the value.
-- The policies keep their meaning: the same settings, read the same lenient way.
DO $$
DECLARE
  p record;
  q text;
  c text;
BEGIN
  FOR p IN SELECT tablename, policyname, qual, with_check FROM pg_policies WHERE schemaname = 'public' LOOP
    q := p.qual;
    c := p.with_check;
    IF q IS NOT NULL AND q NOT LIKE '%SELECT%' THEN
      q := regexp_replace(q, '\(NULLIF\(current_setting\(''([a-z_.]+)''::text, true\), ''''::text\)\)::uuid',
                          '(SELECT NULLIF(current_setting(''\1'', true), '''')::uuid)', 'g');
      q := regexp_replace(q, 'current_setting\(''app\.is_admin''::text, true\) = ''true''::text',
                          '(SELECT current_setting(''app.is_admin'', true) = ''true'')', 'g');
    END IF;
    IF c IS NOT NULL AND c NOT LIKE '%SELECT%' THEN
      c := regexp_replace(c, '\(NULLIF\(current_setting\(''([a-z_.]+)''::text, true\), ''''::text\)\)::uuid',
                          '(SELECT NULLIF(current_setting(''\1'', true), '''')::uuid)', 'g');
      c := regexp_replace(c, 'current_setting\(''app\.is_admin''::text, true\) = ''true''::text',
                          '(SELECT current_setting(''app.is_admin'', true) = ''true'')', 'g');
    END IF;
    IF q IS DISTINCT FROM p.qual OR c IS DISTINCT FROM p.with_check THEN
      EXECUTE format('ALTER POLICY %I ON %I', p.policyname, p.tablename)
        || CASE WHEN q IS NULL THEN '' ELSE format(' USING (%s)', q) END
        || CASE WHEN c IS NULL THEN '' ELSE format(' WITH CHECK (%s)', c) END;
    END IF;
  END LOOP;
END $$;
