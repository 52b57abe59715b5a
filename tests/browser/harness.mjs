// Shared pieces of the browser tests: pass/fail counting, the built server on a temporary data
// directory, Debian's Chromium (never a downloaded browser) and the first-run set-up and sign-in.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const buildDir = process.env.TB_BUILD_DIR || 'build';
export const outDir = path.join(buildDir, 'tests/browser');
const serverBin = path.join(buildDir, 'src/cmd/self_hosted/tallowbrook');
const ADDR = '127.0.1.120';
export const EMAIL = 'jo@example.com';
export const PASSWORD = 'Str0ng pass!';

export const counts = { passed: 0, failed: 0 };
export function check(name, ok, detail = '') {
  if (ok) {
    counts.passed++;
    console.log(`ok   ${name}`);
  } else {
    counts.failed++;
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

// Starts the built server on tmp/data, its output in tmp/server.out; resolves once /healthz answers.
export async function startServer(tmp) {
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

export async function stopServer(proc) {
  if (proc.exitCode !== null) return;
  const done = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), 15000);
  await done;
  clearTimeout(timer);
}

// A new, empty profile every run; the host name "tallowbrook" resolves to the server's address.
export function launchChromium(profileDir, viewport) {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    ignoreHTTPSErrors: true,
    viewport,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--host-resolver-rules=MAP tallowbrook ${ADDR}`],
  });
}

// The first account (EMAIL, PASSWORD) through the set-up page, which ends on the sign-in page.
export async function setUp(page, base) {
  await page.goto(`${base}/setup`);
  await page.fill('#full_name', 'Jo Bloggs');
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await page.fill('#confirm_password', PASSWORD);
  await Promise.all([page.waitForURL(/\/login/), page.click('button[type=submit]')]);
}

// Signs in through the form on the sign-in page, which lands on /app/.
export async function signIn(page) {
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await Promise.all([page.waitForURL(/\/app\//), page.click('#antispam-submit')]);
}

export function isoDaysFromNowNZ(days) {
  const nz = new Date(new Date().toLocaleString('en-US', { timeZone: 'Pacific/Auckland' }));
  nz.setDate(nz.getDate() + days);
  const pad = (n) => String(n).padStart(2, '0');
  return `${nz.getFullYear()}-${pad(nz.getMonth() + 1)}-${pad(nz.getDate())}`;
}
