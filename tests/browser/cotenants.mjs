// Browser test of the co-tenant picker of an owner with many tenants: past a few dozen tenants the
// tenancy edit page offers a type-ahead search instead of a checkbox per tenant. A co-tenant is
// added with the keyboard and one with the mouse, one is removed again, and the saves keep exactly
// the chosen ones. Debian's Chromium driven by playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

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
  await addTenancy(page, base, { property: '7 Kowhai St, Napier', tenant: 'Ann Lee', start: isoDaysFromNowNZ(-3), rent: '500' });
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
  const chosen = page.locator('#co-tenant-chosen');
  check('Zoe is chosen', (await chosen.textContent()).includes('Zoe Quinn'));
  check('the search is cleared and closed', (await search.inputValue()) === '' && (await search.getAttribute('aria-expanded')) === 'false');

  // The primary tenant and the chosen ones are not offered again.
  await search.fill('zoe');
  await page.waitForFunction(() => document.getElementById('co-tenant-status').textContent === 'No tenant matches');
  check('a chosen tenant is not offered again', (await page.$$('[role=option]')).length === 0);
  await search.fill('ann');
  await page.waitForFunction(() => document.getElementById('co-tenant-status').textContent === 'No tenant matches');
  check('the primary tenant is not offered', (await page.$$('[role=option]')).length === 0);

  // The mouse: pick two, then remove one with its button.
  await search.fill('tenant 1');
  await page.getByRole('option', { name: /Tenant 12/ }).click();
  await search.fill('t07@');
  await page.getByRole('option', { name: /Tenant 07/ }).click();
  await page.getByRole('button', { name: 'Remove Tenant 12' }).click();
  const ids = await page.$$eval('#co-tenant-chosen input[name=co_tenant_ids]', (els) => els.length);
  check('two co-tenants are chosen', ids === 2, String(ids));
  await audit(page);

  await Promise.all([page.waitForURL(/flash=flash\.tenancy_updated/), page.click('#tenancy-form button[type=submit]')]);
  const table = await page.textContent('table');
  check('the list names the co-tenants', table.includes('Ann Lee, Tenant 07, Zoe Quinn'), table);

  // A save without touching the picker keeps them.
  await page.goto(`${base}/app/tenancies/${id}/edit`);
  check('the edit page shows the chosen co-tenants',
    (await page.textContent('#co-tenant-chosen')).includes('Tenant 07') && (await page.textContent('#co-tenant-chosen')).includes('Zoe Quinn'));
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_updated/), page.click('#tenancy-form button[type=submit]')]);
  check('a second save keeps the co-tenants', (await page.textContent('table')).includes('Ann Lee, Tenant 07, Zoe Quinn'));
  await page.screenshot({ path: path.join(outDir, 'cotenants-list.png') });
}));
