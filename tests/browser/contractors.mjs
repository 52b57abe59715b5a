// Browser test of the contractor address book: a contractor added with a custom type, an e-mail and
// one property, listed with the property; changed to a built-in type (the custom field hides and
// empties); deleted after the confirmation, its row removed in place. Debian's Chromium driven by
// playwright-core; every page is audited by axe-core.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, check, outDir, runBrowserTest } from './harness.mjs';

function rowOf(page, text) {
  return page.locator('table tbody tr', { hasText: text });
}

process.exit(await runBrowserTest('contractors', async ({ page, base }) => {
  await addProperty(page, base, { line1: '12 Rata Street', city: 'Napier', postcode: '4110' });

  await page.goto(`${base}/app/tradies`);
  check('a new owner has no contractors', (await page.textContent('body')).includes('No contractors yet.'));
  await Promise.all([page.waitForURL(/\/app\/tradies\/new$/), page.click('a:has-text("+ Add contractor")')]);
  check('the custom type is hidden at first', await page.isHidden('#contact_type'));
  await page.selectOption('#contact_type_select', '__custom__');
  check('"Other (custom)" shows the custom type', await page.isVisible('#contact_type'));
  await page.fill('#contact_type', 'Solar Installer');
  await page.fill('#full_name', 'Sunny Ray');
  await page.fill('#email', 'sunny@example.test');
  await page.check('label:has-text("12 Rata Street, Napier") input');
  await Promise.all([page.waitForURL(/flash=flash\.contact_added$/), page.click('button[form="tradie-form"]')]);
  check('saving says Contact added', (await page.textContent('body')).includes('Contact added'));
  let row = await rowOf(page, 'Sunny Ray').textContent();
  check('the contractor is listed with its type and property', row.includes('Solar Installer') &&
    row.includes('12 Rata Street, Napier'), row);
  await page.screenshot({ path: path.join(outDir, 'contractors-list.png'), fullPage: true });

  await Promise.all([page.waitForURL(/\/edit$/), rowOf(page, 'Sunny Ray').locator('a', { hasText: 'Edit' }).click()]);
  check('the edit form shows the custom type', (await page.inputValue('#contact_type')) === 'Solar Installer');
  await page.selectOption('#contact_type_select', 'Plumber');
  check('a built-in type hides the custom field', await page.isHidden('#contact_type'));
  check('and empties it', (await page.inputValue('#contact_type')) === '');
  await Promise.all([page.waitForURL(/flash=flash\.contact_updated$/), page.click('button[form="tradie-form"]')]);
  row = await rowOf(page, 'Sunny Ray').textContent();
  check('the contractor is now a Plumber', row.includes('Plumber') && !row.includes('Solar Installer'), row);

  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForResponse((r) => r.request().method() === 'DELETE'),
    rowOf(page, 'Sunny Ray').locator('button', { hasText: 'Delete' }).click()]);
  await page.waitForFunction(() => !document.body.textContent.includes('Sunny Ray'));
  check('the deleted row is gone in place', (await rowOf(page, 'Sunny Ray').count()) === 0);
}, { signInOverHTTP: true }));
