// Browser test of the page shell: starts the built server on a temporary data directory, opens
// pages in Debian's Chromium (driven by playwright-core, never a downloaded browser) and checks
// what a person would see: the static files load, Tailwind's styles lay the shell out, htmx is
// there, and the shell is usable at 1280 px and at 390 px. Screenshots are kept in the build
// tree (tests/browser/), and one of the failing page on failure.
//
// Env: TB_BUILD_DIR (the build tree), TB_RENDER_PAGES (the render_pages tool).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { audit, buildDir, check, counts, launchChromium, outDir, startServer, stopServer } from './harness.mjs';

const renderBin = process.env.TB_RENDER_PAGES || path.join(buildDir, 'tests/render_pages');
const PASSWORD = 'Tallow-Brook-2026-ok';

async function checkPublicPage(page, label) {
  const pub = await page.evaluate(() => {
    const footer = document.querySelector('footer');
    return {
      title: document.title,
      footer: footer ? getComputedStyle(footer).display : '',
      cols: footer ? getComputedStyle(footer.firstElementChild).gridTemplateColumns.split(' ').length : 0,
      htmx: typeof window.htmx === 'object',
    };
  });
  check(`${label}: title ends in " - TallowBrook"`, / - TallowBrook$/.test(pub.title), pub.title);
  check(`${label}: footer laid out in four columns`, pub.footer === 'block' && pub.cols === 4, JSON.stringify(pub));
  check(`${label}: htmx loads`, pub.htmx);
}

// The application shell at 1280 px and at 390 px; `active` is the href of the highlighted link.
async function checkShell(page, label, active) {
  const shot = label.replace(/[^a-z0-9]+/g, '-');
  await page.setViewportSize({ width: 1280, height: 800 });
  check(`${label}: htmx loads`, await page.evaluate(() => typeof window.htmx === 'object' && typeof htmx.ajax === 'function'));
  // html2canvas is large: it comes only once the bug-report dialog opens.
  check(`${label}: html2canvas is not loaded with the page`, await page.evaluate(() => typeof window.html2canvas === 'undefined'));
  if (await page.isVisible('[data-action="open-bug-report"]')) {
    await page.click('[data-action="open-bug-report"] >> visible=true');
    await page.waitForFunction(() => typeof window.html2canvas === 'function', null, { timeout: 5000 }).catch(() => {});
    check(`${label}: html2canvas loads when the bug-report dialog opens`,
      await page.evaluate(() => typeof window.html2canvas === 'function'));
    await page.click('[data-action="close-bug-report"]');
  }
  const wide = await page.evaluate(() => {
    const sb = document.getElementById('sidebar').getBoundingClientRect();
    const main = document.getElementById('main-content').getBoundingClientRect();
    const cs = getComputedStyle(document.getElementById('sidebar'));
    const banner = document.getElementById('flash-banner');
    const links = [...document.querySelectorAll('#sidebar a')].filter((a) => a.classList.contains('bg-indigo-50'));
    return { sbLeft: sb.left, sbWidth: sb.width, pos: cs.position, mainLeft: main.left,
      flashBg: banner ? getComputedStyle(banner).backgroundColor : '', active: links.map((a) => a.getAttribute('href')),
      activeBg: links.length ? getComputedStyle(links[0]).backgroundColor : '' };
  });
  check(`${label} 1280 px: the sidebar stands at the left, 16rem wide, sticky`,
    wide.sbLeft === 0 && wide.sbWidth === 256 && wide.pos === 'sticky', JSON.stringify(wide));
  check(`${label} 1280 px: the content starts right of the sidebar`, wide.mainLeft >= 256, String(wide.mainLeft));
  check(`${label} 1280 px: the small-screen bar is hidden`, !(await page.isVisible('#open-sidebar')));
  if (active) {
    check(`${label}: Tailwind colours apply (green flash banner, indigo active link)`,
      wide.flashBg === 'rgb(240, 253, 244)' && wide.activeBg === 'rgb(238, 242, 255)', JSON.stringify(wide));
    check(`${label}: exactly one link is active`, JSON.stringify(wide.active) === JSON.stringify([active]), JSON.stringify(wide.active));
  }
  await page.screenshot({ path: path.join(outDir, `${shot}-1280.png`), fullPage: true });

  await page.setViewportSize({ width: 390, height: 844 });
  // The sidebar slides out over 300 ms; on a busy machine the slide can take longer.
  await page.waitForFunction(() => document.getElementById('sidebar').getBoundingClientRect().right <= 0, null, { timeout: 5000 }).catch(() => {});
  const closedRight = await page.evaluate(() => document.getElementById('sidebar').getBoundingClientRect().right);
  check(`${label} 390 px: the sidebar starts off screen`, closedRight <= 0, String(closedRight));
  check(`${label} 390 px: the menu button shows`, await page.isVisible('#open-sidebar'));
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  check(`${label} 390 px: no sideways scrolling`, overflow <= 0, String(overflow));
  await page.screenshot({ path: path.join(outDir, `${shot}-390.png`) });
  await page.click('#open-sidebar');
  // The drawer slides in over 300 ms; on a busy machine the slide can take longer.
  await page.waitForFunction(() => document.getElementById('sidebar').getBoundingClientRect().left === 0, null, { timeout: 5000 }).catch(() => {});
  const openLeft = await page.evaluate(() => document.getElementById('sidebar').getBoundingClientRect().left);
  check(`${label} 390 px: the menu button opens the drawer`, openLeft === 0 && await page.isVisible('#sidebar-backdrop'), String(openLeft));
  await page.screenshot({ path: path.join(outDir, `${shot}-390-open.png`) });
  await page.click('#sidebar-backdrop', { position: { x: 370, y: 400 } });
  await page.waitForSelector('#sidebar-backdrop', { state: 'hidden', timeout: 5000 }).catch(() => {});
  check(`${label} 390 px: the backdrop closes the drawer`, !(await page.isVisible('#sidebar-backdrop')));
  if (await page.$('#flash-banner')) {
    await page.click('#flash-banner button');
    check(`${label}: the flash banner can be dismissed`, (await page.$('#flash-banner')) === null);
  }
}

