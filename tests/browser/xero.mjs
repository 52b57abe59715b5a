// Browser test of the Xero link in the cloud edition. A visitor signed out reads the public page
// about it (New Zealand's and Australia's texts), whose Start free leads to registration. Then as a
// landlord uses it: the Xero Sync tab offers the connect card; Connect goes through Xero's
// authorisation (the loopback fake) and back to the callback, and the tab shows the organisation;
// an expense recorded through its form is sent to Xero; Sync now starts a run and recent activity
// lists the push with Xero's id; Disconnect (after the browser's confirmation) brings the connect
// card back. Xero returns the browser to https://tallowbrook.test/callback/xero, which the browser
// cannot reach, so the fake sends it to the cloud's loopback address, and the test hands the
// callback the connect step's flow cookies (set for the application's domain). axe-core audits
// every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { addProperty, audit, buildDir, check, cloudSignInOverHTTP, cloudSignUp, counts, flushRateLimits, freePort,
  isoDaysFromNowNZ, launchChromium, outDir, startCloud } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The fake prints its base address, then serves until its stdin closes.
async function startXero(callbackBase) {
  const proc = spawn(path.join(buildDir, 'src/xero/fake_xero'), ['xero-browser', 'xero-secret', callbackBase],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', () => reject(new Error('the fake of Xero did not start')));
  });
  return { proc, url: line.trim() };
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-xero-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let browser, page;
try {
  const port = await freePort();
  const xero = await startXero(`http://localhost:${port}`);
  stops.push(() => xero.proc.stdin.end());
  const cloud = await startCloud(tmp, { port, env: { XERO_CLIENT_ID: 'xero-browser', XERO_CLIENT_SECRET: 'xero-secret',
    XERO_WEBHOOK_KEY: 'browser-key', XERO_AUTHORIZE_URL: `${xero.url}/identity/connect/authorize`,
    XERO_TOKEN_URL: `${xero.url}/connect/token`, XERO_CONNECTIONS_URL: `${xero.url}/connections`,
    XERO_API_BASE: `${xero.url}/api.xro/2.0/` } });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const base = cloud.url;

  browser = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 900 });
  page = browser.pages()[0] || await browser.newPage();
  // The connect step's flow cookies are set for tallowbrook.test; the test carries them to the
  // callback on the loopback address.
  let flow = '';
  await browser.route(`${base}/app/settings/xero/connect`, async (route) => {
    const started = await route.fetch({ maxRedirects: 0 });
    flow = started.headersArray().filter((h) => h.name.toLowerCase() === 'set-cookie')
      .map((h) => h.value.split(';')[0]).join('; ');
    await route.fulfill({ response: started });
  });
  await browser.route(new RegExp(`^${base}/callback/xero\\?`), async (route) => {
    const headers = { ...route.request().headers() };
    headers.cookie = headers.cookie ? `${headers.cookie}; ${flow}` : flow;
    await route.continue({ headers });
  });
  // Signed out: the public page about the link, as New Zealand and as Australia reads it; its
  // call to sign up leads to the registration page.
  await page.goto(`${base}/integrations/xero`);
  await audit(page);
  check('public page: its heading', (await page.textContent('h1')).trim() === 'TallowBrook talks to Xero');
  const nz = await page.textContent('main');
  check('public page: the IR3R and IRD lines in New Zealand', nz.includes('for your IR3R.') && nz.includes('how the IRD treats it.'));
  check('public page: the five moments a push runs', (await page.locator('main ul li svg').count()) === 5);
  // The accountants' demo form posts to the cloud's demo request (which says so when no demo can be opened).
  check('public page: the demo form posts to the demo request', (await page.locator('form[action="/demo/request"]').count()) === 1);
  await page.screenshot({ path: path.join(outDir, 'xero-public.png'), fullPage: true });
  await page.goto(`${base}/au/integrations/xero`);
  await audit(page);
  const au = await page.textContent('main');
  check('public page: the ATO lines in Australia', au.includes('for your ATO rental schedule.') && au.includes('input-taxed')
    && !au.includes('IR3R'));
  await Promise.all([page.waitForURL(/\/register$/), page.locator('main a[href="/register"]').first().click()]);
  check('public page: Start free opens registration', new URL(page.url()).pathname === '/register', page.url());
  await audit(page);

  await cloudSignInOverHTTP(page, base, {}, { land: false });
  await addProperty(page, base, { line1: '8 Kauri Lane', city: 'Wellington', postcode: '6011' });

  await page.goto(`${base}/app/accounting/xero`);
  await audit(page);
  check('not connected: the connect card', await page.isVisible('[data-testid=xero-connect]'));
  await Promise.all([page.waitForURL(/\/app\/accounting\/xero\?flash=/, { timeout: 30000 }),
    page.click('[data-testid=xero-connect] a[href="/app/settings/xero/connect"]')]);
  check('the callback connected the organisation', (await page.textContent('#flash-banner')).includes('Connected to Xero: My Org'),
    page.url());
  check('the tab shows the organisation', (await page.textContent('[data-testid=xero-org]')).trim() === 'My Org');
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'xero-connected.png'), fullPage: true });

  // An expense goes to Xero after it is saved.
  await page.goto(`${base}/app/expenses/new`);
  await page.selectOption('#property_id', { label: '8 Kauri Lane, Wellington' });
  await page.selectOption('#category', 'repairs');
  await page.fill('#description', 'Fix tap');
  await page.fill('#amount', '150');
  await page.fill('#expense_date', isoDaysFromNowNZ(-1));
  await Promise.all([page.waitForURL(/flash=flash\.expense_recorded$/), page.click('button[form="expense-form"]')]);

  await page.goto(`${base}/app/accounting/xero`);
  await Promise.all([page.waitForURL(/flash=flash\.xero_sync_started/),
    page.click('form[action="/app/accounting/xero/sync-now"] button')]);
  check('sync now says it started', (await page.textContent('#flash-banner')).includes('Sync started'));
  await audit(page);
  let listed = '';
  for (let i = 0; i < 30 && !/Pushed/.test(listed); i++) {
    if (i > 0) await sleep(1000);
    await flushRateLimits(base);
    await page.goto(`${base}/app/accounting/xero/audit`);
    listed = await page.textContent('main');
  }
  const row = await page.locator('[data-testid=xero-audit] tbody tr').first().textContent();
  check('recent activity lists the expense push with its Xero id', /expense/.test(row) && /Pushed/.test(row) && /inv\d/.test(row), row);
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'xero-audit.png'), fullPage: true });

  await flushRateLimits(base);
  await page.goto(`${base}/app/accounting/xero`);
  check('the last sync is shown', (await page.textContent('[data-testid=xero-last-sync]')).includes('Last synced to Xero today'));
  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForURL(/flash=flash\.xero_disconnected$/),
    page.click('form[action="/app/settings/xero/disconnect"] button')]);
  check('disconnected: the connect card again', await page.isVisible('[data-testid=xero-connect]'));
  check('and the flash says so', (await page.textContent('#flash-banner')).includes('Xero disconnected'));
  await audit(page);
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'xero-failure.png') }).catch(() => {});
} finally {
  if (browser) await browser.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
