// Browser test of expenses as a landlord records them: a property through its form; an expense
// added from the list, a refused amount shown on the form again, the row opened and changed, a
// water charge worked out from two meter readings and recorded, and a row deleted after the
// confirmation; an Australian property's depreciation schedule and land tax; the mileage vehicle
// and a distance. Debian's Chromium driven by playwright-core; every page is audited by axe-core.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

const PROPERTY = '4 Kowhai Street, Nelson';

function rowOf(page, text) {
  return page.locator('table tbody tr', { hasText: text });
}

process.exit(await runBrowserTest('expenses', async ({ page, base }) => {
  await addProperty(page, base, { line1: '4 Kowhai Street', city: 'Nelson', postcode: '7010' });

  await page.goto(`${base}/app/expenses`);
  check('a new owner sees the empty list', (await page.textContent('body')).includes('No expenses recorded yet.'));
  await Promise.all([page.waitForURL(/\/app\/expenses\/new$/), page.click('a:has-text("+ Add expense")')]);
  await page.selectOption('#property_id', { label: PROPERTY });
  await page.selectOption('#category', 'insurance');
  await page.fill('#description', 'Landlord insurance');
  await page.fill('#amount', '0.004');
  await page.fill('#expense_date', isoDaysFromNowNZ(-10));
  await page.click('button[form="expense-form"]');
  await page.waitForSelector('[role=alert]');
  check('a refused amount says why', (await page.textContent('[role=alert]')).includes('Invalid amount'));
  check('the refused form keeps the description', (await page.inputValue('#description')) === 'Landlord insurance');
  await page.fill('#amount', '$1,234.56');
  await page.check('#gst_inclusive');
  await Promise.all([page.waitForURL(/flash=flash\.expense_recorded$/), page.click('button[form="expense-form"]')]);
  check('saving says Expense recorded', (await page.textContent('body')).includes('Expense recorded'));
  const row = await rowOf(page, 'Landlord insurance').textContent();
  check('the list shows the amount in the one money format and GST included', row.includes('$1,234.56') && row.includes('Incl'), row);
  check('the summary counts one expense', (await page.textContent('body')).includes('1 expense(s)'));

  // A click on the row (not on a link) opens the edit form.
  await Promise.all([page.waitForURL(/\/edit$/), rowOf(page, 'Landlord insurance').locator('td').first().click()]);
  check('the edit form shows the stored amount', (await page.inputValue('#amount')) === '1234.56');
  await page.fill('#amount', '1300');
  await page.fill('#notes', 'Renewed for a year');
  await Promise.all([page.waitForURL(/flash=flash\.expense_updated$/), page.click('button[form="expense-form"]')]);
  const changed = await rowOf(page, 'Landlord insurance').textContent();
  check('the changed expense is listed with its notes', changed.includes('$1,300') && changed.includes('Renewed for a year'), changed);

  await page.goto(`${base}/app/expenses/water-charge/new`);
  check('the usage starts as a dash', (await page.textContent('#water_usage_display')).trim() === '-');
  await page.selectOption('#property_id', { label: PROPERTY });
  await page.fill('#prev_reading', '512.340');
  await page.fill('#curr_reading', '530.125');
  check('the usage is worked out', (await page.textContent('#water_usage_display')) === '17.785 m³');
  check('the charge is worked out', (await page.inputValue('#amount')) === '26.68');
  await page.fill('#expense_date', isoDaysFromNowNZ(-2));
  await page.screenshot({ path: path.join(outDir, 'expenses-water.png'), fullPage: true });
  await Promise.all([page.waitForURL(/flash=flash\.expense_recorded$/), page.click('button:has-text("Record expense")')]);
  const water = await rowOf(page, 'Water usage charge').textContent();
  check('the water charge is listed', water.includes('Water Charges') && water.includes('$26.68') && water.includes('No'), water);
  check('the summary adds both', (await page.textContent('[data-testid=expenses-total]')) === '$1,326.68');
  await page.screenshot({ path: path.join(outDir, 'expenses-list.png'), fullPage: true });

  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForURL(/flash=flash\.expense_deleted$/),
    rowOf(page, 'Water usage charge').locator('button', { hasText: 'Delete' }).click()]);
  check('deleting says Expense deleted', (await page.textContent('body')).includes('Expense deleted'));
  check('the deleted row is gone', (await rowOf(page, 'Water usage charge').count()) === 0);

  // An Australian property's depreciation schedule and land tax, through their forms.
  await page.goto(`${base}/app/properties/new`);
  await page.fill('#address_line1', '9 Wattle Street');
  await page.fill('#city', 'Brisbane');
  await page.fill('#postcode', '4000');
  await page.fill('#country', 'AU');
  await Promise.all([page.waitForURL(/flash=flash\.property_created/), page.click('#property-form button[type=submit]')]);
  const summary = await page.locator('[data-href]', { hasText: '9 Wattle Street' }).first().getAttribute('data-href');
  const property = summary.replace(/\/summary$/, '');
  await page.goto(`${base}${property}/depreciation?year=2025`);
  await page.click('summary:has-text("+ Add asset")');
  await page.fill('#name', 'Carpet');
  await page.fill('#purchase_date', '2023-07-01');
  await page.fill('#cost', '2500');
  await page.fill('#effective_life', '10');
  await Promise.all([page.waitForURL(/flash=flash\.asset_added$/), page.click('button:has-text("Add Asset")')]);
  await page.selectOption('#year', '2025');
  await page.waitForURL(/year=2025/);
  check('the asset deducts $400 in 2024-25', (await page.textContent('table')).includes('$400'));
  await page.fill('#construction_date', '2015-03-01');
  await page.fill('#construction_cost', '350000');
  await Promise.all([page.waitForURL(/flash=flash\.capital_works_saved$/), page.click('button:has-text("Save Capital Works")')]);
  check('capital works are saved', (await page.textContent('body')).includes('Capital works saved'));
  await page.screenshot({ path: path.join(outDir, 'expenses-depreciation.png'), fullPage: true });

  await Promise.all([page.waitForURL(/\/land-tax$/), page.click('nav a:has-text("Land Tax")')]);
  await page.click('summary:has-text("+ Add assessment")');
  await page.fill('#assessment_year', '2025');
  await page.fill('#assessed_land_value', '700000');
  await Promise.all([page.waitForURL(/flash=flash\.land_tax_saved$/), page.click('button:has-text("Save Assessment")')]);
  await Promise.all([page.waitForURL(/state=VIC/), page.selectOption('#state', 'VIC')]);
  check('the Victorian estimate is shown', (await page.textContent('[data-testid=land-tax-estimate]')) === '$1,100');

  // Mileage, reached from the expenses page: the vehicle and a distance.
  await page.goto(`${base}/app/expenses`);
  await Promise.all([page.waitForURL(/\/app\/mileage$/), page.click('main a[href="/app/mileage"]')]);
  check('without a vehicle the lowest rate applies', (await page.textContent('[data-testid=mileage-rate]')).includes('$0.86'));
  await page.selectOption('#vehicle_type', 'diesel');
  await Promise.all([page.waitForURL(/mileage_vehicle_saved/), page.click('form[action="/app/mileage/vehicle-type"] button')]);
  check('the diesel rate applies', (await page.textContent('[data-testid=mileage-rate]')).includes('$1.26 per km'));
  const kmForm = page.locator('li', { hasText: '4 Kowhai Street, Nelson' });
  await kmForm.locator('input[name=km]').fill('23');
  await Promise.all([page.waitForURL(/mileage_km_saved/), kmForm.locator('button').click()]);
  check('the distance is kept', (await page.locator('li', { hasText: '4 Kowhai Street, Nelson' }).locator('input[name=km]').inputValue()) === '23');
}, { signInOverHTTP: true }));
