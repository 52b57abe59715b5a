// Browser test of a direct Akahu bank feed in the cloud edition, as a landlord uses it: a tenant, a
// property and a tenancy begun 14 days ago at $500 a week, all through their forms, show "14 days
// arrears"; the import-bank wizard leads to the connect page, where the user token and account id
// connect the account ("Never" synced); "Sync bank" on Transactions fetches the account's line into
// the ledger. Then the connection's last sync is moved to yesterday (a day cannot pass in a test),
// the feed gains a $1000.00 credit dated today, and signing in again on this rent day brings it in
// the background: a reload of the tenancies shows "Received". The cloud is the built executable on
// SQLite; Akahu is a loopback fake that checks the headers Akahu requires.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, cloudSignIn, cloudSignUp, counts, flushRateLimits,
  isoDaysFromNowNZ, launchChromium, outDir, startCloud } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const APP_TOKEN = 'app_token_browser';
const USER_TOKEN = 'user_token_browser';

function python(script, ...args) {
  const r = spawnSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

// Akahu: one account; `lines` are the account's transactions, all on one page.
function startAkahu() {
  const state = { lines: [], seen: [], refused: 0 };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://akahu');
    state.seen.push(url.pathname + url.search);
    const json = (status, obj) => { res.writeHead(status, { 'Content-Type': 'application/json' }); res.end(JSON.stringify(obj)); };
    if (req.headers.authorization !== `Bearer ${USER_TOKEN}` || req.headers['x-akahu-id'] !== APP_TOKEN ||
        req.headers.accept !== 'application/json') {
      state.refused++;
      return json(401, { success: false, message: 'Unauthorized' });
    }
    if (url.pathname === '/v1/accounts')
      return json(200, { success: true, items: [{ _id: 'acc_1', name: 'Rent account', type: 'CHECKING', status: 'ACTIVE' }] });
    if (url.pathname === '/v1/accounts/acc_1/transactions')
      return json(200, { success: true, items: state.lines, cursor: { next: null } });
    return json(404, { success: false });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, state, url: `http://127.0.0.1:${server.address().port}/v1` })));
}

