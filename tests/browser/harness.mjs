// Shared pieces of the browser tests: pass/fail counting, the built server on a temporary data
// directory, Debian's Chromium (never a downloaded browser) and the first-run set-up and sign-in.
// Every page a test opens is checked as it loads: axe-core (critical and serious violations
// fail) and no sideways scroll, at a phone's width and a desk's, and the browser console (any
// error, such as a refused script, fails).
//
// Env: TB_BUILD_DIR (the build tree).
import { execFile, execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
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
const migratedDbBin = path.join(buildDir, 'tests/migrated_db');
// Debian's headless build of Chromium: the same engine without the desktop browser around it,
// about a fifth less work a test than the full browser run headless. It does not hand
// --unsafely-treat-insecure-origin-as-secure on to its pages (the cloud's plain-HTTP hosts stay
// insecure there, without the cryptography their forms use), so a test that needs the switch
// runs in the full browser.
export const CHROMIUM = '/usr/bin/chromium-headless-shell';
export const CHROMIUM_FULL = '/usr/bin/chromium';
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

// A port free on host just now, for a server a test starts.
export function freePort(host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, host, () => {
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

// Writes a database migrated to the newest version at file, unless one is there already (a server
// started again on the same folder): a copy of the test databases' template (tests/migrated_db),
// since migrating a database from nothing is most of a server's start. The tests here are about
// the running application; the start-up tests begin from an empty data directory.
async function migratedDatabase(file) {
  if (fs.existsSync(file)) return;
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  await new Promise((resolve, reject) => execFile(migratedDbBin, [file], { env: { ...process.env, TB_BUILD_DIR: buildDir } },
    (err, _out, stderr) => (err ? reject(new Error(`migrated_db: ${err.message} ${stderr}`)) : resolve())));
}

// Starts the built server on tmp/data, its output in tmp/server.out; resolves once /healthz answers.
// extraEnv (port) -> settings of the server's environment, when a test needs some; binary: another
// copy of the executable (one the test lets replace itself).
export async function startServer(tmp, extraEnv = () => ({}), { binary = serverBin } = {}) {
  const dataDir = path.join(tmp, 'data');
  const [port] = await Promise.all([freePort(ADDR), migratedDatabase(path.join(dataDir, 'tallowbrook.db'))]);
  const log = fs.openSync(path.join(tmp, 'server.out'), 'a');
  const proc = spawn(binary, [], {
    // Update checks go to a closed loopback port, never to the real cloud.
    env: { ...process.env, TALLOWBROOK_DATA_DIR: dataDir, SH_PORT: String(port), TALLOWBROOK_REEXEC: '1',
      UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/latest.json', ...extraEnv(port) },
    stdio: ['ignore', log, log],
  });
  proc.tbLog = path.join(tmp, 'server.out');
  let exited = false;
  proc.on('exit', () => { exited = true; });
  const caFile = path.join(dataDir, 'certs/ca.crt');
  // A busy two-core machine can take well over 15 s to start a server.
  for (const end = Date.now() + 60000; Date.now() < end && !exited;) {
    if (fs.existsSync(caFile) && await healthy(port, fs.readFileSync(caFile))) return { proc, port };
    await sleep(50);
  }
  throw new Error('server did not become healthy:\n' + fs.readFileSync(path.join(tmp, 'server.out'), 'utf8'));
}

export async function stopServer(proc) {
  if (proc.exitCode === null) {
    const done = new Promise((r) => proc.once('exit', r));
    proc.kill('SIGTERM');
    const timer = setTimeout(() => proc.kill('SIGKILL'), 15000);
    await done;
    clearTimeout(timer);
  }
  checkNoNestedStoreCall(proc);
}

// A call into the Store from inside one of its scope functions is a fault of the code, whatever the
// page answered (a caller may log it and carry on): every browser test fails on the log line.
export function checkNoNestedStoreCall(proc) {
  if (!proc.tbLog || proc.tbLogChecked || !fs.existsSync(proc.tbLog)) return;
  proc.tbLogChecked = true;
  const lines = fs.readFileSync(proc.tbLog, 'utf8').split('\n').filter((l) => l.includes('called again from inside a scope function'));
  check('the server never called the Store from inside a scope function', lines.length === 0, lines.slice(0, 3).join('\n'));
}

// ---- accessibility and console checks on every page ----

const audited = new Set();      // "path @ width" already audited
const pending = new Map();      // page -> the audit running on it
const missed = [];              // { context, url, label } of audits a navigation cut off
let revisiting = false;         // the pages opened again to audit them (auditMissed)

function pageLabel(page) {
  const u = new URL(page.url());
  return `${u.pathname} @ ${page.viewportSize() ? page.viewportSize().width : '?'} px`;
}

// Runs axe-core on the page as it is now; critical and serious violations fail the test. A page
// that navigates away meanwhile is opened again and audited before its context closes
// (auditMissed).
async function runAudit(page) {
  if (page.isClosed() || !/^https?:/.test(page.url())) return;
  const label = pageLabel(page);
  const url = page.url();
  if (audited.has(label)) return;
  audited.add(label);
  let timer;
  // A page whose clock a test has paused never lets axe finish: give up on it after a while.
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error('timed out: closed')), 30000); });
  try {
    await Promise.race([auditNow(page, label).then(() => checkBothWidths(page, label)).then(() => collectLinks(page)), timeout]);
  } catch (err) {
    audited.delete(label);
    const msg = String(err && err.message || err);
    if (!/destroyed|closed|navigat|detached/i.test(msg)) check(`axe-core runs on ${label}`, false, msg);
    else if (!page.isClosed() && !revisiting) missed.push({ context: page.context(), url, label });
  } finally {
    clearTimeout(timer);
  }
}

