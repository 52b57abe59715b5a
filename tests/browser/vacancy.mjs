// Browser test of a vacancy in the cloud edition on a phone (390 px): a property manager takes the
// subdomain "acme", adds a landlord and a property, lists it on the summary page, opens its listing
// pack and sees it on the vacancies console; a visitor in a second browser finds it on the listings
// board and on the manager's own board, opens its page and asks for a viewing (the form posts to the host
// that shows it); the manager sees the enquiry in the pipeline, moves it on and books the
// viewing in the diary; with 51 listings the board goes a page at a time. A landlord then lists a
// property on its own form: the board shows it, unnamed, with a page of its own on the board's host.
// axe-core checks every page (harness.mjs).
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { addProperty, audit, auditAgain, check, cloudSignInOverHTTP, cloudSignUp, counts, flushRateLimits, launchChromium, outDir, startCloud,
  waitForMail }
  from './harness.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-vacancy-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let page;
let visitor;
try {
  const cloud = await startCloud(tmp);
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud, { fullName: 'Acme Manager' });
  const base = cloud.url;
  const viewport = { width: 390, height: 844 };
  const browser = await launchChromium(path.join(tmp, 'profile'), viewport);
  stops.push(() => browser.close());
  page = browser.pages()[0] || await browser.newPage();
  page.on('dialog', (d) => d.accept());
  await cloudSignInOverHTTP(page, base, {}, { land: false });

  // The account becomes a property manager's with its own subdomain.
  await page.goto(`${base}/app/settings`);
  await Promise.all([page.waitForURL(/flash=flash\.pm_converted/), page.click('#pm-upgrade button[type=submit]')]);
  await page.goto(`${base}/app/settings?tab=domain`);
  await page.fill('#subdomain', 'acme');
  await Promise.all([page.waitForURL(/flash=/), page.click('form[action="/app/settings/subdomain"] button[type=submit]')]);

  await page.goto(`${base}/app/pm/contacts/new`);
  await page.fill('#name', 'Smith, J');
  await page.fill('#email', 'smith@example.com');
  await Promise.all([page.waitForURL(/flash=flash\.contact_added$/), page.click('main form button[type=submit]')]);
  await addProperty(page, base, { line1: '12 Queen St', city: 'Auckland', postcode: '1010' });
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-cards a[href$="/summary"] >> nth=0')]);
  const summary = page.url();
  await page.selectOption('#contact_id', { label: 'Smith, J' });
  await Promise.all([page.waitForURL(/flash=flash\.contact_assigned$/), page.click('#pm-management form button[type=submit] >> nth=0')]);
  await page.selectOption('#listing_status', 'listed');
  await page.fill('#listing_asking_rent_cents', '650');
  await page.fill('#listing_description', 'Sunny two-bedroom flat near the park.');
  await Promise.all([page.waitForURL(/flash=flash\.listing_listed$/),
    page.click('#pm-management form[action$="/listing"] button[type=submit]')]);

  // The vacancies console shows it listed, with the manager's public board.
  await page.goto(`${base}/app/pm/vacancies`);
  const consoleText = await page.textContent('main');
  check('the vacancies console lists the property as listed', consoleText.includes('12 Queen St, Auckland') &&
    consoleText.includes('Listed') && consoleText.includes('$650/wk'), consoleText);
  check('the console links the public board',
    (await page.locator('a[href="https://acme.tallowbrook.test/vacancies"]').count()) === 1);
  await audit(page);
  await flushRateLimits(base);

  // The listing pack of the property: the Trade Me title and the download.
  const propertyPath = new URL(summary).pathname.replace(/\/summary$/, '');
  await page.goto(`${base}${propertyPath}/listing-pack`);
  check('the pack offers the Trade Me title', (await page.inputValue('#lp-tm-title')).includes('for rent in Auckland'));
  const zip = await page.request.get(`${base}${propertyPath}/listing-pack.zip`);
  check('the pack downloads as a ZIP archive', zip.status() === 200 && zip.headers()['content-type'] === 'application/zip',
    String(zip.status()));

  // A visitor, in a browser of their own, on the listings board and the listing's page.
  const board = `http://listings.tallowbrook.test:${cloud.port}`;
  const own = `http://acme.tallowbrook.test:${cloud.port}`;
  // The anti-spam proof of work needs the browser's cryptography, which a secure origin has.
  visitor = await launchChromium(path.join(tmp, 'visitor'), viewport, [`--unsafely-treat-insecure-origin-as-secure=${board},${own}`]);
  stops.push(() => visitor.close());
  const v = visitor.pages()[0] || await visitor.newPage();
  await v.goto(`${board}/`);
  const boardText = await v.textContent('main');
  check('the board lists the property', boardText.includes('1 property available') && boardText.includes('12 Queen St'), boardText);
  const link = await v.getAttribute('main a[href*="/rent/"]', 'href');
  check('the card leads to the manager\'s own host', link === 'https://acme.tallowbrook.test/rent/12-queen-st-auckland', link);
  await v.goto(`${own}/vacancies`);
  check('the manager\'s own board lists the property', (await v.textContent('main')).includes('12 Queen St'));
  check('its card leads to the listing page',
    (await v.getAttribute('main a[href*="/rent/"]', 'href')) === 'https://acme.tallowbrook.test/rent/12-queen-st-auckland');
  await audit(v);
  await v.goto(`${own}/rent/12-queen-st-auckland`);
  check('the page is titled with the address and the manager', (await v.title()) === '12 Queen St, Auckland - Acme Manager',
    await v.title());
  const action = await v.getAttribute('form[action$="/book"]', 'action');
  check('the viewing form posts to the host that shows it', action === '/rent/12-queen-st-auckland/book', action);
  await v.fill('#book-name', 'Ana');
  await v.fill('#book-email', 'ana@example.com');
  await v.fill('#book-preferred_date', '2030-03-14');
  await v.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
  await Promise.all([v.waitForURL(/flash=flash\.viewing_request_sent$/), v.click('#antispam-submit')]);
  check('the visitor is told the request was sent', (await v.textContent('main')).includes('Your viewing request has been sent.'));
  const mail = await waitForMail(cloud.smtp.box, (m) => m.subject.includes('Viewing request'));
  check('the manager is mailed', mail.subject === 'Viewing request: 12 Queen St, Auckland', mail.subject);

  // The manager's pipeline holds the enquiry; it moves on to "Viewing".
  await flushRateLimits(base);
  await page.goto(`${base}/app/pm/enquiries`);
  const card = page.locator('article', { hasText: 'Ana' });
  check('the enquiry is in the pipeline', (await card.count()) === 1);
  await Promise.all([page.waitForURL(/flash=flash\.pm_stage_updated$/), card.locator('select[name=stage]').selectOption('viewing')]);
  const chips = await page.textContent('main nav[aria-label="Stage"]');
  check('the chip counts it under Viewing', chips.includes('Viewing (1)'), chips);

  // The diary: the viewing booked for the enquirer.
  await flushRateLimits(base);
  await page.goto(`${base}/app/pm/viewings`);
  await Promise.all([page.waitForURL(/\/app\/pm\/viewings\/new$/), page.click('main a[href="/app/pm/viewings/new"] >> nth=0')]);
  await page.selectOption('#v-property', { label: '12 Queen St, Auckland' });
  await page.fill('#v-when', '2030-03-14T10:00');
  await page.fill('#v-name', 'Ana');
  await page.fill('#v-email', 'ana@example.com');
  await Promise.all([page.waitForURL(/\/app\/pm\/viewings\/[0-9a-f-]{36}\?flash=/), page.click('main form button[type=submit]')]);
  const detail = await page.textContent('main');
  check('the viewing is booked for 10am', detail.includes('Thu 14 Mar 2030, 10:00am') && detail.includes('30 min'), detail);
  await Promise.all([page.waitForURL(/flash=Viewing\+updated|flash=Viewing%20updated/), page.click('form[action$="/status/confirmed"] button')]);
  check('the viewing is confirmed', (await page.textContent('main')).includes('Confirmed'));
  await flushRateLimits(base);
  await page.goto(`${base}/app/pm/viewings`);
  check('the diary lists it as upcoming', (await page.textContent('main')).includes('Upcoming (1)'));
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'vacancy.png'), fullPage: true });

  // Fifty more listings (each property through the JSON API, then listed through its listing form):
  // the board counts all 51, shows 50 cards a page, and its page links work from the keyboard.
  await page.goto(summary);
  const csrf = await page.inputValue('#pm-management form[action$="/listing"] input[name=_csrf]');
  for (let i = 1; i <= 50; i++) {
    if (i % 20 === 0) await flushRateLimits(base);
    const created = await page.request.post(`${base}/properties`,
      { data: { address_line1: `Wharf Road ${String(i).padStart(2, '0')}`, city: 'Napier', postcode: '4110' } });
    if (created.status() !== 201) throw new Error(`POST /properties answered ${created.status()}: ${await created.text()}`);
    const { id } = await created.json();
    const listed = await page.request.post(`${base}/app/pm/properties/${id}/listing`,
      { form: { _csrf: csrf, listing_status: 'listed', listing_asking_rent_cents: '480' }, maxRedirects: 0 });
    if (listed.status() !== 303) throw new Error(`listing ${id} answered ${listed.status()}`);
  }
  await flushRateLimits(base);
  await v.goto(`${board}/`);
  await auditAgain(v);
  const cards = v.locator('#listings-cards > a');
  check('the board counts every listing', (await v.textContent('main')).includes('51 properties available'));
  check('the first page shows 50 cards', (await cards.count()) === 50, String(await cards.count()));
  check('the first page says which cards it shows', (await v.textContent('#listings-showing')).trim() === 'Showing 1-50 of 51');
  const next = v.getByRole('link', { name: 'Next page' });
  await next.focus();
  check('the next page link takes the keyboard focus', await next.evaluate((a) => a === document.activeElement));
  await Promise.all([v.waitForURL(/\/\?page=2$/), v.keyboard.press('Enter')]);
  await auditAgain(v);  // the same path as the first page, other cards and links
  const second = await cards.allTextContents();
  check('the second page holds the last card', second.length === 1 && second[0].includes('Wharf Road 50'), second.join(' | '));
  check('the second page says which card it shows', (await v.textContent('#listings-showing')).trim() === 'Showing 51-51 of 51');
  await v.screenshot({ path: path.join(outDir, 'vacancy-board-page-2.png'), fullPage: true });
  await Promise.all([v.waitForURL(/\/\?page=1$/), v.getByRole('link', { name: 'First page' }).click()]);
  check('the first page link leads back', (await cards.count()) === 50);

  // A landlord (no manager, no subdomain) lists a property on its own form, which promises the
  // listings site: the board shows it, unnamed, with a page of its own that takes applications.
  const LORD = { email: 'lana@example.com', password: 'Str0ng pass!', fullName: 'Lana Lord' };
  await cloudSignUp(cloud, LORD);
  const lord = await launchChromium(path.join(tmp, 'landlord'), viewport);
  stops.push(() => lord.close());
  const lp = lord.pages()[0] || await lord.newPage();
  await flushRateLimits(base);
  await cloudSignInOverHTTP(lp, base, LORD, { land: false });
  await addProperty(lp, base, { line1: '3 Kauri Lane', city: 'Nelson', postcode: '7010' });
  await Promise.all([lp.waitForURL(/\/summary$/), lp.click('#properties-cards a[href$="/summary"] >> nth=0')]);
  const lordProperty = /\/app\/properties\/([0-9a-f-]{36})\//.exec(lp.url())[1];
  await lp.goto(`${base}/app/properties/${lordProperty}/edit`);
  await audit(lp);
  check('the landlord\'s form promises the listings site',
    (await lp.textContent('main')).includes('free of charge on the TallowBrook listings site'));
  await lp.check('#listing_active');
  await lp.fill('#available_from', '2027-02-01');
  await lp.fill('#asking_rent', '520');
  await Promise.all([lp.waitForURL(/flash=flash\.property_updated/), lp.click('#property-form button[type=submit]')]);
  await lp.goto(`${base}/app/properties/${lordProperty}/summary`);
  await auditAgain(lp);
  check('the landlord\'s property page links its public listing',
    (await lp.getAttribute('#public-listing-link', 'href')) === 'https://listings.tallowbrook.test/rent/3-kauri-lane-nelson',
    await lp.locator('#summary-actions').innerHTML());
  await flushRateLimits(base);
  await v.goto(`${board}/`);
  await auditAgain(v);
  const firstCard = cards.first();
  check('the board counts the landlord\'s listing', (await v.textContent('main')).includes('52 properties available'));
  check('the landlord\'s dated listing comes first, unnamed', (await firstCard.textContent()).includes('3 Kauri Lane') &&
    (await firstCard.textContent()).includes('Private landlord') && !(await firstCard.textContent()).includes('Lana'),
    await firstCard.textContent());
  check('its card leads to its page on the board', (await firstCard.getAttribute('href')) ===
    'https://listings.tallowbrook.test/rent/3-kauri-lane-nelson', await firstCard.getAttribute('href'));
  await v.goto(`${board}/rent/3-kauri-lane-nelson`);
  await audit(v);
  check('the landlord\'s listing has its page', (await v.title()) === '3 Kauri Lane, Nelson - Private landlord' &&
    (await v.textContent('main')).includes('$520'), await v.title());
  check('the page takes applications, not viewing requests',
    (await v.getAttribute('a[href*="/apply/l/"]', 'href')) === 'https://apply.tallowbrook.test/apply/l/3-kauri-lane-nelson' &&
    (await v.locator('form[action$="/book"]').count()) === 0);
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'vacancy-failure.png') }).catch(() => {});
} finally {
  for (const fn of stops.reverse()) await fn().catch(() => {});
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