// An Akahu line as the service sends it: the time of day in UTC, the amount unsigned.
const line = (id, when, description, amount, type) => ({ _id: id, _account: 'acc_1', hash: `h-${id}`, date: when.toISOString(),
  description, amount, type, meta: { particulars: '', code: '', reference: '' } });

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-bank-cloud-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let browser, page;
try {
  const akahu = await startAkahu();
  stops.push(() => new Promise((r) => akahu.server.close(r)));
  const cloud = await startCloud(tmp, { env: { AKAHU_APP_TOKEN: APP_TOKEN, AKAHU_BASE_URL: akahu.url } });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const base = cloud.url;

  browser = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 900 });
  page = browser.pages()[0] || await browser.newPage();
  await cloudSignIn(page, base);

  await addTenant(page, base, { name: 'John Smith', email: 'john@example.com' });
  await addProperty(page, base, { line1: '8 Kauri Lane', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '8 Kauri Lane, Wellington', tenant: 'John Smith', start: isoDaysFromNowNZ(-14), rent: '500' });
  const tenancyRow = () => page.locator('tbody tr', { hasText: '8 Kauri Lane' }).first().textContent();
  await page.goto(`${base}/app/tenancies`);
  let row = await tenancyRow();
  check('the tenancy is 14 days in arrears', row.includes('14 days arrears'), row);

  // The import-bank wizard recommends connecting; its card leads to the connect page.
  await flushRateLimits(base);
  await page.goto(`${base}/import-bank`);
  await audit(page);
  await Promise.all([page.waitForURL(/\/app\/bank\/connect$/), page.click('a[href="/app/bank/connect"]')]);
  await audit(page);
  check('without open banking configured the page offers the form only', (await page.locator('main a[href="/app/bank/cdr/start"]').count()) === 0);
  await page.fill('#user_token', 'user_token_wrong');
  await page.fill('#account_id', 'acc_1');
  await Promise.all([page.waitForLoadState('load'), page.click('#bank-connect-form button[type=submit]')]);
  check('a token Akahu refuses is not stored',
    (await page.textContent('[role=alert]')).includes('Could not verify credentials - check your user token and account ID'));
  check('and the form is empty again', (await page.inputValue('#user_token')) === '');
  await page.fill('#user_token', USER_TOKEN);
  await page.fill('#account_id', 'acc_1');
  await Promise.all([page.waitForURL(/\/app\/bank\?flash=flash\.bank_connected$/), page.click('#bank-connect-form button[type=submit]')]);
  check('the page says the account is connected', (await page.textContent('#flash-banner')).includes('Bank account connected successfully'));
  const conn = page.locator('#bank-connections tbody tr');
  check('one connection is listed', (await conn.count()) === 1);
  let connText = await conn.first().textContent();
  check('named as Akahu names the account, never synced', connText.includes('Rent account') && connText.includes('Never'), connText);
  await page.screenshot({ path: path.join(outDir, 'bank-cloud-connected.png'), fullPage: true });

  // Sync: the account's one line reaches the ledger, once.
  await flushRateLimits(base);
  akahu.state.lines = [line('trans_1', new Date(Date.now() - 3 * 86400000), 'COUNCIL RATES', 312.5, 'DEBIT')];
  await page.goto(`${base}/app/transactions`);
  await Promise.all([page.waitForURL(/\/app\/transactions\?flash=/), page.click('form[action="/app/transactions/sync"] button')]);
  const synced = await page.textContent('#flash-banner');
  check('the sync reports the line it stored', /1\D+1\D+0/.test(synced), synced);
  const ledger = await page.textContent('main');
  check('the ledger lists the line as a debit', ledger.includes('COUNCIL RATES') && ledger.includes('-$312.50'), ledger.slice(0, 400));
  await page.goto(`${base}/app/bank`);
  connText = await page.locator('#bank-connections tbody tr').first().textContent();
  check('the connection shows its sync time', !connText.includes('Never'), connText);
  await page.goto(`${base}/app/transactions`);
  await Promise.all([page.waitForURL(/\/app\/transactions\?flash=/), page.click('form[action="/app/transactions/sync"] button')]);
  check('synced already today: no second sync', (await page.textContent('#flash-banner')).toLowerCase().includes('already'));

  // A day later (the sync time moved back), rent of $1000.00 arrives today; signing in on the rent
  // day syncs in the background.
  python("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(\"UPDATE bank_connections SET last_synced_at = strftime('%Y-%m-%d %H:%M:%f', 'now', '-1 day')\"); c.commit()",
    cloud.dbPath);
  akahu.state.lines.push(line('trans_2', new Date(), 'J SMITH RENT', 1000, 'CREDIT'));
  const fetchesBefore = akahu.state.seen.filter((s) => s.includes('/transactions')).length;
  // Leave the signed-in page before dropping the cookies: a request it still had in flight could
  // otherwise bring the session cookie back.
  await page.goto('about:blank');
  await browser.clearCookies();
  await flushRateLimits(base);
  await cloudSignIn(page, base);
  let received = false;
  for (let i = 0; i < 60 && !received; i++) {
    await page.goto(`${base}/app/tenancies`);
    row = await tenancyRow();
    received = row.includes('Received');
    if (!received) await sleep(1000);
  }
  check('after sign-in a reload shows the rent received', received, row);
  const fetches = akahu.state.seen.filter((s) => s.includes('/transactions'));
  check('the sign-in fetched the feed once, from the day before the last sync',
    fetches.length === fetchesBefore + 1 && fetches.at(-1).includes(`start=${isoDaysFromNowNZ(-2)}`), fetches.join(' '));
  await page.goto(`${base}/app/transactions`);
  const after = await page.locator('tbody tr', { hasText: 'J SMITH RENT' }).first().textContent();
  check('the rent line is in the ledger, matched', after.includes('$1,000') && /matched/i.test(after), after);
  check('each line is stored once', (await page.locator('tbody tr', { hasText: 'COUNCIL RATES' }).count()) === 1);
  check('Akahu refused only the wrong token', akahu.state.refused === 1, String(akahu.state.refused));
  await page.screenshot({ path: path.join(outDir, 'bank-cloud-received.png'), fullPage: true });
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'bank-cloud-failure.png') }).catch(() => {});
} finally {
  if (browser) await browser.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