// axe-core's critical and serious violations of the document (run in the page, axe injected);
// null when the document has no axe (it was replaced by a navigation in between).
async function axeViolations() {
  if (!window.axe) return null;
  // Every rule of axe-core 4 gives its violations the rule's own impact, so a rule whose impact is
  // minor or moderate can never fail the audit: those rules are not run.
  const rules = {};
  for (const rule of (window.axe._audit && window.axe._audit.rules) || []) {
    if (rule.impact === 'minor' || rule.impact === 'moderate') rules[rule.id] = { enabled: false };
  }
  const r = await window.axe.run(document, { resultTypes: ['violations'], rules });
  return r.violations.filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .map((v) => `${v.impact} ${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
}

async function auditNow(page, label) {
  {
    // Injected as a script of the test, not of the page, so the page's policy does not apply.
    if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(axeSource);
    const found = await page.evaluate(axeViolations);
    if (found === null) throw new Error('navigated during the audit');
    check(`axe-core: no critical or serious violation on ${label}`, found.length === 0, found.join('; '));
  }
}

// ---- the width of a phone ----

export const PHONE_WIDTH = 390;

// What overflows the viewport in the document: its scrollWidth and, when wider than the viewport,
// the elements that stick out while their parent does not (where the overflow starts).
function measureWidth() {
  const vw = document.documentElement.clientWidth;
  const width = document.documentElement.scrollWidth;
  const culprits = [];
  if (width > vw) {
    const name = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') +
      (typeof e.className === 'string' && e.className.trim() ? '.' + e.className.trim().split(/\s+/).slice(0, 3).join('.') : '');
    // Content of a box that scrolls or clips it widens no page.
    const clipped = (e) => {
      for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
        if (getComputedStyle(a).overflowX !== 'visible') return true;
      }
      return false;
    };
    for (const e of document.body.querySelectorAll('*')) {
      const right = e.getBoundingClientRect().right + window.scrollX;
      const parent = e.parentElement;
      if (right > vw + 0.5 && parent && parent.getBoundingClientRect().right + window.scrollX <= vw + 0.5 && !clipped(e)) {
        culprits.push(`${name(e)} (${Math.round(right)} px)`);
        if (culprits.length === 4) break;
      }
    }
    // An absolutely placed element escapes a box that clips it unless that box is positioned.
    if (!culprits.length) {
      for (const e of document.body.querySelectorAll('*')) {
        if (getComputedStyle(e).position === 'absolute' && e.getBoundingClientRect().right + window.scrollX > vw + 0.5) {
          culprits.push(`${name(e)} (absolute, ${Math.round(e.getBoundingClientRect().right + window.scrollX)} px)`);
          if (culprits.length === 4) break;
        }
      }
    }
  }
  return { width, culprits };
}

// The page as it is now, without its scripts and frames, for laying it out again elsewhere.
function staticCopy() {
  const doc = document.documentElement.cloneNode(true);
  for (const e of doc.querySelectorAll('script, link[rel=preload], link[rel=modulepreload], meta[http-equiv]')) e.remove();
  for (const e of doc.querySelectorAll('iframe')) e.removeAttribute('src');
  // A menu the page's script opened sits where the script placed it for this width; a phone opens
  // it where its button is.
  for (const e of doc.querySelectorAll('[data-menu]')) e.classList.add('hidden');
  return '<!doctype html>' + doc.outerHTML;
}

export const DESK_WIDTH = 1280;

// browser and width -> its page where pages are laid out at that width (a promise: one layout at a
// time)
const otherWidthPages = new Map();
const staticFiles = new Map();  // URL -> { status, headers, body } of the static files the copies load

// A static file as the browser would get it (its host mapped to loopback as the browser maps it):
// { status, headers, body }, or null when it cannot be had.
function staticFile(url) {
  const u = new URL(url);
  const host = loopbackFor(u.hostname);
  if (!host) return Promise.resolve(null);
  const request = u.protocol === 'https:' ? https.request : http.request;
  return new Promise((resolve) => {
    const req = request({ host, port: u.port || (u.protocol === 'https:' ? 443 : 80), path: u.pathname + u.search, method: 'GET',
      servername: u.protocol === 'https:' ? u.hostname : undefined, rejectUnauthorized: false, headers: { Host: u.host } }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => {
        const headers = {};
        for (const k of ['content-type', 'cache-control']) if (res.headers[k]) headers[k] = String(res.headers[k]);
        resolve({ status: res.statusCode, headers, body: Buffer.concat(chunks) });
      });
      res.on('error', () => resolve(null));
    });
    req.on('error', () => resolve(null));
    req.setTimeout(30000, () => req.destroy(new Error('timed out')));
    req.end();
  });
}

// Every page is checked at a phone's width (PHONE_WIDTH) and a desk's (DESK_WIDTH): no sideways
// scroll (the document no wider than its viewport) and axe-core's critical and serious rules. The
// page is checked where it is shown; at the other width its document as it is now, without
// scripts, is laid out again in a page of its own (the browser's own style sheets and images) and
// checked there. A page shown wider than a phone is checked at a phone's width itself.
async function checkBothWidths(page, label) {
  const { width: vw } = page.viewportSize() || { width: 0 };
  const phone = vw && vw <= PHONE_WIDTH;
  if (vw) {
    const found = await page.evaluate(measureWidth);
    check(`${label.replace(/ @ .*/, '')} fits a ${vw} px ${phone ? 'phone' : 'screen'} (no sideways scroll)`, found.width <= vw,
      `${found.width} px wide: ${found.culprits.join(', ')}`);
  }
  // A page shown at a phone's width is laid out again at a desk's; one shown wider, at a phone's.
  const width = phone ? DESK_WIDTH : PHONE_WIDTH;
  const url = page.url();
  const html = await page.evaluate(staticCopy);
  // A navigation that began meanwhile (a click that submits a form) can have replaced the document
  // by a new one still loading: that copy is not the page. It is audited again from its address
  // once the page is back (auditMissed).
  const [ready, at] = await page.evaluate(() => [document.readyState, location.href]);
  if (ready !== 'complete' || at !== url || page.url() !== url) throw new Error('the page navigated while it was copied');
  const browser = page.context().browser();
  const cookies = await page.context().cookies();
  const key = `${width}`;
  let perBrowser = otherWidthPages.get(browser);
  if (!perBrowser) otherWidthPages.set(browser, perBrowser = new Map());
  const slot = perBrowser.get(key) || Promise.resolve();
  const run = slot.then(async (copy) => {
    if (!copy || copy.isClosed()) {
      copy = await (await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width, height: phone ? 900 : 844 } })).newPage();
    }
    await copy.context().clearCookies();
    if (cookies.length) await copy.context().addCookies(cookies);
    // The document comes from the copy; its style sheets and images from the server, once each (a
    // request more for each copy would count against the cloud's rate limits).
    await copy.route((u) => u.href === url, (route) => route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html }));
    await copy.route((u) => u.pathname.startsWith('/static/'), async (route) => {
      const at = route.request().url();
      let kept = staticFiles.get(at);
      if (!kept) {
        kept = await staticFile(at);
        if (kept && kept.status === 200) staticFiles.set(at, kept);
      }
      if (kept) await route.fulfill(kept);
      else await route.continue();
    });
    try {
      await copy.goto(url, { waitUntil: 'load' });
      const found = await copy.evaluate(measureWidth);
      await copy.evaluate(axeSource);
      const violations = await copy.evaluate(axeViolations);
      return { copy, found, violations };
    } finally {
      await copy.unrouteAll();
    }
  });
  perBrowser.set(key, run.then((r) => r.copy, () => null));
  const { found, violations } = await run;
  const path = label.replace(/ @ .*/, '');
  if (!phone) {
    check(`${path} fits a ${PHONE_WIDTH} px phone (no sideways scroll)`, found.width <= PHONE_WIDTH,
      `${found.width} px wide: ${found.culprits.join(', ')}`);
  } else {
    check(`${path} fits a ${DESK_WIDTH} px screen (no sideways scroll)`, found.width <= DESK_WIDTH,
      `${found.width} px wide: ${found.culprits.join(', ')}`);
  }
  if (violations !== null) {
    check(`axe-core: no critical or serious violation on ${path} @ ${width} px`, violations.length === 0, violations.join('; '));
  }
}

// ---- the links of every page ----

// The host a link names -> the loopback address that serves it (as Chromium's host rules map
// them); a link to any other host is never followed.
function loopbackFor(hostname) {
  if (hostname === 'tallowbrook') return ADDR;
  if (hostname === 'tallowbrook.test' || hostname.endsWith('.tallowbrook.test') || hostname === 'localhost') return '127.0.0.1';
  if (/^127\.\d+\.\d+\.\d+$/.test(hostname)) return hostname;
  return '';
}

// A link's route: its host and path with ids and numbers as placeholders (one link a route is
// followed).
function routeOf(u) {
  return u.host + u.pathname.replace(/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/gi, ':id')
    .replace(/\/[0-9a-f]{16,}(?=\/|$)/gi, '/:token').replace(/\/\d+(?=\/|$)/g, '/:n');
}

const linksToFollow = [];  // { url, from, context, cookies } of links found on the pages shown
const routesSeen = new Set();

// The same-host links of the page as it is now, each route once, for crawlLinks. Signing out is
// left to the journeys.
async function collectLinks(page) {
  if (page.isClosed()) return;
  const from = page.url();
  const hrefs = await page.evaluate(() => [...document.querySelectorAll('a[href]')].map((a) => a.href));
  const context = page.context();
  let cookies;
  for (const href of hrefs) {
    let u;
    try { u = new URL(href); } catch { continue; }
    if (!/^https?:$/.test(u.protocol) || !loopbackFor(u.hostname) || u.host !== new URL(from).host) continue;
    if (/(log|sign)[-_]?out|\/2fa\/recover/i.test(u.pathname) || u.pathname.startsWith('/static/')) continue;
    u.hash = '';
    const route = routeOf(u);
    if (routesSeen.has(route)) continue;
    routesSeen.add(route);
    if (!cookies) cookies = await context.cookies();
    linksToFollow.push({ url: u.href, from, context, cookies });
  }
}

// One request (a GET unless method says otherwise) as the context that found the link would send
// it (its cookies, no browser) ->
// { status, location, text }.
function getAs(url, cookies, method = 'GET') {
  const u = new URL(url);
  const cookie = cookies.filter((c) => {
    const d = (c.domain || '').replace(/^\./, '');
    return (u.hostname === d || ((c.domain || '').startsWith('.') && u.hostname.endsWith('.' + d))) &&
      u.pathname.startsWith(c.path || '/') && (!c.secure || u.protocol === 'https:');
  }).map((c) => `${c.name}=${c.value}`).join('; ');
  const request = u.protocol === 'https:' ? https.request : http.request;
  return new Promise((resolve) => {
    const req = request({ host: loopbackFor(u.hostname), port: u.port || (u.protocol === 'https:' ? 443 : 80), path: u.pathname + u.search,
      method, servername: u.protocol === 'https:' ? u.hostname : undefined, rejectUnauthorized: false,
      headers: { Host: u.host, Cookie: cookie, Accept: 'text/html' } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { if (text.length < 4e6) text += d; });
      res.on('end', () => resolve({ status: res.statusCode, location: res.headers.location || '', text }));
    });
    req.on('error', (e) => resolve({ status: `error ${e.message}`, location: '', text: '' }));
    req.setTimeout(30000, () => req.destroy(new Error('timed out')));
    req.end();
  });
}

// The last status of a GET, following redirects on the same host only.
async function follow(url, cookies) {
  for (let hops = 0; ; hops++) {
    const r = await getAs(url, cookies);
    const next = r.location ? new URL(r.location, url) : null;
    if (!(r.status >= 300 && r.status < 400) || !next || next.host !== new URL(url).host || hops === 5) return r.status;
    url = next.href;
  }
}

// No page links to a route that is missing (404), not built (501) or broken (500): every link
// collected so far is followed, as the account that saw it. A link that answers so is checked
// again on its page: one the page no longer shows (its record deleted since) is not counted. The
// cloud's rate limits are emptied (its test-only endpoint) when they answer 429: the walk is over.
export async function crawlLinks() {
  const mine = linksToFollow.splice(0);
  const bad = new Set([404, 500, 501]);
  const once = async (l) => {
    let status = await follow(l.url, l.cookies);
    if (status === 429) {
      await getAs(new URL(l.url).origin + '/testing/flush-rate-limits', [], 'POST');
      status = await follow(l.url, l.cookies);
    }
    return status;
  };
  for (let i = 0; i < mine.length; i += 8) {
    await Promise.all(mine.slice(i, i + 8).map(async (l) => {
      const status = await once(l);
      if (!bad.has(status)) return;
      const again = await getAs(l.from, l.cookies);
      if (again.status !== 200 || !again.text.includes(new URL(l.url).pathname)) return;
      check(`the link to ${new URL(l.url).pathname} on ${new URL(l.from).pathname} leads somewhere`, false, `answers ${status}`);
    }));
  }
}

// Audits the page now (tests call it where a page must be audited before they act on it).
export async function audit(page) {
  const prev = pending.get(page) || Promise.resolve();
  const next = prev.then(() => runAudit(page));
  pending.set(page, next);
  await next;
}

// Audits the page now even when its address was audited before, for a page whose content has
// changed since (a list grown long enough to show its page links).
export async function auditAgain(page) {
  await (pending.get(page) || Promise.resolve());
  audited.delete(pageLabel(page));
  await audit(page);
}

// The pages whose audit a navigation cut off (the walk moved on while axe-core ran), each opened
// again in a page of its own context and audited there; only those of the given context when one
// is named. A page that no longer answers (a one-time link used, a row deleted since) or answers
// with something other than HTML (a JSON endpoint the walk opened) is skipped, and one that now
// leads elsewhere is audited where it leads. Console messages of these late
// visits are not checked: the walk's own visit was.
export async function auditMissed(context) {
  for (let i = 0; i < missed.length;) {
    const m = missed[i];
    if (context && m.context !== context) { i++; continue; }
    missed.splice(i, 1);
    if (audited.has(m.label)) continue;
    let page;
    revisiting = true;
    try {
      page = await m.context.newPage();
      const res = await page.goto(m.url, { waitUntil: 'load' });
      if (res && res.ok() && /^text\/html/.test(res.headers()['content-type'] || '')) await audit(page);
    } catch {
      // the context has closed, or the page no longer loads
    } finally {
      if (page) await page.close().catch(() => {});
      revisiting = false;
    }
  }
}

// Console errors a test provokes on purpose (a page taken offline), not counted while listed.
export const expectedConsoleErrors = new Set();

function watchPage(page) {
  page.on('console', (m) => {
    if (revisiting || m.type() !== 'error' || [...expectedConsoleErrors].some((re) => re.test(m.text()))) return;
    check(`no console error on ${page.url()}`, false, m.text());
  });
  page.on('pageerror', (e) => { if (!revisiting) check(`no script error on ${page.url()}`, false, String(e && e.message || e)); });
  page.on('load', () => { audit(page).catch(() => {}); });
}

// A new, empty context (cookies, storage, cache) for every call; the host name "tallowbrook"
// resolves to the server's address and the cloud's hosts ("apply.tallowbrook.test" and the like)
// to the loopback address the cloud serves. The context watches every page it opens; closing it
// first finishes the audits under way. extraArgs: further Chromium switches. The contexts of one
// test that take the same switches are opened in one browser, started on the first call: a browser
// started for each person of a walk would cost its start and its own helper processes each time.
// profileDir names the person's context (each starts empty, so nothing is kept there).
export async function launchChromium(profileDir, viewport, extraArgs = []) {
  const context = await launchContext(viewport, extraArgs);
  context.pages().forEach(watchPage);
  context.on('page', watchPage);
  const close = context.close.bind(context);
  openContexts.add(context);
  context.close = async (...args) => {
    await Promise.all([...pending.values()].map((p) => p.catch(() => {})));
    await auditMissed(context);
    openContexts.delete(context);
    // The links are followed once the last person of the walk is done: their requests would count
    // against the rate limits of the steps still to come.
    if (openContexts.size === 0) await crawlLinks();
    return close(...args);
  };
  return context;
}

const browsers = new Map();  // executable and switches -> the browser started with them
const openContexts = new Set();  // the watched contexts not closed yet

async function launchContext(viewport, extraArgs = []) {
  const executablePath = extraArgs.some((a) => a.startsWith('--unsafely-treat-insecure-origin-as-secure')) ? CHROMIUM_FULL : CHROMIUM;
  // The instance's own CA is not installed in the test profile: without the flag the service
  // worker's script would fail to load (ignoreHTTPSErrors does not reach it).
  const args = ['--ignore-certificate-errors', '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--host-resolver-rules=MAP tallowbrook ${ADDR}, MAP tallowbrook.test 127.0.0.1, MAP *.tallowbrook.test 127.0.0.1`,
    ...extraArgs];
  const key = [executablePath, ...args].join('\n');
  if (!browsers.has(key)) browsers.set(key, chromium.launch({ executablePath, headless: true, args }));
  const browser = await browsers.get(key);
  return browser.newContext({ ignoreHTTPSErrors: true, viewport });
}

