// Browser test of the letters' tenancy chooser of an owner with many tenancies: past a few dozen
// tenancies the fill page offers a type-ahead search instead of a list of every tenancy. A
// tenancy is found by its tenant's name and chosen with the mouse, the page comes back with its
// letter filled; removing the choice leaves the page without a tenancy. Debian's Chromium driven
// by playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('letter_chooser', async ({ page, base }) => {
  // 55 current tenancies, each with its property and tenant, through the JSON API.
  const post = async (route, data) => {
    const res = await page.request.post(`${base}${route}`, { data });
    if (res.status() !== 201) throw new Error(`POST ${route} answered ${res.status()}: ${await res.text()}`);
    return res.json();
  };
  for (let i = 0; i < 55; i++) {
    const n = String(i).padStart(2, '0');
    const property = await post('/properties', { address_line1: `${n} Kauri Road`, city: 'Richmond', postcode: '7020' });
    const tenant = await post('/tenants', { full_name: `Tenant ${n}`, email: `t${n}@example.com` });
    await post('/tenancies', { property_id: property.id, tenant_id: tenant.id, start_date: isoDaysFromNowNZ(-30), tenancy_type: 'periodic' });
  }

  await page.goto(`${base}/app/templates`);
  const card = page.locator('.tpl-card', { hasText: '48-Hour Inspection Notice' });
  await Promise.all([page.waitForURL(/\/app\/templates\/inspection-48h\/fill\?jurisdiction=NZ$/), card.getByRole('link', { name: 'Use' }).click()]);
  check('no list of every tenancy', (await page.$('select#tenancy_id')) === null);
  const search = page.getByRole('combobox', { name: 'Select tenancy *' });
  check('the chooser is a combobox with its label', await search.isVisible());
  await audit(page);

  // Typed, matched, chosen: the page comes back with the tenancy and its letter.
  await search.fill('tenant 42');
  const option = page.getByRole('option', { name: /42 Kauri Road - Tenant 42/ });
  await option.waitFor();
  check('one tenancy matches', (await page.$$('[role=option]')).length === 1);
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'letter-chooser-search.png') });
  await Promise.all([page.waitForURL(/tenancy_id=[0-9a-f-]{36}/), option.click()]);
  check('the choice is shown', (await page.textContent('#tenancy-search-chosen')).includes('42 Kauri Road, Richmond - Tenant 42'));
  const preview = await page.textContent('#template-preview');
  check('the preview is the chosen tenancy\'s', preview.includes('Dear Tenant 42,'), preview);
  check('the send button mails its tenant', await page.getByRole('button', { name: 'Email to t42@example.com' }).isVisible());
  await audit(page);

  // A search that finds nothing says so; removing the choice leaves the letter without a tenancy.
  await page.getByRole('combobox', { name: 'Select tenancy *' }).fill('nobody here');
  await page.waitForFunction(() => document.getElementById('tenancy-search-status').textContent === 'No tenancy matches');
  check('no match is announced', true);
  await Promise.all([page.waitForURL((u) => !u.search.includes('tenancy_id=0') && !/tenancy_id=[0-9a-f]/.test(u.search)),
    page.getByRole('button', { name: /^Remove 42 Kauri Road/ }).click()]);
  check('without a tenancy there is no preview', (await page.locator('#template-preview').count()) === 0);
  await audit(page);
}));
