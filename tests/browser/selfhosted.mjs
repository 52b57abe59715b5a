// Browser test on a phone (390 px) of the pages that present the self-hosted edition, on the cloud:
// the overview (the small-screen menu, "Under the hood" opened without script), its Download button
// to the download page (the one Linux build: its command, its direct download under a configured
// download base, its requirements), and the set-up guide. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { audit, check, counts, launchChromium, outDir, startCloud } from './harness.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-selfhosted-'));
fs.mkdirSync(outDir, { recursive: true });
let cloud, context, page;
try {
  cloud = await startCloud(tmp, { env: { SH_DOWNLOAD_BASE_URL: 'https://dl.tallowbrook.test/releases/' } });
  const base = cloud.url;
  const fits = async (what) => {
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    check(`${what} fits the phone's width`, width <= 390, `${width} px`);
  };
  context = await launchChromium(path.join(tmp, 'profile'), { width: 390, height: 844 });
  page = context.pages()[0] || await context.newPage();

  await page.goto(`${base}/self-hosted`);
  await audit(page);
  await fits('the overview');
  check('the overview names the edition', (await page.textContent('h1')) === 'Your data, your machine.');
  check('the wide link row is hidden on a phone', !(await page.isVisible('nav a[href="/blog"]:not(#sh-mobile-nav a)')));
  await page.click('button[aria-controls="sh-mobile-nav"]');
  check('the menu opens with five entries', (await page.locator('#sh-mobile-nav a:visible').count()) === 5);
  await page.click('button[aria-controls="sh-mobile-nav"]');
  check('and closes again', !(await page.isVisible('#sh-mobile-nav')));
  check('"Under the hood" is closed at first', !(await page.isVisible('text=Bank sync and Bond API')));
  await page.click('summary:has-text("Under the hood")');
  check('and opens without a script of ours', await page.isVisible('text=Bank sync and Bond API'));
  await page.click('summary:has-text("How do updates work?")');
  check('a question opens on its answer', await page.isVisible('text=typically in under 30 seconds'));
  await page.screenshot({ path: path.join(outDir, 'selfhosted-overview.png'), fullPage: true });

  await Promise.all([page.waitForURL(/\/self-hosted\/download$/), page.click('main a:has-text("Download")')]);
  await audit(page);
  await fits('the download page with its command and requirements');
  check('with the one-line command', (await page.textContent('#panel-linux pre')).includes('curl -fsSL https://tallowbrook.test/install.sh | sudo bash'));
  check('and the one direct download', await page.getAttribute('#panel-linux a:has-text("Linux x86_64")', 'href') ===
    'https://dl.tallowbrook.test/releases/tallowbrook-linux-amd64' &&
    (await page.locator('a[href^="https://dl.tallowbrook.test/"]').count()) === 1);
  check('the requirements name the C library the build needs', (await page.textContent('#panel-linux')).includes('glibc 2.34 or later'));
  await page.screenshot({ path: path.join(outDir, 'selfhosted-download.png'), fullPage: true });

  await page.goto(`${base}/self-hosted/setup`);
  await audit(page);
  await fits('the set-up guide');
  check('the guide shows the SmartScreen buttons in bold', (await page.textContent('li strong')) === 'More info');
  const script = await fetch(`${base}/install.sh`);
  check('the one-line command fetches the script', script.status === 200 &&
    script.headers.get('content-type') === 'text/plain; charset=utf-8');
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'selfhosted-failure.png') }).catch(() => {});
} finally {
  if (context) await context.close();
  if (cloud) await cloud.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
