// Browser test of the landlord's home as a new landlord meets it: set-up and sign-in land on the
// dashboard with the getting-started checklist; "Skip for now" hides it; after a property, a
// tenant, a tenancy and its rent payment entered through the forms, the rent-status row reads
// "Received" and opens the tenancy overview, the recent activity lists the payment, and the
// sidebar opens the tasks hub and the calendar; with 51 properties the rent status list shows 50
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
  await addTenancy(page, base, { property: '12 Rata Street, Napier', tenant: 'Ann Lee', start: isoDaysFromNowNZ(-14), rent: '500' });
  await page.goto(`${base}/app/transactions/new`);
  await page.fill('#txn_date', isoDaysFromNowNZ(-1));
  await page.fill('#description', 'Rent from Ann');
  await page.fill('#amount', '1000');
  await page.selectOption('#txn_type', 'CREDIT');
  await page.selectOption('#tenancy_id', { label: '12 Rata Street, Napier - Ann Lee ($500/wk)' });
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);

  await page.click('a[href="/app/"]');
  await page.waitForURL(/\/app\/$/);
  const row = page.locator('li a[href^="/app/tenancies/"]', { hasText: '12 Rata Street, Napier' });
  check('the rent-status row reads Received', (await row.textContent()).includes('Received'), await row.textContent());
  const feed = await page.textContent('body');
  check('the recent activity lists the rent received', feed.includes('Rent received: $1,000 - 12 Rata Street'));
  check('the portfolio line counts one tenanted property', feed.includes('1 tenanted') || /1\s*tenanted/.test(feed));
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

  // Fifty more properties through the JSON API: 51 rows by address, 50 a page; the next page link
  // opens the list's second page, whose one row is the last property, and the figures still count all.
  for (let i = 1; i <= 50; i++) {
    const res = await page.request.post(`${base}/properties`,
      { data: { address_line1: `Wharf Road ${String(i).padStart(2, '0')}`, city: 'Napier', postcode: '4110' } });
    if (res.status() !== 201) throw new Error(`POST /properties answered ${res.status()}: ${await res.text()}`);
  }
  await page.goto(`${base}/app/`);
  await auditAgain(page);
  const rentStatus = page.locator('#rent-status');
  check('the rent status list shows 50 rows', (await rentStatus.locator('ul.divide-y > li').count()) === 50);
  check('the list counts every row', (await page.textContent('#rent-status-count')).trim() === 'Showing 1-50 of 51');
  await Promise.all([page.waitForURL(/\/app\/\?page=2#rent-status$/), rentStatus.getByRole('link', { name: 'Next page' }).click()]);
  await auditAgain(page);
  const second = await rentStatus.locator('ul.divide-y > li').allTextContents();
  check('the second page holds the last row', second.length === 1 && second[0].includes('Wharf Road 50'), second.join(' | '));
  check('the portfolio line counts all 51 properties', /51\s*properties/.test(await page.textContent('main')));
  await page.screenshot({ path: path.join(outDir, 'dashboard-rent-status-page-2.png'), fullPage: true });
}));
