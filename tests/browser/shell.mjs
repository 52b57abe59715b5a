// Browser test of the page shell: starts the built server on a temporary data directory, opens
// pages in Debian's Chromium (driven by playwright-core, never a downloaded browser) and checks
// what a person would see: the static files load, Tailwind's styles lay the shell out, htmx is
// there, and the shell is usable at 1280 px and at 390 px. Screenshots are kept in the build
// tree (tests/browser/), and one of the failing page on failure.
//
// Env: TB_BUILD_DIR (the build tree), TB_RENDER_PAGES (the render_pages tool).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const buildDir = process.env.TB_BUILD_DIR || 'build';
const serverBin = path.join(buildDir, 'src/cmd/self_hosted/tallowbrook');
const renderBin = process.env.TB_RENDER_PAGES || path.join(buildDir, 'tests/render_pages');
const outDir = path.join(buildDir, 'tests/browser');
const ADDR = '127.0.1.120';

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

function get(port, ca, urlPath) {
  return new Promise((resolve) => {
    const req = https.get({ host: ADDR, port, servername: 'tallowbrook', path: urlPath, ca, headers: { Host: `tallowbrook:${port}` } },
      (res) => {
        let body = '';
        res.on('data', (c) => { body += c; });
        res.on('end', () => resolve({ status: res.statusCode, body }));
      });
    req.on('error', () => resolve({ status: 0, body: '' }));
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
    if (fs.existsSync(caFile)) {
      const r = await get(port, fs.readFileSync(caFile), '/healthz');
      if (r.status > 0) return { proc, port, caFile };
    }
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

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-browser-'));
  const pagesDir = path.join(tmp, 'pages');
  fs.mkdirSync(pagesDir);
  execFileSync(renderBin, [pagesDir]);

  const { proc, port } = await startServer(tmp);
  const base = `https://tallowbrook:${port}`;
  let context;
  let page;
  try {
    // A new, empty profile every run; the local CA's certificate is the only one met here.
    context = await chromium.launchPersistentContext(path.join(tmp, 'profile'), {
      executablePath: '/usr/bin/chromium',
      headless: true,
      ignoreHTTPSErrors: true,
      viewport: { width: 1280, height: 800 },
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--host-resolver-rules=MAP tallowbrook ${ADDR}`],
    });
    // The sample pages rendered by our components are answered at the server's own address, so
    // every other request (static files, htmx calls) goes to the real server.
    await context.route(`${base}/__pages/*`, (route) => {
      const name = path.basename(new URL(route.request().url()).pathname);
      route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: fs.readFileSync(path.join(pagesDir, name)) });
    });
    page = context.pages()[0] || await context.newPage();

    // What the server serves today.
    let res = await page.goto(`${base}/healthz`);
    check('GET /healthz answers 200', res && res.status() === 200, res && String(res.status()));
    res = await page.goto(`${base}/static/tailwind.min.css`);
    check('the stylesheet is served', res && res.status() === 200 && /text\/css/.test(res.headers()['content-type'] || ''),
      res ? `${res.status()} ${res.headers()['content-type']}` : 'no response');

    // The signed-in shell, wide.
    const failedStatic = [];
    page.on('response', (r) => {
      if (r.url().includes('/static/') && r.status() !== 200) failedStatic.push(`${r.status()} ${r.url()}`);
    });
    await page.goto(`${base}/__pages/app.html`, { waitUntil: 'load' });
    check('every static file of the shell loads', failedStatic.length === 0, failedStatic.join(', '));
    check('htmx loads', await page.evaluate(() => typeof window.htmx === 'object' && typeof htmx.ajax === 'function'));
    check('html2canvas loads', await page.evaluate(() => typeof window.html2canvas === 'function'));
    const wide = await page.evaluate(() => {
      const sb = document.getElementById('sidebar').getBoundingClientRect();
      const main = document.getElementById('main-content').getBoundingClientRect();
      const cs = getComputedStyle(document.getElementById('sidebar'));
      const flash = getComputedStyle(document.getElementById('flash-banner'));
      const active = [...document.querySelectorAll('#sidebar a')].filter((a) => a.classList.contains('bg-indigo-50'));
      return { sbLeft: sb.left, sbWidth: sb.width, pos: cs.position, mainLeft: main.left,
        flashBg: flash.backgroundColor, active: active.map((a) => a.getAttribute('href')),
        activeBg: active.length ? getComputedStyle(active[0]).backgroundColor : '' };
    });
    check('1280 px: the sidebar stands at the left, 16rem wide, sticky', wide.sbLeft === 0 && wide.sbWidth === 256 && wide.pos === 'sticky',
      JSON.stringify(wide));
    check('1280 px: the content starts right of the sidebar', wide.mainLeft >= 256, String(wide.mainLeft));
    check('Tailwind colours apply (green flash banner, indigo active link)',
      wide.flashBg === 'rgb(240, 253, 244)' && wide.activeBg === 'rgb(238, 242, 255)', JSON.stringify(wide));
    check('exactly the Tenancies link is active', JSON.stringify(wide.active) === '["/app/tenancies"]', JSON.stringify(wide.active));
    check('1280 px: the small-screen bar is hidden', !(await page.isVisible('button[onclick="openSidebar()"]')));
    await page.screenshot({ path: path.join(outDir, 'shell-1280.png'), fullPage: true });

    // The same shell on a phone: the sidebar is a drawer behind the menu button.
    await page.setViewportSize({ width: 390, height: 844 });
    const closedRight = await page.evaluate(() => document.getElementById('sidebar').getBoundingClientRect().right);
    check('390 px: the sidebar starts off screen', closedRight <= 0, String(closedRight));
    check('390 px: the menu button shows', await page.isVisible('button[onclick="openSidebar()"]'));
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    check('390 px: no sideways scrolling', overflow <= 0, String(overflow));
    await page.screenshot({ path: path.join(outDir, 'shell-390.png') });
    await page.click('button[onclick="openSidebar()"]');
    await page.waitForTimeout(400);  // the drawer slides in over 300 ms
    const openLeft = await page.evaluate(() => document.getElementById('sidebar').getBoundingClientRect().left);
    check('390 px: the menu button opens the drawer', openLeft === 0 && await page.isVisible('#sidebar-backdrop'), String(openLeft));
    await page.screenshot({ path: path.join(outDir, 'shell-390-open.png') });
    await page.click('#sidebar-backdrop', { position: { x: 370, y: 400 } });
    await page.waitForTimeout(400);
    check('390 px: the backdrop closes the drawer', !(await page.isVisible('#sidebar-backdrop')));
    await page.click('#flash-banner button');
    check('the flash banner can be dismissed', (await page.$('#flash-banner')) === null);

    // A public page.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`${base}/__pages/base.html`, { waitUntil: 'load' });
    const pub = await page.evaluate(() => ({
      footer: getComputedStyle(document.querySelector('footer')).display,
      cols: getComputedStyle(document.querySelector('footer > div')).gridTemplateColumns.split(' ').length,
    }));
    check('public page: footer laid out in four columns', pub.footer === 'block' && pub.cols === 4, JSON.stringify(pub));
    await page.screenshot({ path: path.join(outDir, 'base-1280.png'), fullPage: true });
  } catch (err) {
    failed++;
    console.log('FAIL ' + (err && err.stack || err));
    if (page) await page.screenshot({ path: path.join(outDir, 'failure.png') }).catch(() => {});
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
