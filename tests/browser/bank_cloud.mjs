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
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, buildDir, check, counts, EMAIL, isoDaysFromNowNZ, launchChromium,
  outDir, PASSWORD } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';
const APP_TOKEN = 'app_token_browser';
const USER_TOKEN = 'user_token_browser';

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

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

async function startCloud(tmp, akahuURL) {
  const port = await freePort();
  const dbPath = path.join(tmp, 'cloud.db');
  const log = fs.openSync(path.join(tmp, 'cloud.out'), 'a');
  const proc = spawn(path.join(buildDir, 'src/cmd/self_hosted/tallowbrook'), [], {
    env: { ...process.env, APP_ENV: 'test', DATABASE_URL: `sqlite:${dbPath}`, SECRET_KEY: SECRET,
      APP_DOMAIN: 'tallowbrook.test', PORT: String(port), LISTEN_ADDRESS: '127.0.0.1',
      AKAHU_APP_TOKEN: APP_TOKEN, AKAHU_BASE_URL: akahuURL },
    stdio: ['ignore', log, log],
  });
  const url = `http://localhost:${port}`;
  for (let i = 0; i < 300; i++) {
    if (await fetch(`${url}/healthz`).then((r) => r.ok, () => false)) return { proc, url, dbPath };
    await sleep(50);
  }
  throw new Error('the cloud did not start:\n' + fs.readFileSync(path.join(tmp, 'cloud.out'), 'utf8'));
}

async function signIn(page, url) {
  await page.goto(`${url}/login`);
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await page.waitForFunction(() => { const p = document.getElementById('antispam-pow'); return !p || p.value !== ''; }, null,
    { timeout: 60000 });
  await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
}

// The owner's 60 requests a minute go quickly here: the test cloud's limiters start afresh (a
// person would have taken longer).
async function flushRateLimits(url) {
  const r = await fetch(`${url}/testing/flush-rate-limits`, { method: 'POST' });
  if (r.status !== 204) throw new Error(`flush-rate-limits: ${r.status}`);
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
  const cloud = await startCloud(tmp, akahu.url);
  stops.push(async () => { const done = new Promise((r) => cloud.proc.once('exit', r)); cloud.proc.kill('SIGTERM'); await done; });
  // The landlord's account, as the sign-up's e-mail confirmation leaves it.
  const hash = python("import crypt,sys; print(crypt.crypt(sys.argv[1], crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16)))", PASSWORD);
  python("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(\"INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('22222222-2222-4222-8222-222222222222', ?, 'Jo Bloggs', ?, datetime('now'))\", (sys.argv[2], sys.argv[3])); c.commit()",
    cloud.dbPath, EMAIL, hash);
  const base = cloud.url;

  browser = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 900 });
  page = browser.pages()[0] || await browser.newPage();
  await signIn(page, base);

  await addTenant(page, base, { name: 'John Smith', email: 'john@example.com' });
  await addProperty(page, base, { line1: '8 Kauri Lane', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '8 Kauri Lane, Wellington', tenant: 'John Smith', start: isoDaysFromNowNZ(-14), rent: '500' });
  const tenancyRow = () => page.locator('tbody tr', { hasText: '8 Kauri Lane' }).first().textContent();
  await page.goto(`${base}/app/tenancies`);
  let row = await tenancyRow();
  check('the tenancy is 14 days in arrears', row.includes('14 days arrears'), row);

  // The import-bank wizard recommends connecting; its card leads to the connect page.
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
  await browser.clearCookies();
  await flushRateLimits(base);
  await signIn(page, base);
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
