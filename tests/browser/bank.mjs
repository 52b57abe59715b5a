// Browser test of bank connections on a self-hosted instance, as a landlord does it: the instance
// linked to a cloud on its Cloud link page; Bank Accounts, "Connect bank" on the ASB card; the
// cloud's consent sends the browser back; the account is listed and its lines, fetched through
// the cloud's proxied sync, reach the ledger once; the import-bank wizard; a statement CSV
// imported; the account disconnected. The cloud is a loopback fake answering as the cloud does.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

const SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';
const GRANT = 'grant-bank-test';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The cloud: linking and check-in hand out a grant; the bank-feed proxy answers with the grant.
function startCloud() {
  const seen = [];
  const today = isoDaysFromNowNZ(0);
  const lines = [
    { id: 'tx-1', date: today, description: 'J SMITH RENT', amount_cents: 55000, type: 'CREDIT' },
    { id: 'tx-2', date: today, description: 'COUNCIL RATES', amount_cents: -31250, type: 'DEBIT' },
  ];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const url = new URL(req.url, 'http://cloud');
      seen.push({ method: req.method, path: url.pathname, body });
      const json = (status, obj) => { res.writeHead(status, { 'Content-Type': 'application/json' }); res.end(JSON.stringify(obj)); };
      if (url.pathname === '/api/sh/register') return json(200, { account: 'jo@example.com' });
      if (url.pathname === '/api/sh/heartbeat') return json(200, { grant_token: GRANT, grant_expires_at: '2099-01-01T00:00:00Z' });
      if (url.pathname === '/bank/consent') {
        // The bank's consent, given at once: back to the instance's return address.
        const cb = url.searchParams.get('cb');
        res.writeHead(302, { Location: cb + '&status=ok&account_id=acc1&account_name=Rent%20%26%20Co' });
        return res.end();
      }
      if (!url.pathname.startsWith('/api/license/proxy/')) return json(404, {});
      if (req.headers.authorization !== `Bearer ${GRANT}`) return json(401, { error: 'Invalid or expired grant token' });
      const b = body ? JSON.parse(body) : {};
      if (url.pathname === '/api/license/proxy/cdr/oauth/start') {
        const { port } = server.address();
        return json(200, { auth_url: `http://127.0.0.1:${port}/bank/consent?cb=${encodeURIComponent(b.callback_url)}` });
      }
      if (url.pathname === '/api/license/proxy/cdr/sync') return json(200, { transactions: lines, count: lines.length, since: b.since });
      if (url.pathname === '/api/license/proxy/cdr/disconnect') return json(200, { status: 'disconnected' });
      return json(404, {});
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, url: `http://127.0.0.1:${server.address().port}` })));
}

let cloud;
process.exit(await runBrowserTest('bank', async ({ page, base, tmp }) => {
  // Before linking there is no grant: connecting says so.
  await page.goto(`${base}/app/bank`);
  check('the page offers the open-banking banks', await page.isVisible('a[href="/app/bank/asb/start"]'));
  check('nothing connected yet: the CSV hint', (await page.textContent('#csv-hint')).includes('No bank accounts connected'));
  await Promise.all([page.waitForURL(/\/app\/bank\?flash=/), page.click('a[href="/app/bank/asb/start"]')]);
  check('without a link to the cloud the page says so', (await page.textContent('#flash-banner')).includes('not linked to the cloud service'));

  // Link the instance on its Cloud link page.
  await page.goto(`${base}/app/sh/cloud`);
  await page.fill('#link-code-input', 'ABCD-2345');
  await Promise.all([page.waitForURL(/\/app\/sh\/cloud\?flash=/), page.click('#link-submit')]);
  check('the instance is linked', (await page.textContent('#link-status')).includes('Linked to'));

  // Connect ASB: the cloud runs the consent and sends the browser back.
  await page.goto(`${base}/app/bank`);
  await Promise.all([page.waitForURL(/\/app\/bank\?flash=flash\.sh_bank_connected_syncing/), page.click('a[href="/app/bank/asb/start"]')]);
  const banner = await page.textContent('#flash-banner');
  check('the account is connected and syncing', banner.includes('Bank account Rent & Co connected. Syncing transactions.'), banner);
  const row = page.locator('#bank-connections tbody tr');
  check('one connection is listed', await row.count() === 1);
  check('as ASB', (await row.first().textContent()).includes('ASB (Sandbox)'));
  check('the ASB card counts as connected', await page.isVisible('button[hx-delete="/app/bank/asb/all"]'));
  await page.screenshot({ path: path.join(outDir, 'bank-connected.png'), fullPage: true });

  // The first sync runs in the background: the ledger shows its lines.
  let list = '';
  for (let i = 0; i < 60; i++) {
    await page.goto(`${base}/app/transactions`);
    await audit(page);  // the page's audit ends before the next reload
    list = await page.content();
    if (list.includes('J SMITH RENT')) break;
    await sleep(500);
  }
  check('the synced lines reach the ledger', list.includes('J SMITH RENT') && list.includes('COUNCIL RATES'));
  await page.goto(`${base}/app/bank`);
  check('the connection shows its sync time', !(await page.textContent('#bank-connections tbody')).includes('Never'));

  // The wizard knows the account is connected.
  await page.goto(`${base}/import-bank`);
  check('the wizard shows the connection', (await page.textContent('body')).includes("You're already connected"));

  // A statement in TallowBrook's own layout, imported once.
  const file = path.join(tmp, 'statement.csv');
  fs.writeFileSync(file, 'Date,Description,Amount,Reference\n15/03/2026,PLUMBER,-120.50,INV-7\n16/03/2026,WATER RATES,-80.00,\n');
  await Promise.all([page.waitForURL(/\/app\/transactions\/import$/), page.click('a[href="/app/transactions/import"]')]);
  await page.setInputFiles('#csv_file', file);
  await Promise.all([page.waitForNavigation(), page.click('form[action="/app/transactions/import"] button[type=submit]')]);
  const summary = await page.textContent('#import-summary');
  check('the statement is recognised', summary.includes('TallowBrook') && summary.includes('2 new'), summary);
  await Promise.all([page.waitForURL(/\/app\/transactions\?flash=/), page.click('button:has-text("Import selected transactions")')]);
  check('the ledger reports the import', (await page.textContent('#flash-banner')).includes('Imported 2 transactions'));

  // Disconnect: the cloud forgets the account, the ledger keeps its lines.
  await page.goto(`${base}/app/bank`);
  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForURL(/flash=flash\.bank_disconnected/), page.click('#bank-connections button:has-text("Disconnect")')]);
  check('the page says the account is disconnected', (await page.textContent('#flash-banner')).includes('Bank account disconnected'));
  check('no connection is listed', !(await page.isVisible('#bank-connections')));
  check('the cloud was asked to forget it', cloud.seen.some((r) => r.path === '/api/license/proxy/cdr/disconnect' && r.body.includes('acc1')));
  await page.goto(`${base}/app/transactions`);
  check('the ledger keeps the synced lines', (await page.content()).includes('J SMITH RENT'));
}, {
  signInOverHTTP: true,
  prepare: async (tmp, defer) => {
    cloud = await startCloud();
    defer(async () => { await new Promise((r) => cloud.server.close(r)); });
    return () => ({ TALLOWBROOK_CLOUD_URL: cloud.url, TALLOWBROOK_SECRET_KEY: SECRET });
  },
}));