// Closes the browsers the test started (a test's end closes them too).
export async function closeBrowsers() {
  const all = [...browsers.values()];
  browsers.clear();
  for (const b of all) await b.then((x) => x.close(), () => {});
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

// The same two forms posted as a browser posts them, without one: the set-up page's, then the
// sign-in page's (its proof of work solved here); the signed-in cookies go into context, whose
// first page then opens wherever the test goes first. For a test whose pages under test come
// after sign-in (the set-up and sign-in pages are walked in the browser by others).
// A visitor that posts forms as a browser does, without one, keeping the cookies the answers set.
// request(options, onAnswer) is http.request or https.request; options: the connection's own
// (host, port, servername, ca), hostHeader: the Host the requests name. send(method, path, form)
// -> { status, location, text }; csrf() the current CSRF cookie; cookies(base) the cookies as a
// browser context takes them, with the attributes the server gave them (one without a Domain
// stays the host's own).
function formVisitor(request, options, hostHeader) {
  const jar = new Map();
  const send = (method, where, form) => new Promise((resolve, reject) => {
    const body = form ? new URLSearchParams(form).toString() : '';
    const headers = { Host: hostHeader, Cookie: [...jar.values()].map((c) => `${c.name}=${c.value}`).join('; ') };
    if (form) Object.assign(headers, { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) });
    const req = request({ ...options, path: where, method, headers }, (res) => {
      for (const c of res.headers['set-cookie'] || []) {
        const [pair, ...attrs] = c.split(';').map((x) => x.trim());
        const at = pair.indexOf('=');
        const name = pair.slice(0, at);
        const value = pair.slice(at + 1);
        const attr = (a) => (attrs.find((x) => x.toLowerCase().startsWith(a + '=')) || '').slice(a.length + 1);
        if (/^max-age=0$/im.test(attrs.join('\n')) || value === '') {
          jar.delete(name);
          continue;
        }
        const maxAge = Number(attr('max-age'));
        const sameSite = { strict: 'Strict', lax: 'Lax', none: 'None' }[attr('samesite').toLowerCase()];
        jar.set(name, { name, value, path: attr('path') || '/', httpOnly: attrs.some((x) => /^httponly$/i.test(x)),
          secure: attrs.some((x) => /^secure$/i.test(x)), ...(sameSite ? { sameSite } : {}),
          ...(maxAge > 0 ? { expires: Math.floor(Date.now() / 1000) + maxAge } : {}), domain: attr('domain') });
      }
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, location: res.headers.location || '', text }));
    });
    req.on('error', reject);
    req.end(body);
  });
  const csrf = () => (jar.get('tb_csrf') || {}).value || '';
  const cookies = (base) => [...jar.values()].map(({ domain, path: where, ...c }) =>
    (domain ? { ...c, domain, path: where } : { ...c, url: `${base}${where}` }));
  return { send, csrf, cookies, has: (name) => jar.has(name) };
}

