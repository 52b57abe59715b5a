// Browser test of the document library as a landlord uses it: Documents, Add document, a phone
// photo linked to a property, Upload; the library shows the photo as a PDF, the property chip
// filters the list, and Download saves the PDF. Debian's Chromium driven by playwright-core.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { addProperty, check, outDir, pngFile, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('documents', async ({ page, base, tmp }) => {
  await addProperty(page, base, { line1: '8 Totara Lane', city: 'Nelson', postcode: '7010' });

  await page.goto(`${base}/app/documents`);
  check('an empty library says so', (await page.content()).includes('No documents yet.'));
  await Promise.all([page.waitForURL(/\/app\/documents\/upload$/), page.click('a[href="/app/documents/upload"]')]);
  check('the upload form names what it accepts', (await page.content()).includes('Accepted formats:'));

  // A phone photo linked to the property.
  const photo = path.join(tmp, 'IMG_2041.png');
  pngFile(photo, 2400, 1800);
  await page.setInputFiles('#file', photo);
  check('the description is taken from the file name', (await page.inputValue('#description')) === 'IMG 2041');
  await page.selectOption('#property_id', { label: '8 Totara Lane, Nelson' });
  await Promise.all([page.waitForURL(/flash=flash\.doc_uploaded/), page.click('#upload-btn')]);
  const table = await page.textContent('#doc-tbody');
  check('the library shows the photo as a PDF', table.includes('IMG_2041.pdf'), table);
  check('the document is linked to the property', table.includes('8 Totara Lane'), table);

  // A note linked to nothing.
  const note = path.join(tmp, 'gate-code.txt');
  fs.writeFileSync(note, 'Gate code 4821\n');
  await page.goto(`${base}/app/documents/upload`);
  await page.setInputFiles('#file', note);
  await Promise.all([page.waitForURL(/flash=flash\.doc_uploaded/), page.click('#upload-btn')]);
  const rows = page.locator('#doc-tbody tr');
  check('both documents are listed', (await rows.count()) === 2);

  // The property chip shows only the property's document; All shows both again. Each chip is a link
  // the server answers with the chosen documents.
  await Promise.all([page.waitForURL(/f=property/), page.click('#doc-filters a:has-text("8 Totara Lane")')]);
  check('the property chip filters the list', await page.isVisible('#doc-tbody tr:has-text("IMG_2041.pdf")') &&
    (await page.locator('#doc-tbody tr:has-text("gate-code.txt")').count()) === 0);
  check('the chosen chip is marked',
    (await page.getAttribute('#doc-filters a:has-text("8 Totara Lane")', 'aria-current')) === 'true');
  await Promise.all([page.waitForURL(/f=general/), page.click('#doc-filters a[data-filter="general"]')]);
  check('two location chips show either', await page.isVisible('#doc-tbody tr:has-text("gate-code.txt")') &&
    await page.isVisible('#doc-tbody tr:has-text("IMG_2041.pdf")'));
  await Promise.all([page.waitForURL(/\/app\/documents$/), page.click('#doc-filters a[data-filter="all"]')]);
  check('All shows every document', await page.isVisible('#doc-tbody tr:has-text("IMG_2041.pdf")') &&
    await page.isVisible('#doc-tbody tr:has-text("gate-code.txt")'));
  await page.screenshot({ path: path.join(outDir, 'documents-list.png'), fullPage: true });

  // Download saves the PDF.
  const [download] = await Promise.all([page.waitForEvent('download'),
    page.click('#doc-tbody tr:has-text("IMG_2041.pdf") a:has-text("Download")')]);
  const saved = path.join(tmp, 'saved.pdf');
  await download.saveAs(saved);
  check('the download is named as listed', download.suggestedFilename() === 'IMG_2041.pdf', download.suggestedFilename());
  check('the download is a PDF', fs.readFileSync(saved).subarray(0, 5).toString() === '%PDF-');
}, { signInOverHTTP: true }));
