// Browser test of the tenancy record as a landlord uses it: with a property and a tenant added
// through their forms, create a tenancy through the tenancy form, see it in the list with its
// status badge, then open its edit page and its timeline; then a monthly rent entered on a phone-sized
// screen is kept as entered. Debian's Chromium driven by
// playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenant, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('tenancies', async ({ page, base }) => {
  // A property and a tenant, each through its form.
  await addProperty(page, base, { line1: '12 Harbour View Rd', city: 'Wellington', postcode: '6011' });
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });

  // The tenancy form: started 14 days ago at $500 a week, nothing paid yet.
  await page.goto(`${base}/app/tenancies/new`);
  await page.selectOption('#property_id', { label: '12 Harbour View Rd, Wellington' });
  await page.selectOption('#tenant_id', { label: 'Ann Lee' });
  // An end before the start and an unreadable rent are refused with a message; the form keeps what was typed.
  await page.fill('#start_date', isoDaysFromNowNZ(-14));
  await page.fill('#end_date', isoDaysFromNowNZ(-20));
  await page.fill('#weekly_rent', '500');
  await Promise.all([page.waitForLoadState('load'), page.click('#tenancy-form button[type=submit]')]);
  check('an end before the start is refused by the end date',
    ((await page.textContent('#end_date-error')) || '').includes('before the start date') &&
    (await page.inputValue('#weekly_rent')) === '500' && (await page.inputValue('#start_date')) === isoDaysFromNowNZ(-14));
  await page.fill('#end_date', '');
  await page.fill('#weekly_rent', '99999999');
  await Promise.all([page.waitForLoadState('load'), page.click('#tenancy-form button[type=submit]')]);
  check('a rent out of range is refused by the rent',
    ((await page.textContent('#weekly_rent-error')) || '').includes('at most'));
  const listed = await (await page.request.get(`${base}/app/tenancies`)).text();
  check('nothing was written', !listed.includes('12 Harbour View Rd'));
  await page.fill('#weekly_rent', '500');
  await page.selectOption('#tenancy_type', 'periodic');
  await page.check('#tenant_insurance_required');
  check('ticking insurance shows its fields', await page.isVisible('#tenant_insurance_provider'));
  await page.fill('#tenant_insurance_provider', 'AA Insurance');
  await Promise.all([page.waitForURL(/\/app\/tenancies\?flash=flash\.tenancy_created/),
    page.click('#tenancy-form button[type=submit]')]);
  check('the list shows the created flash', (await page.content()).includes('Tenancy created'));
  const table = await page.textContent('table');
  check('the tenancy is in the list', table.includes('12 Harbour View Rd, Wellington') && table.includes('Ann Lee'), table);
  check('its rent reads $500/wk', table.includes('$500/wk'), table);
  check('its badge reads 14 days arrears', table.includes('14 days arrears'), table);
  const badge = await page.$('table span[title]');
  check('the badge tells the amount overdue', badge !== null && (await badge.getAttribute('title')) === '$1,000 Overdue');
  await page.screenshot({ path: path.join(outDir, 'tenancies-list.png') });

  // Its edit page keeps what was saved; its timeline lists the start.
  const id = (await page.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];
  await page.goto(`${base}/app/tenancies/${id}/edit`);
  check('the edit page shows the saved insurance', await page.inputValue('#tenant_insurance_provider') === 'AA Insurance');
  check('the edit page shows the rent', await page.inputValue('#weekly_rent') === '500.00');
  await page.click('#more-btn');
  check('the More menu opens', await page.isVisible('#more-menu'));
  await Promise.all([page.waitForURL(/\/timeline$/), page.click('a[href$="/timeline"]')]);
  check('the timeline shows the start', (await page.content()).includes('Tenancy started'));
  await page.screenshot({ path: path.join(outDir, 'tenancy-timeline.png'), fullPage: true });

  // A monthly rent as the landlord sets it, on a phone-sized screen: $2,500 a month is kept to the
  // cent (no weekly figure in between), on the list, the edit page, the rent summary and its CSV.
  await page.setViewportSize({ width: 390, height: 844 });
  await addProperty(page, base, { line1: '7 Kowhai Lane', city: 'Nelson', postcode: '7010' });
  await addTenant(page, base, { name: 'Mere Tane', email: 'mere@example.com' });
  await page.goto(`${base}/app/tenancies/new`);
  await page.selectOption('#property_id', { label: '7 Kowhai Lane, Nelson' });
  await page.selectOption('#tenant_id', { label: 'Mere Tane' });
  await page.fill('#start_date', isoDaysFromNowNZ(-1));
  await page.selectOption('#payment_frequency', 'monthly');
  await page.fill('#weekly_rent', '2500');
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_created/), page.click('#tenancy-form button[type=submit]')]);
  check('the list shows the monthly rent as entered', (await page.content()).includes('$2,500/mo'));
  const monthlyRow = await page.$('tr[data-href]:has-text("7 Kowhai Lane")');
  const monthlyID = (await monthlyRow.getAttribute('data-href')).split('/')[3];
  await page.goto(`${base}/app/tenancies/${monthlyID}/edit`);
  check('the edit page shows $2,500.00 a month', await page.inputValue('#weekly_rent') === '2500.00' &&
    await page.inputValue('#payment_frequency') === 'monthly');
  await page.goto(`${base}/app/tenancies/${monthlyID}/rent-summary`);
  const monthlySummary = await page.textContent('#rent-summary-card');
  check('the rent summary charges $2,500 for the month', monthlySummary.includes('$2,500/mo') &&
    (await page.textContent('#rent-periods')).includes('$2,500'), monthlySummary.slice(0, 400));
  const monthlyCSV = (await (await page.request.get(`${base}/app/tenancies/${monthlyID}/rent-summary.csv`)).body())
    .subarray(3).toString('utf8');
  check('the rent summary CSV says 2500.00', monthlyCSV.split('\n')[1].split(',')[1] === '2500.00', monthlyCSV);
  await page.screenshot({ path: path.join(outDir, 'tenancy-monthly-390.png'), fullPage: true });
}, { signInOverHTTP: true }));
