// Browser test of the tenant pickers of an owner with many tenants: past a few dozen tenants the
// tenancy forms offer a type-ahead search instead of a list of every tenant. A co-tenant is added
// with the keyboard and one with the mouse, one is removed again, and the saves keep exactly the
// chosen ones; the new-tenancy form picks its primary tenant the same way. Debian's Chromium driven by playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenant, audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('cotenants', async ({ page, base }) => {
  await addProperty(page, base, { line1: '7 Kowhai St', city: 'Napier', postcode: '4110' });
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
  await addTenant(page, base, { name: 'Zoe Quinn', email: 'zoe@example.com' });
  // Enough tenants for the search, through the tenant JSON API.
  for (let i = 0; i < 45; i++) {
    const n = String(i).padStart(2, '0');
    const res = await page.request.post(`${base}/tenants`, { data: { full_name: `Tenant ${n}`, email: `t${n}@example.com` } });
    if (res.status() !== 201) throw new Error(`POST /tenants answered ${res.status()}: ${await res.text()}`);
  }
  // The new form: the primary tenant by search; a second choice replaces the first, and the
  // primary tenant is not offered as a co-tenant.
  await page.goto(`${base}/app/tenancies/new`);
  check('no select of every tenant', (await page.$('select#tenant_id')) === null);
  const primary = page.getByRole('combobox', { name: 'Primary tenant *' });
  await primary.fill('zoe');
  await page.getByRole('option', { name: /Zoe Quinn/ }).click();
  await primary.fill('ann');
  await page.getByRole('option', { name: /Ann Lee/ }).click();
  const primaryIDs = await page.$$eval('#tenant_id-chosen input[name=tenant_id]', (els) => els.map((e) => e.value));
  check('one primary tenant is chosen', primaryIDs.length === 1, String(primaryIDs));
  check('the chosen primary tenant is named', (await page.textContent('#tenant_id-chosen')).includes('Ann Lee'));
  const co = page.getByRole('combobox', { name: 'Add a co-tenant' });
  await co.fill('ann');
  await page.waitForFunction(() => document.getElementById('co-tenant-search-status').textContent === 'No tenant matches');
  check('the chosen primary tenant is not offered as co-tenant', (await page.$$('[role=option]')).length === 0);
  await audit(page);
  await page.selectOption('#property_id', { label: '7 Kowhai St, Napier' });
  await page.fill('#start_date', isoDaysFromNowNZ(-3));
  await page.fill('#weekly_rent', '500');
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_created/), page.click('#tenancy-form button[type=submit]')]);
  check('the tenancy names its primary tenant', (await page.textContent('table')).includes('Ann Lee'));
  const id = (await page.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];

  await page.goto(`${base}/app/tenancies/${id}/edit`);
  check('no checkbox per tenant', (await page.$$('input[type=checkbox][name=co_tenant_ids]')).length === 0);
  const search = page.getByRole('combobox', { name: 'Add a co-tenant' });
  check('the picker is a combobox with its label', await search.isVisible());

  // The keyboard: type, arrow down to the match, Enter adds it (and does not submit the form).
  await search.fill('zoe');
  await page.getByRole('option', { name: /Zoe Quinn/ }).waitFor();
  check('the list is announced as expanded', (await search.getAttribute('aria-expanded')) === 'true');
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'cotenants-search.png') });
  await search.press('ArrowDown');
  check('the highlighted match is the active descendant',
    (await search.getAttribute('aria-activedescendant')) === (await page.getAttribute('[role=option][aria-selected=true]', 'id')));
  await search.press('Enter');
  check('Enter stays on the edit page', page.url().endsWith('/edit'));
  const chosen = page.locator('#co-tenant-search-chosen');
  check('Zoe is chosen', (await chosen.textContent()).includes('Zoe Quinn'));
  check('the search is cleared and closed', (await search.inputValue()) === '' && (await search.getAttribute('aria-expanded')) === 'false');

  // The primary tenant and the chosen ones are not offered again.
  await search.fill('zoe');
  await page.waitForFunction(() => document.getElementById('co-tenant-search-status').textContent === 'No tenant matches');
  check('a chosen tenant is not offered again', (await page.$$('[role=option]')).length === 0);
  await search.fill('ann');
  await page.waitForFunction(() => document.getElementById('co-tenant-search-status').textContent === 'No tenant matches');
  check('the primary tenant is not offered', (await page.$$('[role=option]')).length === 0);

  // The mouse: pick two, then remove one with its button.
  await search.fill('tenant 1');
  await page.getByRole('option', { name: /Tenant 12/ }).click();
  await search.fill('t07@');
  await page.getByRole('option', { name: /Tenant 07/ }).click();
  await page.getByRole('button', { name: 'Remove Tenant 12' }).click();
  const ids = await page.$$eval('#co-tenant-search-chosen input[name=co_tenant_ids]', (els) => els.length);
  check('two co-tenants are chosen', ids === 2, String(ids));
  await audit(page);

  await Promise.all([page.waitForURL(/flash=flash\.tenancy_updated/), page.click('#tenancy-form button[type=submit]')]);
  const table = await page.textContent('table');
  check('the list names the co-tenants', table.includes('Ann Lee, Tenant 07, Zoe Quinn'), table);

  // A save without touching the picker keeps them.
  await page.goto(`${base}/app/tenancies/${id}/edit`);
  check('the edit page shows the chosen co-tenants',
    (await page.textContent('#co-tenant-search-chosen')).includes('Tenant 07') && (await page.textContent('#co-tenant-search-chosen')).includes('Zoe Quinn'));
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_updated/), page.click('#tenancy-form button[type=submit]')]);
  check('a second save keeps the co-tenants', (await page.textContent('table')).includes('Ann Lee, Tenant 07, Zoe Quinn'));
  await page.screenshot({ path: path.join(outDir, 'cotenants-list.png') });

  // Many properties: the new form's property is a search too; a choice asks for the market rent
  // hint of that property as the select's change does, and the tenancy is created on it.
  for (let i = 0; i < 41; i++) {
    const res = await page.request.post(`${base}/properties`, { data: { address_line1: `${i} Totara Road`, city: 'Napier', postcode: '4110' } });
    if (res.status() !== 201) throw new Error(`POST /properties answered ${res.status()}: ${await res.text()}`);
  }
  await page.goto(`${base}/app/tenancies/new`);
  check('no select of every property', (await page.$('select#property_id')) === null);
  await page.getByRole('combobox', { name: 'Primary tenant *' }).fill('zoe');
  await page.getByRole('option', { name: /Zoe Quinn/ }).click();
  await page.getByRole('combobox', { name: 'Property *' }).fill('12 totara');
  const hint = page.waitForRequest((r) => r.url().includes('/app/api/market-rent-hint') && /property_id=[0-9a-f-]{36}/.test(r.url()));
  await page.getByRole('option', { name: '12 Totara Road, Napier', exact: true }).click();
  check('the choice asks for its market rent hint', !!(await hint));
  await audit(page);
  await page.fill('#start_date', isoDaysFromNowNZ(-3));
  await page.fill('#weekly_rent', '450');
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_created/), page.click('#tenancy-form button[type=submit]')]);
  check('the tenancy is on the chosen property', (await page.textContent('table')).includes('12 Totara Road'));
}, { signInOverHTTP: true }));
