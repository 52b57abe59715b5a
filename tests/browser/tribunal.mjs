// Browser test of a tribunal case in the cloud edition, as a landlord works one: a tenant, a property
// in Wellington and a tenancy begun 14 days ago at $500 a week, all through their forms; the lease
// uploaded against the tenancy and signed from its row; then Tribunal, "+ Add case", Create, a
// damage item on the case page, "Evidence package" and Generate: the progress bar polls until it
// ends on the stored bundle's row, whose Download gives the PDF. The cloud is the built executable
// on SQLite with the S3 test server and a signing key of its own.
//
// Env: TB_BUILD_DIR (the build tree), TB_TEST_S3_URL_FILE (the S3 test server's URL file).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, cloudSignInOverHTTP, cloudSignUp, counts, documentsEnv,
  flushRateLimits, isoDaysFromNowNZ, launchChromium, outDir, startCloud } from './harness.mjs';

// A one-page PDF with a line of text, its cross-reference table computed.
function pdf(text) {
  const objs = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
  ];
  const stream = `BT /F1 18 Tf 72 760 Td (${text}) Tj ET`;
  objs.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  objs.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  let out = '%PDF-1.4\n';
  const offsets = [];
  objs.forEach((o, i) => { offsets.push(out.length); out += `${i + 1} 0 obj\n${o}\nendobj\n`; });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) out += `${String(off).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-tribunal-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let browser, page;
try {
  const cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const base = cloud.url;

  browser = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 900 });
  page = browser.pages()[0] || await browser.newPage();
  await cloudSignInOverHTTP(page, base, {}, { land: false });
  await addTenant(page, base, { name: 'Tia Roa', email: 'tia@example.com' });
  await addProperty(page, base, { line1: '12 Rata Street', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '12 Rata Street, Wellington', tenant: 'Tia Roa', start: isoDaysFromNowNZ(-14), rent: '500' });

  // The lease against the tenancy, signed by the landlord from its row.
  await flushRateLimits(base);
  await page.goto(`${base}/app/documents/upload`);
  await page.setInputFiles('#file', { name: 'lease.pdf', mimeType: 'application/pdf', buffer: pdf('Residential tenancy agreement') });
  await page.selectOption('#doc_type', 'tenancy_agreement');
  await page.selectOption('#property_id', { label: '12 Rata Street, Wellington' });
  const tenancyOption = await page.locator('#tenancy_id option', { hasText: 'Tia Roa' }).first().getAttribute('value');
  await page.selectOption('#tenancy_id', tenancyOption);
  await Promise.all([page.waitForURL(/flash=flash\.doc_uploaded/), page.click('#upload-btn')]);
  await Promise.all([page.waitForURL(/\/sign$/), page.getByRole('link', { name: 'Sign: lease.pdf', exact: true }).click()]);
  await page.check('input[name=consent]');
  await Promise.all([page.waitForURL(/flash=flash\.doc_signed/), page.getByRole('button', { name: 'Sign Document' }).click()]);

  // Tribunal, "+ Add case", Create.
  await flushRateLimits(base);
  await page.goto(`${base}/app/`);
  await Promise.all([page.waitForURL(/\/app\/tribunal$/), page.locator('#sidebar a[href="/app/tribunal"]').click()]);
  await audit(page);
  check('the register starts empty', (await page.textContent('main')).includes('No tribunal cases'));
  await Promise.all([page.waitForURL(/\/app\/tribunal\/new$/), page.getByRole('link', { name: '+ Add case' }).click()]);
  await audit(page);
  await page.selectOption('#tenancy_id', { label: '12 Rata Street, Wellington - Tia Roa' });
  await page.selectOption('#case_type', 'combined');
  await Promise.all([page.waitForURL(/\/app\/tribunal\/[0-9a-f-]{36}$/), page.getByRole('button', { name: 'Create case' }).click()]);
  await audit(page);
  const arrears = await page.textContent('[data-case-summary]');
  check('the case page shows the arrears of two unpaid weeks', arrears.includes('$1,000') || arrears.includes('$1,500'), arrears);

  // A damage item.
  await flushRateLimits(base);
  await page.locator('summary', { hasText: 'Add damage item' }).click();
  await page.fill('#description', 'Lounge carpet');
  await page.selectOption('#item_type', 'carpet');
  await page.fill('#install_date', '2017-03-15');
  await page.fill('#damage_date', '2024-03-15');
  await page.fill('#total_quantity', '20');
  await page.fill('#damaged_quantity', '5');
  await page.fill('#replacement_cost_dollars', '2500');
  await Promise.all([page.waitForURL(/flash=flash\.damage_item_added/), page.getByRole('button', { name: 'Calculate & add item' }).click()]);
  await audit(page);
  const item = await page.textContent('[data-damage-item]');
  check('the item is valued by depreciation', item.includes('$187.46') && item.includes('7.0 yrs old'), item);

  // The printable report, opened as its link opens it (a tab of its own).
  const caseURL = page.url().split('?')[0];
  const [report] = await Promise.all([page.context().waitForEvent('page'),
    page.getByRole('link', { name: 'Print / PDF report' }).click()]);
  await report.waitForLoadState('load');
  await audit(report);
  const reportText = await report.textContent('main');
  check('the report claims the arrears and the carpet', reportText.includes('Arrears + damage Claim') &&
    reportText.includes('Lounge carpet') && reportText.includes('$187.46'), reportText.slice(0, 300));
  await report.close();
  await page.goto(caseURL);

  // Evidence package, Generate: the bar ends on the bundle's row; Download gives the PDF.
  await flushRateLimits(base);
  await Promise.all([page.waitForURL(/\/evidence$/), page.getByRole('link', { name: 'Evidence package' }).click()]);
  await audit(page);
  await Promise.all([page.waitForURL(/\/evidence\?build=/), page.getByRole('button', { name: 'Generate tribunal bundle' }).click()]);
  await page.waitForSelector('#bundle-build[data-status="done"]', { timeout: 60000 });
  await audit(page);
  const bar = await page.textContent('#bundle-build');
  check('the bar ends on the bundle row', /Tribunal bundle created with statement of claim and 1 exhibit(?!s)/.test(bar) &&
    bar.includes('Tribunal Bundle - 12 Rata Street, Wellington'), bar);
  const [download] = await Promise.all([page.waitForEvent('download'),
    page.locator('#bundle-build').getByRole('link', { name: 'Download' }).click()]);
  const file = path.join(tmp, 'bundle.pdf');
  await download.saveAs(file);
  const bytes = fs.readFileSync(file);
  check('the download is the bundle PDF', bytes.subarray(0, 5).toString() === '%PDF-' &&
    download.suggestedFilename().startsWith('Tribunal Bundle - 12 Rata Street, Wellington'), download.suggestedFilename());
  const text = spawnSync('pdftotext', [file, '-'], { encoding: 'utf8' }).stdout;
  check('its contents list the agreement and the ledger', text.includes('Tenancy Agreement') && text.includes('Rent Payment Ledger'));
  await page.screenshot({ path: path.join(outDir, 'tribunal-bundle.png'), fullPage: true });
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'tribunal-failure.png') }).catch(() => {});
} finally {
  if (browser) await browser.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