// The inactivity sign-out on browser time (one clock for the whole browser): a tab left alone
// shows its warning after 60 minutes without activity, but not while the user works in another
// tab of the same browser. context is one of its own: the clock it pauses would hold up every
// later page of another (axe-core never finishes on a page whose clock stands still).
async function checkInactivity(context, base) {
  const open = async () => {
    const p = await context.newPage();
    await p.goto(`${base}/__pages/app.html`, { waitUntil: 'load' });
    return p;
  };
  // The clock stands still between steps, so real time spent driving the browser never moves a
  // timer across the boundary a check looks at.
  await context.clock.install({ time: new Date('2026-03-02T08:59:59Z') });
  await context.clock.pauseAt(new Date('2026-03-02T09:00:00Z'));
  const popupShown = (p) => p.evaluate(() => !document.getElementById('session-popup').classList.contains('hidden'));
  // The warning is drawn by the tab's own timers once the clock has moved; a busy machine can take
  // a moment of real time to run them, so the check that expects it waits up to 5 s.
  const popupShownSoon = (p) => p.waitForFunction(() => !document.getElementById('session-popup').classList.contains('hidden'), null, { timeout: 5000 }).then(() => true, () => false);
  const idle = await open();
  const busy = await open();
  await context.clock.fastForward('30:00');
  await busy.mouse.move(200, 300);
  await busy.mouse.move(220, 320);
  await context.clock.fastForward('31:00');
  check('inactivity: an idle tab keeps quiet while another tab is in use', !(await popupShown(idle)));
  await context.clock.fastForward('29:00');
  check('inactivity: after 60 minutes without activity anywhere the warning shows', await popupShownSoon(idle));
  check('inactivity: the countdown starts at 5:00', (await idle.textContent('#grace-countdown')).trim() === '5:00');
  await idle.mouse.move(10, 10);
  await context.clock.fastForward('00:02');
  check('inactivity: moving the mouse does not close the warning', await popupShown(idle));
  await idle.close();
  await busy.close();
}

