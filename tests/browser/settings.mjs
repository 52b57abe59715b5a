// Browser test of the settings page in the cloud edition (the built executable on SQLite): an
// account made through the JSON API and confirmed from its mailed link signs in, opens Settings from
// the sidebar, switches to the Security tab without a reload, sets up two-factor sign-in from the QR
// code's set-up URI and activates it with a code computed from that URI; a fresh browser signing in
// is then asked for a code. The former share and bond pages lead to their tabs. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { audit, buildDir, check, launchChromium, outDir, runBrowserTest } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SECRET = '5f4e3d2c1b0a99887766554433221100ffeeddccbbaa99887766554433221100';
const EMAIL = 'kiri@example.nz';
const PASSWORD = 'Harbour view 7';

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

async function startSMTP(dir) {
  const port = await freePort();
  const proc = spawn('/usr/bin/python3', ['-m', 'aiosmtpd', '-n', '-l', `127.0.0.1:${port}`, '-c',
    'aiosmtpd.handlers.Mailbox', path.join(dir, 'box')], { stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    const up = await new Promise((r) => { const c = net.connect(port, '127.0.0.1', () => { c.end(); r(true); }); c.on('error', () => r(false)); });
    if (up) return { proc, port };
    await sleep(50);
  }
  throw new Error('the SMTP server did not start');
}

function mails(dir) {
  const out = [];
  for (const sub of ['new', 'cur']) {
    const d = path.join(dir, 'box', sub);
    if (fs.existsSync(d)) for (const f of fs.readdirSync(d)) out.push(fs.readFileSync(path.join(d, f), 'utf8'));
  }
  return out;
}

function plainText(mail) {
  const m = /Content-Type: text\/plain[^\n]*\n(?:[^\n]+\n)*\r?\n([A-Za-z0-9+/=\r\n]+)/.exec(mail);
  return m ? Buffer.from(m[1].replace(/\s+/g, ''), 'base64').toString('utf8') : '';
}

async function startCloud(tmp, smtpPort) {
  const port = await freePort();
  const log = fs.openSync(path.join(tmp, 'cloud.out'), 'a');
  const proc = spawn(path.join(buildDir, 'src/cmd/self_hosted/tallowbrook'), [], {
    env: { ...process.env, APP_ENV: 'test', DATABASE_URL: `sqlite:${path.join(tmp, 'cloud.db')}`, SECRET_KEY: SECRET,
      APP_DOMAIN: 'tallowbrook.test', PORT: String(port), LISTEN_ADDRESS: '127.0.0.1', SMTP_HOST: '127.0.0.1',
      SMTP_PORT: String(smtpPort), SMTP_FROM: 'noreply@tallowbrook.test' },
    stdio: ['ignore', log, log],
  });
  const url = `http://localhost:${port}`;
  for (let i = 0; i < 300; i++) {
    if (await fetch(`${url}/healthz`).then((r) => r.ok, () => false)) return { proc, url };
    await sleep(50);
  }
  throw new Error('the cloud did not start:\n' + fs.readFileSync(path.join(tmp, 'cloud.out'), 'utf8'));
}

// RFC 6238 as an authenticator app computes it: HMAC-SHA-1, 6 digits, 30-second steps.
function totp(secretBase32, when = Date.now()) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const ch of secretBase32.replace(/=+$/, '')) bits += alphabet.indexOf(ch).toString(2).padStart(5, '0');
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(when / 1000 / 30)));
  const mac = crypto.createHmac('sha1', key).update(counter).digest();
  const o = mac[mac.length - 1] & 15;
  return String((mac.readUInt32BE(o) & 0x7fffffff) % 1000000).padStart(6, '0');
}

async function signIn(page, url) {
  await page.goto(`${url}/login`);
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await page.waitForFunction(() => { const p = document.getElementById('antispam-pow'); return !p || p.value !== ''; }, null,
    { timeout: 60000 });
  await Promise.all([page.waitForURL(/\/(app\/|login\/2fa)/, { timeout: 60000 }), page.click('#antispam-submit')]);
}

