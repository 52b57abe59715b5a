// Browser test of the landlord's home as a new landlord meets it: set-up and sign-in land on the
// dashboard with the getting-started checklist; "Skip for now" hides it; after a property, a
// tenant, a tenancy and its rent payment entered through the forms, the rent-status row reads
// "Received" and opens the tenancy overview; rent set monthly and fortnightly reads in its own
// period, a tenancy that starts later says when, a bond due later is not overdue, and the income
// panels name one period and agree; the recent activity lists the payment, and the
// sidebar opens the tasks hub and the calendar; with 54 properties the rent status list shows 50
// a page with links to the next. Debian's Chromium driven by playwright-core;
// screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, auditAgain, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('dashboard', async ({ page, base }) => {
  // Signing in landed here.
  check('sign-in lands on the dashboard', new URL(page.url()).pathname === '/app/', page.url());
  check('the page is the dashboard', (await page.textContent('h1')).trim() === 'Dashboard');
  const checklist = await page.textContent('#onboarding');
  check('the checklist shows with the account step ticked',
    checklist.includes('Welcome!') && (await page.$('#onboarding .line-through')) !== null, checklist);
  check('no reminders yet', (await page.textContent('body')).includes('No upcoming reminders.'));
  await page.screenshot({ path: path.join(outDir, 'dashboard-first.png'), fullPage: true });

  await Promise.all([page.waitForURL(/\/app\/$/), page.click('#onboarding button[type=submit]')]);
  check('"Skip for now" hides the checklist', (await page.$('#onboarding')) === null);

  // A tenancy begun two weeks ago at $500 a week and the two weeks' rent paid in.
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
  await addProperty(page, base, { line1: '12 Rata Street', city: 'Napier', postcode: '4110' });
  await page.goto(`${base}/app/`);
  const line = (await page.textContent('main')).replace(/\s+/g, ' ');
  check('one property is "1 property"', /(^|\D)1 property\b/.test(line) && !/(^|\D)1 properties/.test(line), line.slice(0, 600));
  await addTenancy(page, base, { property: '12 Rata Street, Napier', tenant: 'Ann Lee', start: isoDaysFromNowNZ(-14), rent: '500' });
  await page.goto(`${base}/app/transactions/new`);
  await page.fill('#txn_date', isoDaysFromNowNZ(-1));
  await page.fill('#description', 'Rent from Ann');
  await page.fill('#amount', '1000');
  await page.selectOption('#txn_type', 'CREDIT');
  await page.selectOption('#tenancy_id', { label: '12 Rata Street, Napier - Ann Lee ($500/wk)' });
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);

  // Rent set a month and a fortnight at a time, a tenancy that starts in three weeks with its bond
  // to lodge after that, and a payment on the first day of the month eleven months back.
  const [y, m] = isoDaysFromNowNZ(0).split('-').map(Number);
  const firstMonth = new Date(Date.UTC(y, m - 1 - 11, 1)).toISOString().slice(0, 10);
  const future = isoDaysFromNowNZ(21);
  for (const [line1, tenant, rent, frequency, start, bond] of [
    ['14 Kauri Street', 'Bo Chan', '2500', 'monthly', isoDaysFromNowNZ(-25), undefined],
    ['31 Rimu Road', 'Cy Dale', '1300', 'fortnightly', isoDaysFromNowNZ(-20), undefined],
    ['5 Totara Way', 'Di Eve', '650', 'weekly', future, '2600']]) {
    await addTenant(page, base, { name: tenant, email: `${tenant.split(' ')[0].toLowerCase()}@example.com` });
    await addProperty(page, base, { line1, city: 'Napier', postcode: '4110' });
    await addTenancy(page, base, { property: `${line1}, Napier`, tenant, start, rent, frequency, bond });
  }
  await page.goto(`${base}/app/transactions/new`);
  await page.fill('#txn_date', firstMonth);
  await page.fill('#description', 'Rent from Ann, early');
  await page.fill('#amount', '1234.57');
  await page.selectOption('#txn_type', 'CREDIT');
  await page.selectOption('#tenancy_id', { label: '12 Rata Street, Napier - Ann Lee ($500/wk)' });
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);

  await page.click('a[href="/app/"]');
  await page.waitForURL(/\/app\/$/);
  const statusRow = async (line1) => (await page.locator('#rent-status li', { hasText: line1 }).textContent()).replace(/\s+/g, ' ');
  for (const [line1, rent] of [['12 Rata Street', '$500/wk'], ['14 Kauri Street', '$2,500/mo'], ['31 Rimu Road', '$1,300/fn']])
    check(`${line1} shows its rent in its own period`, (await statusRow(line1)).includes(rent), await statusRow(line1));
  const [fy, fm, fd] = future.split('-');
  const month = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'][Number(fm) - 1];
  const upcoming = await statusRow('5 Totara Way');
  check('a tenancy that has not started says when it starts, as the tenant\'s portal writes it, not Received or Overdue',
    upcoming.includes(`Starts ${Number(fd)} ${month} ${fy}`) && !/Received|Overdue/.test(upcoming), upcoming);
  // Every tenancy began less than 23 working days ago or begins later: no bond is overdue yet.
  const reminders = await page.locator('section', { has: page.locator('h2', { hasText: 'Reminders' }) }).textContent();
  const totara = await page.locator('section li', { hasText: '5 Totara Way' }).filter({ hasText: 'Bond' }).textContent();
  check('a bond due after today is to lodge, not overdue', totara.includes('Bond to lodge') &&
    !/overdue/i.test(reminders), reminders);
  check('the rent summed over tenancies names its unit', (await page.textContent('main')).includes('a week, all tenancies'));
  // The income panels: one period, named on each; the total, the bars and the properties agree, and
  // the first bar is the whole first month.
  const figures = await page.evaluate(() => {
    const monthly = document.getElementById('tb-chart-monthly');
    const property = document.getElementById('tb-chart-property');
    return { bars: JSON.parse(monthly.dataset.income), labels: JSON.parse(monthly.dataset.labels),
      properties: JSON.parse(property.dataset.values),
      total: document.querySelector('[data-testid=chart-total-income]').textContent.trim() };
  });
  const sum = (xs) => xs.reduce((a, b) => a + b, 0);
  check('Total Income is the sum of the bars and of Income by Property',
    figures.total === '$2,234.57' && sum(figures.bars) === 223457 && sum(figures.properties) === 223457, JSON.stringify(figures));
  check('the first bar is the first month, from its first day', figures.bars[0] === 123457 && figures.bars.length === 12,
    JSON.stringify(figures.bars));
  const [py, pm] = firstMonth.split('-');
  const period = `12 months from 01/${pm}/${py} to today`;
  check('the overview and both charts name the period',
    (await page.textContent('[data-testid=chart-period]')).trim() === period &&
    (await page.locator('#tb-cashflow-chart').getAttribute('aria-label')).endsWith(period) &&
    (await page.locator('#tb-property-chart').getAttribute('aria-label')).endsWith(period));
  const row = page.locator('li a[href^="/app/tenancies/"]', { hasText: '12 Rata Street, Napier' });
  check('the rent-status row reads Received', (await row.textContent()).includes('Received'), await row.textContent());
  const feed = await page.textContent('body');
  check('the recent activity lists the rent received', feed.includes('Rent received: $1,000 - 12 Rata Street'));
  check('the portfolio line counts the tenanted properties', /4\s*tenanted/.test(feed));
  check('the financial overview is drawn', (await page.$('#tb-cashflow-chart')) !== null &&
    await page.evaluate(() => typeof window.Chart === 'function'));
  await page.screenshot({ path: path.join(outDir, 'dashboard-tenanted.png'), fullPage: true });
  await Promise.all([page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}$/), row.click()]);
  check('the row opens the tenancy overview', (await page.textContent('#tenancy-detail')).includes('12 Rata Street'));

  // The communications tab of the tenancy lists its creation.
  await Promise.all([page.waitForURL(/\/activity$/), page.click('a[href$="/activity"]')]);
  check('the communications tab lists the tenancy', (await page.textContent('main')).includes('Tenancy'));

  // The sidebar: Tasks, then Calendar.
  await page.goto(`${base}/app/`);
  await Promise.all([page.waitForURL(/\/tasks$/), page.click('nav a[href="/tasks"]')]);
  check('the sidebar opens the tasks hub', (await page.textContent('h1')).trim() === 'Tasks');
  await Promise.all([page.waitForURL(/\/app\/calendar$/), page.click('nav a[href="/app/calendar"]')]);
  const calendar = await page.textContent('main');
  check('the sidebar opens the calendar', calendar.includes('Upcoming Events') && calendar.includes('Next 60 days'));
  await page.goto(`${base}/app/activity`);
  check('the activity page lists the property', (await page.textContent('main')).includes('12 Rata Street'));

  // Fifty more properties through the JSON API: 54 rows by address, 50 a page; the next page link
  // opens the list's second page, whose four rows end with the last property, and the figures still count all.
  for (let i = 1; i <= 50; i++) {
    const res = await page.request.post(`${base}/properties`,
      { data: { address_line1: `Wharf Road ${String(i).padStart(2, '0')}`, city: 'Napier', postcode: '4110' } });
    if (res.status() !== 201) throw new Error(`POST /properties answered ${res.status()}: ${await res.text()}`);
  }
  await page.goto(`${base}/app/`);
  await auditAgain(page);
  const rentStatus = page.locator('#rent-status');
  check('the rent status list shows 50 rows', (await rentStatus.locator('ul.divide-y > li').count()) === 50);
  check('the list counts every row', (await page.textContent('#rent-status-count')).trim() === 'Showing 1-50 of 54');
  await Promise.all([page.waitForURL(/\/app\/\?page=2#rent-status$/), rentStatus.getByRole('link', { name: 'Next page' }).click()]);
  await auditAgain(page);
  const second = await rentStatus.locator('ul.divide-y > li').allTextContents();
  check('the second page holds the last rows', second.length === 4 && second[3].includes('Wharf Road 50'), second.join(' | '));
  check('the portfolio line counts all 54 properties', /54\s*properties/.test(await page.textContent('main')));
  await page.screenshot({ path: path.join(outDir, 'dashboard-rent-status-page-2.png'), fullPage: true });
}));
