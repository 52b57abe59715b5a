// Browser test of the document library as a landlord uses it: Documents, Add document, a phone
// photo linked to a property, Upload; the library shows the photo as a PDF, the property chip
// filters the list, and Download saves the PDF. Debian's Chromium driven by playwright-core.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { addProperty, check, outDir, runBrowserTest } from './harness.mjs';

// A small RGB PNG with a colour gradient, written by hand.
function pngFile(file, width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = y * (width * 3 + 1) + 1 + x * 3;
      raw[o] = (x * 255) / width;
      raw[o + 1] = (y * 255) / height;
      raw[o + 2] = 160;
    }
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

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

  // The property chip shows only the property's document; All shows both again.
  await page.click('#doc-filters button:has-text("8 Totara Lane")');
  check('the property chip filters the list', await page.isVisible('#doc-tbody tr:has-text("IMG_2041.pdf")') &&
    !(await page.isVisible('#doc-tbody tr:has-text("gate-code.txt")')));
  await page.click('#doc-filters button[data-filter="general"]');
  check('two location chips show either', await page.isVisible('#doc-tbody tr:has-text("gate-code.txt")'));
  await page.click('#doc-filters button[data-filter="all"]');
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
}));
