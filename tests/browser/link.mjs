// Browser test of linking a self-hosted instance to a cloud account: the owner, signed in to the
// cloud edition in a browser of their own, makes a link code on the cloud's instances page; in the
// instance's browser the code is entered on the Cloud link page, which then says "Linked to" the
// account with a check-in just made. Both servers are the built executable; the cloud on SQLite.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { check, CLOUD_SECRET, cloudSession, cloudSignUp, EMAIL, launchChromium, runBrowserTest, startCloud } from './harness.mjs';

let cloud;
process.exit(await runBrowserTest('link', async ({ page, base, tmp }) => {
  // The owner's account in the cloud, with the same e-mail as on the instance.
  await cloudSignUp(cloud);
  const { session, csrf } = await cloudSession(cloud.url);

  // The cloud, in a browser of its own: make a code.
  const cloudContext = await launchChromium(path.join(tmp, 'cloud-profile'), { width: 1280, height: 900 });
  try {
    await cloudContext.addCookies([{ name: 'tb_session', value: session, url: cloud.url },
      { name: 'tb_csrf', value: csrf, url: cloud.url }]);
    const cp = cloudContext.pages()[0] || await cloudContext.newPage();
    await cp.goto(`${cloud.url}/app/settings/instances`);
    const listText = await cp.textContent('body');
    check('the cloud lists no instance yet', listText.includes('No instance is linked to this account.'),
      `${cp.url()}: ${listText.replace(/\s+/g, ' ').slice(0, 300)}`);
    await Promise.all([cp.waitForLoadState('load'), cp.click('#make-code')]);
    const code = (await cp.textContent('#link-code')).trim();
    check('a link code of 8 characters', /^[A-Z0-9]{8}$/.test(code), code);

    // The instance: enter the code on its Cloud link page.
    await page.goto(`${base}/app/sh/cloud`);
    check('the instance is not linked yet', (await page.textContent('#link-status')).includes('Not linked'));
    check('no mail transport before linking', (await page.textContent('#mail-transport')).trim() === 'None');
    await page.fill('#link-code-input', code.slice(0, 4).toLowerCase() + '-' + code.slice(4));
    await Promise.all([page.waitForURL(/\/app\/sh\/cloud\?flash=/), page.click('#link-submit')]);
    check('the page says it is linked', (await page.textContent('#link-status')).trim() === `Linked to ${EMAIL}`);
    const checkin = (await page.textContent('#last-checkin')).trim();
    check('with a check-in just made', checkin !== 'never' && Math.abs(Date.parse(checkin) - Date.now()) < 120000, checkin);
    check('mail now goes by the cloud relay', (await page.textContent('#mail-transport')).trim() === 'Cloud relay');

    // Back in the cloud, the machine is listed with its property count.
    await cp.goto(`${cloud.url}/app/settings/instances`);
    check('the cloud lists the instance', await cp.locator('#instances tbody tr').count() === 1);
  } finally {
    await cloudContext.close();
  }
}, {
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: { SH_LINK_ENABLED: '1' } });
    defer(() => cloud.stop());
    return () => ({ TALLOWBROOK_CLOUD_URL: cloud.url, TALLOWBROOK_SECRET_KEY: CLOUD_SECRET });
  },
}));
