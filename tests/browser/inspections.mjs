// Browser test of an inspection on a phone (390 px): a property's checklist made from the proposed
// rooms, an inspection scheduled from the tenancy's tab with those rooms, a condition tapped and
// saved, a photo added, a save made offline that stays queued (the banner counts it and both
// "Mark complete" buttons refuse), the reconnection that clears it, completion, the sign-off
// request, and the tenant in a browser of their own opening the mailed link, seeing the photo and
// acknowledging. Debian's Chromium driven by playwright-core; every page is audited by axe-core.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, check, expectedConsoleErrors, isoDaysFromNowNZ, launchChromium, outDir,
  mails, pngFile, runBrowserTest, startSMTP, waitForMail } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const PROPERTY = '12 Rata Street, Napier';

process.exit(await runBrowserTest('inspections', async ({ page, context, base, tmp, defer }) => {
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
  await addProperty(page, base, { line1: '12 Rata Street', city: 'Napier', postcode: '4110' });
  await addTenancy(page, base, { property: PROPERTY, tenant: 'Ann Lee', start: isoDaysFromNowNZ(-30), rent: '500' });
  const hrefs = await page.$$eval('[data-href^="/app/tenancies/"], a[href^="/app/tenancies/"]',
    (els) => els.map((e) => e.getAttribute('data-href') || e.getAttribute('href')));
  const tenancy = hrefs.map((h) => (h.match(/^\/app\/tenancies\/([0-9a-f-]{36})/) || [])[1]).find(Boolean);
  check('the new tenancy is listed', !!tenancy, page.url());

  // The checklist: the new form says there is none; its link opens the proposed rooms, saved.
  await page.goto(`${base}/app/tenancies/${tenancy}/inspections`);
  check('the tab starts empty', (await page.textContent('body')).includes('No inspections yet.'));
  await Promise.all([page.waitForURL(/\/app\/inspections\/new\?tenancy_id=/), page.click('a:has-text("+ Add inspection")')]);
  await page.waitForSelector('#template-missing:not(.hidden)');
  await Promise.all([page.waitForURL(/inspection-template\?from=new/), page.click('#template-missing a')]);
  const rooms = await page.$$eval('input[name="item[]"]', (els) => els.map((e) => e.value));
  check('ten rooms are proposed', rooms.length === 10 && rooms[0] === 'Bedroom 1' && rooms[9] === 'Outdoor Area', rooms.join());
  await Promise.all([page.waitForURL(/flash=flash\.inspection_template_saved&from=new/), page.click('button[form="template-form"]')]);
  check('saving says so', (await page.textContent('body')).includes('Inspection template saved'));

  // Scheduled from the tenancy's tab, ten days ahead (no notice warning), with the checklist's rooms.
  await page.goto(`${base}/app/inspections/new?tenancy_id=${tenancy}`);
  await page.waitForSelector('#template-found:not(.hidden)');
  await page.fill('#inspection_date', isoDaysFromNowNZ(10));
  await Promise.all([page.waitForURL(/\/inspections\?flash=flash\.inspection_created$/), page.click('button[form="inspection-form"]')]);
  check('the tab lists it with its rooms', (await page.textContent('table')).includes('10'));
  await Promise.all([page.waitForURL(/\/app\/inspections\/[0-9a-f-]{36}$/), page.click('table tbody tr a')]);
  const inspection = page.url().match(/inspections\/([0-9a-f-]{36})/)[1];
  const cards = page.locator('form[data-item-form]');
  check('every room is a card', (await cards.count()) === 10);

  // A tap saves.
  const first = cards.nth(0);
  await first.locator('[data-condition="fair"]').click();
  await first.locator('[data-save-status]:has-text("Saved")').waitFor();
  check('Fair is saved', true);

  // A photo.
  const png = path.join(tmp, 'room.png');
  pngFile(png, 320, 240);
  await first.locator('input[type=file]').setInputFiles(png);
  await first.locator('[data-save-status]:has-text("Saved")').waitFor();
  // The page's own requests on load (sidebar badges, update banner) finish before the test goes
  // offline below; on a slow machine they were still under way and failed as the network went.
  await page.reload({ waitUntil: 'networkidle' });
  const photo = page.locator(`#item-${await cards.nth(0).evaluate((f) => f.closest('[id^="item-"]').id.slice(5))} img`);
  check('the photo is stored and shown', (await photo.count()) === 1 && await photo.evaluate((i) => i.complete && i.naturalWidth > 0));

  // Offline: the save waits, the banner counts it, both completion buttons refuse.
  const offline = /net::ERR_INTERNET_DISCONNECTED/;
  expectedConsoleErrors.add(offline);
  await context.setOffline(true);
  await cards.nth(1).locator('[data-condition="poor"]').click();
  await page.waitForSelector('#upload-pending-banner:not(.hidden)');
  check('the card says it will retry', /will retry/.test(await cards.nth(1).locator('[data-save-status]').textContent()));
  check('the banner counts one', (await page.textContent('#upload-pending-count')).trim() === '1');
  await page.screenshot({ path: path.join(outDir, 'inspection-offline.png'), fullPage: true });
  for (const [where, button] of [['header', page.locator('form[data-complete-form]').first().locator('button')],
    ['bottom', page.locator('#inspection-complete-form button')]]) {
    let alerted = '';
    page.once('dialog', (d) => { alerted = d.message(); d.accept(); });
    await button.click();
    await sleep(300);
    check(`the ${where} "Mark complete" is held back`, alerted.includes('Some items have not finished saving') &&
      page.url().endsWith(inspection), alerted);
  }
  await context.setOffline(false);
  await page.waitForSelector('#upload-pending-banner.hidden', { state: 'attached' });
  check('reconnected, the banner clears', (await page.textContent('#upload-pending-count')).trim() === '0');
  expectedConsoleErrors.delete(offline);

  // A file that is no picture: refused for good, and the card says so instead of "Saved".
  const refused = /status of 415/;
  expectedConsoleErrors.add(refused);
  const notImage = path.join(tmp, 'notes.pdf');
  fs.writeFileSync(notImage, '%PDF-1.4\n' + 'x'.repeat(200));
  await cards.nth(2).locator('input[type=file]').setInputFiles(notImage);
  await cards.nth(2).locator('[data-save-status]:has-text("Not saved:")').waitFor();
  check('a refused photo reads "Not saved: ..."',
    (await cards.nth(2).locator('[data-save-status]').textContent()).includes('Only image files allowed'));
  check('a refused photo waits for nothing', (await page.textContent('#upload-pending-count')).trim() === '0');
  await cards.nth(2).locator('input[type=file]').setInputFiles([]);
  expectedConsoleErrors.delete(refused);

  // "Mark complete" pressed while a change is still being saved (its answer held back): the
  // completion is sent once the save has ended, so the change is kept and nothing is refused.
  const itemSaves = /\/app\/inspections\/[^/]+\/items\//;
  await page.route(itemSaves, async (route) => { await sleep(600); await route.continue(); });
  await cards.nth(3).locator('[data-condition="damaged"]').click();
  await Promise.all([page.waitForURL(/flash=flash\.inspection_complete$/), page.click('#inspection-complete-form button')]);
  await page.unroute(itemSaves);
  check('completion says so', (await page.textContent('body')).includes('Inspection marked complete'));
  check('the change saved as completion was asked for is kept',
    (await page.locator('text=/^\\s*Damaged\\s*$/').count()) >= 1, (await page.textContent('main')).slice(0, 600));
  check('a completed inspection has no item forms', (await page.locator('form[data-item-form]').count()) === 0);
  await Promise.all([page.waitForURL(/flash=flash\.inspection_signoff_requested$/),
    page.click('button:has-text("Request tenant signoff")')]);
  check('the request is pending', (await page.textContent('body')).includes('Signoff pending'));

  // The tenant's own phone opens the mailed link.
  const found = await waitForMail(path.join(tmp, 'box'), (m) => m.subject.startsWith('Please acknowledge your inspection'));
  await waitForMail(path.join(tmp, 'box'), (m) => m.subject.startsWith('Inspection results'));
  const results = mails(path.join(tmp, 'box')).filter((m) => m.subject.startsWith('Inspection results'));
  check('the tenant has the results once, and the sign-off request without them', results.length === 1 &&
    !found.text.includes('Inspection results:'), results.map((m) => m.subject).join(' | '));
  const mail = found.raw + '\n' + found.text;
  const link = (mail.match(/href="(https:\/\/tallowbrook:\d+\/i\/[A-Za-z0-9._-]+)"/) || [])[1];
  check('the mail carries the link at the public address', !!link && link.startsWith(`${base}/i/`), mail.slice(0, 1200));
  const tenant = await launchChromium(path.join(tmp, 'tenant-profile'), { width: 390, height: 844 });
  defer(() => tenant.close());
  const tpage = tenant.pages()[0] || await tenant.newPage();
  await tpage.goto(link);
  const timg = tpage.locator('main img');
  check('the tenant sees the photo', (await timg.count()) === 1 && await timg.first().evaluate((i) => i.complete && i.naturalWidth > 0));
  await tpage.fill('#tenant_comment', 'All as I found it.');
  await Promise.all([tpage.waitForURL(/flash=flash\.inspection_acknowledged$/), tpage.click('button:has-text("Yes, I have reviewed")')]);
  const body = await tpage.textContent('body');
  check('the tenant is thanked and sees the record', body.includes('Thanks - your acknowledgement has been recorded.') &&
    body.includes('You acknowledged this inspection at'), body.slice(0, 400));
  await page.reload();
  check('the landlord sees the acknowledgement', (await page.textContent('body')).includes('Tenant acknowledged'));
  await page.goto(`${base}/app/inspections`);
  check('the list shows it completed', (await page.textContent('table')).includes('Completed'));
  await page.goto(`${base}/app/tenancies/${tenancy}/inspection-comparison`);
  check('one inspection is no comparison yet', (await page.textContent('body')).includes('Move-out: not found'));

  // A large portfolio: the form's property is a type-ahead search; the chosen property's checklist
  // check and its own notice (Queensland's 7 days) come as with the select.
  for (let i = 1; i <= 40; i++) {
    const res = await page.request.post(`${base}/properties`, { data: { address_line1: `${i} Totara Road`, city: 'Napier', postcode: '4110' } });
    if (res.status() !== 201) throw new Error(`POST /properties answered ${res.status()}: ${await res.text()}`);
  }
  const qld = await page.request.post(`${base}/properties`,
    { data: { address_line1: '3 Queen Street', city: 'Brisbane', postcode: '4000', country: 'AU', state: 'QLD' } });
  check('a Queensland property is added', qld.status() === 201, await qld.text());
  await page.goto(`${base}/app/inspections/new`);
  check('no select of every property', (await page.$$('select#property_id')).length === 0);
  await page.getByRole('combobox', { name: 'Property' }).fill('queen');
  await page.getByRole('option', { name: '3 Queen Street, Brisbane', exact: true }).click();
  await page.waitForSelector('#template-missing:not(.hidden)');
  await page.fill('#inspection_date', isoDaysFromNowNZ(0));
  await page.dispatchEvent('#inspection_date', 'change');
  await page.waitForSelector('#notice-warning:not(.hidden)');
  check('the chosen property\'s own notice is shown', (await page.textContent('#notice-warning')).includes('7 days'),
    await page.textContent('#notice-warning'));
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); d.accept(); });
  await Promise.all([page.waitForURL(/\/app\/inspections\/[0-9a-f-]{36}\?flash=flash\.inspection_created$/),
    page.click('button[form="inspection-form"]')]);
  check('saving inside the notice asks first', asked.includes('7 days'), asked);
}, {
  signInOverHTTP: true,
  viewport: { width: 390, height: 844 },
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return (p) => ({
      SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>',
      TALLOWBROOK_PUBLIC_URL: `https://tallowbrook:${p}`,
    });
  },
}));
