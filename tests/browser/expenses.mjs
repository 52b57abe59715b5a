// Browser test of expenses as a landlord records them: a property through its form; an expense
// added from the list, a refused amount shown on the form again, the row opened and changed, a
// water charge worked out from two meter readings and recorded, and a row deleted after the
// confirmation. Debian's Chromium driven by playwright-core; every page is audited by axe-core.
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
  check('the list shows the amount without separators and GST included', row.includes('$1234.56') && row.includes('Incl'), row);
  check('the summary counts one expense', (await page.textContent('body')).includes('1 expense(s)'));

  // A click on the row (not on a link) opens the edit form.
  await Promise.all([page.waitForURL(/\/edit$/), rowOf(page, 'Landlord insurance').locator('td').first().click()]);
  check('the edit form shows the stored amount', (await page.inputValue('#amount')) === '1234.56');
  await page.fill('#amount', '1300');
  await page.fill('#notes', 'Renewed for a year');
  await Promise.all([page.waitForURL(/flash=flash\.expense_updated$/), page.click('button[form="expense-form"]')]);
  const changed = await rowOf(page, 'Landlord insurance').textContent();
  check('the changed expense is listed with its notes', changed.includes('$1300.00') && changed.includes('Renewed for a year'), changed);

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
  check('the summary adds both', (await page.textContent('[data-testid=expenses-total]')) === '$1326.68');
  await page.screenshot({ path: path.join(outDir, 'expenses-list.png'), fullPage: true });

  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForURL(/flash=flash\.expense_deleted$/),
    rowOf(page, 'Water usage charge').locator('button', { hasText: 'Delete' }).click()]);
  check('deleting says Expense deleted', (await page.textContent('body')).includes('Expense deleted'));
  check('the deleted row is gone', (await rowOf(page, 'Water usage charge').count()) === 0);
}));
