// Browser test of viewing requests from the listings board's host in the cloud edition, on a phone
// (390 px): one property manager without a subdomain lists an Auckland flat, another with the
// subdomain "acme2" lists a Melbourne house; a visitor opens each listing on listings.tallowbrook.test
// and asks for a viewing at a day and time there. Each form posts to the host that shows it (which
// the page's form-action policy allows), each manager is mailed the request at the time asked for,
// finds it in the enquiry pipeline at that time in the property's zone, and books it into the diary
// from there, the form filled from the request. axe-core checks every page (harness.mjs).
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { audit, check, cloudSignInOverHTTP, cloudSignUp, counts, flushRateLimits, launchChromium, outDir, PASSWORD, startCloud,
  waitForMail } from './harness.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-viewing-requests-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let failurePage;
const viewport = { width: 390, height: 844 };

// A property manager's account with one listed property: converted to a manager (with a subdomain
// when one is given), a landlord contact, the property through its form (an Australian state's when
// one is given), then listed on its summary page.
async function listAsManager(page, base, { email, subdomain, line1, city, postcode, state }) {
  await cloudSignInOverHTTP(page, base, { email, password: PASSWORD }, { land: false });
  await page.goto(`${base}/app/settings`);
  await Promise.all([page.waitForURL(/flash=flash\.pm_converted/), page.click('#pm-upgrade button[type=submit]')]);
  if (subdomain) {
    await page.goto(`${base}/app/settings?tab=domain`);
    await page.fill('#subdomain', subdomain);
    await Promise.all([page.waitForURL(/flash=/), page.click('form[action="/app/settings/subdomain"] button[type=submit]')]);
  }
  await page.goto(`${base}/app/pm/contacts/new`);
  await page.fill('#name', 'Smith, J');
  await page.fill('#email', `smith.${subdomain || 'none'}@example.com`);
  await Promise.all([page.waitForURL(/flash=flash\.contact_added$/), page.click('main form button[type=submit]')]);
  await page.goto(`${base}/app/properties/new`);
  await page.fill('#address_line1', line1);
  await page.fill('#city', city);
  await page.fill('#postcode', postcode);
  if (state) {
    await page.fill('#country', 'AU');
    await page.selectOption('#state', state);
  }
  await Promise.all([page.waitForURL(/flash=flash\.property_created/), page.click('#property-form button[type=submit]')]);
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-cards a[href$="/summary"] >> nth=0')]);
  await page.selectOption('#contact_id', { label: 'Smith, J' });
  await Promise.all([page.waitForURL(/flash=flash\.contact_assigned$/), page.click('#pm-management form button[type=submit] >> nth=0')]);
  await page.selectOption('#listing_status', 'listed');
  await page.fill('#listing_asking_rent_cents', '650');
  await Promise.all([page.waitForURL(/flash=flash\.listing_listed$/),
    page.click('#pm-management form[action$="/listing"] button[type=submit]')]);
  await flushRateLimits(base);
}

