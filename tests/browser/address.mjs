// Browser test of the address type-ahead on the new-property form in the cloud edition: typing
// "12 Que" offers the national address service's suggestions, picking one fills suburb and city,
// the council panel shows the capital value and fills the empty postcode, and the saved property
// holds the address id and, shortly after, the council's figures. The cloud is the built
// executable on SQLite with two rows of the national address list; LINZ (its building layer),
// the postal tools and the council layer are one loopback fake.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { audit, buildDir, check, cloudSignInOverHTTP, cloudSignUp, counts, launchChromium, outDir, startCloud } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function python(script, ...args) {
  const r = spawnSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}
const sql = (db, stmt) => python('import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); r=c.execute(sys.argv[2]).fetchone(); print("" if r is None else r[0])', db, stmt);

function startFake() {
  const proc = spawn(path.join(buildDir, 'src/council/fake_address_sources'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    proc.once('error', reject);
    readline.createInterface({ input: proc.stdout }).once('line', (origin) => resolve({ proc, origin }));
  });
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-address-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let browser, page;
try {
  const fake = await startFake();
  stops.push(async () => { const done = new Promise((r) => fake.proc.once('exit', r)); fake.proc.stdin.end(); await done; });
  const origin = fake.origin;
  const cloud = await startCloud(tmp, { env: { LINZ_API_KEY: 'browser-key', LINZ_ROOT_URL: `${origin}/linz`,
    NZPOST_API_ROOT: `${origin}/nzpost`, COUNCIL_LAYER_URLS: `wellington_city=${origin}/arcgis/wellington_city/query`,
    AUCKLAND_SEARCH_URL: `${origin}/auckland/search`, AUCKLAND_RATE_URL: `${origin}/auckland/properties` } });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  // The cloud's copy of the national address list (loaded outside the system), two rows of it.
  python("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.executemany(\"INSERT INTO linz_addresses (address_id, full_address, full_address_number, full_road_name, suburb_locality, town_city, territorial_authority, gd2000_xcoord, gd2000_ycoord) VALUES (?, ?, ?, 'Queen Street', 'Kelburn', 'Wellington', 'Wellington City', 174.77, -41.29)\", [(1001, '12 Queen Street, Kelburn, Wellington', '12'), (1002, '120 Queen Street, Kelburn, Wellington', '120')]); c.commit()",
    cloud.dbPath);
  const base = cloud.url;

  browser = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 900 });
  page = browser.pages()[0] || await browser.newPage();
  await cloudSignInOverHTTP(page, base, {}, { land: false });
  await page.goto(`${base}/app/properties/new`);
  await audit(page);

  await page.locator('#address_line1').pressSequentially('12 Que', { delay: 40 });
  const options = page.locator('#address-suggestions li');
  await options.first().waitFor({ state: 'visible', timeout: 10000 });
  const texts = await options.allTextContents();
  check('the suggestions come from the national address list', texts.some((t) => t === '12 Queen Street, Kelburn, Wellington'), texts.join(' | '));
  await audit(page);
  await options.filter({ hasText: /^12 Queen Street, Kelburn, Wellington$/ }).click();
  check('the address line is the pick\'s', (await page.inputValue('#address_line1')) === '12 Queen Street');
  check('suburb and city are filled', (await page.inputValue('#suburb')) === 'Kelburn' && (await page.inputValue('#city')) === 'Wellington');
  const panel = page.locator('#enrich-area #enrich-panel');
  await panel.waitFor({ state: 'visible', timeout: 10000 });
  const panelText = await panel.textContent();
  check('the council panel shows the capital value', panelText.includes('Capital value') && panelText.includes('$1,250,000'), panelText);
  check('the panel shows the land area', panelText.includes('650 m²'), panelText);
  await page.waitForFunction(() => document.getElementById('postcode').value !== '', null, { timeout: 5000 });
  check('the empty postcode is filled from the council record', (await page.inputValue('#postcode')) === '6012');
  check('the address id rides in the form', (await page.inputValue('#linz_address_id')) === '1001');
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'address-picked.png'), fullPage: true });

  await Promise.all([page.waitForURL(/\/app\/properties\?flash=/), page.click('#property-form button[type=submit]')]);
  check('the property is saved with the address id',
    sql(cloud.dbPath, "SELECT linz_address_id FROM properties WHERE address_line1 = '12 Queen Street'") === '1001');
  let cv = '';
  for (let i = 0; i < 300 && cv !== '125000000'; i++) {
    cv = sql(cloud.dbPath, "SELECT capital_value_cents FROM properties WHERE address_line1 = '12 Queen Street'");
    if (cv !== '125000000') await sleep(100);
  }
  check('the council figures reach the property', cv === '125000000', cv);
  // The shared registry is written just after the owner's property (a statement of its own, outside
  // the owner's scope), so it is waited for the same way.
  let reg = '';
  for (let i = 0; i < 100 && reg !== '125000000'; i++) {
    reg = sql(cloud.dbPath, 'SELECT capital_value_cents FROM property_registry WHERE linz_address_id = 1001');
    if (reg !== '125000000') await sleep(100);
  }
  check('and the shared registry', reg === '125000000', reg);
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'address-failure.png') }).catch(() => {});
} finally {
  if (browser) await browser.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
