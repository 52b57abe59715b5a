// Browser test of the console's view of the kept figures' hourly check, in the cloud edition on a
// phone-sized screen (390 px). A landlord's property, tenant and tenancy are made through the
// application; with the cloud stopped, one of the tenancy's kept figures is corrupted in its
// database; started again with its jobs brought forward, the cloud's check finds and repairs the
// row, and the operator's Scheduled Jobs page shows that run: its owners, the difference found
// and repaired, and the table it was in. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { audit, check, cloudSession, cloudSignUp, launchChromium, operatorSignIn, runBrowserTest, startCloud }
  from './harness.mjs';

const PHONE = { width: 390, height: 844 };
const OPERATOR = 'ops@example.test';
const OPERATOR_PW = 'Console pass 9';
const OWNER = 'kahu@example.nz';
const OWNER_PW = 'Harakeke 2026';

function sql(dbPath, query) {
  const r = spawnSync('/usr/bin/python3',
    ['-c', 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); r=c.execute(sys.argv[2]).fetchone(); c.commit(); '
      + 'print(r[0] if r else "")', dbPath, query],
    { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

// A call of the landlord's signed-in session, as the application's own pages make it.
async function call(cloud, s, method, route, body, type) {
  const r = await fetch(`${cloud.url}${route}`, {
    method, redirect: 'manual',
    headers: { 'Content-Type': type, 'X-CSRF-Token': s.csrf, Cookie: `tb_session=${s.session}; tb_csrf=${s.csrf}` },
    body,
  });
  const text = await r.text();
  return { status: r.status, text };
}

function isoDaysAgo(n) {
  return new Date(Date.now() - n * 86400000).toISOString().slice(0, 10);
}

process.exit(await runBrowserTest('overlord_kept', async ({ tmp, defer }) => {
  let cloud = await startCloud(tmp);
  try {
    await cloudSignUp(cloud, { email: OWNER, password: OWNER_PW, fullName: 'Kahu Walker' });
    const s = await cloudSession(cloud.url, { email: OWNER, password: OWNER_PW });
    const json = (route, o) => call(cloud, s, 'POST', route, JSON.stringify(o), 'application/json');
    const property = await json('/properties', { address_line1: '5 Rata Street', city: 'Napier', postcode: '4110' });
    check('the property is made', property.status === 201, `${property.status} ${property.text}`);
    const tenant = await json('/tenants', { full_name: 'Tui Tenant', email: 'tui@example.com' });
    check('the tenant is made', tenant.status === 201, `${tenant.status} ${tenant.text}`);
    const tenancy = await call(cloud, s, 'POST', '/app/tenancies', new URLSearchParams({
      property_id: JSON.parse(property.text).id, tenant_id: JSON.parse(tenant.text).id, start_date: isoDaysAgo(30),
      weekly_rent: '500', _csrf: s.csrf }).toString(), 'application/x-www-form-urlencoded');
    check('the tenancy is made', tenancy.status === 303, `${tenancy.status} ${tenancy.text.slice(0, 300)}`);
  } finally {
    await cloud.stop();
  }

  // The tenancy, with nothing received, kept as having had $123.45 since its start.
  check('a kept row is corrupted', sql(cloud.dbPath, 'INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, '
    + 'income_cents) SELECT id, owner_id, 12345 FROM tenancies WHERE true ON CONFLICT (tenancy_id) DO UPDATE SET income_cents = 12345 '
    + 'RETURNING income_cents') === '12345');

  cloud = await startCloud(tmp, { env: { SCHEDULER_TEST_RUN_AFTER: '2', OVERLORD_SEED_EMAIL: OPERATOR,
    OVERLORD_SEED_PASSWORD: OPERATOR_PW } });
  defer(() => cloud.stop());
  let runs = '';
  for (const end = Date.now() + 60000; Date.now() < end;) {
    runs = sql(cloud.dbPath, 'SELECT COUNT(*) FROM kept_check_runs');
    if (runs !== '0') break;
    await new Promise((r) => setTimeout(r, 200));
  }
  check('the check has run', runs === '1', runs);
  check('the row is repaired', sql(cloud.dbPath, 'SELECT COALESCE(SUM(income_cents), 0) FROM tenancy_income_since_start') === '0');

  const ops = await launchChromium(path.join(tmp, 'operator-profile'), PHONE);
  defer(() => ops.close());
  const page = ops.pages()[0] || await ops.newPage();
  await operatorSignIn(page, cloud.url, OPERATOR, OPERATOR_PW);
  await audit(page);
  await Promise.all([page.waitForLoadState('load'), page.click('a[href="/overlord/scheduler"]')]);
  await audit(page);
  const panel = await page.textContent('#kept-check');
  const item = async (label) => (await page.textContent(`#kept-check div:has(dt:text-is("${label}")) dd`)).trim();
  check('the last check is shown', panel.includes('Checked'), panel);
  check('its owners', await item('Owners checked') === '1', panel);
  check('the difference found', await item('Differences found') === '1', panel);
  check('and repaired', await item('Differences repaired') === '1', panel);
  check('no figure failed', await item('Figures whose check failed (see the log)') === '0', panel);
  check('the table that differed', await item('Tables with differences') === 'tenancy_income_since_start', panel);
  check('the jobs list the check', (await page.textContent('tr[data-job="kept figures check"]')).includes('T'));
}, { selfHosted: false }));