try {
  const cloud = await startCloud(tmp);
  stops.push(() => cloud.stop());
  const base = cloud.url;
  const board = `http://listings.tallowbrook.test:${cloud.port}`;
  const managers = [
    { email: 'kiri@example.com', name: 'Kiri Manager', line1: '12 Queen St', city: 'Auckland', postcode: '1010',
      slug: '12-queen-st-auckland', visitor: 'Ana Visitor', visitorEmail: 'ana@example.com' },
    { email: 'acme@example.com', name: 'Acme Manager', subdomain: 'acme2', line1: '5 Collins St', city: 'Melbourne',
      postcode: '3000', state: 'VIC', slug: '5-collins-st-melbourne', visitor: 'Ben Visitor', visitorEmail: 'ben@example.com' },
  ];
  for (const m of managers) await cloudSignUp(cloud, { email: m.email, fullName: m.name });
  const contexts = [];
  for (const m of managers) {
    const context = await launchChromium(path.join(tmp, m.email), viewport);
    stops.push(() => context.close());
    const page = context.pages()[0] || await context.newPage();
    page.on('dialog', (d) => d.accept());
    failurePage = page;
    await listAsManager(page, base, m);
    contexts.push(page);
  }

  // A visitor on the listings board's host, for each listing: the form posts back to that host.
  // (The anti-spam proof of work needs the browser's cryptography, which a secure origin has.)
  const visitor = await launchChromium(path.join(tmp, 'visitor'), viewport, [`--unsafely-treat-insecure-origin-as-secure=${board}`]);
  stops.push(() => visitor.close());
  const v = visitor.pages()[0] || await visitor.newPage();
  failurePage = v;
  for (const m of managers) {
    await v.goto(`${board}/rent/${m.slug}`);
    await audit(v);
    check(`${m.line1}: the listing shows on the board's host with its viewing form`, (await v.title()).startsWith(`${m.line1}, ${m.city}`),
      await v.title());
    const action = await v.getAttribute('form[action$="/book"]', 'action');
    check(`${m.line1}: the form posts to the host that shows it`, action === `/rent/${m.slug}/book`, action);
    await v.fill('#book-name', m.visitor);
    await v.fill('#book-email', m.visitorEmail);
    await v.fill('#book-preferred_date', '2030-03-14');
    await v.fill('#book-preferred_time', '10:30');
    await v.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
    await Promise.all([v.waitForURL(/flash=flash\.viewing_request_sent$/), v.click('#antispam-submit')]);
    check(`${m.line1}: the visitor stays on the board's host and is told the request was sent`,
      v.url().startsWith(`${board}/rent/${m.slug}`) && (await v.textContent('main')).includes('Your viewing request has been sent.'),
      v.url());
    await audit(v);
    await flushRateLimits(base);
    const mail = await waitForMail(cloud.smtp.box, (x) => x.to.includes(m.email) && x.subject.includes('Viewing request'));
    check(`${m.line1}: the manager is mailed the time asked for`, mail.subject === `Viewing request: ${m.line1}, ${m.city}` &&
      mail.plain.includes('Thu 14 Mar 2030, 10:30am') && mail.plain.includes(m.visitor), `${mail.subject} ${mail.plain.slice(0, 400)}`);
    check(`${m.line1}: the mail greets the manager by name`, mail.plain.includes(`Hi ${m.name},`), mail.plain.slice(0, 400));
  }
  await v.screenshot({ path: path.join(outDir, 'viewing-requests-board.png'), fullPage: true });

  // Each manager finds the request in the pipeline at the time asked for, in the property's zone,
  // and books it into the diary from there.
  for (const [i, m] of managers.entries()) {
    const page = contexts[i];
    failurePage = page;
    await page.goto(`${base}/app/pm/enquiries`);
    await audit(page);
    const card = page.locator('article', { hasText: m.visitor });
    check(`${m.line1}: the enquiry is in the manager's pipeline`, (await card.count()) === 1);
    check(`${m.line1}: it shows the time asked for at the property`,
      (await card.textContent()).includes('Preferred viewing: Thu 14 Mar 2030, 10:30am'), await card.textContent());
    await Promise.all([page.waitForURL(/\/app\/pm\/viewings\/new\?enquiry=[0-9a-f-]{36}$/), card.locator('a:has-text("Book this viewing")').click()]);
    await audit(page);
    check(`${m.line1}: the diary's form starts from the request`, (await page.inputValue('#v-when')) === '2030-03-14T10:30' &&
      (await page.inputValue('#v-name')) === m.visitor && (await page.inputValue('#v-email')) === m.visitorEmail,
    `${await page.inputValue('#v-when')} ${await page.inputValue('#v-name')}`);
    await Promise.all([page.waitForURL(/\/app\/pm\/viewings\/[0-9a-f-]{36}\?flash=/), page.click('main form button[type=submit]')]);
    await audit(page);
    const detail = await page.textContent('main');
    check(`${m.line1}: the viewing is booked at that time`, detail.includes('Thu 14 Mar 2030, 10:30am') &&
      detail.includes(`${m.line1}, ${m.city}`), detail.slice(0, 400));
    await flushRateLimits(base);
    await page.screenshot({ path: path.join(outDir, `viewing-requests-diary-${i}.png`), fullPage: true });
  }
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (failurePage) await failurePage.screenshot({ path: path.join(outDir, 'viewing-requests-failure.png') }).catch(() => {});
} finally {
  for (const fn of stops.reverse()) await fn().catch(() => {});
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
