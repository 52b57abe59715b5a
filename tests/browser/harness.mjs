// Shared pieces of the browser tests: pass/fail counting, the built server on a temporary data
// directory, Debian's Chromium (never a downloaded browser) and the first-run set-up and sign-in.
// Every page a test opens is checked as it loads: axe-core (critical and serious violations
// fail) and the browser console (any error, such as a refused script, fails).
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import path from 'node:path';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export const buildDir = process.env.TB_BUILD_DIR || 'build';
export const outDir = path.join(buildDir, 'tests/browser');
export const serverBin = path.join(buildDir, 'src/cmd/self_hosted/tallowbrook');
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
// extraEnv (port) -> settings of the server's environment, when a test needs some; binary: another
// copy of the executable (one the test lets replace itself).
export async function startServer(tmp, extraEnv = () => ({}), { binary = serverBin } = {}) {
  const dataDir = path.join(tmp, 'data');
  const port = await freePort();
  const log = fs.openSync(path.join(tmp, 'server.out'), 'a');
  const proc = spawn(binary, [], {
    // Update checks go to a closed loopback port, never to the real cloud.
    env: { ...process.env, TALLOWBROOK_DATA_DIR: dataDir, SH_PORT: String(port), TALLOWBROOK_REEXEC: '1',
      UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/latest.json', ...extraEnv(port) },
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

// ---- accessibility and console checks on every page ----

const audited = new Set();      // "path @ width" already audited
const pending = new Map();      // page -> the audit running on it

function pageLabel(page) {
  const u = new URL(page.url());
  return `${u.pathname} @ ${page.viewportSize() ? page.viewportSize().width : '?'} px`;
}

// Runs axe-core on the page as it is now; critical and serious violations fail the test. A page
// that navigates away meanwhile is audited when the next one loads.
async function runAudit(page) {
  if (page.isClosed() || !/^https?:/.test(page.url())) return;
  const label = pageLabel(page);
  if (audited.has(label)) return;
  audited.add(label);
  let timer;
  // A page whose clock a test has paused never lets axe finish: give up on it after a while.
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error('timed out: closed')), 20000); });
  try {
    await Promise.race([auditNow(page, label), timeout]);
  } catch (err) {
    audited.delete(label);
    const msg = String(err && err.message || err);
    if (!/destroyed|closed|navigat|detached/i.test(msg)) check(`axe-core runs on ${label}`, false, msg);
  } finally {
    clearTimeout(timer);
  }
}

