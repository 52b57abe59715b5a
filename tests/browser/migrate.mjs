// Browser test at 390 px of moving an account between a self-hosted instance and the cloud: the
// instance's settings offer no migration until it is linked; once linked, "Upload to cloud" sends its
// property up and "Import from cloud" pulls the account back, each ending with its message; the
// instance's ZIP export, uploaded on the cloud's import page, reports what it imported. Both servers
// are the built executable, the cloud on SQLite; axe runs on every page visited.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { addProperty, audit, check, CLOUD_SECRET, cloudSession, cloudSignUp, launchChromium, runBrowserTest, startCloud }
  from './harness.mjs';

const exportKey = fileURLToPath(new URL('../keys/cloud-export-test.key', import.meta.url));
const phone = { width: 390, height: 844 };
let cloud;

process.exit(await runBrowserTest('migrate', async ({ page, base, tmp }) => {
  await cloudSignUp(cloud);
  const { session, csrf } = await cloudSession(cloud.url);
  await addProperty(page, base, { line1: '12 Rimu Street', city: 'Napier', postcode: '4110' });
  page.on('dialog', (d) => d.accept());

  await page.goto(`${base}/app/settings`);
  check('no migration offered before linking',
    await page.locator('form[action="/app/settings/migrate/to-cloud"]').count() === 0);

  // A link code from the cloud, entered on the instance's Cloud link page.
  const made = await fetch(`${cloud.url}/app/settings/instances/code`, {
    method: 'POST',
    headers: { Cookie: `tb_session=${session}; tb_csrf=${csrf}`, 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `_csrf=${encodeURIComponent(csrf)}`,
  }).then((r) => r.text());
  const code = (made.match(/id="link-code"[^>]*>([A-Z0-9]{8})</) || [])[1];
  check('the cloud made a link code', !!code, made.slice(0, 300));
  await page.goto(`${base}/app/sh/cloud`);
  await page.fill('#link-code-input', code);
  await Promise.all([page.waitForURL(/\/app\/sh\/cloud\?flash=/), page.click('#link-submit')]);

  await page.goto(`${base}/app/settings`);
  const up = page.locator('form[action="/app/settings/migrate/to-cloud"] button');
  const down = page.locator('form[action="/app/settings/migrate/from-cloud"] button');
  check('both migration buttons once linked', await up.count() === 1 && await down.count() === 1);
  await audit(page);
  await Promise.all([page.waitForURL(/flash=/), up.click()]);
  const upText = (await page.textContent('body')).replace(/\s+/g, ' ');
  check('the upload reports what it sent', upText.includes('Uploaded to cloud: 1 property, 0 tenants, 0 transactions.'),
    `${page.url()} ${upText.slice(0, 400)}`);
  await page.goto(`${base}/app/settings`);
  await Promise.all([page.waitForURL(/\/app\/\?flash=/), down.click()]);
  const downText = (await page.textContent('body')).replace(/\s+/g, ' ');
  check('the import from the cloud completes', downText.includes('Import complete:'), `${page.url()} ${downText.slice(0, 400)}`);

  // The instance's ZIP export, uploaded on the cloud's import page.
  const zip = await page.request.get(`${base}/app/account/export-cloud`);
  check('the instance exports its archive', zip.status() === 200, String(zip.status()));
  const zipPath = path.join(tmp, 'export.zip');
  fs.writeFileSync(zipPath, await zip.body());
  const cloudContext = await launchChromium(path.join(tmp, 'cloud-profile'), phone);
  try {
    await cloudContext.addCookies([{ name: 'tb_session', value: session, url: cloud.url },
      { name: 'tb_csrf', value: csrf, url: cloud.url }]);
    const cp = cloudContext.pages()[0] || await cloudContext.newPage();
    await cp.goto(`${cloud.url}/app/account/import-self-hosted`);
    check('the import page', (await cp.textContent('h1')).trim() === 'Import from Self-Hosted');
    await audit(cp);
    await cp.setInputFiles('#archive', zipPath);
    await cp.click('#import-button');
    await cp.waitForSelector('#import-result:not([hidden]), #import-error:not([hidden])', { timeout: 30000 });
    const result = (await cp.textContent('#import-result')).replace(/\s+/g, ' ');
    check('the cloud reports the import', result.includes('Import complete!') && result.includes('Tables: 1'),
      `${result} / ${await cp.textContent('#import-error')}`);
    await audit(cp);
  } finally {
    await cloudContext.close();
  }
}, {
  viewport: phone,
  prepare: async (tmp, defer) => {
    // The export is signed and checked with the tests' key, which only the test setting lets through.
    cloud = await startCloud(tmp, { env: { SH_LINK_ENABLED: '1', SH_EXPORT_SIGNING_KEY_PATH: exportKey, TRUST_TEST_KEYS: '1' } });
    defer(() => cloud.stop());
    return () => ({ TALLOWBROOK_CLOUD_URL: cloud.url, TALLOWBROOK_SECRET_KEY: CLOUD_SECRET, TRUST_TEST_KEYS: '1' });
  },
}));