export async function setUpAndSignInOverHTTP(context, base, port, ca) {
  const { send, csrf, cookies, has } = formVisitor(https.request, { host: ADDR, port, servername: 'tallowbrook', ca }, `tallowbrook:${port}`);
  const setup = await send('GET', '/setup');
  const made = await send('POST', '/setup', { full_name: 'Jo Bloggs', email: EMAIL, password: PASSWORD, confirm_password: PASSWORD,
    _csrf: csrf(), ...antispamFields(setup.text) });
  if (!/^\/login/.test(made.location)) throw new Error(`set-up: ${made.status} ${made.location} ${made.text.slice(0, 300)}`);
  const login = await send('GET', '/login');
  const signedIn = await send('POST', '/app/auth/login', { email: EMAIL, password: PASSWORD, _csrf: csrf(),
    ...antispamFields(login.text) });
  if (!has('tb_session') || !/^\/app\//.test(signedIn.location)) {
    throw new Error(`sign-in: ${signedIn.status} ${signedIn.location} ${signedIn.text.slice(0, 300)}`);
  }
  await context.addCookies(cookies(base));
}

// Signs in through the form on the sign-in page, which lands on /app/.
export async function signIn(page) {
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await Promise.all([page.waitForURL(/\/app\//), page.click('#antispam-submit')]);
}

export function isoDaysFromNowNZ(days) {
  return isoDaysFromNowIn('Pacific/Auckland', days);
}

// The date `days` from today in a time zone ('Australia/Sydney' for a tenancy in New South Wales).
export function isoDaysFromNowIn(timeZone, days) {
  const local = new Date(new Date().toLocaleString('en-US', { timeZone }));
  local.setDate(local.getDate() + days);
  const pad = (n) => String(n).padStart(2, '0');
  return `${local.getFullYear()}-${pad(local.getMonth() + 1)}-${pad(local.getDate())}`;
}

// ---- the frame of a test and the records most tests need ----

// Runs one browser test: the server on a new temporary directory, Chromium on a new profile at
// `viewport`, the first account set up and signed in; then body({ page, context, base, port, tmp,
// defer }). A failure is counted and its page kept as <name>-failure.png. Teardown runs the
// deferred steps (last first), closes Chromium, stops the server and removes the directory.
// prepare(tmp, defer) -> the server's extra environment (as startServer takes it), for a test
// that must start something before the server. selfHosted: false for a test of the cloud alone,
// which starts what it needs in prepare: no self-hosted server or browser is started for it, and
// body gets { tmp, defer }. signInOverHTTP: the account is set up and signed in by the forms
// posted without the browser (setUpAndSignInOverHTTP), for a test whose first step opens a page
// of its own. Resolves to the process's exit status.
export async function runBrowserTest(name, body, { viewport = { width: 1280, height: 900 }, prepare, selfHosted = true,
  signInOverHTTP = false } = {}) {
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `tb-${name}-`));
  const deferred = [];
  const defer = (fn) => { deferred.push(fn); };
  let context;
  let page;
  let proc;
  try {
    const extraEnv = prepare ? await prepare(tmp, defer) : undefined;
    if (selfHosted) {
      // The server and the browser start at the same time: neither needs the other to start.
      const [server, browser] = await Promise.allSettled([startServer(tmp, extraEnv),
        launchChromium(path.join(tmp, 'profile'), viewport)]);
      if (server.status === 'fulfilled') proc = server.value.proc;
      if (browser.status === 'fulfilled') context = browser.value;
      if (server.status === 'rejected') throw server.reason;
      if (browser.status === 'rejected') throw browser.reason;
      const { port } = server.value;
      const base = `https://tallowbrook:${port}`;
      if (signInOverHTTP) {
        await setUpAndSignInOverHTTP(context, base, port, fs.readFileSync(path.join(tmp, 'data/certs/ca.crt')));
        page = context.pages()[0] || await context.newPage();
      } else {
        page = context.pages()[0] || await context.newPage();
        await setUp(page, base);
        await signIn(page);
      }
      await body({ page, context, base, port, tmp, defer });
    } else {
      await body({ tmp, defer });
    }
  } catch (e) {
    counts.failed++;
    console.log(`FAIL ${e.stack || e}`);
    if (page) await page.screenshot({ path: path.join(outDir, `${name}-failure.png`) }).catch(() => {});
  } finally {
    // Before the test's own servers stop: the pages whose audit a navigation cut off, and the
    // links of every page shown.
    await Promise.all([...pending.values()].map((p) => p.catch(() => {})));
    await auditMissed();
    await crawlLinks();
    for (const fn of deferred.reverse()) await fn();
    if (context) await context.close();
    await closeBrowsers();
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

// A tenancy through its form, the property and tenant chosen by their labels, the rent an amount
// per period of `frequency`; ends on the list with the created flash.
export async function addTenancy(page, base, { property, tenant, start, rent, bond, type = 'periodic', frequency = 'weekly' }) {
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
  await page.selectOption('#payment_frequency', frequency);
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

// ---- the cloud edition: its server, its mail and its accounts ----

export const CLOUD_SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';

async function stopProcess(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  const done = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  await done;
}

// Debian's aiosmtpd on loopback, keeping every mail it accepts in the Maildir `box` (dir/box). It
// binds a port of the system's choosing itself and writes it to dir/smtp.port once it listens, so
// no other server can take the port between a pick and the bind.
const SMTP_SINK = `
import asyncio, os, sys
from aiosmtpd.smtp import SMTP
from aiosmtpd.handlers import Mailbox
box, port_file = sys.argv[1], sys.argv[2]
loop = asyncio.new_event_loop()
srv = loop.run_until_complete(loop.create_server(lambda: SMTP(Mailbox(box)), "127.0.0.1", 0))
with open(port_file + ".tmp", "w") as f:
    f.write(str(srv.sockets[0].getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
loop.run_forever()
`;

export async function startSMTP(dir) {
  const box = path.join(dir, 'box');
  const portFile = path.join(dir, 'smtp.port');
  fs.rmSync(portFile, { force: true });
  const proc = spawn('/usr/bin/python3', ['-c', SMTP_SINK, box, portFile], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  proc.stderr.on('data', (d) => { said += d; });
  for (let i = 0; i < 600 && proc.exitCode === null; i++) {
    if (fs.existsSync(portFile)) {
      const port = Number(fs.readFileSync(portFile, 'utf8'));
      // Stopped, the mails no step looked at are read too: every mail a test captures reads right.
      const stop = async () => {
        await stopProcess(proc);
        if (fs.existsSync(box)) mails(box);
      };
      return { proc, port, box, stop };
    }
    await sleep(50);
  }
  proc.kill('SIGKILL');
  throw new Error(`the SMTP server did not start${said ? ':\n' + said : ''}`);
}

// The text parts of a raw mail (the application sends them in base64), decoded: { plain, html },
// each part of its type joined.
function mailParts(raw) {
  const parts = { plain: [], html: [] };
  let headers = [];
  let inHeaders = true;
  let part = null;
  const flush = () => {
    if (!part) return;
    const body = part.lines.join('\n');
    parts[part.html ? 'html' : 'plain'].push(part.base64 ? Buffer.from(body.replace(/\s+/g, ''), 'base64').toString('utf8') : body);
    part = null;
  };
  for (const line of raw.split(/\r?\n/)) {
    if (inHeaders) {
      if (line !== '') { headers.push(line); continue; }
      const h = headers.join('\n');
      part = /^content-type:\s*text\//im.test(h) ? { base64: /^content-transfer-encoding:\s*base64/im.test(h),
        html: /^content-type:\s*text\/html/im.test(h), lines: [] } : null;
      inHeaders = false;
    } else if (line.startsWith('--')) {
      flush();
      headers = [];
      inHeaders = true;
    } else if (part) {
      part.lines.push(line);
    }
  }
  flush();
  return { plain: parts.plain.join('\n'), html: parts.html.join('\n') };
}

// A header's RFC 2047 encoded words (as the application writes them: UTF-8, B or Q) decoded.
function decodeHeader(v) {
  return v.replace(/\?=\s+=\?/g, '?==?').replace(/=\?utf-8\?([bq])\?([^?]*)\?=/gi, (_, enc, data) => (enc.toLowerCase() === 'b'
    ? Buffer.from(data, 'base64').toString('utf8')
    : Buffer.from(data.replace(/_/g, ' ').replace(/=([0-9a-f]{2})/gi, (m, h) => String.fromCharCode(parseInt(h, 16))), 'latin1').toString('utf8')));
}

const mailWordingBin = path.join(buildDir, 'tests/mail_wording');
// The mails that go to an address given without a name (the demo link asks for an address alone):
// they greet, naming nobody. Every other mail greets its reader by name.
const NAMELESS_MAILS = [/^Your TallowBrook demo link$/];
const wordingRead = new Set();  // the mail files whose wording was read

// Every mail a test receives reads right (tests/mail_wording.cpp): each link of its HTML in its
// plain-text part, a greeting that names its reader, no amount or name left empty in its subject or
// a sentence, no date written year-month-day and no hour or more written in minutes. Each mail is
// read once: when a test first looks at its box, or when its sink stops.
function checkWording(list) {
  const fresh = list.filter((m) => !wordingRead.has(m.file));
  if (!fresh.length) return;
  for (const m of fresh) wordingRead.add(m.file);
  const input = fresh.map((m) => JSON.stringify({ subject: m.subject, html: m.html, text: m.plain,
    nameless: NAMELESS_MAILS.some((re) => re.test(m.subject)) })).join('\n') + '\n';
  const answers = execFileSync(mailWordingBin, [], { input, encoding: 'utf8' }).trim().split('\n');
  fresh.forEach((m, i) => {
    const faults = JSON.parse(answers[i] || '["no answer from mail_wording"]');
    check(`the mail "${m.subject}" reads right`, faults.length === 0, faults.join('; '));
  });
}

// The mails in a Maildir: { to, subject, text, plain, html, raw } each, oldest first (text: the
// text parts joined, plain and html: each kind alone).
export function mails(box) {
  const out = [];
  for (const sub of ['new', 'cur']) {
    const d = path.join(box, sub);
    if (!fs.existsSync(d)) continue;
    for (const f of fs.readdirSync(d)) {
      const file = path.join(d, f);
      out.push({ at: fs.statSync(file).mtimeMs, file, raw: fs.readFileSync(file, 'utf8') });
    }
  }
  const list = out.sort((a, b) => a.at - b.at).map(({ raw, file }) => {
    const head = raw.split(/\r?\n\r?\n/, 1)[0].replace(/\r?\n[ \t]+/g, ' ');
    const header = (name) => (new RegExp(`^${name}:[ \\t]*(.*)$`, 'im').exec(head) || [])[1] || '';
    const { plain, html } = mailParts(raw);
    return { to: header('To'), subject: decodeHeader(header('Subject')), text: [plain, html].filter(Boolean).join('\n'), plain, html, raw, file };
  });
  checkWording(list);
  return list;
}

// The first mail in the Maildir that `match` accepts, once it has arrived.
export async function waitForMail(box, match, { timeout = 30000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const found = mails(box).find(match);
    if (found) return found;
    if (Date.now() > end) throw new Error(`no such mail arrived in ${box}`);
    await sleep(50);
  }
}

// The environment of a cloud that signs and stores documents: a signing key of its own (the
// cloud never makes one: the operator gives it) and the S3 test server (TB_TEST_S3_URL_FILE).
export function documentsEnv(tmp) {
  const keyPath = path.join(tmp, 'signing.key');
  const crypto = require('node:crypto');
  fs.writeFileSync(keyPath, `-----BEGIN ED25519 PRIVATE KEY-----\n${crypto.randomBytes(32).toString('base64')}\n-----END ED25519 PRIVATE KEY-----\n`,
    { mode: 0o600 });
  const s3 = fs.readFileSync(process.env.TB_TEST_S3_URL_FILE, 'utf8').trim();
  return { SIGNING_KEY_PATH: keyPath, AWS_S3_BUCKET: 'tallowbrook-test', AWS_REGION: 'ap-southeast-2',
    AWS_ACCESS_KEY_ID: 'S3RVER', AWS_SECRET_ACCESS_KEY: 'S3RVER', AWS_ENDPOINT_URL: s3 };
}

// The cloud edition: the built executable on SQLite (tmp/cloud.db), plain HTTP on 127.0.0.1 (at
// `port` when the test needs to know it first), its mail going to an SMTP sink of its own
// (cloud.smtp.box), `env` added to its environment; its output in tmp/cloud.out. Resolves once
// /healthz answers, to { proc, url, port, dbPath, smtp, stop }.
// A cloud node of this build writing to the log file `out`, with the environment envFor(port) on
// `port` (0: a free one). It is up once it has said it listens and its health check answers: before
// that an answer on the port may come from another test's server, which holds the port this one is
// about to fail to bind; a free port lost that way is picked again. `proc.tbPort` is the port.
export async function spawnCloud(out, envFor, { port = 0, host = '127.0.0.1' } = {}) {
  const log = fs.openSync(out, 'a');
  try {
    for (let attempt = 0; ; attempt++) {
      const p = port || await freePort(host);
      const from = fs.statSync(out).size;
      const proc = spawn(serverBin, [], { env: { ...process.env, ...envFor(p) }, stdio: ['ignore', log, log] });
      proc.tbLog = out;
      proc.tbPort = p;
      const written = () => fs.readFileSync(out, 'utf8').slice(from);
      for (const end = Date.now() + 60000; Date.now() < end && proc.exitCode === null;) {
        if (written().includes('msg=listening') &&
            await fetch(`http://${host}:${p}/healthz`).then((r) => r.ok, () => false)) return proc;
        await sleep(50);
      }
      await stopProcess(proc);
      if (port || attempt >= 4 || !written().includes('Address already in use'))
        throw new Error('the cloud did not start:\n' + fs.readFileSync(out, 'utf8'));
    }
  } finally {
    fs.closeSync(log);
  }
}

export async function startCloud(tmp, { env = {}, port } = {}) {
  // The mail sink starts while the database is made: the cloud needs the port it bound.
  const smtpStarting = startSMTP(tmp);
  smtpStarting.catch(() => {});
  let proc;
  let smtp;
  try {
    const dbPath = path.join(tmp, 'cloud.db');
    [smtp] = await Promise.all([smtpStarting, migratedDatabase(dbPath)]);
    const smtpPort = smtp.port;
    const out = path.join(tmp, 'cloud.out');
    proc = await spawnCloud(out, (p) => ({ APP_ENV: 'test', DATABASE_URL: `sqlite:${dbPath}`, SECRET_KEY: CLOUD_SECRET,
      APP_DOMAIN: 'tallowbrook.test', PORT: String(p), LISTEN_ADDRESS: '127.0.0.1', SMTP_HOST: '127.0.0.1',
      SMTP_PORT: String(smtpPort), SMTP_FROM: 'TallowBrook <mail@tallowbrook.test>', ...env }), { port: port || 0 });
    port = proc.tbPort;
    const url = `http://localhost:${port}`;
    const cloudProc = proc;
    const stop = async () => {
      await stopProcess(cloudProc);
      await smtp.stop();
      checkNoNestedStoreCall(cloudProc);
    };
    return { proc, url, port, dbPath, smtp, stop };
  } catch (e) {
    if (proc) await stopProcess(proc);
    await smtpStarting.then((smtp) => smtp.stop(), () => {});
    throw e;
  }
}

// An owner of the cloud made as a person makes one: registered through the owner API, the link of
// the verification mail followed and its button pressed. Ends with a verified account that
// cloudSignIn and cloudSession take; resolves to the owner's record as the API wrote it.
export async function cloudSignUp(cloud, { email = EMAIL, password = PASSWORD, fullName = 'Jo Bloggs' } = {}) {
  const r = await fetch(`${cloud.url}/owners`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, full_name: fullName, password }),
  });
  if (r.status !== 201) throw new Error(`registration of ${email}: ${r.status} ${await r.text()}`);
  const owner = await r.json();
  const to = owner.email.toLowerCase();
  const mail = await waitForMail(cloud.smtp.box, (m) => m.to.toLowerCase().includes(to) && /\/verify-email\/\S+/.test(m.text))
    .catch((e) => {
      // What the cloud said about its mail, for a failure seen only in a CI log.
      const said = fs.readFileSync(cloud.proc.tbLog, 'utf8').split('\n').filter((l) => /mail|smtp/i.test(l)).slice(-10);
      throw new Error(`${e.message}; the sink ${cloud.smtp.proc.exitCode === null ? 'is running' : `exited (${cloud.smtp.proc.exitCode})`}; ` +
        `the cloud's log on mail:\n${said.join('\n')}`);
    });
  const token = /\/verify-email\/(\S+)/.exec(mail.text)[1];
  const page = await fetch(`${cloud.url}/verify-email/${token}`);
  const pageText = await page.text();
  if (!pageText.includes(`/verify-email/${token}`)) throw new Error(`the verification page of ${email} offers no button`);
  // The button's form carries the page's CSRF token, as the browser sends it with the cookie.
  const csrf = (/name="_csrf" value="([0-9a-f]{64})"/.exec(pageText) || [])[1] || '';
  const v = await fetch(`${cloud.url}/verify-email/${token}`, {
    method: 'POST', redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Cookie: `tb_csrf=${csrf}` },
    body: `_csrf=${csrf}`,
  });
  if (v.status !== 303 || !(v.headers.get('location') || '').startsWith('/login?flash=')) {
    throw new Error(`verification of ${email}: ${v.status} ${v.headers.get('location')}`);
  }
  return owner;
}