async function auditNow(page, label) {
  {
    // Injected as a script of the test, not of the page, so the page's policy does not apply.
    if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(axeSource);
    const found = await page.evaluate(async () => {
      // A document that replaced the one axe went into (a navigation in between) has no axe.
      if (!window.axe) return null;
      const r = await window.axe.run(document, { resultTypes: ['violations'] });
      return r.violations.filter((v) => v.impact === 'critical' || v.impact === 'serious')
        .map((v) => `${v.impact} ${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
    });
    if (found === null) throw new Error('navigated during the audit');
    check(`axe-core: no critical or serious violation on ${label}`, found.length === 0, found.join('; '));
  }
}

// Audits the page now (tests call it where a page must be audited before they act on it).
export async function audit(page) {
  const prev = pending.get(page) || Promise.resolve();
  const next = prev.then(() => runAudit(page));
  pending.set(page, next);
  await next;
}

// Console errors a test provokes on purpose (a page taken offline), not counted while listed.
export const expectedConsoleErrors = new Set();

function watchPage(page) {
  page.on('console', (m) => {
    if (m.type() !== 'error' || [...expectedConsoleErrors].some((re) => re.test(m.text()))) return;
    check(`no console error on ${page.url()}`, false, m.text());
  });
  page.on('pageerror', (e) => check(`no script error on ${page.url()}`, false, String(e && e.message || e)));
  page.on('load', () => { audit(page).catch(() => {}); });
}

// A new, empty profile every run; the host name "tallowbrook" resolves to the server's address.
// The context watches every page it opens; closing it first finishes the audits under way.
export async function launchChromium(profileDir, viewport) {
  const context = await launchContext(profileDir, viewport);
  context.pages().forEach(watchPage);
  context.on('page', watchPage);
  const close = context.close.bind(context);
  context.close = async (...args) => {
    await Promise.all([...pending.values()].map((p) => p.catch(() => {})));
    return close(...args);
  };
  return context;
}

function launchContext(profileDir, viewport) {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    ignoreHTTPSErrors: true,
    viewport,
    // The instance's own CA is not installed in the test profile: without the flag the service
    // worker's script would fail to load (ignoreHTTPSErrors does not reach it).
    args: ['--ignore-certificate-errors', '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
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

// ---- the frame of a test and the records most tests need ----

// Runs one browser test: the server on a new temporary directory, Chromium on a new profile at
// `viewport`, the first account set up and signed in; then body({ page, context, base, port, tmp,
// defer }). A failure is counted and its page kept as <name>-failure.png. Teardown runs the
// deferred steps (last first), closes Chromium, stops the server and removes the directory.
// prepare(tmp, defer) -> the server's extra environment (as startServer takes it), for a test
// that must start something before the server. Resolves to the process's exit status.
export async function runBrowserTest(name, body, { viewport = { width: 1280, height: 900 }, prepare } = {}) {
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `tb-${name}-`));
  const deferred = [];
  const defer = (fn) => { deferred.push(fn); };
  let context;
  let page;
  let proc;
  try {
    const extraEnv = prepare ? await prepare(tmp, defer) : undefined;
    let port;
    ({ proc, port } = await startServer(tmp, extraEnv));
    const base = `https://tallowbrook:${port}`;
    context = await launchChromium(path.join(tmp, 'profile'), viewport);
    page = context.pages()[0] || await context.newPage();
    await setUp(page, base);
    await signIn(page);
    await body({ page, context, base, port, tmp, defer });
  } catch (e) {
    counts.failed++;
    console.log(`FAIL ${e.stack || e}`);
    if (page) await page.screenshot({ path: path.join(outDir, `${name}-failure.png`) }).catch(() => {});
  } finally {
    for (const fn of deferred.reverse()) await fn();
    if (context) await context.close();
    if (proc) await stopServer(proc);
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  console.log(`${counts.passed} passed, ${counts.failed} failed`);
  return counts.failed === 0 ? 0 : 1;
}

// A property through its form; ends on the list with the created flash.
export async function addProperty(page, base, { line1, city, postcode }) {
  await page.goto(`${base}/app/properties/new`);
  await page.fill('#address_line1', line1);
  await page.fill('#city', city);
  await page.fill('#postcode', postcode);
  await Promise.all([page.waitForURL(/flash=flash\.property_created/), page.click('#property-form button[type=submit]')]);
}

// A tenant through its form; ends on the list with the created flash.
export async function addTenant(page, base, { name, email }) {
  await page.goto(`${base}/app/tenants/new`);
  await page.fill('#full_name', name);
  await page.fill('#email', email);
  await Promise.all([page.waitForURL(/flash=flash\.tenant_created/), page.click('button[form="tenant-form"]')]);
}

// A tenancy through its form, the property and tenant chosen by their labels; ends on the list
// with the created flash.
export async function addTenancy(page, base, { property, tenant, start, rent, bond, type = 'periodic' }) {
  await page.goto(`${base}/app/tenancies/new`);
  await page.selectOption('#property_id', { label: property });
  if (await page.$('select#tenant_id')) {
    await page.selectOption('#tenant_id', { label: tenant });
  } else {
    // An owner with many tenants picks the primary tenant by search.
    await page.fill('#tenant_id', tenant);
    await page.getByRole('option', { name: new RegExp('^' + tenant.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')) }).click();
  }
  await page.fill('#start_date', start);
  await page.fill('#weekly_rent', rent);
  if (bond !== undefined) await page.fill('#bond_amount', bond);
  await page.selectOption('#tenancy_type', type);
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_created/), page.click('#tenancy-form button[type=submit]')]);
}

// A small RGB PNG with a colour gradient, written by hand.
export function pngFile(file, width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = y * (width * 3 + 1) + 1 + x * 3;
      raw[o] = (x * 255) / width;
      raw[o + 1] = (y * 255) / height;
      raw[o + 2] = 160;
    }
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

// The anti-spam fields a browser sends with a form of html (the cloud's sign-in page): the token
// and the solved proof of work; {} when the page has no token.
export function antispamFields(html) {
  const m = html.match(/id="antispam-tok" value="([^"]+)"/);
  if (!m) return {};
  const crypto = require('node:crypto');
  for (let n = 0; ; n++) {
    const d = crypto.createHash('sha256').update(`${m[1]}:${n}`).digest();
    if (d[0] === 0 && d[1] === 0) return { _tok: m[1], _pow: String(n) };
  }
}
