// Browser test of a maintenance job from report to completion: a tenancy through its forms, its
// Maintenance tab, "+ Add request" with the property and tenancy chosen, the list with the
// sidebar badge, Assign refused while no contractor is chosen, a contractor chosen, Assign, the actual cost through the edit form, Complete, then Delete after the
// confirmation. Then a portfolio past what a select lists: the property, tenancy and contractor are
// picked by type-ahead search, the tenancy search offers the chosen property's only, and a change
// of property clears the tenancy. Debian's Chromium driven by playwright-core; every page is
// audited by axe-core.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

const PROPERTY = '12 Rata Street, Napier';

function rowOf(page, text) {
  return page.locator('table tbody tr', { hasText: text });
}

// The sidebar badge once its fetch has replaced the placeholder.
async function badgeText(page) {
  await page.waitForSelector('#maintenance-badge:not([hx-get])', { state: 'attached' });
  return (await page.textContent('#maintenance-badge')).trim();
}

process.exit(await runBrowserTest('maintenance', async ({ page, base, tmp }) => {
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann.leeandfamily@example.co.nz' });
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
  check('the list shows it Reported with its estimate and tenant', row.includes('Reported') && row.includes('~$120') &&
    row.includes('Ann Lee'), row);
  check('the badge counts the reported request', (await badgeText(page)) === '1');
  await page.screenshot({ path: path.join(outDir, 'maintenance-list.png'), fullPage: true });

  // Assign with no contractor chosen leaves the job reported and says why.
  await Promise.all([page.waitForURL(/flash=ERR:flash\.maintenance_assign_nobody$/),
    rowOf(page, 'Leaking tap').locator('button', { hasText: 'Assign' }).click()]);
  check('Assign with nobody chosen says why',
    (await page.textContent('body')).includes('Not assigned: no contractor is chosen for this job.'));
  check('the job stays reported', (await rowOf(page, 'Leaking tap').textContent()).includes('Reported'));
  // A contractor through its form, chosen on the job's edit form; then Assign.
  await page.goto(`${base}/app/tradies/new`);
  await page.selectOption('#contact_type_select', 'Plumber');
  await page.fill('#full_name', 'Pat Plumber');
  await Promise.all([page.waitForURL(/flash=flash\.contact_added/), page.click('button[form="tradie-form"]')]);
  await page.goto(`${base}/app/maintenance`);
  await Promise.all([page.waitForURL(/\/edit$/), rowOf(page, 'Leaking tap').locator('a', { hasText: 'Edit' }).click()]);
  await page.selectOption('#tradie_id', { index: 1 });
  await Promise.all([page.waitForURL(/flash=flash\.maintenance_updated$/), page.click('button[form="maintenance-form"]')]);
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
  check('Complete shows Completed with the actual cost', row.includes('Completed') && row.includes('$150') &&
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

  // A large portfolio, through the JSON API and the contractor form: more properties, current
  // tenancies and contractors than a select lists.
  const api = async (url, data) => {
    const res = await page.request.post(`${base}${url}`, { data });
    if (res.status() !== 201) throw new Error(`POST ${url} answered ${res.status()}: ${await res.text()}`);
    return (await res.json()).id;
  };
  await page.goto(`${base}/app/tradies/new`);
  const csrf = await page.inputValue('input[name=_csrf]');
  const contractor = async (fields) => {
    const res = await page.request.post(`${base}/app/tradies`, { form: { _csrf: csrf, ...fields } });
    if (!res.url().includes('flash=flash.contact_added')) throw new Error(`POST /app/tradies answered ${res.status()}`);
  };
  for (let i = 1; i <= 41; i++) {
    const property = await api('/properties', { address_line1: `${i} Totara Road`, city: 'Napier', postcode: '4110' });
    const tenant = await api('/tenants', { full_name: `Renter ${i}`, email: `renter${i}@example.com` });
    await api('/tenancies', { property_id: property, tenant_id: tenant, start_date: isoDaysFromNowNZ(-30), tenancy_type: 'periodic' });
    await contractor({ contact_type_select: 'Plumber', full_name: `Plumber ${i}` });
  }
  await contractor({ contact_type_select: 'Electrician', full_name: 'Wiremu Kauri', company_name: 'Kauri Electrical' });

  await page.goto(`${base}/app/maintenance/new`);
  check('no select of every property, tenancy or contractor',
    (await page.$$('select#property_id, select#tenancy_id, select#tradie_id')).length === 0);
  const property = page.getByRole('combobox', { name: 'Property *' });
  await property.fill('7 totara');
  await page.getByRole('option', { name: '7 Totara Road, Napier', exact: true }).click();
  check('the property is chosen', (await page.textContent('#property-search-chosen')).includes('7 Totara Road, Napier'));
  const tenancyBox = page.getByRole('combobox', { name: 'Tenancy' });
  await tenancyBox.fill('renter');
  await page.getByRole('option', { name: '7 Totara Road - Renter 7' }).waitFor();
  const offered = await page.$$eval('#tenancy-search-options [role=option]', (els) => els.map((e) => e.textContent));
  check('only the chosen property\'s tenancy is offered', offered.length === 1, offered.join(', '));
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'maintenance-pickers.png') });
  await tenancyBox.press('ArrowDown');
  await tenancyBox.press('Enter');
  check('Enter picks the tenancy and stays on the form', page.url().endsWith('/app/maintenance/new') &&
    (await page.textContent('#tenancy-search-chosen')).includes('Renter 7'));
  const tradie = page.getByRole('combobox', { name: 'Assign To' });
  await tradie.fill('kauri');
  await page.getByRole('option', { name: 'Wiremu Kauri (Electrician)' }).click();
  await page.fill('#title', 'Broken window');
  await Promise.all([page.waitForURL(/flash=flash\.maintenance_created$/), page.click('button[form="maintenance-form"]')]);
  row = await rowOf(page, 'Broken window').textContent();
  check('the request names the picked property, tenant and contractor',
    row.includes('7 Totara Road, Napier') && row.includes('Renter 7') && row.includes('Wiremu Kauri'), row);

  // The edit form shows the choices; another property clears the tenancy.
  await Promise.all([page.waitForURL(/\/edit$/), rowOf(page, 'Broken window').locator('a', { hasText: 'Edit' }).click()]);
  check('the edit form shows the chosen tenancy and contractor',
    (await page.textContent('#tenancy-search-chosen')).includes('7 Totara Road - Renter 7') &&
    (await page.textContent('#tradie-search-chosen')).includes('Wiremu Kauri'));
  await property.fill('8 totara');
  await page.getByRole('option', { name: '8 Totara Road, Napier', exact: true }).click();
  check('a new property replaces the old and clears the tenancy',
    (await page.$$('#property-search-chosen li')).length === 1 && (await page.$$('#tenancy-search-chosen li')).length === 0);
  await page.getByRole('button', { name: 'Remove Wiremu Kauri' }).click();
  await Promise.all([page.waitForURL(/flash=flash\.maintenance_updated$/), page.click('button[form="maintenance-form"]')]);
  row = await rowOf(page, 'Broken window').textContent();
  check('the saved request has the new property, no tenant and no contractor',
    row.includes('8 Totara Road, Napier') && !row.includes('Renter') && !row.includes('Wiremu Kauri'), row);

  // The same portfolio on the other forms that link a property or a tenancy: each is a type-ahead
  // search rather than a list of every one.
  await page.goto(`${base}/app/documents/upload`);
  check('the upload form lists no property or tenancy select',
    (await page.$$('select#property_id, select#tenancy_id')).length === 0);
  await page.getByRole('combobox', { name: 'Property (optional)' }).fill('9 totara');
  await page.getByRole('option', { name: '9 Totara Road, Napier', exact: true }).click();
  await page.getByRole('combobox', { name: 'Tenancy (optional)' }).fill('renter');
  await page.getByRole('option', { name: /^9 Totara Road - Renter 9 \(/ }).waitFor();
  const docTenancies = await page.$$eval('#tenancy-search-options [role=option]', (els) => els.map((e) => e.textContent));
  check('the upload form offers the chosen property\'s tenancies only', docTenancies.length === 1, docTenancies.join(', '));
  await page.getByRole('option', { name: /^9 Totara Road - Renter 9 \(/ }).click();
  await audit(page);
  const lease = path.join(tmp, 'lease-9.txt');
  fs.writeFileSync(lease, 'Lease for 9 Totara Road\n');
  await page.setInputFiles('#file', lease);
  await Promise.all([page.waitForURL(/flash=flash\.doc_uploaded/), page.click('#upload-btn')]);
  const docRow = await page.textContent('#doc-tbody tr:has-text("lease-9.txt")');
  check('the document is linked to the picked property', docRow.includes('9 Totara Road'), docRow);

  await page.goto(`${base}/app/transactions/new`);
  check('the new transaction form lists no tenancy select', (await page.$$('select#tenancy_id')).length === 0);
  await page.getByRole('combobox', { name: 'Tenancy (optional - leave blank to assign later)' }).fill('renter 12');
  await page.getByRole('option', { name: '12 Totara Road - Renter 12', exact: true }).click();
  await audit(page);
  await page.fill('#txn_date', isoDaysFromNowNZ(-1));
  await page.fill('#description', 'Rent from Renter 12');
  await page.fill('#amount', '450');
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);
  const txnRow = await page.textContent('tr:has-text("Rent from Renter 12")');
  check('the transaction is matched to the picked tenancy', txnRow.includes('Matched'), txnRow);

  await page.goto(`${base}/app/tradies/new`);
  check('the contractor form lists no checkbox of every property', (await page.$$('input[type=checkbox][name=property_ids]')).length === 0);
  await page.selectOption('#contact_type_select', 'Roofer');
  await page.fill('#full_name', 'Hemi Roof');
  await page.getByRole('combobox', { name: 'Assign to properties' }).fill('5 totara');
  await page.getByRole('option', { name: '5 Totara Road, Napier', exact: true }).click();
  await audit(page);
  await Promise.all([page.waitForURL(/flash=flash\.contact_added/), page.click('button[form="tradie-form"]')]);
  const tradieRow = await page.textContent('tr:has-text("Hemi Roof")');
  check('the contractor is linked to the picked property', tradieRow.includes('5 Totara Road'), tradieRow);
}, { signInOverHTTP: true }));
