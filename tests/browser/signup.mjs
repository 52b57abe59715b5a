// Browser test of signing up on the cloud: the registration form's checklist ticks as the password
// grows, a mismatched confirmation stops the form with an alert, the form is sent, the mailed link
// (a real SMTP server on loopback receives it) opens a page whose button confirms the address, and
// the new owner signs in to /app/. The cloud is the built executable on SQLite. axe-core audits
// every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { audit, buildDir, check, launchChromium, outDir, runBrowserTest } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';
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

const isGreen = async (page, id) => (await page.getAttribute(`#${id}`, 'class')).includes('text-green');

let cloud;
process.exit(await runBrowserTest('signup', async ({ tmp }) => {
  const context = await launchChromium(path.join(tmp, 'signup-profile'), { width: 1280, height: 900 });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${cloud.url}/register`);
    await audit(page);
    await page.fill('#full_name', 'Jo Bloggs');
    await page.fill('#email', 'Jo@Example.NZ');

    await page.fill('#password', 'abcdefghij');
    check('ten small letters tick the length', await isGreen(page, 'r-len'));
    check('and the small letters', await isGreen(page, 'r-lower'));
    check('but not the capitals', !(await isGreen(page, 'r-upper')));
    check('no password tick for two classes', !(await page.isVisible('#password-tick')));
    await page.fill('#password', PASSWORD);
    check('the password tick at three classes', await page.isVisible('#password-tick'));
    check('the checklist keeps its words', (await page.textContent('#r-special')).includes('Special character'));

    await page.fill('#confirm_password', PASSWORD + 'x');
    check('a mismatch is said at once', (await page.textContent('#confirm-msg')).includes('Passwords do not match'));
    await page.check('#agree_terms');
    // The anti-spam script enables the button once its proof of work is found.
    await page.waitForFunction(() => document.getElementById('antispam-pow').value !== '', null, { timeout: 60000 });
    let alerted = '';
    page.once('dialog', async (d) => { alerted = d.message(); await d.dismiss(); });
    await page.click('#antispam-submit');
    await sleep(300);
    check('the mismatch alert stops the form', alerted === 'Passwords do not match.', alerted);
    check('still on the form', new URL(page.url()).pathname === '/register');

    await page.fill('#confirm_password', PASSWORD);
    check('the confirm tick when both match', await page.isVisible('#confirm-tick'));
    await page.screenshot({ path: path.join(outDir, 'signup-form.png'), fullPage: true });
    await Promise.all([page.waitForLoadState('load'), page.click('#antispam-submit')]);
    await page.waitForSelector('text=We sent a verification link to');
    await audit(page);
    check('the page names the address as stored', (await page.textContent('strong')) === 'jo@example.nz');

    let got = [];
    for (let i = 0; i < 1200 && got.length < 1; i++) { got = mails(tmp); await sleep(50); }
    check('one mail arrived', got.length === 1, String(got.length));
    check('its subject', /^Subject: Verify your email - TallowBrook/m.test(got[0] || ''));
    const token = (plainText(got[0] || '').match(/\/verify-email\/(\S+)/) || [])[1] || '';
    check('the mail carries the link', token.length === 44, token);

    await page.goto(`${cloud.url}/verify-email/${token}`);
    await audit(page);
    await Promise.all([page.waitForURL(/\/login\?flash=/), page.click('button:has-text("Verify email")')]);
    await audit(page);
    check('the address is confirmed', (await page.textContent('body')).includes('Email verified! Please log in.'));

    await page.fill('#email', 'jo@example.nz');
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
    check('signed in to the application', new URL(page.url()).pathname.startsWith('/app/'), page.url());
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
