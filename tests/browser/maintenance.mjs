// Browser test of a maintenance job from report to completion: a tenancy through its forms, its
// Maintenance tab, "+ Add request" with the property and tenancy chosen, the list with the
// sidebar badge, Assign, the actual cost through the edit form, Complete, then Delete after the
// confirmation. Debian's Chromium driven by playwright-core; every page is audited by axe-core.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

const PROPERTY = '12 Rata Street, Napier';

function rowOf(page, text) {
  return page.locator('table tbody tr', { hasText: text });
}

// The sidebar badge once its fetch has replaced the placeholder.
async function badgeText(page) {
  await page.waitForSelector('#maintenance-badge:not([hx-get])', { state: 'attached' });
  return (await page.textContent('#maintenance-badge')).trim();
}

process.exit(await runBrowserTest('maintenance', async ({ page, base }) => {
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
  await addProperty(page, base, { line1: '12 Rata Street', city: 'Napier', postcode: '4110' });
  await addTenancy(page, base, { property: PROPERTY, tenant: 'Ann Lee', start: isoDaysFromNowNZ(-14), rent: '500' });

  const hrefs = await page.$$eval('[data-href^="/app/tenancies/"], a[href^="/app/tenancies/"]',
    (els) => els.map((e) => e.getAttribute('data-href') || e.getAttribute('href')));
  const tenancy = hrefs.map((h) => (h.match(/^\/app\/tenancies\/([0-9a-f-]{36})/) || [])[1]).find(Boolean);
  check('the new tenancy is listed', !!tenancy, page.url());
  await page.goto(`${base}/app/tenancies/${tenancy}`);
  await Promise.all([page.waitForURL(/\/maintenance$/), page.click(`a[href="/app/tenancies/${tenancy}/maintenance"]`)]);
  check('the tab starts empty', (await page.textContent('body')).includes('No maintenance requests yet.'));

  await Promise.all([page.waitForURL(/\/app\/maintenance\/new\?tenancy_id=/), page.click('a:has-text("+ Add request")')]);
  check('the property is chosen', (await page.$eval('#property_id', (s) => s.selectedOptions[0].textContent)) === PROPERTY);
  check('the tenancy is chosen', (await page.inputValue('#tenancy_id')) === tenancy);
  await page.fill('#title', 'Leaking tap');
  await page.fill('#description', 'Kitchen tap drips');
  await page.fill('#estimated_cost', '1e3');
  await page.click('button[form="maintenance-form"]');
  await page.waitForSelector('[role=alert]');
  check('a refused cost says why', (await page.textContent('[role=alert]')).includes('Estimated cost must be an amount'));
  check('the refused form keeps the title', (await page.inputValue('#title')) === 'Leaking tap');
  await page.fill('#estimated_cost', '120');
  await Promise.all([page.waitForURL(/flash=flash\.maintenance_created$/), page.click('button[form="maintenance-form"]')]);
  check('saving says Maintenance request created', (await page.textContent('body')).includes('Maintenance request created'));
  let row = await rowOf(page, 'Leaking tap').textContent();
  check('the list shows it Reported with its estimate and tenant', row.includes('Reported') && row.includes('~$120.00') &&
    row.includes('Ann Lee'), row);
  check('the badge counts the reported request', (await badgeText(page)) === '1');
  await page.screenshot({ path: path.join(outDir, 'maintenance-list.png'), fullPage: true });

  await Promise.all([page.waitForURL(/flash=flash\.status_updated$/),
    rowOf(page, 'Leaking tap').locator('button', { hasText: 'Assign' }).click()]);
  row = await rowOf(page, 'Leaking tap').textContent();
  check('Assign moves it to Assigned', row.includes('Assigned') && row.includes('Start') && row.includes('Complete'), row);
  check('no badge once nothing is reported', (await badgeText(page)) === '');

  await Promise.all([page.waitForURL(/\/edit$/), rowOf(page, 'Leaking tap').locator('a', { hasText: 'Edit' }).click()]);
  check('the edit form shows the estimate', (await page.inputValue('#estimated_cost')) === '120.00');
  await page.fill('#actual_cost', '150');
  await Promise.all([page.waitForURL(/flash=flash\.maintenance_updated$/), page.click('button[form="maintenance-form"]')]);
  await Promise.all([page.waitForURL(/flash=flash\.status_updated$/),
    rowOf(page, 'Leaking tap').locator('button', { hasText: 'Complete' }).click()]);
  row = await rowOf(page, 'Leaking tap').textContent();
  check('Complete shows Completed with the actual cost', row.includes('Completed') && row.includes('$150.00') &&
    !row.includes('Assign'), row);

  await page.goto(`${base}/app/tenancies/${tenancy}/maintenance`);
  row = await rowOf(page, 'Leaking tap').textContent();
  check('the tenancy tab lists it without Delete', row.includes('Completed') && !row.includes('Delete'), row);

  await page.goto(`${base}/app/maintenance`);
  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForResponse((r) => r.request().method() === 'DELETE'),
    rowOf(page, 'Leaking tap').locator('button', { hasText: 'Delete' }).click()]);
  await page.waitForFunction(() => !document.body.textContent.includes('Leaking tap'));
  check('the deleted row is gone in place', (await rowOf(page, 'Leaking tap').count()) === 0);
}));