// Signs in through the cloud's sign-in page in the browser (its script solves the anti-spam
// proof of work first); lands on /app/.
export async function cloudSignIn(page, url, { email = EMAIL, password = PASSWORD } = {}) {
  await page.goto(`${url}/login`);
  await page.fill('#email', email);
  await page.fill('#password', password);
  await page.waitForFunction(() => { const p = document.getElementById('antispam-pow'); return !p || p.value !== ''; }, null,
    { timeout: 60000 });
  await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
}

// Signs in through the cloud's form as a browser would, without one; the session and CSRF
// cookies' values, for a browser context to carry.
export async function cloudSession(url, { email = EMAIL, password = PASSWORD } = {}) {
  const login = await fetch(`${url}/login`);
  const csrf = login.headers.getSetCookie().map((c) => c.split(';')[0]).find((c) => c.startsWith('tb_csrf=')).slice(8);
  const spam = antispamFields(await login.text());
  const r = await fetch(`${url}/app/auth/login`, {
    method: 'POST', redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Cookie: `tb_csrf=${csrf}` },
    body: new URLSearchParams({ email, password, _csrf: csrf, ...spam }).toString(),
  });
  // The answer clears a host-only cookie first, then sets the session on the application's domain.
  const session = r.headers.getSetCookie().map((c) => c.split(';')[0]).filter((c) => c.startsWith('tb_session=') && c.length > 11).pop();
  if (!session) throw new Error(`cloud sign-in failed: ${r.status}`);
  return { session: session.slice(11), csrf, location: r.headers.get('location') || '' };
}

