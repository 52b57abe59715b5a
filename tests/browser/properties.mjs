// Browser test of the property register as a landlord uses it: add a property through the form,
// find it in the list, open and edit it, add a photo, and add a dated record. Debian's Chromium
// driven by playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { check, isoDaysFromNowNZ, outDir, pngFile, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('properties', async ({ page, base, tmp }) => {
  await page.goto(`${base}/app/properties/new`);
  check('the signed-in owner reaches the property form', new URL(page.url()).pathname === '/app/properties/new', page.url());

  // A bad postcode: the form comes back with the address as typed and the message by the postcode.
  await page.fill('#address_line1', '12 Harbour View Rd');
  await page.fill('#suburb', 'Te Aro');
  await page.fill('#city', 'Wellington');
  await page.fill('#postcode', '60110');
  await Promise.all([page.waitForLoadState('load'), page.click('#property-form button[type=submit]')]);
  await page.waitForSelector('#postcode-error');
  check('a bad postcode keeps the address as typed', (await page.inputValue('#address_line1')) === '12 Harbour View Rd' &&
    (await page.inputValue('#suburb')) === 'Te Aro' && (await page.inputValue('#postcode')) === '60110');
  check('the postcode message stands by the postcode field',
    ((await page.textContent('#postcode-error')) || '').includes('4-digit postcode') &&
    (await page.getAttribute('#postcode', 'aria-invalid')) === 'true');

  // Add a property through the form.
  await page.fill('#postcode', '6011');
  await page.fill('#bedrooms', '2');
  await page.selectOption('#hh_heating_compliant', 'true');
  await Promise.all([page.waitForURL(/\/app\/properties\?flash=flash\.property_created/),
    page.click('#property-form button[type=submit]')]);
  check('the new property is in the list', (await page.textContent('#properties-table')).includes('12 Harbour View Rd'));
  check('the list shows the created flash', (await page.content()).includes('Property created'));
  check('the list shows 2 bed and 1/5', (await page.textContent('#properties-table')).includes('2 bed') &&
    (await page.textContent('#properties-table')).includes('1/5'));
  await page.screenshot({ path: path.join(outDir, 'properties-list.png') });
  // On a phone the list is cards, nothing scrolls sideways, and the form's selects show their value.
  await page.setViewportSize({ width: 390, height: 844 });
  check('the list is cards on a phone', await page.isVisible('#properties-cards') && !(await page.isVisible('#properties-table')));
  check('no sideways scrolling on the list at 390 px',
    await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  await page.goto(`${base}/app/properties/new`);
  await page.selectOption('#hh_heating_compliant', 'true');
  const fits = await page.evaluate(() => {
    const s = document.getElementById('hh_heating_compliant').getBoundingClientRect();
    return s.width >= 150 && s.right <= window.innerWidth && document.documentElement.scrollWidth <= window.innerWidth;
  });
  check('the Healthy Homes select shows its value at 390 px, no sideways scrolling', fits);
  await page.setViewportSize({ width: 1280, height: 900 });
  check('no sideways scrolling on the form at 1280 px',
    await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  await page.goto(`${base}/app/properties`);

  // Open it from the list and edit it.
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-table tr[data-href]')]);
  await Promise.all([page.waitForURL(/\/edit$/), page.click('a[href$="/edit"]')]);
  await page.fill('#bedrooms', '3');
  await page.selectOption('#hh_insulation_compliant', 'exempt');
  await page.check('#listing_active');
  await Promise.all([page.waitForURL(/flash=flash\.property_updated/), page.click('#property-form button[type=submit]')]);
  const table = await page.textContent('#properties-table');
  check('the edit is saved', table.includes('3 bed') && table.includes('2/5'), table);

  // Add a photo from the edit page: choosing the file posts it at once.
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-table tr[data-href]')]);
  await Promise.all([page.waitForURL(/\/edit$/), page.click('a[href$="/edit"]')]);
  check('an exempt standard reopens as exempt', await page.inputValue('#hh_insulation_compliant') === 'exempt');
  const photo = path.join(tmp, 'lounge.png');
  pngFile(photo, 640, 480);
  await page.fill('#photo_alt_text', 'Lounge with large window');
  await Promise.all([page.waitForURL(/listing_photo_uploaded/), page.setInputFiles('#photos input[type=file]', photo)]);
  const section = await page.textContent('#photos');
  check('the photo count reads 1/10', section.includes('1/10'), section);
  const img = await page.$('#photos img[alt="Lounge with large window"]');
  check('the photo is shown with its description', img !== null);
  if (img) {
    check('the photo loads', await img.evaluate((el) => (el.complete ? Promise.resolve()
      : new Promise((r) => { el.onload = r; el.onerror = r; })).then(() => el.naturalWidth > 0)));
  }
  await page.screenshot({ path: path.join(outDir, 'property-photos.png'), fullPage: true });

  // The listing pack names the photo after the description the form took.
  const id = new URL(page.url()).pathname.split('/')[3];
  await page.goto(`${base}/app/properties/${id}/listing-pack`);
  const zip = await page.request.get(`${base}/app/properties/${id}/listing-pack.zip`);
  const zipPath = path.join(tmp, 'pack.zip');
  fs.writeFileSync(zipPath, await zip.body());
  const names = JSON.parse(execFileSync('/usr/bin/python3', ['-c',
    'import json, sys, zipfile\nprint(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))', zipPath]));
  check('the pack names the photo by its description', names.includes('photos/01-Lounge-with-large-window.jpg'), names.join(' | '));

  // A dated record 30 days away reads amber.
  await page.goto(`${base}/app/properties/${id}/records`);
  await page.selectOption('#record_type', 'smoke_alarm');
  await page.fill('#expiry_date', isoDaysFromNowNZ(30));
  await Promise.all([page.waitForURL(/flash=flash\.record_saved/), page.click('form[action$="/records"] button[type=submit]')]);
  check('the record reads 30 days away', (await page.textContent('#records-list')).includes('30 days away'));
  await page.screenshot({ path: path.join(outDir, 'property-records.png') });
}, { signInOverHTTP: true }));
