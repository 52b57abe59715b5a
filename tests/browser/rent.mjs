// Browser test of tenants and the rent ledger as a landlord uses them: add a tenant through the
// tenant form, a property through its form and a tenancy begun three weeks ago through the tenancy
// form; the tenancy's overview says it is in arrears, "View all" opens the rent summary, the rent
// adjustment gives a reduction notice, a utility recharge is drafted, and the tenant cannot be
// deactivated from its edit page while the tenancy runs. Debian's Chromium driven by
// playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('rent', async ({ page, base }) => {
  // A tenant through the tenant form; the form refuses a save without email or phone first.
  await page.goto(`${base}/app/tenants`);
  await Promise.all([page.waitForURL(/\/app\/tenants\/new$/), page.click('a[href="/app/tenants/new"]')]);
  await page.fill('#full_name', 'Ann Lee');
  let alerted = '';
  page.once('dialog', async (d) => { alerted = d.message(); await d.accept(); });
  await page.click('button[form="tenant-form"]');
  check('a tenant without email or phone is refused in the browser', alerted.includes('email address or phone'), alerted);
  await page.fill('#email', 'ann@example.com');
  await Promise.all([page.waitForURL(/flash=flash\.tenant_created/), page.click('button[form="tenant-form"]')]);
  check('the list shows the new tenant', (await page.textContent('#tenants-table')).includes('Ann Lee'));

  // A property, then a tenancy begun three weeks ago at $500 a week, nothing paid.
  await addProperty(page, base, { line1: '12 Harbour View Rd', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '12 Harbour View Rd, Wellington', tenant: 'Ann Lee',
    start: isoDaysFromNowNZ(-21), rent: '500' });

  // The overview from the list.
  await Promise.all([page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}$/), page.click('table tr[data-href]')]);
  const overview = await page.textContent('#tenancy-detail');
  check('the overview says In Arrears', overview.includes('In Arrears'), overview.slice(0, 400));
  check('the overview shows $1,500 owed for 21 days', overview.includes('$1,500') && overview.includes('Arrears (21 days)'));
  check('the overview has the twelve-month chart', (await page.$$('#rent-chart > div')).length === 12);
  await page.screenshot({ path: path.join(outDir, 'tenancy-overview.png'), fullPage: true });

  const overviewURL = page.url();
  await Promise.all([page.waitForURL(/\/rent-summary$/), page.click('#view-rent-summary')]);
  const summary = await page.textContent('#rent-summary-card');
  check('the rent summary lists four periods, the newest first',
    (await page.$$('#rent-periods tbody tr')).length === 4, summary.slice(0, 400));
  check('the rent summary shows the arrears', summary.includes('$1,500'));
  const csv = await page.getAttribute('a[href$="/rent-summary.csv"]', 'href');
  const download = await page.request.get(`${base}${csv}`);
  const bytes = await download.body();
  check('the CSV begins with the UTF-8 byte-order mark', bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf);
  check('the CSV downloads with its header', bytes.subarray(3).toString('utf8').startsWith('Due Date,Amount Due (NZD),'));
  await page.screenshot({ path: path.join(outDir, 'rent-summary.png'), fullPage: true });

  // More -> rent adjustment: a lower rent lifts the date minimum and gives a reduction notice.
  await page.goto(overviewURL);
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/\/rent-increase$/), page.click('#more-menu a[href$="/rent-increase"]')]);
  const increase = await page.textContent('main');
  check('no ISO date on the rent-increase page', !/\b\d{4}-\d\d-\d\d\b/.test(increase), increase.match(/\b\d{4}-\d\d-\d\d\b/));
  const min = await page.getAttribute('#effective-date-input', 'min');
  check('the effective date starts at the earliest date', min && (await page.inputValue('#effective-date-input')) === min);
  await page.fill('#rent-input', '450');
  check('a lower rent lifts the date minimum', (await page.getAttribute('#effective-date-input', 'min')) === null);
  check('and says a reduction can take any date', (await page.textContent('#date-hint')).includes('any date'));
  await page.fill('#effective-date-input', isoDaysFromNowNZ(7));
  await Promise.all([page.waitForLoadState('load'), page.click('button[form="rent-increase-form"]')]);
  check('Generate gives the reduction notice', (await page.textContent('#notice-letter')).includes('Notice of Rent Reduction'));
  await page.screenshot({ path: path.join(outDir, 'rent-reduction.png'), fullPage: true });

  // A utility recharge: two bills, saved as a draft; with no mail server the send keeps the draft.
  await page.goto(overviewURL + '/recharges');
  await Promise.all([page.waitForURL(/\/recharges\/new$/), page.click('a[href$="/recharges/new"]')]);
  await page.fill('#period_start', isoDaysFromNowNZ(-30));
  await page.fill('#period_end', isoDaysFromNowNZ(-1));
  const vendors = await page.$$('input[name="vendor"]');
  const amounts = await page.$$('input[name="amount"]');
  check('the form has six bill rows', vendors.length === 6 && amounts.length === 6);
  await vendors[0].fill('Watercare');
  await amounts[0].fill('10.00');
  await vendors[1].fill('Gas');
  await amounts[1].fill('20.55');
  await Promise.all([page.waitForURL(/flash=flash\.recharge_created/), page.click('#recharge-form button[type=submit]')]);
  check('the draft totals $30.55', (await page.textContent('#recharge-total')).trim() === '$30.55');
  await Promise.all([page.waitForURL(/flashErr=flash\.recharge_send_failed/), page.click('form[action$="/send"] button')]);
  check('without a mail server the recharge stays a draft', (await page.textContent('#recharge-status')).trim() === 'draft');
  await page.screenshot({ path: path.join(outDir, 'recharge-draft.png'), fullPage: true });

  // The tenant is on a running tenancy: no Deactivate, no Delete.
  await page.goto(`${base}/app/tenants`);
  await Promise.all([page.waitForURL(/\/edit$/), page.click('#tenants-table tr[data-href]')]);
  check('a tenant on a running tenancy is offered no Deactivate', (await page.$('form[action$="/deactivate"]')) === null);
  check('nor Delete', (await page.$('form[action$="/delete"]')) === null);
}, { signInOverHTTP: true }));
