// Browser test of an applicant's income from a bank connection in the cloud edition: the applicant
// signs up on apply.tallowbrook.test, opens Income, reads the information page and connects a
// bank (the loopback open-banking bank, which checks every signed token of the client); the first
// copy brings the credits of the last 90 days, each once and categorised (the debit, the zero line
// and the line of 100 days ago are left out); "Refresh transactions" adds nothing twice; the
// profile shared with a landlord shows the landlord the income; a refresh while the bank cannot
// be reached says it failed; "Disconnect bank" forgets the connection and keeps the income lines
// already copied (the landlord still sees them), after which a refresh finds nothing connected.
// axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { applicantSignUpOverHTTP, audit, buildDir, check, cloudSignInOverHTTP, cloudSignUp, flushRateLimits, isoDaysFromNowNZ,
  launchChromium, runBrowserTest, startCloud, outDir } from './harness.mjs';

const CLIENT = 'applicant-client';
const NAME = 'Mere Applicant';
const EMAIL = 'mere@example.com';
const PW = 'Harbour view 7';
const LANDLORD = 'lana@example.com';
const LANDLORD_PW = 'Str0ng pass!';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

// A booked v2.3 transaction `days` New Zealand days from today, 01:00 UTC.
const txn = (id, days, indicator, amount, info) => ({ TransactionId: id, CreditDebitIndicator: indicator, Status: 'Booked',
  BookingDateTime: `${isoDaysFromNowNZ(days)}T01:00:00Z`, TransactionInformation: info, Amount: { Amount: amount, Currency: 'NZD' } });

const LINES = [
  txn('tx-pay1', -3, 'Credit', '2450.00', 'ACME LTD SALARY'),
  txn('tx-pay2', -33, 'Credit', '2450.00', 'ACME LTD SALARY'),
  txn('tx-pay3', -63, 'Credit', '2450.00', 'ACME LTD SALARY'),
  txn('tx-msd', -20, 'Credit', '310.25', 'MSD BENEFIT'),
  txn('tx-winz', -85, 'Credit', '120.00', 'WINZ ACCOMMODATION SUPPLEMENT'),
  txn('tx-mum', -45, 'Credit', '50.00', 'FROM M TAMATEA'),
  txn('tx-rent', -10, 'Debit', '550.00', 'RENT TO LANDLORD'),
  txn('tx-zero', -5, 'Credit', '0.00', 'FEE REVERSAL'),
  txn('tx-old', -100, 'Credit', '2450.00', 'ACME LTD SALARY OLD'),
];

