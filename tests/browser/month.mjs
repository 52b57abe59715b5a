// Browser test of a landlord's month on a phone (390 px), on a fresh self-hosted instance with no
// cloud link: the new-tenancy wizard makes a draft, which owes nothing until the tenancy's Edit page
// makes it Active; a rent payment entered by hand; a bank statement imported (its preview then its
// confirm) with one debit categorised as Rates; an expense entered by hand; the reports; a
// maintenance job that cannot be assigned to nobody; the documents (no bank statement among them)
// and the dashboard. Every page is audited by axe-core, and on each the money reads in the one
// format ("$3,750", "-$980"), the dates as dd/mm/yyyy (never "2026-03-05" in the text a user reads)
// and no page answers raw JSON. The walk is made at 390 px, then its pages are read again at
// 1280 px. Debian's Chromium driven by playwright-core.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

const ADDRESS = '14 Kauri Street, Auckland';

// The pages the walk read, in order, to be read again at the desk-top width.
const walked = [];

// The page's text: money and dates in the one format, and HTML (not JSON).
async function pageReads(page, label) {
  if (!walked.some((w) => w.url === page.url())) walked.push({ url: page.url(), label });
  const text = await page.textContent('body');
  const unformatted = text.match(/\$-?\d{4,}|\$-\d|\$\d+\.\d(?!\d)/g) || [];
  check(`${label}: money in one format`, unformatted.length === 0, unformatted.slice(0, 5).join(' '));
  // Dates as the reader sees them: the rendered text, not input values, attributes or scripts.
  const shown = await page.innerText('body');
  const iso = shown.match(/\b\d{4}-\d{2}-\d{2}\b/g) || [];
  check(`${label}: dates in one format`, iso.length === 0, iso.slice(0, 5).join(' '));
  check(`${label}: an HTML page`, !/^\s*[[{]"/.test(text) && (await page.$('main')) !== null, text.slice(0, 80));
  return text;
}

process.exit(await runBrowserTest('month', async ({ page, base, tmp }) => {
  await pageReads(page, 'the dashboard of a new account');
  const start = isoDaysFromNowNZ(-21);
  const today = isoDaysFromNowNZ(0);

  // The wizard: the property, the tenant, the terms.
  await page.goto(`${base}/app/tenancies`);
  await pageReads(page, 'the tenancies list');
  await Promise.all([page.waitForURL(/\/new-tenancy$/), page.locator('a:visible', { hasText: 'Start a tenancy' }).first().click()]);
  await pageReads(page, 'wizard step 1');
  await page.fill('#wiz_address_line1', '14 Kauri Street');
  await page.fill('#wiz_city', 'Auckland');
  await page.fill('#wiz_postcode', '1011');
  await Promise.all([page.waitForURL(/step=2/), page.click('form:has(#wiz_address_line1) button[type=submit]')]);
  await pageReads(page, 'wizard step 2');
  await page.fill('#full_name', 'Ann Lee');
  await page.fill('#email', 'ann@example.com');
  await Promise.all([page.waitForURL(/step=3/), page.click('form:has(#full_name) button[type=submit]')]);
  await pageReads(page, 'wizard step 3');
  await page.fill('#start_date', start);
  await page.fill('#weekly_rent', '1250');
  await page.fill('#bond_amount', '5000');
  await Promise.all([page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\?flash=flash\.tenancy_created/),
    page.click('text=Start tenancy')]);
  const id = new URL(page.url()).pathname.split('/')[3];
  const draft = await pageReads(page, 'the draft tenancy');
  check('the draft owes nothing', draft.includes('No arrears') && !draft.includes('Arrears ('), draft.slice(0, 300));

  // Its Edit page makes it Active; rent then counts from the start date.
  await page.goto(`${base}/app/tenancies/${id}/edit`);
  await pageReads(page, 'the tenancy edit page');
  check('the status shows Draft', (await page.$eval('#status', (s) => s.selectedOptions[0].textContent)).startsWith('Draft'));
  await page.selectOption('#status', 'active');
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_updated/), page.locator('button[form="tenancy-form"]:visible, #tenancy-form button[type=submit]:visible').first().click()]);
  await page.goto(`${base}/app/tenancies/${id}`);
  const live = await pageReads(page, 'the live tenancy');
  check('the live tenancy owes three weeks from its start', live.includes('$3,750') && live.includes('Arrears (21 days)'),
    live.slice(0, 400));

  // A rent payment entered by hand, with its tenancy.
  await page.goto(`${base}/app/transactions/new`);
  await pageReads(page, 'the new transaction form');
  await page.fill('#txn_date', today);
  await page.fill('#description', 'Rent from Ann');
  await page.fill('#amount', '1250');
  await page.selectOption('#txn_type', 'CREDIT');
  await page.selectOption('#tenancy_id', { index: 1 });
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);
  await pageReads(page, 'the transactions list');

  // A bank statement: a preview left, then one imported; a debit becomes the rates expense.
  const statement = path.join(tmp, 'asb.csv');
  fs.writeFileSync(statement, 'Date,Description,Amount\n' +
    `${today.split('-').reverse().join('/')},COUNCIL RATES,-980.00\n` +
    `${start.split('-').reverse().join('/')},BANK FEE,-5.00\n`);
  for (const confirm of [false, true]) {
    await page.goto(`${base}/app/transactions/import`);
    await pageReads(page, 'the import page');
    await page.setInputFiles('#csv_file', statement);
    await Promise.all([page.waitForNavigation(), page.click('form[action="/app/transactions/import"] button[type=submit]')]);
    const preview = await pageReads(page, 'the import preview');
    check('the preview counts both lines', preview.includes('2 new'), preview.slice(0, 300));
    if (!confirm) continue;
    await Promise.all([page.waitForURL(/\/app\/transactions\?flash=/), page.click('button:has-text("Import selected transactions")')]);
  }
  await pageReads(page, 'the transactions after the import');
  await Promise.all([page.waitForURL(/\/expense$/),
    page.locator('li:has-text("COUNCIL RATES") a[href$="/expense"]').first().click()]);
  await pageReads(page, 'the categorise form');
  await page.selectOption('#property_id', { label: ADDRESS });
  await page.selectOption('#expense_category', 'rates');
  await Promise.all([page.waitForURL(/\/app\/transactions/), page.click('button[form="expense-form"]')]);

  // An expense entered by hand.
  await page.goto(`${base}/app/expenses/new`);
  await pageReads(page, 'the new expense form');
  await page.selectOption('#property_id', { label: ADDRESS });
  await page.selectOption('#category', 'insurance');
  await page.fill('#description', 'Landlord insurance');
  await page.fill('#amount', '1,234.50');
  await page.fill('#expense_date', today);
  await Promise.all([page.waitForURL(/flash=flash\.expense_recorded$/), page.click('button[form="expense-form"]')]);
  const expenses = await pageReads(page, 'the expenses list');
  check('the expense reads $1,234.50', expenses.includes('$1,234.50'));

  // The reports and the accounting summary agree on the expenses.
  await page.goto(`${base}/app/reports`);
  await pageReads(page, 'the reports');
  const reports = (await page.textContent('[data-testid=reports-expenses]')).trim();
  await page.goto(`${base}/app/accounting`);
  await pageReads(page, 'the tax summary');
  const tax = (await page.textContent('[data-testid=tax-total-expenses]')).trim();
  check('reports and tax summary show the same expenses ($2,214.50)', reports === '$2,214.50' && tax === reports,
    `${reports} / ${tax}`);

  // Maintenance: Assign with no contractor chosen leaves the job reported and says why.
  await page.goto(`${base}/app/maintenance/new`);
  await pageReads(page, 'the new maintenance form');
  await page.selectOption('#property_id', { label: ADDRESS });
  await page.fill('#title', 'Leaking tap');
  await Promise.all([page.waitForURL(/flash=flash\.maintenance_created$/), page.click('button[form="maintenance-form"]')]);
  await Promise.all([page.waitForURL(/maintenance_assign_nobody/), page.locator('button:visible', { hasText: 'Assign' }).first().click()]);
  const refused = await pageReads(page, 'the maintenance list after Assign');
  check('Assign with nobody chosen says why', refused.includes('Not assigned: no contractor is chosen for this job.'));
  check('the job is still reported', (await page.locator('button:visible', { hasText: 'Start' }).count()) === 0);

  // Documents: the imported statement is kept with its import, not listed here.
  await page.goto(`${base}/app/documents`);
  const documents = await pageReads(page, 'the documents');
  check('no bank statement among the documents', !documents.includes('asb.csv') && !documents.includes('Bank CSV import'));

  await page.goto(`${base}/app/`);
  await pageReads(page, 'the dashboard at the month end');
  await page.screenshot({ path: path.join(outDir, 'month-dashboard.png'), fullPage: true });

  // The same pages on a desk-top screen: audited again and read for the same formats.
  await page.setViewportSize({ width: 1280, height: 900 });
  for (const { url, label } of walked.splice(0)) {
    await page.goto(url);
    await audit(page);
    await pageReads(page, `${label} at 1280 px`);
  }
}, { viewport: { width: 390, height: 844 } }));