// Signs in through the cloud's form as cloudSignIn does, but without the browser (cloudSession):
// the session goes into the page's context, and the page opens where the form leads (/app/...),
// or nowhere with land: false. For a walk whose pages under test come after sign-in (the sign-in
// page itself is walked in the browser by others).
export async function cloudSignInOverHTTP(page, url, { email = EMAIL, password = PASSWORD } = {}, { land = true } = {}) {
  const { session, csrf, location } = await cloudSession(url, { email, password });
  if (!/^\/app\//.test(location)) throw new Error(`cloud sign-in of ${email} led to ${location}`);
  await page.context().addCookies([{ name: 'tb_session', value: session, url }, { name: 'tb_csrf', value: csrf, url }]);
  if (land) await page.goto(`${url}${location}`);
}

// The owner's 60 requests a minute go quickly in a test: the test cloud's limiters start afresh
// (a person would have taken longer).
export async function flushRateLimits(url) {
  const r = await fetch(`${url}/testing/flush-rate-limits`, { method: 'POST' });
  if (r.status !== 204) throw new Error(`flush-rate-limits: ${r.status}`);
}

// A visitor of the cloud's pages at base (http://HOST:PORT: localhost or a *.tallowbrook.test host,
// all served on loopback) without a browser: send(method, path, form) posts forms as a browser
// does, keeping the cookies the answers set (cookies() gives them as a browser context takes them).
function cloudVisitor(base) {
  const u = new URL(base);
  const v = formVisitor(http.request, { host: '127.0.0.1', port: u.port }, u.host);
  return { send: v.send, csrf: v.csrf, cookies: () => v.cookies(base) };
}

// An applicant's (or a tradesperson's) account on the apply site (apply: its base URL) made as a
// person makes one, without the browser: the sign-up form posted (its proof of work solved here),
// the mailed link's button pressed (the mail arrives in box), then the sign-in form posted with
// `next`. The signed-in cookies go into context; resolves to the path the sign-in leads to. For a
// walk whose pages under test come after sign-up (applicant.mjs and tradie_portal.mjs walk these
// forms in the browser).
export async function applicantSignUpOverHTTP(context, apply, box, { name, email, password, next = '' }) {
  const v = cloudVisitor(apply);
  const form = await v.send('GET', '/apply/register');
  let made = await v.send('POST', '/apply/auth/register', { _csrf: v.csrf(), ...antispamFields(form.text), full_name: name, email,
    password, confirm_password: password });
  if (made.status === 303) made = await v.send('GET', made.location);
  if (!made.text.includes('We sent a verification link to')) throw new Error(`sign-up of ${email}: ${made.status} ${made.text.slice(0, 300)}`);
  const to = email.toLowerCase();
  const mail = await waitForMail(box, (m) => m.to.toLowerCase().includes(to) && /apply\/verify-email\//.test(m.text), { timeout: 60000 });
  const link = (/https:\/\/apply\.tallowbrook\.test(\/apply\/verify-email\/[0-9a-f]{64})/.exec(mail.text) || [])[1];
  if (!link) throw new Error(`the verification mail of ${email} carries no link`);
  await v.send('GET', link);
  let verified = await v.send('POST', link, { _csrf: v.csrf() });
  if (verified.status === 303) verified = await v.send('GET', verified.location);
  if (!verified.text.includes('Your email has been verified!')) throw new Error(`verification of ${email}: ${verified.status} ${verified.text.slice(0, 300)}`);
  const login = await v.send('GET', next ? `/apply/login?next=${encodeURIComponent(next)}` : '/apply/login');
  const signedIn = await v.send('POST', '/apply/auth/login', { _csrf: v.csrf(), ...antispamFields(login.text), ...(next ? { next } : {}),
    email, password });
  if (signedIn.status !== 303 || !signedIn.location) throw new Error(`sign-in of ${email}: ${signedIn.status} ${signedIn.text.slice(0, 300)}`);
  await context.addCookies(v.cookies());
  return signedIn.location.replace(/^https?:\/\/[^/]+/, '');
}

// RFC 6238: HMAC-SHA1 over the 30-second step, six digits.
export function totp(secretBase32, when = Date.now()) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const ch of secretBase32.replace(/=+$/, '')) bits += alphabet.indexOf(ch).toString(2).padStart(5, '0');
  const key = Buffer.alloc(Math.floor(bits.length / 8));
  for (let i = 0; i < key.length; i++) key[i] = parseInt(bits.slice(i * 8, i * 8 + 8), 2);
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(when / 1000 / 30)));
  const mac = crypto.createHmac('sha1', key).update(counter).digest();
  const off = mac[mac.length - 1] & 0x0f;
  const n = (mac.readUInt32BE(off) & 0x7fffffff) % 1000000;
  return String(n).padStart(6, '0');
}