let cloud;
process.exit(await runBrowserTest('settings', async ({ tmp }) => {
  // The account, through the application's JSON API and its confirmation link.
  const made = await fetch(`${cloud.url}/owners`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: EMAIL, full_name: 'Kiri Parata', password: PASSWORD }) });
  check('the account is made', made.status === 201, String(made.status));
  let got = [];
  for (let i = 0; i < 600 && got.length < 1; i++) { got = mails(tmp); await sleep(50); }
  const token = (plainText(got[0] || '').match(/\/verify-email\/(\S+)/) || [])[1] || '';
  check('the confirmation link arrived', token !== '');

  const context = await launchChromium(path.join(tmp, 'owner-profile'), { width: 1280, height: 900 });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${cloud.url}/verify-email/${token}`);
    await Promise.all([page.waitForURL(/\/login\?flash=/), page.click('button:has-text("Verify email")')]);
    await signIn(page, cloud.url);
    check('signed in', new URL(page.url()).pathname.startsWith('/app/'), page.url());

    // Settings from the sidebar.
    await Promise.all([page.waitForURL(/\/app\/settings$/), page.locator('a[href="/app/settings"]:visible').first().click()]);
    await audit(page);
    check('the account tab is open', await page.isVisible('#panel-account') && !(await page.isVisible('#panel-security')));
    await page.screenshot({ path: path.join(outDir, 'settings-account.png'), fullPage: true });
    // The panels that had pages of their own open their tab here.
    await page.goto(`${cloud.url}/app/settings/shares`);
    check('the share list is the Team tab', page.url().endsWith('/app/settings#team') && await page.isVisible('#panel-team'), page.url());
    await page.goto(`${cloud.url}/app/settings/bond`);
    check('the bond page is the Tenancy Services tab', page.url().endsWith('/app/settings#bond') && await page.isVisible('#panel-bond'),
      page.url());
    await page.goto(`${cloud.url}/app/settings`);
    await page.evaluate(() => { window.__sameDocument = true; });
    await page.click('#tab-security');
    check('the Security tab shows without a reload',
      await page.isVisible('#panel-security') && await page.evaluate(() => window.__sameDocument === true));
    check('the address names the tab', page.url().endsWith('/app/settings#security'), page.url());
    check('two-factor is said to be off', (await page.textContent('#totp-status')).includes('Not enabled'));

    await Promise.all([page.waitForLoadState('load'), page.click('#totp-setup')]);
    await page.waitForSelector('#qrcode img');
    await audit(page);
    check('the QR code is drawn', (await page.getAttribute('#qrcode img', 'src') || '').startsWith('data:image/'));
    const uri = await page.getAttribute('#qrcode', 'data-uri');
    const secret = (uri.match(/^otpauth:\/\/totp\/TallowBrookNZ:kiri@example\.nz\?secret=([A-Z2-7]{32})&issuer=TallowBrookNZ$/) || [])[1];
    check('the set-up URI names the account and the issuer', !!secret, uri);
    await page.screenshot({ path: path.join(outDir, 'settings-2fa-setup.png'), fullPage: true });

    await page.fill('#totp_code', totp(secret));
    await Promise.all([page.waitForURL(/flash=flash\.totp_enabled/), page.click('#totp-activate')]);
    check('the page says two-factor is on', (await page.textContent('#flash-banner')).includes('Two-factor authentication enabled'));
    await page.click('#tab-security');
    check('the card shows Enabled', (await page.textContent('#totp-status')).includes('Enabled'));
    await audit(page);

    // A fresh browser signing in is asked for a code.
    const other = await launchChromium(path.join(tmp, 'other-profile'), { width: 1280, height: 900 });
    try {
      const p2 = other.pages()[0] || await other.newPage();
      await signIn(p2, cloud.url);
      check('a new browser is asked for the code', new URL(p2.url()).pathname === '/login/2fa', p2.url());
      await audit(p2);
    } finally {
      await other.close();
    }
  } finally {
    await context.close();
  }
}, {
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.proc.kill('SIGTERM'));
    cloud = await startCloud(tmp, smtp.port);
    defer(async () => {
      const done = new Promise((r) => cloud.proc.once('exit', r));
      cloud.proc.kill('SIGTERM');
      await done;
    });
  },
}));
