// Browser test of the money ledger as a landlord uses it: a property, a tenant and a tenancy
// through their forms; a payment entered with its tenancy is matched; a payment entered
// without one is assigned from the list; a debit is ignored (the row leaves with a toast) and
// restored from the ignored view; the list's search finds a row. Debian's Chromium driven by playwright-core; screenshots go to
// the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

async function enter(page, base, { date, description, amount, type = 'CREDIT', tenancy = '' }) {
  await page.goto(`${base}/app/transactions/new`);
  await page.fill('#txn_date', date);
  await page.fill('#description', description);
  await page.fill('#amount', amount);
  await page.selectOption('#txn_type', type);
  if (tenancy) await page.selectOption('#tenancy_id', { label: tenancy });
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);
}

function rowOf(page, text) {
  return page.locator('#transactions tbody tr', { hasText: text });
}

process.exit(await runBrowserTest('ledger', async ({ page, base }) => {
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
  await addProperty(page, base, { line1: '12 Harbour View Rd', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '12 Harbour View Rd, Wellington', tenant: 'Ann Lee',
    start: isoDaysFromNowNZ(-21), rent: '500' });

  const tenancyLabel = '12 Harbour View Rd, Wellington - Ann Lee ($500/wk)';
  await enter(page, base, { date: isoDaysFromNowNZ(-3), description: 'Rent from Ann', amount: '500', tenancy: tenancyLabel });
  check('the list says the transaction was added', (await page.textContent('body')).includes('Transaction added'));
  // The receipt link appears once the receipt page exists; until then the row says Matched.
  const receiptLink = await page.$('#transactions a[href$="/receipt"]') !== null;
  const rent = await rowOf(page, 'Rent from Ann').textContent();
  check('a payment entered with its tenancy is matched', rent.includes('Matched') && (rent.includes('Receipt') || !receiptLink), rent);

  await enter(page, base, { date: isoDaysFromNowNZ(-2), description: 'Mystery deposit', amount: '123.45' });
  const mystery = rowOf(page, 'Mystery deposit');
  check('a payment without a tenancy is unmatched', (await mystery.textContent()).includes('Unmatched'));
  await Promise.all([page.waitForURL(/\/match$/), mystery.locator('a', { hasText: 'Assign' }).click()]);
  await page.selectOption('#tenancy_id', { label: tenancyLabel });
  await page.screenshot({ path: path.join(outDir, 'ledger-match.png'), fullPage: true });
  await Promise.all([page.waitForURL(/flash=flash\.txn_matched$/), page.click('button[type=submit]:has-text("Save match")')]);
  check('assigning says Transaction matched', (await page.textContent('body')).includes('Transaction matched'));
  check('the assigned payment is matched', (await rowOf(page, 'Mystery deposit').textContent()).includes('Matched'));

  await enter(page, base, { date: isoDaysFromNowNZ(-1), description: 'Plumber call-out', amount: '80', type: 'DEBIT' });
  check('the debit shows as money out', (await rowOf(page, 'Plumber call-out').textContent()).includes('-$80'));
  page.once('dialog', (d) => d.accept());
  await rowOf(page, 'Plumber call-out').locator('button', { hasText: 'Ignore' }).click();
  await page.waitForFunction(() => document.body.innerText.includes('Transaction ignored'));
  await rowOf(page, 'Plumber call-out').waitFor({ state: 'detached' });
  check('ignoring removes the row and shows a toast', (await rowOf(page, 'Plumber call-out').count()) === 0);
  await page.screenshot({ path: path.join(outDir, 'ledger-ignored.png'), fullPage: true });

  await Promise.all([page.waitForURL(/show=all/), page.click('a:has-text("Show ignored")')]);
  const ignored = rowOf(page, 'Plumber call-out');
  check('the ignored view shows the debit', (await ignored.textContent()).includes('Ignored'));
  await ignored.locator('button[title="Click to restore"]').click();
  await page.waitForFunction(() => {
    const row = [...document.querySelectorAll('#transactions tbody tr')].find((r) => r.textContent.includes('Plumber call-out'));
    return row && row.textContent.includes('Unmatched');
  });
  check('restoring brings the debit back as unmatched with Expense',
    (await rowOf(page, 'Plumber call-out').textContent()).includes('Expense'));
  await page.screenshot({ path: path.join(outDir, 'ledger-restored.png'), fullPage: true });

  const csv = await page.request.get(`${base}/app/transactions/export.csv`);
  const csvBytes = await csv.body();
  check('the CSV begins with the UTF-8 byte-order mark', csvBytes.subarray(0, 3).equals(Buffer.from([0xef, 0xbb, 0xbf])));
  check('the CSV lists all three', csvBytes.toString('utf8').split('\n').length === 5);

  // The search box finds rows by their description; a search that finds nothing says so.
  await page.goto(`${base}/app/transactions`);
  const search = async (text) => {
    await page.fill('#transaction-q', text);
    await Promise.all([page.waitForURL(/[?&]q=/), page.click('form[role="search"] button[type="submit"]')]);
  };
  await search('mystery');
  check('the search shows the matching row only',
    (await rowOf(page, 'Mystery deposit').count()) === 1 && (await rowOf(page, 'Rent from Ann').count()) === 0);
  check('the search box keeps what was typed', (await page.inputValue('#transaction-q')) === 'mystery');
  await search('no such payee');
  check('a search that finds nothing says so',
    (await page.textContent('#transactions-no-match')).includes('No transactions match "no such payee".'));
  await page.screenshot({ path: path.join(outDir, 'ledger-search.png'), fullPage: true });
}, { signInOverHTTP: true }));
