// Browser test of a forgotten password on the self-hosted instance: from the sign-in page
// "Forgot password?", the address sent, the mailed link (a real SMTP server on loopback receives
// it) opened, the ticks shown at a valid password, "Update password", "Password updated!", and a
// sign-in with the new password landing on /app/. The browser that was signed in before the reset
// is signed out on its next request. Debian's Chromium driven by playwright-core; axe-core audits
// every page it loads.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { EMAIL, audit, check, mails, outDir, runBrowserTest, startSMTP, waitForMail } from './harness.mjs';

const NEW_PASSWORD = 'Lighthouse 42';

process.exit(await runBrowserTest('reset', async ({ page, context, base, tmp }) => {
  // The browser signed in so far; from here on the visitor has forgotten the password.
  const before = (await context.cookies()).filter((c) => c.name === 'tb_session');
  check('the set-up browser is signed in', before.length > 0);
  // The service worker the signed-in pages registered could answer the next navigation from what
  // it kept of them: a visitor who forgot the password comes without it.
  await page.evaluate(async () => {
    for (const r of await navigator.serviceWorker.getRegistrations()) await r.unregister();
  });
  // Leave the signed-in page before dropping the cookies: a request it still had in flight could
  // otherwise bring the refreshed session cookie back, and /login would then lead to /app/.
  await page.goto('about:blank');
  await context.clearCookies();

  await page.goto(`${base}/login`);
  // The sign-in page links to the form; the test follows the link's address (a click raced the
  // page's own start-up on a busy machine).
  const forgot = await page.getAttribute('a:has-text("Forgot password?")', 'href');
  check('the sign-in page links to the forgotten-password form', forgot === '/forgot-password', String(forgot));
  await page.goto(`${base}${forgot}`);
  await audit(page);
  await page.fill("#fp-email", EMAIL.toUpperCase());
  await page.click('#antispam-submit');
  await page.waitForSelector('text=Check your email');
  await audit(page);
  check('the form is gone after sending', (await page.locator('form[action="/forgot-password"]').count()) === 0);

  const box = path.join(tmp, 'box');
  // The mail goes from a background task: up to a minute on a busy machine.
  await waitForMail(box, () => true, { timeout: 60000 }).catch(() => null);
  const got = mails(box);
  check('one mail arrived', got.length === 1, String(got.length));
  const mail = got[0] ? got[0].raw : '';
  check('its subject', /^Subject: Reset your TallowBrook password/m.test(mail), mail.slice(0, 400));
  const link = ((got[0] ? got[0].text : '').match(/https:\/\/\S+\/reset-password\/[0-9a-f]{64}/) || [''])[0];
  check('the link is on the instance\'s own address', link.startsWith(`${base}/reset-password/`), link);

  await page.goto(link);
  await page.waitForSelector('#rp-pw');
  await audit(page);
  const tick = page.locator('#rp-pw-tick');
  const tick2 = page.locator('#rp-pw2-tick');
  await page.fill('#rp-pw', 'lighthouse');
  check('no tick for two classes', !(await tick.isVisible()));
  await page.fill('#rp-pw', NEW_PASSWORD);
  check('the first tick at a valid password', await tick.isVisible());
  check('no second tick before the confirmation', !(await tick2.isVisible()));
  await page.fill('#rp-pw2', NEW_PASSWORD);
  check('the second tick when both match', await tick2.isVisible());
  await page.screenshot({ path: path.join(outDir, 'reset-form.png'), fullPage: true });
  await Promise.all([page.waitForLoadState('load'), page.click('button:has-text("Update password")')]);
  await page.waitForSelector('text=Password updated!');
  await audit(page);

  await Promise.all([page.waitForURL(/\/login$/), page.click('a:has-text("Sign in")')]);
  await page.fill('#email', EMAIL);
  await page.fill('#password', NEW_PASSWORD);
  await Promise.all([page.waitForURL(/\/app\/$/), page.click('#antispam-submit')]);
  check('signed in with the new password', new URL(page.url()).pathname === '/app/');

  // The session from before the reset no longer reads the account (asked of the server: no
  // service worker may answer from its copy of the shell).
  await page.evaluate(async () => { for (const r of await navigator.serviceWorker.getRegistrations()) await r.unregister(); });
  // Off the signed-in page first, as above: a request it still had in flight could otherwise set
  // the new session's cookie again over the earlier one.
  await page.goto('about:blank');
  await context.clearCookies();
  await context.addCookies(before);
  await page.goto(`${base}/app/`);
  check('the earlier session is signed out', new URL(page.url()).pathname === '/login', page.url());
}, {
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return () => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>' });
  },
}));
