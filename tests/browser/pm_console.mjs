// Browser test of the property manager's console on a phone-sized screen (390 px): the account is
// switched to a property manager's in its settings and signs in again, landing on the console home;
// the manager adds a landlord contact, adds a property and links it to the contact on its summary
// page, finds it in the portfolio and counted on the home page, sees a monthly tenancy's rent as set
// on the console's pages, records a job's cost and ticks a compliance item. Every page is checked
// by axe-core as it loads (harness.mjs).
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { EMAIL, PASSWORD, addProperty, addTenancy, addTenant, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('pm-console', async ({ page, context, base }) => {
  page.on('dialog', (d) => d.accept());
  await page.goto(`${base}/app/settings`);
  await Promise.all([page.waitForURL(/flash=flash\.pm_converted/), page.click('#pm-upgrade button[type=submit]')]);

  // Signing in again as the manager lands on the console home. Leave the settings page before
  // dropping the cookies: a request it still had in flight could otherwise bring the refreshed
  // session cookie back, and /login would then lead to the console.
  await page.waitForLoadState('networkidle');
  await page.goto('about:blank');
  await context.clearCookies();
  await page.goto(`${base}/login`);
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await Promise.all([page.waitForURL(/\/app\/pm\/$/), page.click('#antispam-submit')]);
  let home = await page.textContent('main');
  check('a new manager sees the getting-started checklist', home.includes('Getting started'), home);
  check('the four figures start at 0', ['Landlords', 'Properties', 'Tenancies', 'Listed'].every((l) => home.includes(`0${l}`)), home);

  // The home's "Add landlord" button leads to the new-contact form.
  const add = await page.getAttribute('main a:has-text("Add landlord")', 'href');
  check('the home offers "Add landlord"', add === '/app/pm/contacts/new', String(add));
  await page.goto(`${base}${add}`);
  await page.fill('#name', 'Smith, J');
  await page.fill('#email', 'smith@example.com');
  await Promise.all([page.waitForURL(/flash=flash\.contact_added$/), page.click('main form button[type=submit]')]);
  check('the contact page names the landlord', (await page.textContent('h1')).includes('Smith, J'));

  await addProperty(page, base, { line1: '12 Queen St', city: 'Auckland', postcode: '1010' });
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-cards a[href$="/summary"] >> nth=0')]);
  await page.selectOption('#contact_id', { label: 'Smith, J' });
  await Promise.all([page.waitForURL(/flash=flash\.contact_assigned$/), page.click('#pm-management form button[type=submit] >> nth=0')]);

  await page.goto(`${base}/app/pm/properties`);
  const portfolio = await page.textContent('main');
  check('the portfolio lists the property under its landlord', portfolio.includes('12 Queen St, Auckland') && portfolio.includes('Smith, J'),
    portfolio);
  await page.goto(`${base}/app/pm/`);
  home = await page.textContent('main');
  check('the home counts the landlord and the property', home.includes('1Landlords') && home.includes('1Properties'), home);
  check('the grid replaces the checklist', !home.includes('Getting started') && home.includes('Portfolio'), home);

  // Rent set a month: each console page shows it as set; a sum over tenancies is a week of each and
  // says so; amounts carry their cents.
  const start = isoDaysFromNowNZ(-3);
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann.leeandfamily@example.co.nz' });
  await addTenancy(page, base, { property: '12 Queen St, Auckland', tenant: 'Ann Lee', start, rent: '2500', frequency: 'monthly' });
  await page.goto(`${base}/app/pm/properties`);
  const listed = await page.textContent('main');
  check('the portfolio shows the rent as set', listed.includes('$2,500/mo') && !listed.includes('$576.92'), listed);
  await page.goto(`${base}/app/pm/rentroll`);
  const roll = await page.textContent('main');
  check('the rent roll shows the rent as set', roll.includes('$2,500/mo'), roll);
  check('the rent roll sums a week of each tenancy', roll.includes('$576.92 a week, all tenancies'), roll);
  check('the rent roll owes the first month with its cents', roll.includes('$2,500.00 owed'), roll);
  const csv = await page.evaluate(async () => Array.from(new Uint8Array(await (await fetch('/app/pm/rentroll.csv')).arrayBuffer())));
  const csvText = Buffer.from(csv.slice(3)).toString('utf8');
  check('the rent roll CSV starts with the byte-order mark', csv[0] === 0xef && csv[1] === 0xbb && csv[2] === 0xbf);
  check('the rent roll CSV has the rent as set and its period', csvText.includes(',2500.00,monthly,'), csvText);
  await page.goto(`${base}/app/pm/overview`);
  const overview = await page.textContent('main');
  check('the overview names the unit of its rent sum', overview.includes('$576.92Rent a week, all tenancies'), overview);

  // A job on the property, logged through the maintenance form, then its cost in the console.
  await page.goto(`${base}/app/maintenance/new`);
  await page.selectOption('#property_id', { label: '12 Queen St, Auckland' });
  await page.fill('#title', 'Leaking tap');
  await Promise.all([page.waitForURL(/flash=flash\.maintenance_created$/), page.click('button[form="maintenance-form"]')]);
  await page.goto(`${base}/app/pm/maintenance`);
  const row = page.locator('tr[data-job]', { hasText: 'Leaking tap' });
  await row.locator('summary').click();
  await row.locator('input[name=actual_cost]').fill('19.99');
  await Promise.all([page.waitForURL(/flash=flash\.saved$/), row.locator('button[type=submit]').click()]);
  await page.goto(`${base}/app/pm/maintenance?all=1`);
  const cost = await page.textContent('main');
  check('the job shows its recorded cost', cost.includes('$19.99'), cost);

  await page.goto(`${base}/app/pm/compliance`);
  const first = page.locator('li[data-item] >> nth=0');
  check('the checklist starts with the seven defaults', (await page.locator('li[data-item]').count()) === 7);
  await Promise.all([page.waitForURL(/flash=pm\.compliance\.flash_saved$/), first.locator('button[aria-pressed]').click()]);
  check('the first item is ticked', (await page.getAttribute('li[data-item] >> nth=0 >> button[aria-pressed]', 'aria-pressed')) === 'true');
  await page.screenshot({ path: path.join(outDir, 'pm-console.png'), fullPage: true });
}, { viewport: { width: 390, height: 844 }, signInOverHTTP: true }));
