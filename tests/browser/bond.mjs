// Browser test of lodging a bond with Tenancy Services on the cloud (the built executable on
// SQLite) against the loopback fake of the bond API and its identity provider: an account made
// through the JSON API and confirmed from its mailed link adds a property, a tenant and a tenancy
// through their forms; on the settings page's Tenancy Services tab it says it has a landlord number
// (287094) and connects via RealMe (the fake's consent returns to the callback); the lodge-bond
// wizard leads to the only tenancy's lodgement page, Direct Credit is submitted after the
// confirmation dialog, and the LDG reference from the service's e-mail confirms the bond number.
// axe-core audits every page.
//
// The identity provider returns the browser to https://tallowbrook/callback/bond, which this test's
// browser cannot reach: the provider's answer is taken as it is and its return sent to the
// callback's path on the cloud's own address.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';
import { addProperty, audit, buildDir, check, checkNoNestedStoreCall, outDir, runBrowserTest, spawnCloud, startSMTP, waitForMail } from './harness.mjs';

const SECRET = '7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b';
const EMAIL = 'ana.landlord@example.nz';
const PASSWORD = 'Harbour view 7';
const ADDR = '127.0.1.120';  // where the harness's browser finds the host "tallowbrook"

// The fake prints its origin, then serves until its stdin closes.
async function startBondFake() {
  const proc = spawn(path.join(buildDir, 'src/bond/fake_bond'), ['browser-bond', 'browser-secret', 'browser-key'],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', () => reject(new Error('the bond fake did not start')));
  });
  return { proc, url: line.trim() };
}

async function startCloud(tmp, smtpPort, fake) {
  const proc = await spawnCloud(path.join(tmp, 'cloud.out'), (port) => ({ APP_ENV: 'test',
    DATABASE_URL: `sqlite:${path.join(tmp, 'cloud.db')}`, SECRET_KEY: SECRET,
    APP_DOMAIN: 'tallowbrook', PORT: String(port), LISTEN_ADDRESS: ADDR, SMTP_HOST: '127.0.0.1',
    SMTP_PORT: String(smtpPort), SMTP_FROM: 'noreply@tallowbrook.test',
    MBIE_BOND_CLIENT_ID: 'browser-bond', MBIE_BOND_CLIENT_SECRET: 'browser-secret',
    MBIE_BOND_SUBSCRIPTION_KEY: 'browser-key', MBIE_BOND_GATEWAY_URL: fake.url,
    MBIE_BOND_AUTHORIZE_URL: `${fake.url}/tb-b2c/oauth2/v2.0/authorize`,
    MBIE_BOND_TOKEN_URL: `${fake.url}/tb-b2c/oauth2/v2.0/token` }), { host: ADDR });
  return { proc, url: `http://tallowbrook:${proc.tbPort}`, port: proc.tbPort };
}

// A JSON post to the cloud under its own host name (the browser's "tallowbrook").
function postJSON(pathName, body) {
  return new Promise((resolve, reject) => {
    const data = JSON.stringify(body);
    const req = http.request({ host: ADDR, port: cloud.port, path: pathName, method: 'POST',
      headers: { Host: `tallowbrook:${cloud.port}`, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } },
    (res) => { res.resume(); res.on('end', () => resolve(res.statusCode)); });
    req.on('error', reject);
    req.end(data);
  });
}