let cloud, bank;
process.exit(await runBrowserTest('applicant_income', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const args = [`--unsafely-treat-insecure-origin-as-secure=${apply}`];
  const context = await launchChromium(path.join(tmp, 'applicant'), { width: 1280, height: 900 }, args);
  const other = await launchChromium(path.join(tmp, 'landlord'), { width: 1280, height: 900 }, args);
  try {
    const page = context.pages()[0] || await context.newPage();
    await applicantSignUpOverHTTP(page.context(), apply, cloud.smtp.box, { name: NAME, email: EMAIL, password: PW });

    // The bank sends the browser to http://tallowbrook.test/callback/cdr and the callback sends it
    // on to http://apply.tallowbrook.test/apply/income, both on port 80, which this test cannot
    // serve (and a route sees no redirect's later hops). So the start's answer is taken as it is,
    // the bank's consent and the callback asked for as the browser would, and the browser sent to
    // where the callback leads, on the cloud's port.
    const hops = {};
    await context.route(`${apply}/apply/income/connect/start`, async (route) => {
      try {
        // The start as the browser sent it, to the cloud on loopback (this process resolves no
        // *.tallowbrook.test name).
        const headers = await route.request().allHeaders();
        hops.bank = await new Promise((resolve, reject) => {
          const req = http.request({ host: '127.0.0.1', port: cloud.port, path: '/apply/income/connect/start',
            headers: { Host: new URL(apply).host, Cookie: headers.cookie || '' } }, (res) => {
            res.resume();
            resolve(res.statusCode === 302 ? res.headers.location : `status ${res.statusCode} ${res.headers.location || ''}`);
          });
          req.on('error', reject);
          req.end();
        });
        const consent = await fetch(hops.bank, { redirect: 'manual' });
        const back = new URL(consent.headers.get('location'));
        hops.callback = back;
        const cb = await fetch(`${cloud.url}${back.pathname}${back.search}`, { redirect: 'manual' });
        const home = new URL(cb.headers.get('location'));
        hops.home = home;
        await route.fulfill({ status: 302, headers: { location: `${apply}${home.pathname}${home.search}` } });
      } catch (e) {
        hops.error = String(e.stack || e);
        await route.abort();
      }
    });

    await page.goto(`${apply}/apply/income`);
    await audit(page);
    check('the income page offers a bank connection', await page.isVisible('main a[href="/apply/income/connect"]'));
    check('and does not say banks are not configured', !(await page.textContent('main')).includes('not configured'));
    await Promise.all([page.waitForURL(/\/apply\/income\/connect$/), page.click('main a[href="/apply/income/connect"]')]);
    await audit(page);
    check('the information page explains open banking', (await page.textContent('main')).includes('we never see your password'));
    await Promise.all([page.waitForURL(/\/apply\/income\?flash=flash\.bank_syncing$/, { timeout: 30000 }), page.click('#bank-connect-start')]);
    check('the start goes to the bank', !hops.error && hops.bank.startsWith(bank.url), hops.error || hops.bank);
    check('the bank answers on the application domain', hops.callback.host === 'tallowbrook.test' && hops.callback.pathname === '/callback/cdr',
      hops.callback.href);
    check('the callback returns the applicant to the portal', hops.home.host === 'apply.tallowbrook.test', hops.home.href);
    check('the page says the bank is connected', (await page.textContent('#flash-banner')).includes('Bank connected! Income is being synced.'));

    // The first copy runs in the background: a reload shows the lines once it is done.
    const rows = page.locator('main table tbody tr');
    for (let i = 0; i < 30 && (await rows.count()) < 6; i++) {
      await sleep(500);
      await page.goto(`${apply}/apply/income`);
    }
    await audit(page);
    const listed = async () => (await rows.allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());
    let seen = await listed();
    check('the credits of the last 90 days are listed, each once', seen.length === 6, seen.join(' | '));
    const cat = (needle) => seen.filter((r) => r.includes(needle));
    check('the salary lines are Salary', cat('ACME LTD SALARY').length === 3 && cat('ACME LTD SALARY').every((r) => r.includes('Salary')),
      cat('ACME LTD SALARY').join(' | '));
    check('the MSD and WINZ lines are Benefit', cat('Benefit').length === 2 && cat('MSD BENEFIT').length === 1 &&
      cat('WINZ ACCOMMODATION').length === 1, seen.join(' | '));
    check('the transfer is Other', cat('FROM M TAMATEA').length === 1 && cat('FROM M TAMATEA')[0].includes('Other'));
    const main = await page.textContent('main');
    check('no debit, zero or older line', !main.includes('RENT TO LANDLORD') && !main.includes('FEE REVERSAL') && !main.includes('SALARY OLD'));
    check('the total counts each credit once', main.includes('$7830.25'), main.slice(0, 400));
    const problems = await (await fetch(`${bank.url}/_test/problems`)).json();
    check('the bank found every token and request of the client sound', problems.length === 0, problems.join('; '));
    await page.screenshot({ path: path.join(outDir, 'applicant-bank-income.png'), fullPage: true });

    // Refresh: nothing is stored twice.
    await Promise.all([page.waitForURL(/flash=flash\.bank_income_refreshed/, { timeout: 30000 }),
      page.click('form[action="/apply/income/connect/refresh"] button')]);
    await audit(page);
    check('the refresh says it found nothing new', (await page.textContent('#flash-banner')).includes('Transactions refreshed from your bank: 0 new.'),
      await page.textContent('#flash-banner'));
    seen = await listed();
    check('and the lines are still there once each', seen.length === 6, seen.join(' | '));

    // A landlord the profile is shared with sees the income.
    await page.goto(`${apply}/apply/shares`);
    await page.fill('#recipient_email', LANDLORD);
    await page.keyboard.press('Tab');
    await page.waitForSelector('#ll-found:not(.hidden)');
    await Promise.all([page.waitForURL(/profile_shared/), page.click('#btn-internal')]);
    await flushRateLimits(cloud.url);
    const ll = other.pages()[0] || await other.newPage();
    await cloudSignInOverHTTP(ll, cloud.url, { email: LANDLORD, password: LANDLORD_PW });
    await ll.goto(`${cloud.url}/app/applicants`);
    await Promise.all([ll.waitForURL(/\/app\/applicants\/[0-9a-f-]{36}$/), ll.click(`a[href^="/app/applicants/"] >> text=${NAME}`)]);
    await audit(ll);
    check('the landlord sees the bank-verified income', await ll.isVisible('[data-income]'));
    const incomeLines = (await ll.locator('[data-income-line]').allTextContents()).join(' | ');
    check('with its six lines', (await ll.locator('[data-income-line]').count()) === 6, incomeLines);
    check('from the bank', incomeLines.includes('ACME LTD SALARY') && incomeLines.includes('MSD BENEFIT'), incomeLines);

    // The bank cannot be reached: the refresh says so, and nothing changes.
    bank.proc.stdin.end();
    await new Promise((r) => (bank.proc.exitCode !== null ? r() : bank.proc.once('exit', r)));
    await page.goto(`${apply}/apply/income`);
    await Promise.all([page.waitForURL(/flash=ERR/, { timeout: 60000 }), page.click('form[action="/apply/income/connect/refresh"] button')]);
    await audit(page);
    const failed = await page.locator('#flash-banner[role=alert]').textContent();
    check('a failed refresh says it failed', failed.includes('Could not refresh from your bank') && !failed.includes('Refreshing'), failed);
    check('the lines stay as they were', (await rows.count()) === 6);

    // Disconnect: the connection goes, the income lines already copied stay.
    await Promise.all([page.waitForURL(/flash=flash\.bank_disconnected$/), page.click('form[action="/apply/income/connect/disconnect"] button')]);
    await audit(page);
    check('the page says the bank is disconnected and the history kept',
      (await page.textContent('#flash-banner')).includes('Bank account disconnected. Your transaction history has been preserved.'));
    check('it offers connecting again, without refresh or disconnect',
      await page.isVisible('main a[href="/apply/income/connect"]') && (await page.locator('form[action="/apply/income/connect/refresh"]').count()) === 0);
    check('the copied lines stay', (await rows.count()) === 6);
    await ll.reload();
    check('the landlord still sees them', (await ll.locator('[data-income-line]').count()) === 6);
    const csrf = await page.getAttribute('form input[name=_csrf]', 'value');
    // The refresh form is gone; the same post (say, from a page left open) finds nothing connected.
    await Promise.all([page.waitForURL(/\/apply\/income\?flash=flash\.no_bank_connected$/), page.evaluate((token) => {
      const f = document.createElement('form');
      f.method = 'POST';
      f.action = '/apply/income/connect/refresh';
      const i = document.createElement('input');
      i.type = 'hidden';
      i.name = '_csrf';
      i.value = token;
      f.append(i);
      document.body.append(f);
      f.submit();
    }, csrf)]);
    check('a refresh now finds no bank connected',
      (await page.textContent('#flash-banner')).includes('No bank connected. Connect your bank first.'));
  } finally {
    await other.close();
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    bank = await startBank(tmp, [LINES]);
    defer(() => bank.proc.stdin.end());
    cloud = await startCloud(tmp, { env: { CDR_BASE_URL: bank.url, CDR_CLIENT_ID: CLIENT, CDR_PRIVATE_KEY: bank.keyFile,
      CDR_KEY_ID: 'kid-1' } });
    defer(() => cloud.stop());
    await cloudSignUp(cloud, { email: LANDLORD, fullName: 'Lana Lord', password: LANDLORD_PW });
  },
}));
