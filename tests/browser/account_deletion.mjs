// Browser test of the cloud edition's Domain tab and danger zone on a phone-sized screen (390 px):
// an account made through the owner API signs in, claims the subdomain "kiwi" on the Domain tab
// and sees the green notice, then types DELETE in the danger zone and lands on the sign-in page,
// which says the deletion is scheduled; the session has ended. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, cloudSignInOverHTTP, cloudSignUp, launchChromium, outDir, runBrowserTest, startCloud } from './harness.mjs';

const PHONE = { width: 390, height: 844 };
const EMAIL = 'aroha@example.nz';
const PASSWORD = 'Kowhai tree 42';

let cloud;
process.exit(await runBrowserTest('account_deletion', async ({ tmp }) => {
  await cloudSignUp(cloud, { email: EMAIL, password: PASSWORD, fullName: 'Aroha Ngata' });
  const context = await launchChromium(path.join(tmp, 'owner-profile'), PHONE);
  try {
    const page = context.pages()[0] || await context.newPage();
    await cloudSignInOverHTTP(page, cloud.url, { email: EMAIL, password: PASSWORD }, { land: false });
    await page.goto(`${cloud.url}/app/settings`);
    await audit(page);

    // The Domain tab.
    await page.click('#tab-domain');
    check('the Domain tab opens', await page.isVisible('#panel-domain') && await page.isVisible('#subdomain'));
    await page.fill('#subdomain', 'kiwi');
    await Promise.all([page.waitForURL(/\/app\/settings\?flash=/), page.locator('#panel-domain button[type="submit"]').click()]);
    const banner = page.locator('#flash-banner');
    check('the notice names the new host', (await banner.textContent()).includes('Subdomain kiwi.tallowbrook.test is live'),
      await banner.textContent());
    check('the notice is green', (await banner.getAttribute('class')).includes('bg-green-50'), await banner.getAttribute('class'));
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'account-deletion-domain.png'), fullPage: true });
    await page.click('#tab-domain');
    check('the field shows the stored name', (await page.inputValue('#subdomain')) === 'kiwi');

    // The danger zone, on the account tab.
    await page.click('#tab-account');
    await page.locator('#delete_confirm').scrollIntoViewIfNeeded();
    await page.fill('#delete_confirm', 'DELETE');
    await page.screenshot({ path: path.join(outDir, 'account-deletion-danger.png'), fullPage: true });
    await Promise.all([page.waitForURL(/\/login\?flash=flash\.account_deletion_scheduled$/),
      page.locator('#delete-account-form button[type="submit"]').click()]);
    const body = await page.textContent('body');
    check('the sign-in page says the deletion is scheduled',
      body.includes('Your account has been scheduled for deletion. Your data will be kept for 30 days.'), body.slice(0, 400));
    check('the sign-in form is shown', await page.isVisible('#email') && await page.isVisible('#password'));
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'account-deletion-login.png'), fullPage: true });

    // The session has ended: the application sends the browser to sign in.
    await page.goto(`${cloud.url}/app/settings`);
    check('the settings page asks for sign-in again', new URL(page.url()).pathname === '/login', page.url());
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(() => cloud.stop());
  },
}));
