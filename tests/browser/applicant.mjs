// Browser test of the applicant portal on a phone (390 px) at apply.tallowbrook.test: register, open
// the mailed link and confirm the address, sign in, the dashboard, the mobile menu, the language
// choice, sign out, and the forgotten-password round trip. The cloud is the built executable on
// SQLite with a real SMTP server on loopback. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, launchChromium, mails, outDir, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const NAME = 'Ana Tenant';
const EMAIL = 'ana@example.com';
const FIRST = 'Harbour view 7';
const SECOND = 'Kowhai tree 42';

const waitForPow = (page) => page.waitForFunction(() => {
  const p = document.getElementById('antispam-pow');
  return !p || p.value !== '';
}, null, { timeout: 60000 });

let cloud;
process.exit(await runBrowserTest('applicant', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  // The test cloud answers plain HTTP; the anti-spam script's hashing needs a secure context.
  const context = await launchChromium(path.join(tmp, 'applicant-profile'), { width: 390, height: 844 },
    [`--unsafely-treat-insecure-origin-as-secure=${apply}`]);
  // Links in mails name the public https host; the test server answers plain HTTP on its port.
  const local = (link) => link.replace('https://apply.tallowbrook.test', apply);
  try {
    const page = context.pages()[0] || await context.newPage();

    // Register.
    await page.goto(`${apply}/apply/register`);
    await audit(page);
    await page.fill('#full_name', NAME);
    await page.fill('#email', ' Ana@Example.com ');
    await page.fill('#password', FIRST);
    await page.fill('#confirm_password', FIRST);
    await waitForPow(page);
    await Promise.all([page.waitForSelector('text=We sent a verification link to'), page.click('#antispam-submit')]);
    await audit(page);
    check('the page names the address as stored', (await page.textContent('main')).includes(EMAIL));

    // The mailed link: a page whose button confirms.
    const verify = await waitForMail(cloud.smtp.box, (m) => /verify-email\//.test(m.text), { timeout: 60000 });
    check('the verification mail', verify.subject === 'Verify your TallowBrook applicant account', verify.subject);
    const link = (/https:\/\/apply\.tallowbrook\.test\/apply\/verify-email\/[0-9a-f]{64}/.exec(verify.text) || [])[0] || '';
    check('the mail carries the link', link !== '', verify.text);
    await page.goto(local(link));
    await audit(page);
    await Promise.all([page.waitForSelector('text=Your email has been verified!'), page.click('button:has-text("Verify my email")')]);
    await audit(page);

    // Sign in; the dashboard.
    await page.goto(`${apply}/apply/login`);
    await audit(page);
    await page.fill('#email', EMAIL);
    await page.fill('#password', FIRST);
    await waitForPow(page);
    await Promise.all([page.waitForURL(/\/apply\/dashboard$/, { timeout: 60000 }), page.click('#antispam-submit')]);
    await audit(page);
    check('the dashboard greets the applicant', (await page.textContent('h1')).includes(`Welcome back, ${NAME}`));
    check('no verification banner once confirmed', !(await page.isVisible('text=Resend verification email')));
    await page.screenshot({ path: path.join(outDir, 'applicant-dashboard.png'), fullPage: true });

    // The mobile menu: closed, opened by its button; the top-bar sign-out is hidden on a phone.
    check('the menu starts closed', !(await page.isVisible('#apply-mobile-menu')));
    check('the top-bar sign-out is hidden at 390 px', !(await page.isVisible('nav form.sm\\:block button')));
    await page.click('button[data-toggle-menu="apply-mobile-menu"]');
    check('the menu opens', await page.isVisible('#apply-mobile-menu'));
    await audit(page);

    // Language: Chinese from the menu, back to English from the footer.
    await Promise.all([page.waitForLoadState('load'), page.click('#apply-mobile-menu a[href="/set-language/zh-cn"]')]);
    await page.waitForFunction(() => document.documentElement.lang === 'zh-cn');
    check('the page comes back in Chinese', (await page.getAttribute('html', 'lang')) === 'zh-cn');
    check('the footer switcher marks Chinese',
      (await page.getAttribute('footer a[href="/set-language/zh-cn"]', 'aria-current')) === 'true');
    await audit(page);
    await Promise.all([page.waitForLoadState('load'), page.click('footer a[href="/set-language/en"]')]);
    await page.waitForFunction(() => document.documentElement.lang === 'en');

    // Sign out from the menu.
    await page.click('button[data-toggle-menu="apply-mobile-menu"]');
    await Promise.all([page.waitForURL(/\/apply\/login$/), page.click('#apply-mobile-menu button[type=submit]')]);
    await page.goto(`${apply}/apply/dashboard`);
    check('signed out: the dashboard asks to sign in', new URL(page.url()).pathname === '/apply/login', page.url());

    // The forgotten password, round trip.
    await page.click('a[href="/apply/forgot-password"]');
    await audit(page);
    await page.fill('#fp-email', EMAIL);
    await waitForPow(page);
    await Promise.all([page.waitForSelector('text=If that address is registered'), page.click('#antispam-submit')]);
    await audit(page);
    const reset = await waitForMail(cloud.smtp.box, (m) => /reset-password\//.test(m.text), { timeout: 60000 });
    check('the reset mail', reset.subject === 'Reset your TallowBrook Apply password', reset.subject);
    const resetLink = (/https:\/\/apply\.tallowbrook\.test\/apply\/reset-password\/[0-9a-f]{64}/.exec(reset.text) || [])[0] || '';
    await page.goto(local(resetLink));
    await audit(page);
    await page.fill('#rp-pw', SECOND);
    await page.fill('#rp-pw2', SECOND);
    await Promise.all([page.waitForSelector('text=Password updated!'), page.click('button[type=submit]')]);
    await audit(page);
    await page.click('a:has-text("Sign in")');
    await page.fill('#email', EMAIL);
    await page.fill('#password', SECOND);
    await waitForPow(page);
    await Promise.all([page.waitForURL(/\/apply\/dashboard$/, { timeout: 60000 }), page.click('#antispam-submit')]);
    check('the new password signs in', new URL(page.url()).pathname === '/apply/dashboard');
    check('two mails in all', mails(cloud.smtp.box).length === 2, String(mails(cloud.smtp.box).length));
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
