// Browser test of the encrypted backup on a phone-sized screen (390 px): the self-hosted landlord
// adds a property, opens Settings, finds the backup card, is told when the passphrase is too short,
// then downloads the backup file with a passphrase of 12 characters. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { audit, check, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('backup', async ({ page, base, tmp }) => {
  // A property through the form, so the backup holds something of the landlord's.
  await page.goto(`${base}/app/properties/new`);
  await page.fill('#address_line1', '7 Kowhai Lane');
  await page.fill('#city', 'Nelson');
  await page.fill('#postcode', '7010');
  await Promise.all([page.waitForURL(/\/app\/properties\?flash=/), page.click('#property-form button[type=submit]')]);

  await page.goto(`${base}/app/settings`);
  await audit(page);
  check('the backup card is on the settings page', await page.isVisible('#sh-backup'));
  check('no sideways scrolling at 390 px',
    await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));

  // The browser asks for 12 characters; the server says so too when a shorter one gets through.
  await page.fill('#bk-pass', 'short pass!');
  check('the field refuses 11 characters before sending', !(await page.evaluate(() => document.getElementById('bk-pass').checkValidity())));
  await page.evaluate(() => document.getElementById('bk-pass').removeAttribute('minlength'));
  await Promise.all([page.waitForURL(/flash=ERR:flash\.shbackup_weak_passphrase/), page.click('#sh-backup button[type=submit]')]);
  check('a short passphrase is refused with its message',
    (await page.content()).includes('Choose a backup passphrase of at least 12 characters.'));
  await audit(page);

  await page.fill('#bk-pass', 'correct horse battery');
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }),
    page.click('#sh-backup button[type=submit]')]);
  const saved = path.join(tmp, 'backup.tbbak');
  await download.saveAs(saved);
  check('the download is named by the date', /^tallowbrook-backup-\d{4}-\d{2}-\d{2}\.tbbak$/.test(download.suggestedFilename()),
    download.suggestedFilename());
  const lines = fs.readFileSync(saved, 'utf8').split('\n');
  check('the file is the six-line backup', lines.length === 7 && lines[0] === 'TALLOWBROOK-BACKUP v1' &&
    lines[1] === 'scrypt N=32768 r=8 p=1 keylen=32' && /^[0-9a-f]+$/.test(lines[5]) && lines[6] === '', lines.slice(0, 5).join('|'));
  await page.screenshot({ path: path.join(outDir, 'backup-settings.png'), fullPage: true });
}, { viewport: { width: 390, height: 844 }, signInOverHTTP: true }));