let cloud;
let fake;
process.exit(await runBrowserTest('bond', async ({ tmp }) => {
  const made = await postJSON('/owners', { email: EMAIL, full_name: 'Ana Landlord', password: PASSWORD });
  check('the account is made', made === 201, String(made));
  const first = await waitForMail(path.join(tmp, 'box'), () => true).catch(() => null);
  const token = ((first ? first.text : '').match(/\/verify-email\/(\S+)/) || [])[1] || '';
  check('the confirmation link arrived', token !== '');

  // Debian's Chromium as the harness starts it, with the cloud's plain-HTTP origin treated as secure
  // (the sign-in form's proof of work needs the browser's crypto there).
  const context = await chromium.launchPersistentContext(path.join(tmp, 'owner-profile'), {
    executablePath: '/usr/bin/chromium', headless: true, viewport: { width: 1280, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--host-resolver-rules=MAP tallowbrook ${ADDR}`,
      `--unsafely-treat-insecure-origin-as-secure=${cloud.url}`],
  });
  // The identity provider's consent, asked for as the browser would; its return to the public
  // callback address is brought to the cloud's own address.
  await context.route(`${fake.url}/tb-b2c/oauth2/v2.0/authorize**`, async (route) => {
    const consent = await fetch(route.request().url(), { redirect: 'manual' });
    const back = new URL(consent.headers.get('location'));
    check('the provider returns to the public callback', back.origin === 'https://tallowbrook' && back.pathname === '/callback/bond',
      back.href);
    await route.fulfill({ status: 302, headers: { location: `${cloud.url}${back.pathname}${back.search}` } });
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    page.on('dialog', (d) => d.accept());
    if (process.env.BOND_DEBUG) page.on('request', (r) => console.log('REQ', r.url()));
    if (process.env.BOND_DEBUG) page.on('requestfailed', (r) => console.log('FAILED', r.url(), r.failure() && r.failure().errorText));
    await page.goto(`${cloud.url}/verify-email/${token}`);
    await Promise.all([page.waitForURL(/\/login\?flash=/), page.click('button:has-text("Verify email")')]);
    await page.goto(`${cloud.url}/login`);
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await page.waitForFunction(() => { const p = document.getElementById('antispam-pow'); return !p || p.value !== ''; }, null,
      { timeout: 60000 });
    await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
    check('signed in', new URL(page.url()).pathname.startsWith('/app/'), page.url());

    // The tenancy, through the forms.
    await addProperty(page, cloud.url, { line1: '12 Rata Street', city: 'Wellington', postcode: '6011' });
    await page.goto(`${cloud.url}/app/tenants/new`);
    await page.fill('#full_name', 'Ana Roa');
    await page.fill('#email', 'ana.roa@example.nz');
    await page.fill('#phone', '021555123');
    await page.fill('#date_of_birth', '1990-04-02');
    await Promise.all([page.waitForURL(/flash=flash\.tenant_created/), page.click('button[form="tenant-form"]')]);
    await page.goto(`${cloud.url}/app/tenancies/new`);
    await page.selectOption('#property_id', { index: 1 });
    await page.selectOption('#tenant_id', { label: 'Ana Roa' });
    await page.fill('#start_date', '2025-03-01');
    await page.fill('#weekly_rent', '475');
    await page.fill('#bond_amount', '1900');
    await page.selectOption('#tenancy_type', 'periodic');
    await Promise.all([page.waitForURL(/flash=flash\.tenancy_created/), page.click('#tenancy-form button[type=submit]')]);

    // The Tenancy Services tab: an existing landlord number, then RealMe (the fake's consent).
    await page.goto(`${cloud.url}/app/settings#bond`);
    await page.click('#tab-bond');
    await audit(page);
    await page.check('input[name="bond_choice"][value="existing"]');
    await page.fill('#bond_lnl', '287094');
    await Promise.all([page.waitForURL(/\/app\/settings\?flash=flash\.bond_ts_connected/, { timeout: 30000 }),
      page.click('#bond-connect-btn')]);
    await page.click('#tab-bond');
    check('the panel shows the landlord number', (await page.textContent('#panel-bond')).includes('LNL-00287094'));
    await page.screenshot({ path: path.join(outDir, 'bond-settings.png'), fullPage: true });

    // Each step starts with empty rate limiters (the test is quicker than a person).
    await postJSON('/testing/flush-rate-limits', {});
    // The wizard goes straight to the only tenancy's lodgement page.
    await page.goto(`${cloud.url}/lodge-bond`);
    await page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\/bond-lodge$/);
    await audit(page);
    const tenancyID = page.url().match(/tenancies\/([0-9a-f-]{36})\//)[1];
    const ref = `TB-${tenancyID.slice(0, 8)}`;
    await page.check('input[name="payment_method"][value="Direct Credit"]');
    await page.screenshot({ path: path.join(outDir, 'bond-lodge.png'), fullPage: true });
    await Promise.all([page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\?flash=/), page.click('button:has-text("Lodge Bond with Tenancy Services")')]);
    const banner = await page.textContent('#flash-banner');
    check('the submission is confirmed with the payment reference',
      banner.includes('Bond submitted to Tenancy Services (ref: SUB-1).') && banner.includes(`Pay Tenancy Services using reference ${ref}.`), banner);
    const sent = await (await fetch(`${fake.url}/_test/requests?suffix=/lodgements`)).json();
    check('one lodgement reached the service', sent.length === 1, JSON.stringify(sent));
    check('it carries the bond and the reference',
      sent.length === 1 && JSON.parse(sent[0].lodgements)[0].payment.statementReference === ref &&
      JSON.parse(sent[0].lodgements)[0].bond.totalGeneralBondAmount === 1900, sent[0] && sent[0].lodgements);

    // The LDG reference from the service's e-mail confirms the bond number.
    await fetch(`${fake.url}/_test/script`, { method: 'POST', body: JSON.stringify({ endpoint: 'status', status: 200,
      body: JSON.stringify({ statusCode: 'Lodged', bond: { bondNumber: '1234567' }, payment: { statementReference: ref } }) }) });
    await postJSON('/testing/flush-rate-limits', {});
    await page.goto(`${cloud.url}/app/tenancies/${tenancyID}/bond-lodge`);
    await audit(page);
    await page.fill('#ldg_number', ' ldg-00161068 ');
    await Promise.all([page.waitForURL(/\?flash=/), page.click('button:has-text("Confirm bond")')]);
    check('the bond number is confirmed', (await page.textContent('#flash-banner')).includes('Bond confirmed: 1234567'));
    await page.goto(`${cloud.url}/app/tenancies/${tenancyID}/bond-lodge`);
    check('the page shows the bond number', (await page.textContent('main')).includes('1234567'));
    await page.screenshot({ path: path.join(outDir, 'bond-confirmed.png'), fullPage: true });
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    fake = await startBondFake();
    defer(() => fake.proc.stdin.end());
    cloud = await startCloud(tmp, smtp.port, fake);
    defer(async () => {
      const done = new Promise((r) => cloud.proc.once('exit', r));
      cloud.proc.kill('SIGTERM');
      await done;
      checkNoNestedStoreCall(cloud.proc);
    });
  },
}));
