// Browser test of the Trade Me listing in the cloud edition, against the loopback fake of the site.
// The operator loads the site's places from the console's Tools panel (after the browser's
// confirmation). A landlord adds a property through its form, connects the Trade Me account from
// the settings page's integrations card (through the site's authorisation and back to the
// callback), opens the property, follows the status card to the new-listing form, picks region,
// district and suburb (each picker filled by the one above it), publishes, sees the live card and
// withdraws the listing. The site returns the browser to https://tallowbrook.test/callback/trademe,
// which the browser cannot reach, so the fake sends it to the cloud's loopback address and the
// test hands the callback the connect step's cookies (set for the application's domain). axe-core
// audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { addProperty, audit, buildDir, check, cloudSignInOverHTTP, cloudSignUp, counts, flushRateLimits, freePort,
  launchChromium, operatorSignIn, outDir, startCloud } from './harness.mjs';

const PHONE = { width: 390, height: 844 };
const OPERATOR = 'ops@example.test';
const OPERATOR_PW = 'Console pass 9';

// The fake prints its base address, then serves until its stdin closes.
async function startTradeMe(callbackBase) {
  const proc = spawn(path.join(buildDir, 'src/trademe/fake_trademe'),
    ['tm-browser', 'tm secret&', 'https://tallowbrook.test/callback/trademe', callbackBase],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', () => reject(new Error('the fake of Trade Me did not start')));
  });
  return { proc, url: line.trim() };
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-trademe-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let browser, page;
try {
  const port = await freePort();
  const tm = await startTradeMe(`http://localhost:${port}`);
  stops.push(() => tm.proc.stdin.end());
  const cloud = await startCloud(tmp, { port, env: { TRADEME_CONSUMER_KEY: 'tm-browser', TRADEME_CONSUMER_SECRET: 'tm secret&',
    TRADEME_OAUTH_URL: tm.url, TRADEME_API_URL: `${tm.url}/v1`, TRADEME_WEB_URL: `${tm.url}/web`,
    OVERLORD_SEED_EMAIL: OPERATOR, OVERLORD_SEED_PASSWORD: OPERATOR_PW } });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const base = cloud.url;

  // The operator loads the places.
  const ops = await launchChromium(path.join(tmp, 'operator-profile'), PHONE);
  try {
    const op = ops.pages()[0] || await ops.newPage();
    await operatorSignIn(op, base, OPERATOR, OPERATOR_PW);
    await audit(op);
    let asked = '';
    op.once('dialog', (d) => { asked = d.message(); d.accept(); });
    await Promise.all([op.waitForURL(/\/overlord\/\?flash=/),
      op.click('form[action="/overlord/trademe/seed-locations"] button')]);
    check('the reload asks first', asked.startsWith('Fetch TradeMe Localities API and reload trademe_locations?'), asked);
    check('the reload reports its rows', (await op.textContent('body')).includes('Seeded 1 TradeMe locations'));
    await audit(op);
  } finally {
    await ops.close();
  }

  await flushRateLimits(base);
  browser = await launchChromium(path.join(tmp, 'profile'), PHONE);
  page = browser.pages()[0] || await browser.newPage();
  let flow = '';
  await browser.route(`${base}/app/settings/integrations/trademe/connect`, async (route) => {
    const started = await route.fetch({ maxRedirects: 0 });
    flow = started.headersArray().filter((h) => h.name.toLowerCase() === 'set-cookie')
      .map((h) => h.value.split(';')[0]).join('; ');
    await route.fulfill({ response: started });
  });
  await browser.route(new RegExp(`^${base}/callback/trademe\\?`), async (route) => {
    const headers = { ...route.request().headers() };
    headers.cookie = headers.cookie ? `${headers.cookie}; ${flow}` : flow;
    await route.continue({ headers });
  });

  await cloudSignInOverHTTP(page, base, {}, { land: false });
  await addProperty(page, base, { line1: '8 Kauri Lane', city: 'Wellington', postcode: '6011' });
  const propertyURL = await page.locator('a[href^="/app/properties/"][href$="/summary"]').first().getAttribute('href');

  await page.goto(`${base}/app/settings?tab=integrations#integrations`);
  await audit(page);
  await Promise.all([page.waitForURL(/\/app\/settings\?tab=integrations&flash=/, { timeout: 30000 }),
    page.click('a[href="/app/settings/integrations/trademe/connect"]')]);
  check('connected: the flash names the member', (await page.textContent('#flash-banner')).includes('Connected to TradeMe as Jo B'),
    page.url());
  check('connected: the card says so', (await page.textContent('main')).includes('Connected as Jo B'));
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'trademe-connected.png'), fullPage: true });

  await page.goto(`${base}${propertyURL}`);
  await page.waitForSelector('#trademe-status-card a:has-text("List on TradeMe")', { timeout: 30000 });
  await audit(page);
  await Promise.all([page.waitForURL(/\/trademe\/new$/), page.click('#trademe-status-card a:has-text("List on TradeMe")')]);
  await audit(page);
  await page.selectOption('#tm_region_id', { label: 'Wellington' });
  await page.waitForSelector('#tm_district_id option[value="11"]', { state: 'attached' });
  await page.selectOption('#tm_district_id', '11');
  await page.waitForSelector('#tm_suburb_id option[value="111"]', { state: 'attached' });
  await page.selectOption('#tm_suburb_id', '111');
  await page.fill('#tm_rent', '450');
  await page.fill('#tm_description', 'Sunny two-bedroom cottage close to town.');
  await audit(page);
  await Promise.all([page.waitForURL(/\/summary\?flash=flash\.trademe_listed/), page.click('button:has-text("Publish on TradeMe")')]);
  check('published: the flash gives the listing number',
    (await page.textContent('#flash-banner')).includes('Property listed on TradeMe (listing #987654)'));
  await page.waitForSelector('#trademe-status-card:has-text("Live on TradeMe")', { timeout: 30000 });
  check('published: the card links the live listing',
    (await page.getAttribute('#trademe-status-card a:has-text("View on TradeMe")', 'href')) === `${tm.url}/web/a/987654`);
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'trademe-live.png'), fullPage: true });

  await Promise.all([page.waitForURL(/flash=flash\.trademe_withdrawn$/), page.click('#trademe-status-card button:has-text("Withdraw listing")')]);
  check('withdrawn: the flash says so', (await page.textContent('#flash-banner')).includes('TradeMe listing withdrawn'));
  await page.waitForSelector('#trademe-status-card:has-text("Not listed on TradeMe")', { timeout: 30000 });
  await audit(page);
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'trademe-failure.png') }).catch(() => {});
} finally {
  if (browser) await browser.close();
  for (const stop of stops.reverse()) await stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
