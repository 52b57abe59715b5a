// Browser test of signing in and out on the self-hosted instance, whose application domain is the
// single-label host name "tallowbrook": the first account is made through the set-up page, the
// sign-in form is used as a person would, and after sign-out Chromium itself must hold no
// session or remembered-device cookie, on the host or on the domain. Debian's Chromium, driven
// by playwright-core (never a downloaded browser); screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const buildDir = process.env.TB_BUILD_DIR || 'build';
const serverBin = path.join(buildDir, 'src/cmd/self_hosted/tallowbrook');
const outDir = path.join(buildDir, 'tests/browser');
const ADDR = '127.0.1.120';
const EMAIL = 'jo@example.com';
const PASSWORD = 'Str0ng pass!';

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

const authCookies = (cookies) => cookies.filter((c) => c.name === 'tb_session' || c.name === 'tb_device')
  .map((c) => `${c.name}@${c.domain}`).sort();

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-signout-'));
  const { proc, port } = await startServer(tmp);
  const base = `https://tallowbrook:${port}`;
  let context;
  let page;
  try {
    context = await chromium.launchPersistentContext(path.join(tmp, 'profile'), {
      executablePath: '/usr/bin/chromium',
      headless: true,
      ignoreHTTPSErrors: true,
      viewport: { width: 1280, height: 800 },
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--host-resolver-rules=MAP tallowbrook ${ADDR}`],
    });
    page = context.pages()[0] || await context.newPage();

    // The first account, through the set-up page.
    await page.goto(`${base}/setup`);
    await page.fill('#full_name', 'Jo Bloggs');
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await page.fill('#confirm_password', PASSWORD);
    await Promise.all([page.waitForURL(/\/login/), page.click('button[type=submit]')]);
    check('set-up ends on the sign-in page', new URL(page.url()).pathname === '/login', page.url());

    // A wrong password first, then the right one, typed into the form.
    await page.fill('#email', EMAIL);
    await page.fill('#password', 'not the password');
    await Promise.all([page.waitForLoadState('load'), page.click('#antispam-submit')]);
    check('a wrong password shows the red message',
      (await page.textContent('[role=alert]') || '').includes('Invalid email or password'));
    await page.screenshot({ path: path.join(outDir, 'signin-error.png') });
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//), page.click('#antispam-submit')]);
    check('signing in lands on /app/', new URL(page.url()).pathname === '/app/', page.url());
    const signedIn = authCookies(await context.cookies(base));
    check('the browser holds the session and the remembered device',
      signedIn.some((c) => c.startsWith('tb_session@')) && signedIn.some((c) => c.startsWith('tb_device@')),
      JSON.stringify(signedIn));
    console.log(`     cookies after sign-in: ${JSON.stringify(signedIn)}`);

    // Still signed in: the sign-in page sends the browser on.
    await page.goto(`${base}/login`);
    check('the sign-in page sends a signed-in browser to /app/', new URL(page.url()).pathname === '/app/', page.url());

    // Sign-out, posted as the application's sign-out button does (with the CSRF token).
    await page.goto(`${base}/login?flash=x`).catch(() => {});
    await page.evaluate(() => {
      const token = (document.cookie.match(/(?:^|; )tb_csrf=([^;]+)/) || [])[1] || '';
      const f = document.createElement('form');
      f.method = 'POST';
      f.action = '/app/auth/logout';
      const i = document.createElement('input');
      i.type = 'hidden';
      i.name = '_csrf';
      i.value = token;
      f.appendChild(i);
      document.body.appendChild(f);
      f.submit();
    });
    await page.waitForURL(/\/login$/);
    const after = authCookies(await context.cookies(base));
    check('after sign-out Chromium holds no tb_session or tb_device on any domain', after.length === 0,
      JSON.stringify(after));
    check('after sign-out the sign-in page shows its form', await page.isVisible('#email'));
    await page.screenshot({ path: path.join(outDir, 'signed-out.png') });
  } catch (err) {
    failed++;
    console.log('FAIL ' + (err && err.stack || err));
    if (page) await page.screenshot({ path: path.join(outDir, 'signout-failure.png') }).catch(() => {});
  } finally {
    if (context) await context.close().catch(() => {});
    await stopServer(proc);
    if (failed) console.log(fs.readFileSync(path.join(tmp, 'server.out'), 'utf8').split('\n').slice(-30).join('\n'));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${e && e.stack || e}`);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
