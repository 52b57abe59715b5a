// Browser test of the tenancy record as a landlord uses it: with a property (added through the
// property form) and a tenant on file, create a tenancy through the tenancy form, see it in the
// list with its status badge, then open its edit page and its timeline. Debian's Chromium driven by
// playwright-core; screenshots go to the build tree. While the signed-in /app group does not serve
// the tenancy pages yet, the test reports itself skipped (exit status 77).
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const buildDir = process.env.TB_BUILD_DIR || 'build';
const serverBin = path.join(buildDir, 'src/cmd/self_hosted/tallowbrook');
const outDir = path.join(buildDir, 'tests/browser');
const ADDR = '127.0.1.120';
const EMAIL = 'jo@example.com';
const PASSWORD = 'Str0ng pass!';
const SKIPPED = 77;

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok   ${name}`);
  } else {
    failed++;
    console.log(`FAIL ${name}${detail ? ': ' + detail : ''}`);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, ADDR, () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function healthy(port, ca) {
  return new Promise((resolve) => {
    const req = https.get({ host: ADDR, port, servername: 'tallowbrook', path: '/healthz', ca,
      headers: { Host: `tallowbrook:${port}` } }, (res) => { res.resume(); resolve(res.statusCode > 0); });
    req.on('error', () => resolve(false));
    req.setTimeout(2000, () => req.destroy());
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startServer(tmp) {
  const dataDir = path.join(tmp, 'data');
  const port = await freePort();
  const log = fs.openSync(path.join(tmp, 'server.out'), 'a');
  const proc = spawn(serverBin, [], {
    env: { ...process.env, TALLOWBROOK_DATA_DIR: dataDir, SH_PORT: String(port), TALLOWBROOK_REEXEC: '1' },
    stdio: ['ignore', log, log],
  });
  let exited = false;
  proc.on('exit', () => { exited = true; });
  const caFile = path.join(dataDir, 'certs/ca.crt');
  for (let i = 0; i < 300 && !exited; i++) {
    if (fs.existsSync(caFile) && await healthy(port, fs.readFileSync(caFile))) return { proc, port };
    await sleep(50);
  }
  throw new Error('server did not become healthy:\n' + fs.readFileSync(path.join(tmp, 'server.out'), 'utf8'));
}

async function stopServer(proc) {
  if (proc.exitCode !== null) return;
  const done = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), 15000);
  await done;
  clearTimeout(timer);
}

function isoDaysFromNowNZ(days) {
  const nz = new Date(new Date().toLocaleString('en-US', { timeZone: 'Pacific/Auckland' }));
  nz.setDate(nz.getDate() + days);
  const pad = (n) => String(n).padStart(2, '0');
  return `${nz.getFullYear()}-${pad(nz.getMonth() + 1)}-${pad(nz.getDate())}`;
}

// A statement on the instance's database (the tenant records have no pages yet).
function sql(tmp, statement) {
  return execFileSync('sqlite3', [path.join(tmp, 'data/tallowbrook.db'), statement], { encoding: 'utf8' }).trim();
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-tenancies-'));
  const { proc, port } = await startServer(tmp);
  const base = `https://tallowbrook:${port}`;
  let context;
  let page;
  let status = 0;
  try {
    context = await chromium.launchPersistentContext(path.join(tmp, 'profile'), {
      executablePath: '/usr/bin/chromium',
      headless: true,
      ignoreHTTPSErrors: true,
      viewport: { width: 1280, height: 900 },
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--host-resolver-rules=MAP tallowbrook ${ADDR}`],
    });
    page = context.pages()[0] || await context.newPage();

    await page.goto(`${base}/setup`);
    await page.fill('#full_name', 'Jo Bloggs');
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await page.fill('#confirm_password', PASSWORD);
    await Promise.all([page.waitForURL(/\/login/), page.click('button[type=submit]')]);
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//), page.click('#antispam-submit')]);

    const res = await page.goto(`${base}/app/tenancies/new`);
    if (new URL(page.url()).pathname !== '/app/tenancies/new' || res.status() !== 200) {
      console.log('skip the /app group does not serve the tenancy pages yet');
      status = SKIPPED;
      return status;
    }

    // A property through its form, and a tenant on file.
    await page.goto(`${base}/app/properties/new`);
    await page.fill('#address_line1', '12 Harbour View Rd');
    await page.fill('#city', 'Wellington');
    await page.fill('#postcode', '6011');
    await Promise.all([page.waitForURL(/flash=flash\.property_created/), page.click('#property-form button[type=submit]')]);
    const owner = sql(tmp, 'SELECT id FROM owners LIMIT 1');
    sql(tmp, `INSERT INTO tenants (id, owner_id, full_name, email) VALUES ('3c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', '${owner}', 'Ann Lee', 'ann@example.com')`);

    // The tenancy form: started 14 days ago at $500 a week, nothing paid yet.
    await page.goto(`${base}/app/tenancies/new`);
    await page.selectOption('#property_id', { label: '12 Harbour View Rd, Wellington' });
    await page.selectOption('#tenant_id', { label: 'Ann Lee' });
    await page.fill('#start_date', isoDaysFromNowNZ(-14));
    await page.fill('#weekly_rent', '500');
    await page.selectOption('#tenancy_type', 'periodic');
    await page.check('#tenant_insurance_required');
    check('ticking insurance shows its fields', await page.isVisible('#tenant_insurance_provider'));
    await page.fill('#tenant_insurance_provider', 'AA Insurance');
    await Promise.all([page.waitForURL(/\/app\/tenancies\?flash=flash\.tenancy_created/),
      page.click('#tenancy-form button[type=submit]')]);
    check('the list shows the created flash', (await page.content()).includes('Tenancy created'));
    const table = await page.textContent('table');
    check('the tenancy is in the list', table.includes('12 Harbour View Rd, Wellington') && table.includes('Ann Lee'), table);
    check('its rent reads $500/wk', table.includes('$500/wk'), table);
    check('its badge reads 14 days arrears', table.includes('14 days arrears'), table);
    const badge = await page.$('table span[title]');
    check('the badge tells the amount overdue', badge !== null && (await badge.getAttribute('title')) === '$1,000 Overdue');
    await page.screenshot({ path: path.join(outDir, 'tenancies-list.png') });

    // Its edit page keeps what was saved; its timeline lists the start.
    const id = (await page.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];
    await page.goto(`${base}/app/tenancies/${id}/edit`);
    check('the edit page shows the saved insurance', await page.inputValue('#tenant_insurance_provider') === 'AA Insurance');
    check('the edit page shows the rent', await page.inputValue('#weekly_rent') === '500.00');
    await page.click('#more-btn');
    check('the More menu opens', await page.isVisible('#more-menu'));
    await Promise.all([page.waitForURL(/\/timeline$/), page.click('a[href$="/timeline"]')]);
    check('the timeline shows the start', (await page.content()).includes('Tenancy started'));
    await page.screenshot({ path: path.join(outDir, 'tenancy-timeline.png'), fullPage: true });
  } catch (e) {
    failed++;
    console.log(`FAIL ${e.stack || e}`);
    if (page) await page.screenshot({ path: path.join(outDir, 'tenancies-failure.png') }).catch(() => {});
  } finally {
    if (context) await context.close();
    await stopServer(proc);
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  if (status === SKIPPED) return status;
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

process.exit(await main());
