// Browser test of a bank statement import as a landlord does it: Transactions, Import CSV, a
// statement of a bank the system does not know, the column mapping saved as "Coop", one of the
// two lines unticked on the preview, Import; the ledger then holds that one line. Then a statement
// of 3,000 lines: paged preview, Import, the progress page until the count imported. Debian's
// Chromium driven by playwright-core.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { check, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('csv_import', async ({ page, base, tmp }) => {
  await page.goto(`${base}/app/transactions`);
  await Promise.all([page.waitForURL(/\/app\/transactions\/import$/), page.click('a[href="/app/transactions/import"]')]);
  check('the import page offers the template', await page.isVisible('a[href="/app/transactions/import/template.csv"]'));

  const file = path.join(tmp, 'coop-march.csv');
  fs.writeFileSync(file, 'Statement for account 12-3456\r\nExported 2025-03-20\r\nPosted,Narrative,Money\r\n' +
    '10/03/2025,J SMITH RENT,500.00\r\n11/03/2025,PLUMBER,-120.50\r\n');
  await page.setInputFiles('#csv_file', file);
  await Promise.all([page.waitForNavigation(), page.click('form[action="/app/transactions/import"] button[type=submit]')]);
  check('an unknown layout asks for the columns', (await page.textContent('h1')).includes('Map CSV Columns'));
  check('the header line is found below the preamble',
    await page.inputValue('input[name=skip_lines]') === '2' && (await page.textContent('thead')).includes('Narrative'));

  await page.selectOption('#col_0', 'date');
  await page.selectOption('#col_1', 'description');
  await page.selectOption('#col_2', 'amount');
  await page.fill('#bank_name', 'Coop');
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Check mapping")')]);
  const summary = await page.textContent('#import-summary');
  check('the preview names the bank and counts the lines', summary.includes('Coop') && summary.includes('2 new'), summary);
  check('every line starts ticked', (await page.textContent('#selected-count')) === '2 selected');
  await page.screenshot({ path: path.join(outDir, 'csv_import-preview.png'), fullPage: true });

  // Each change of ticks is kept on the server, which answers the count.
  const countIs = (n) => page.waitForFunction((t) => document.getElementById('selected-count').textContent === t,
    `${n} selected`, { timeout: 10000 }).then(() => true, () => false);
  await page.uncheck('tr:has-text("PLUMBER") input.import-cb');
  check('unticking updates the count', await countIs(1));
  await page.uncheck('#select-all');
  check('the header box clears every line', await countIs(0));
  await page.check('#select-all');
  check('the header box ticks every line', await countIs(2));
  await page.uncheck('tr:has-text("PLUMBER") input.import-cb');
  check('the count follows again', await countIs(1));
  await Promise.all([page.waitForURL(/\/app\/transactions\?flash=/), page.click('button:has-text("Import selected transactions")')]);
  const banner = await page.textContent('#flash-banner');
  check('the ledger reports one line imported', /Imported 1 transaction(?!s)/.test(banner), banner);
  const list = await page.content();
  check('the ledger lists the rent line only', list.includes('J SMITH RENT') && !list.includes('PLUMBER'));

  // The saved mapping reads the next statement of that bank at once.
  await page.goto(`${base}/app/transactions/import`);
  await page.setInputFiles('#csv_file', file);
  await Promise.all([page.waitForNavigation(), page.click('form[action="/app/transactions/import"] button[type=submit]')]);
  const again = await page.textContent('#import-summary');
  check('a re-upload uses the saved mapping and knows the imported line',
    again.includes('Coop') && again.includes('1 new') && again.includes('1 already in system'), again);

  // A long statement: 200 lines a page, the import in the background behind its progress page.
  const lines = ['Date,Description,Amount'];
  for (let i = 0; i < 3000; i++) lines.push(`${String(1 + i % 28).padStart(2, '0')}/0${1 + i % 9}/2024,BULK LINE ${i},${i + 1}.25`);
  const long = path.join(tmp, 'long.csv');
  fs.writeFileSync(long, lines.join('\n') + '\n');
  await page.goto(`${base}/app/transactions/import`);
  await page.setInputFiles('#csv_file', long);
  await Promise.all([page.waitForNavigation(), page.click('form[action="/app/transactions/import"] button[type=submit]')]);
  check('the long preview shows its first page', (await page.textContent('#import-pager')).includes('Lines 1-200 of 3000'));
  check('the long preview is small', (await page.content()).length < 1000000);
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Next lines")')]);
  check('the next page follows', (await page.textContent('#import-pager')).includes('Lines 201-400 of 3000'));
  await Promise.all([page.waitForURL(/\/progress$/), page.click('button:has-text("Import selected transactions")')]);
  check('the import shows its progress', await page.isVisible('#import-progress'));
  await page.waitForSelector('#import-result', { timeout: 60000 });
  const result = await page.textContent('#import-result');
  check('the progress page ends with the count imported', result.includes('Imported 3000 transactions'), result);
  await page.screenshot({ path: path.join(outDir, 'csv_import-done.png'), fullPage: true });
}, { signInOverHTTP: true }));
