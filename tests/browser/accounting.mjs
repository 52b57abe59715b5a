// Browser test of the accounting area as a landlord uses it at tax time: a property, tenant and
// tenancy through their forms, a rent payment entered with its tenancy (so matched) and an
// expense recorded; the profit and loss report shows this tax year's figures, the year selector
// moves to the year before, the print button is offered and the CSV downloads; the tax summary
// shows the property's year, its Export menu downloads the OFX statement, and printed (page.pdf,
// read back by pdftotext) it leaves out the tab bar; the reconciliation lists the tenancy; the
// reports area's tabs show the same tax year's income, the property, the tenancy and the market rent
// card; a bank debit categorised as Rates then shows with the hand-entered expense, once, in the P&L,
// the tax summary, the reports, the dashboard and the accountant's CSV; a repeat visit to
// Transactions moves under 15 kB;
// rent set monthly and fortnightly shows in its period with a year of it as set;
// the rate-shock tab saves a mortgage through its form and shows the property's scenarios; the
// public rental medians page lists the regions.
// Debian's Chromium driven by playwright-core; every page is audited by axe-core.
//
// Env: TB_BUILD_DIR (the build tree).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

const tile = async (page, id) => (await page.textContent(`[data-testid=pnl-${id}]`)).trim();

process.exit(await runBrowserTest('accounting', async ({ page, base }) => {
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
  await addProperty(page, base, { line1: '1 Main St', city: 'Auckland', postcode: '1010' });
  await addTenancy(page, base, { property: '1 Main St, Auckland', tenant: 'Ann Lee', start: isoDaysFromNowNZ(-30), rent: '500' });
  // Rent set a month and a fortnight at a time: the tax summary shows each in its own period and a
  // year of each as set ($2,500 x 12, $1,300 x 26), not through a rounded weekly figure.
  for (const [line1, tenant, rent, frequency] of [['2 Kauri St', 'Bo Chan', '2500', 'monthly'],
    ['3 Rimu Rd', 'Cy Dale', '1300', 'fortnightly']]) {
    await addTenant(page, base, { name: tenant, email: `${tenant.split(' ')[0].toLowerCase()}@example.com` });
    await addProperty(page, base, { line1, city: 'Auckland', postcode: '1010' });
    await addTenancy(page, base, { property: `${line1}, Auckland`, tenant, start: isoDaysFromNowNZ(-30), rent, frequency });
  }

  // Today is always inside the current tax year.
  const today = isoDaysFromNowNZ(0);
  await page.goto(`${base}/app/transactions/new`);
  await page.fill('#txn_date', today);
  await page.fill('#description', 'Rent from Ann');
  await page.fill('#amount', '500');
  await page.selectOption('#txn_type', 'CREDIT');
  await page.selectOption('#tenancy_id', { label: '1 Main St, Auckland - Ann Lee ($500/wk)' });
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);

  await page.goto(`${base}/app/expenses/new`);
  await page.selectOption('#property_id', { label: '1 Main St, Auckland' });
  await page.selectOption('#category', 'insurance');
  await page.fill('#description', 'Landlord insurance');
  await page.fill('#amount', '120');
  await page.fill('#expense_date', today);
  await Promise.all([page.waitForURL(/flash=flash\.expense_recorded$/), page.click('button[form="expense-form"]')]);

  await page.goto(`${base}/app/accounting/pnl`);
  check('the P&L tab is the active one', (await page.textContent('nav a[aria-current=page]')).trim() === 'P&L Report');
  check('income is the matched payment', (await tile(page, 'income')) === '$500.00');
  check('expenses are the recorded insurance', (await tile(page, 'expenses')) === '$120.00');
  check('the net is $380', (await tile(page, 'net')) === '$380.00');
  check('the tax estimate is a third', (await tile(page, 'tax')) === '$125.40');
  const card = await page.locator('[data-testid=pnl-property]', { hasText: '1 Main St, Auckland' }).textContent();
  check('the property card lists Insurance', card.includes('Insurance') && card.includes('$120'), card);
  const current = await page.inputValue('#year');
  const csv = await page.getAttribute('a:has-text("Download CSV")', 'href');
  check('the CSV link names the year on show', csv === `/app/accounting/pnl.csv?year=${current}`, csv);
  check('a print button is offered', await page.isVisible('button:has-text("Print")'));
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('a:has-text("Download CSV")')]);
  check('the CSV is named after the year', download.suggestedFilename() === `tallowbrook-pnl-${current}.csv`, download.suggestedFilename());
  const file = await download.path();
  const raw = fs.readFileSync(file);
  check('the CSV begins with the UTF-8 byte-order mark', raw.subarray(0, 3).equals(Buffer.from([0xef, 0xbb, 0xbf])));
  const body = raw.subarray(3).toString('utf8');
  // Python's csv module reads the file (the mark taken as the encoding's, not as part of a cell).
  const read = execFileSync('/usr/bin/python3', ['-c',
    'import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))))', file]);
  check('Python\'s csv reads the header and the lines', JSON.stringify(JSON.parse(read)[0]) === '["Property","Category","Amount","Tax Year"]' &&
    JSON.parse(read)[1][0] === '1 Main St, Auckland', read.toString());
  check('the CSV holds the year\'s lines', body === 'Property,Category,Amount,Tax Year\n' +
    `"1 Main St, Auckland",Rental Income,500.00,${current}\n"1 Main St, Auckland",Insurance,-120.00,${current}\n`, body);
  await page.screenshot({ path: path.join(outDir, 'accounting-pnl.png'), fullPage: true });

  const before = String(Number(current) - 1);
  await Promise.all([page.waitForURL(new RegExp(`year=${before}$`)), page.selectOption('#year', before)]);
  check('the year before has no income', (await tile(page, 'income')) === '$0.00');
  check('the selector shows the year chosen', (await page.inputValue('#year')) === before);
  check('the note names the year', (await page.textContent('[data-testid=pnl-year-note]')).includes(`to 31 March ${before}`));

  await Promise.all([page.waitForURL(/\/app\/accounting$/), page.click('nav a:has-text("Tax Summary")')]);
  check('the tax tab is the active one', (await page.textContent('nav a[aria-current=page]')).trim() === 'Tax Summary');
  const row = (await page.locator('[data-testid=tax-row]', { hasText: '1 Main St, Auckland' }).textContent()).replace(/\s+/g, ' ');
  check('the row shows the rent, a year of it, received and expenses', row.includes('$500/wk$26,000.00$500.00$120.00'), row);
  for (const [line1, rent, year] of [['2 Kauri St', '$2,500/mo', '$30,000.00'], ['3 Rimu Rd', '$1,300/fn', '$33,800.00']]) {
    const other = (await page.locator('[data-testid=tax-row]', { hasText: line1 }).textContent()).replace(/\s+/g, ' ');
    check(`${line1} shows ${rent} and ${year} a year`, other.includes(rent + year), other);
  }
  check('no column speaks of weeks', !(await page.textContent('[data-testid=tax-card] thead')).includes('Weekly'));
  check('the net income is $380.00', (await page.textContent('[data-testid=tax-net]')).trim() === '$380.00');
  const year = await page.inputValue('#year');
  await page.click('summary:has-text("Export")');
  const [ofx] = await Promise.all([page.waitForEvent('download'), page.click('a:has-text("MYOB Import OFX")')]);
  check('the OFX is named after the year', ofx.suggestedFilename() === `tallowbrook-myob-${year}.ofx`, ofx.suggestedFilename());
  const statement = fs.readFileSync(await ofx.path(), 'latin1');
  check('the OFX holds the payment and the expense', statement.includes('<TRNAMT>500.00\n') &&
    statement.includes('<TRNAMT>-120.00\n') && statement.includes('<NAME>Ann Lee\n'), statement);

  const pdfPath = path.join(outDir, 'accounting-tax-summary.pdf');
  // The screen's audit ends before the page is shown as printed.
  await audit(page);
  await page.emulateMedia({ media: 'print' });
  await page.pdf({ path: pdfPath, format: 'A4' });
  await page.emulateMedia({ media: 'screen' });
  const printed = execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' });
  check('the printed summary holds the card', printed.includes('Rental Income Summary') && printed.includes('1 Main St, Auckland'), printed);
  check('the printed summary has no tab bar or menus', !printed.includes('P&L Report') && !printed.includes('Reconciliation') &&
    !printed.includes('Export') && !printed.includes('Annual Tax Summary'), printed);

  await Promise.all([page.waitForURL(/reconciliation$/), page.click('nav a:has-text("Reconciliation")')]);
  const recon = await page.locator('[data-testid=recon-card]', { hasText: '1 Main St, Auckland' }).textContent();
  check('the reconciliation lists the tenancy with its tenant', recon.includes('Ann Lee'), recon);

  await page.goto(`${base}/app/reports`);
  check('the reports overview is the active tab', (await page.textContent('nav a[aria-current=page]')).trim() === 'Profit & Loss');
  check('the reports overview is of the same tax year', (await page.inputValue('#year')) === year &&
    (await page.textContent('[data-testid=reports-tax-year]')).includes(`NZ Tax Year ${year} (1 Apr`));
  check('the year shows the payment', (await page.textContent('[data-testid=reports-income]')).trim() === '$500');
  await Promise.all([page.waitForURL(/reports\/property$/), page.click('nav a:has-text("Property Summary")')]);
  const prop = await page.locator('[data-testid=property-report-row]', { hasText: '1 Main St, Auckland' }).textContent();
  check('the property summary shows the rent', prop.includes('$500/wk'), prop);
  await Promise.all([page.waitForURL(/reports\/tenancy$/), page.click('nav a:has-text("Tenancy Summary")')]);
  const ten = await page.locator('[data-testid=tenancy-report-row]', { hasText: 'Ann Lee' }).textContent();
  check('the tenancy summary shows the rent received', ten.includes('$500') && ten.includes('Active'), ten);

  await Promise.all([page.waitForURL(/reports\/market-rent$/), page.click('nav a:has-text("Market Rent")')]);
  const mr = await page.locator('[data-testid=mr-card]', { hasText: '1 Main St, Auckland' }).textContent();
  check('the market rent card asks for the territorial authority', mr.includes('No territorial authority set'), mr);

  await page.goto(`${base}/app/accounting/rate-shock`);
  const shock = page.locator('[data-testid=rs-property]', { hasText: '1 Main St, Auckland' });
  await shock.locator('summary').click();
  await shock.locator('input[name=balance]').fill('$450,000');
  await shock.locator('input[name=rate]').fill('6.79%');
  await Promise.all([page.waitForURL(/flash=flash\.rateshock_saved$/), shock.locator('button[type=submit]').click()]);
  const rows = await page.locator('[data-testid=rs-row]').allTextContents();
  check('the scenarios run from the current rate up three points', rows.length === 4 && rows[0].includes('6.79%') &&
    rows[0].includes('$30,555') && rows[3].includes('9.79%'), rows.join(' | '));

  // A bank debit categorised as Rates joins the expense entered by hand, once, in every report,
  // the accountant's file and the dashboard.
  await page.goto(`${base}/app/transactions/new`);
  await page.fill('#txn_date', today);
  await page.fill('#description', 'COUNCIL RATES');
  await page.fill('#amount', '980');
  await page.selectOption('#txn_type', 'DEBIT');
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);
  await Promise.all([page.waitForURL(/\/expense$/), page.click('#transactions tbody tr:has-text("COUNCIL RATES") a[href$="/expense"]')]);
  await page.selectOption('#property_id', { label: '1 Main St, Auckland' });
  await page.selectOption('#expense_category', 'rates');
  await Promise.all([page.waitForURL(/\/app\/transactions/), page.click('button[form="expense-form"]')]);
  const totals = {};
  await page.goto(`${base}/app/accounting/pnl`);
  totals.pnl = await tile(page, 'expenses');
  await page.goto(`${base}/app/accounting`);
  totals.tax = (await page.textContent('[data-testid=tax-total-expenses]')).trim();
  await page.goto(`${base}/app/reports`);
  totals.reports = (await page.textContent('[data-testid=reports-expenses]')).trim();
  await page.goto(`${base}/app/`);
  totals.dashboard = (await page.textContent('p:has-text("Total Expenses") + p')).trim();
  const accountant = await (await page.request.get(`${base}/app/accounting/export-accountant.csv?year=${year}`)).text();
  const detail = accountant.slice(accountant.indexOf('# Transaction detail'), accountant.indexOf('# Summary'));
  const cents = detail.split('\n').map((l) => l.split(',').pop()).filter((v) => /^-\d+\.\d\d$/.test(v))
    .reduce((sum, v) => sum + Math.round(Number(v) * 100), 0);
  totals.accountant = `$${(-cents / 100).toLocaleString('en-NZ')}`;
  const asCents = (t) => (/^-?\$[\d,]+(\.\d\d)?$/.test(t) ? Math.round(Number(t.replace(/[$,]/g, '')) * 100) : NaN);
  check('every report shows the same expenses ($1,100)', Object.values(totals).every((t) => asCents(t) === 110000),
    JSON.stringify(totals));

  // A repeat visit to Transactions moves under 15 kB: the page travels compressed, the rest comes from the cache.
  await page.goto(`${base}/app/transactions`, { waitUntil: 'networkidle' });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  let moved = 0;
  cdp.on('Network.loadingFinished', (e) => { moved += e.encodedDataLength; });
  const again = await page.goto(`${base}/app/transactions`, { waitUntil: 'networkidle' });
  await cdp.detach();
  check('the Transactions page is sent compressed', (again.headers()['content-encoding'] || '') === 'gzip',
    JSON.stringify(again.headers()));
  check('a repeat visit to Transactions moves under 15 kB', moved > 0 && moved < 15 * 1024, String(moved));

  await page.goto(`${base}/data/nz/rental-medians`);
  check('the medians page lists Auckland', (await page.textContent('main')).includes('Median weekly rent in Auckland was $695'));
}, { signInOverHTTP: true }));