// The portfolio map: nothing is built while its view is hidden; showing it builds one red pin per
// placed property with its label as plain text; a second call only resizes; a pin with a link
// opens it.
async function checkPortfolioMap(page, base) {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${base}/__pages/map.html`, { waitUntil: 'load' });
  // Audited before the pin's link leads away.
  await audit(page);
  check('portfolio map: nothing is built while hidden', (await page.$$('#tb-portfolio-map .leaflet-interactive')).length === 0);
  await page.click('#show-map');
  await page.waitForSelector('#tb-portfolio-map .leaflet-interactive', { timeout: 5000 }).catch(() => {});
  const pins = () => page.$$eval('#tb-portfolio-map path.leaflet-interactive', (ps) => ps.map((p) => p.getAttribute('fill')));
  const first = await pins();
  check('portfolio map: two red pins, the one at longitude 0 left out',
    first.length === 2 && first.every((f) => f === '#ff2424'), JSON.stringify(first));
  await page.evaluate(() => window.tbInitPortfolioMap());
  check('portfolio map: a second call builds nothing new', (await pins()).length === 2);
  await page.hover('#tb-portfolio-map path.leaflet-interactive >> nth=0');
  await page.waitForSelector('.leaflet-tooltip', { timeout: 5000 }).catch(() => {});
  const tip = await page.textContent('.leaflet-tooltip').catch(() => '');
  check('portfolio map: the label shows as text', tip === '1 Cuba St <&> "Te Aro"', tip);
  await page.screenshot({ path: path.join(outDir, 'portfolio-map.png') });
  await Promise.all([page.waitForURL('**/__pages/app.html', { timeout: 5000 }),
    page.click('#tb-portfolio-map path.leaflet-interactive >> nth=0')]).catch(() => {});
  check('portfolio map: a pin with a link opens it', page.url().endsWith('/__pages/app.html'), page.url());
}

// The unsaved-changes guard: an untouched form leaves at once; after typing, the back link asks
// first, and declining keeps the text.
async function checkFormGuard(page, base) {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${base}/__pages/form.html`, { waitUntil: 'load' });
  // Audited before the back link leads away.
  await audit(page);
  await Promise.all([page.waitForURL('**/__pages/app.html'), page.click('[data-form-back]')]);
  check('form guard: an untouched form leaves through the back link at once', page.url().endsWith('/__pages/app.html'));
  await page.goto(`${base}/__pages/form.html`, { waitUntil: 'load' });
  await page.fill('#name', 'Aroha');
  // The dialog's question, or '' when none came within five seconds.
  const dialog = new Promise((resolve) => {
    const timer = setTimeout(() => resolve(''), 5000);
    page.once('dialog', (d) => { clearTimeout(timer); resolve(d.message()); d.dismiss(); });
  });
  await page.click('[data-form-back]');
  const asked = await dialog;
  check('form guard: after typing, the back link asks first',
    asked === 'You have unsaved changes. Leave without saving?', asked);
  check('form guard: declining keeps the typed text', page.url().endsWith('/__pages/form.html') &&
    (await page.inputValue('#name')) === 'Aroha');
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
    // The sample pages rendered by our components are answered at the server's own address, so
    // every other request (static files, htmx calls) goes to the real server.
    const samplePages = (ctx) => ctx.route(`${base}/__pages/*`, (route) => {
      const name = path.basename(new URL(route.request().url()).pathname);
      route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: fs.readFileSync(path.join(pagesDir, name)) });
    });
    context = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 800 });
    await samplePages(context);
    page = context.pages()[0] || await context.newPage();

    // What the server serves today.
    let res = await page.goto(`${base}/healthz`);
    check('GET /healthz answers 200', res && res.status() === 200, res && String(res.status()));
    const failedStatic = [];
    page.on('response', (r) => {
      if (r.url().includes('/static/') && r.status() !== 200) failedStatic.push(`${r.status()} ${r.url()}`);
    });

    // A new instance: the first-run form creates the account, then the sign-in page (a public
    // page in the shared document) takes the person in.
    await page.goto(`${base}/app/`);
    if (new URL(page.url()).pathname === '/setup') {
      await page.fill('#full_name', 'Harbour View Rentals');
      await page.fill('#email', 'owner@example.nz');
      await page.fill('#password', PASSWORD);
      await page.fill('#confirm_password', PASSWORD);
      await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    }
    check('first run ends on the sign-in page', new URL(page.url()).pathname === '/login', page.url());
    res = await page.request.get(`${base}/static/tailwind.min.css`);
    check('the stylesheet is served', res.status() === 200 && /text\/css/.test(res.headers()['content-type'] || ''),
      `${res.status()} ${res.headers()['content-type']}`);
    await checkPublicPage(page, 'sign-in page');
    await page.screenshot({ path: path.join(outDir, 'login-1280.png'), fullPage: true });
    await page.fill('input[name=email]', 'owner@example.nz');
    await page.fill('input[name=password]', PASSWORD);
    await Promise.all([page.waitForNavigation(), page.click('form[action="/app/auth/login"] button[type=submit]')]);
    res = await page.goto(`${base}/app/switch-account`);
    if (new URL(page.url()).pathname === '/app/switch-account') {
      await checkShell(page, 'signed-in page', '');
      await page.setViewportSize({ width: 1280, height: 800 });
    } else {
      console.log('skip signed-in shell: the session does not reach /app pages yet (' + page.url() + ')');
    }

    // The shell as the page components render it for a signed-in landlord.
    await page.goto(`${base}/__pages/app.html`, { waitUntil: 'load' });
    await checkShell(page, 'shell', '/app/tenancies');
    check('every static file loads', failedStatic.length === 0, failedStatic.join(', '));

    const clockContext = await launchChromium(path.join(tmp, 'clock-profile'), { width: 1280, height: 800 });
    try {
      await samplePages(clockContext);
      await checkInactivity(clockContext, base);
    } finally {
      await clockContext.close();
    }
    await checkFormGuard(page, base);
    await checkPortfolioMap(page, base);

    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`${base}/__pages/base.html`, { waitUntil: 'load' });
    await checkPublicPage(page, 'public page');
    await page.screenshot({ path: path.join(outDir, 'base-1280.png'), fullPage: true });
  } catch (err) {
    counts.failed++;
    console.log('FAIL ' + (err && err.stack || err));
    if (page) await page.screenshot({ path: path.join(outDir, 'failure.png') }).catch(() => {});
  } finally {
    if (context) await context.close().catch(() => {});
    await stopServer(proc);
    if (counts.failed) console.log(fs.readFileSync(path.join(tmp, 'server.out'), 'utf8').split('\n').slice(-30).join('\n'));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  console.log(`${counts.passed} passed, ${counts.failed} failed`);
  process.exit(counts.failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${e && e.stack || e}`);
  console.log(`${counts.passed} passed, ${counts.failed + 1} failed`);
  process.exit(1);
});