// The second-factor keys of the operators signed in by operatorSignIn, by e-mail.
export const operatorKeys = new Map();

// Signs an operator in through the console's pages: the password, then a code computed here, on
// the enrolment page (an operator without a second factor; its key is read off the page and kept
// in operatorKeys) or on the code step. A code whose step was already used is followed by the next
// step's. Ends on the dashboard; answers the key.
export async function operatorSignIn(page, base, email, password) {
  await page.goto(`${base}/overlord/login`);
  await audit(page);
  await page.fill('#email', email);
  await page.fill('#password', password);
  await Promise.all([page.waitForURL(/\/overlord\/login\/(2fa|enrol)$/), page.click('button[type="submit"]')]);
  await audit(page);
  if (page.url().endsWith('/enrol')) {
    operatorKeys.set(email, (await page.textContent('#totp-secret')).trim());
    check('the enrolment page draws the key as a QR code', await page.locator('#qrcode img').count() === 1);
  }
  const key = operatorKeys.get(email);
  if (!key) throw new Error(`no second-factor key known for ${email}`);
  for (const ahead of [0, 30000]) {
    await page.fill('#totp_code', totp(key, Date.now() + ahead));
    await Promise.all([page.waitForLoadState('load'), page.click('button[type="submit"]')]);
    if (/\/overlord\/$/.test(new URL(page.url()).pathname)) return key;
  }
  throw new Error(`the console refused the codes of ${email}: ${page.url()}`);
}
