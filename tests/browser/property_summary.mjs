// Browser test of the property summary as a landlord uses it: a property with an estimated value,
// a tenancy at $500 a week and a year's expenses, made through the forms; the summary shows the metrics and the
// current tenancy, and the investment calculator works out a mortgage in the page. Debian's
// Chromium driven by playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('property-summary', async ({ page, base }) => {
  await addProperty(page, base, { line1: '7 Kowhai Lane', city: 'Hamilton', postcode: '3200' });
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-table tr[data-href]')]);
  const summaryURL = page.url();
  check('a new property has no tenancy yet', (await page.textContent('#current-tenancy')).includes('No active tenancy.'));
  check('its tenancy history is empty', (await page.textContent('#tenancy-history')).includes('No tenancy history'));

  await Promise.all([page.waitForURL(/\/edit$/), page.click('#summary-actions a[href$="/edit"]')]);
  await page.fill('#estimated_value', '650000');
  await Promise.all([page.waitForURL(/flash=flash\.property_updated/), page.click('#property-form button[type=submit]')]);

  await addTenant(page, base, { name: 'Mere Walker', email: 'mere@example.com' });
  await addTenancy(page, base, { property: '7 Kowhai Lane, Hamilton', tenant: 'Mere Walker',
    start: isoDaysFromNowNZ(-30), rent: '500' });

  // $6,000 of expenses this year leave $20,000 of the $26,000 rent.
  await page.goto(`${base}/app/expenses/new`);
  await page.selectOption('#property_id', { label: '7 Kowhai Lane, Hamilton' });
  await page.selectOption('#category', 'insurance');
  await page.fill('#description', 'Insurance and upkeep');
  await page.fill('#amount', '6000');
  await page.fill('#expense_date', isoDaysFromNowNZ(-5));
  await Promise.all([page.waitForURL(/flash=flash\.expense_recorded$/), page.click('button[form="expense-form"]')]);

  await page.goto(summaryURL);
  const metrics = await page.textContent('#summary-metrics');
  check('the gross yield reads 4.0%', metrics.includes('4.0%'), metrics);
  check('one tenancy is counted', metrics.includes('1Total Tenancies'), metrics);
  const current = await page.textContent('#current-tenancy');
  check('the current tenancy names the tenant and rent', current.includes('Mere Walker') && current.includes('$500/wk'), current);
  check('delete is refused while the tenancy runs',
    await page.isDisabled('#summary-actions button[title^="Cannot delete"]'));

  // The calculator: $400,000 at the default 6.5% on $20,000 of net income.
  await page.click('#invest-calc summary');
  check('the net yield reads 3.1%', (await page.textContent('#invest-calc')).includes('3.1%'));
  check('no results before a loan is entered', await page.isHidden('#calc-results'));
  await page.fill('#calc-loan', '400000');
  const text = async (id) => (await page.textContent(`#${id}`)).trim();
  check('the annual interest reads -$26,000', await text('calc-interest') === '-$26,000', await text('calc-interest'));
  check('the tax deduction reads +$8,580', await text('calc-tax-saving') === '+$8,580');
  check('the net interest reads -$17,420', await text('calc-net-interest') === '-$17,420');
  check('cash in hand reads +$2,580 in green', await text('calc-cashflow') === '+$2,580' &&
    (await page.getAttribute('#calc-cashflow', 'class')).includes('green'), await text('calc-cashflow'));
  check('cash-on-cash reads 1.0%', await text('calc-coc') === '1.0%', await text('calc-coc'));
  await page.fill('#calc-rate', '0');
  check('a zero rate hides the results', await page.isHidden('#calc-results'));
  await page.fill('#calc-rate', '6.5');
  await page.screenshot({ path: path.join(outDir, 'property-summary.png'), fullPage: true });

  // The maintenance summary opens on a click and says there is nothing.
  await page.click('#maintenance-summary summary');
  check('no maintenance requests', (await page.textContent('#maintenance-summary')).includes('No maintenance requests'));
}, { signInOverHTTP: true }));
