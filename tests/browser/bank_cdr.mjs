// Browser test of open banking in the cloud edition, as a landlord uses it: Bank Accounts, "Connect
// bank" on the NZ Open Banking card; the bank (a loopback fake that checks every signed token of
// the client: assertions, the pushed request object with its consent, PKCE) consents at once and
// answers with a signed JARM token, which the callback checks against the bank's published keys;
// the page says one account is connected and lists it; "Sync bank" brings its lines into the
// ledger once; the callback's bridge page passes a fragment answer on; "Disconnect all" forgets
// the connection and the ledger keeps the lines.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { audit, buildDir, check, cloudSignInOverHTTP, cloudSignUp, counts, isoDaysFromNowNZ, launchChromium, outDir,
  startCloud } from './harness.mjs';

const CLIENT = 'browser-client';
const DOMAIN = 'tallowbrook.test';

// The bank: writes the client's key to keyFile, prints its address, serves until stdin closes.
async function startBank(tmp, pages) {
  const keyFile = path.join(tmp, 'client.key');
  const pagesFile = path.join(tmp, 'pages.json');
  fs.writeFileSync(pagesFile, JSON.stringify(pages));
  const proc = spawn(path.join(buildDir, 'src/bankfeed/fake_bank'), [CLIENT, keyFile, pagesFile], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', () => reject(new Error('the fake bank did not start')));
  });
  return { proc, url: line.trim(), keyFile };
}

// A booked v2.3 transaction of today (New Zealand), 01:00 UTC.
const txn = (id, indicator, amount, info) => ({ TransactionId: id, CreditDebitIndicator: indicator, Status: 'Booked',
  BookingDateTime: `${isoDaysFromNowNZ(0)}T01:00:00Z`, TransactionInformation: info, Amount: { Amount: amount, Currency: 'NZD' } });

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-bank-cdr-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let browser, page;
try {
  const bank = await startBank(tmp, [[txn('tx-1', 'Credit', '550.00', 'J SMITH RENT'), txn('tx-2', 'Debit', '88.20', 'WATER RATES')]]);
  stops.push(() => bank.proc.stdin.end());
  const cloud = await startCloud(tmp, { env: { APP_DOMAIN: DOMAIN, CDR_BASE_URL: bank.url, CDR_CLIENT_ID: CLIENT,
    CDR_PRIVATE_KEY: bank.keyFile, CDR_KEY_ID: 'kid-1', CDR_USE_JARM: 'true', AKAHU_APP_SECRET: 'akahu-secret' } });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const base = cloud.url;

  browser = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 900 });
  // The bank returns the browser to https://tallowbrook.test/callback/cdr, which this browser
  // cannot reach (and a route sees no redirect's later hops): the start's answer is taken as it
  // is, the bank's consent asked for at once, and the browser sent to the callback's path on the
  // cloud's loopback address instead.
  await browser.route(`${base}/app/bank/cdr/start`, async (route) => {
    const started = await route.fetch({ maxRedirects: 0 });
    const consent = await fetch(started.headers().location, { redirect: 'manual' });
    const back = new URL(consent.headers.get('location'));
    check('the bank answers on the application domain', back.host === DOMAIN && back.pathname === '/callback/cdr', back.href);
    check('with a signed JARM token', back.searchParams.get('response')?.split('.').length === 3);
    await route.fulfill({ response: started, headers: { ...started.headers(), location: `${base}${back.pathname}${back.search}` } });
  });
  page = browser.pages()[0] || await browser.newPage();
  await cloudSignInOverHTTP(page, base, {}, { land: false });

  await page.goto(`${base}/app/bank/connect`);
  check('the connect page offers open banking first',
    (await page.textContent('main a[href="/app/bank/cdr/start"]')).includes('Connect via open banking'));
  await page.goto(`${base}/app/bank`);
  check('the page offers NZ open banking', (await page.textContent('#live-sync')).includes('NZ Open Banking (CDR)'));
  await Promise.all([page.waitForURL(/\/app\/bank\?flash=flash\.bank_cdr_connected/, { timeout: 30000 }),
    page.click('a[href="/app/bank/cdr/start"]')]);
  const banner = await page.textContent('#flash-banner');
  check('the page says the account is connected', banner.includes('1 bank account connected via NZ Open Banking (CDR).'), banner);
  const rows = page.locator('#bank-connections tbody tr');
  check('one connection is listed', (await rows.count()) === 1);
  const row = await rows.first().textContent();
  check('named as the bank names it, open banking, active, never synced',
    row.includes('Rent') && row.includes('Open Banking') && row.includes('Active') && row.includes('Never'), row);
  check('the card counts as connected', await page.isVisible('button[hx-delete="/app/bank/cdr/all"]'));
  await page.screenshot({ path: path.join(outDir, 'bank-cdr-connected.png'), fullPage: true });

  // Sync: the account's lines reach the ledger once.
  await page.goto(`${base}/app/transactions`);
  await Promise.all([page.waitForURL(/\/app\/transactions\?flash=/, { timeout: 30000 }), page.click('form[action="/app/transactions/sync"] button')]);
  const synced = await page.textContent('#flash-banner');
  check('the sync reports the two lines it stored', /2\D+2\D+0/.test(synced), synced);
  const ledger = await page.textContent('main');
  check('the ledger lists both lines', ledger.includes('J SMITH RENT') && ledger.includes('WATER RATES') && ledger.includes('-$88.20'),
    ledger.slice(0, 400));
  const problems = await (await fetch(`${bank.url}/_test/problems`)).json();
  check('the bank found every token and request of the client sound', problems.length === 0, problems.join('; '));

  // A bank answering in the URL fragment: the callback's bridge page hands the fragment to the
  // server as the query (this state was never issued), and without a fragment it says so.
  await Promise.all([page.waitForURL(/\/app\/bank\?flashErr=flash\.cdr_session_expired$/), page.goto(`${base}/callback/cdr#code=c9&state=unknown`)]);
  check('the fragment reaches the server', (await page.textContent('#flash-banner')).includes('Bank connection session expired. Please try again.'));
  await Promise.all([page.waitForURL(/\/app\/bank\?flashErr=flash\.bank_connection_no_response$/), page.goto(`${base}/callback/cdr`)]);
  check('no answer at all is an error', (await page.textContent('#flash-banner')).includes('Bank connection failed - no response received'));

  // Disconnect all: the connection goes, the lines stay.
  await page.goto(`${base}/app/bank`);
  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForURL(/flash=flash\.bank_provider_disconnected/), page.click('button[hx-delete="/app/bank/cdr/all"]')]);
  check('the page says the connections are gone', (await page.textContent('#flash-banner')).includes('All connections disconnected.'));
  check('no connection is listed', !(await page.isVisible('#bank-connections')));
  await page.goto(`${base}/app/transactions`);
  check('the ledger keeps the synced lines', (await page.textContent('main')).includes('J SMITH RENT'));
  await audit(page);
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'bank-cdr-failure.png') }).catch(() => {});
} finally {
  if (browser) await browser.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
