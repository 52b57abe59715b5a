// Browser test of the cloud's sign-in form with its anti-spam fields: the page's own script solves
// the proof of work while the owner types, a click on Sign in before it is solved waits for it, and
// the owner lands in the application. Then a visitor on a phone (390 px) walks the public site:
// home, FAQ, the contact form (whose proof of work the page solves too), Maori and back from the
// footer, and every legal page. The cloud is the built executable on SQLite.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, cloudSignUp, EMAIL, launchChromium, PASSWORD, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

let cloud;
process.exit(await runBrowserTest('antispam', async ({ tmp }) => {
  await cloudSignUp(cloud);

  const context = await launchChromium(path.join(tmp, 'cloud-profile'), { width: 1280, height: 900 });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${cloud.url}/login`);
    check('the sign-in form carries a token', (await page.inputValue('#antispam-tok')).split('.').length === 3);
    // The solver finds the answer by itself.
    await page.waitForFunction(() => document.getElementById('antispam-pow').value !== '', null, { timeout: 60000 });
    const pow = await page.inputValue('#antispam-pow');
    check('the proof of work is a decimal answer', /^\d+$/.test(pow), pow);
    check('the browser time is sent too', /^\d+$/.test(await page.inputValue('#antispam-ts')));
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//), page.click('#antispam-submit')]);
    check('signed in to the application', new URL(page.url()).pathname.startsWith('/app/'), page.url());

  } finally {
    await context.close();
  }

  // A fresh browser that clicks at once: the form waits for the answer, then goes.
  const second = await launchChromium(path.join(tmp, 'cloud-profile-2'), { width: 1280, height: 900 });
  try {
    const page = second.pages()[0] || await second.newPage();
    await page.goto(`${cloud.url}/login`);
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
    check('an early click signs in once the work is done', new URL(page.url()).pathname.startsWith('/app/'), page.url());
  } finally {
    await second.close();
  }

  // A visitor on a phone.
  const phone = await launchChromium(path.join(tmp, 'visitor-profile'), { width: 390, height: 844 });
  try {
    const page = phone.pages()[0] || await phone.newPage();
    await page.goto(`${cloud.url}/`);
    check('the root sends a visitor to the New Zealand home', new URL(page.url()).pathname === '/nz/', page.url());
    await audit(page);
    // The menu of a small screen holds the site's links, already under the page's country.
    await page.click('button[aria-controls="mobile-nav"]');
    await Promise.all([page.waitForURL(/\/nz\/faq$/), page.click('#mobile-nav >> text=FAQ')]);
    check('the FAQ opens under /nz', (await page.textContent('h1')).includes('Frequently Asked Questions'));
    await audit(page);
    await Promise.all([page.waitForURL(/\/contact$/), page.click('main >> text=Contact us')]);
    await audit(page);
    await page.fill('#name', 'Ann Visitor');
    await page.fill('#pub-email', 'ann@example.com');
    await page.fill('#pub-subject', 'Moving three rentals across');
    await page.fill('#pub-message', 'Can I import my tenancies from a spreadsheet?');
    await page.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
    await Promise.all([page.waitForURL(new RegExp(`^${cloud.url}/contact$`)), page.click('#antispam-submit')]);
    await page.waitForSelector('text=Message sent!');
    await audit(page);
    check('the message is sent', true);
    const mail = await waitForMail(cloud.smtp.box, (m) => m.subject.includes('TallowBrook Public Contact'));
    check('the operator is told', mail.text.includes('Can I import my tenancies from a spreadsheet?'), mail.text);

    // Maori from the footer, and back to English.
    await page.goto(`${cloud.url}/au/`);
    await audit(page);
    await page.click('footer a[lang="mi"]');
    await page.waitForFunction(() => document.documentElement.lang === 'mi');
    check('the page speaks Maori, still at home', new URL(page.url()).pathname === '/au/', page.url());
    await page.click('footer a[lang="en"]');
    await page.waitForFunction(() => document.documentElement.lang === 'en');
    check('and English again', new URL(page.url()).pathname === '/au/', page.url());

    for (const p of ['/au/faq', '/switch', '/terms', '/au/terms', '/privacy', '/au/privacy', '/security', '/ethics',
      '/complaints', '/cdr-policy']) {
      const r = await page.goto(`${cloud.url}${p}`);
      check(`${p} answers`, r.status() === 200, String(r.status()));
      await audit(page);
    }
    // The security page's mailboxes become links once the page has loaded.
    check('the security mailbox is a link', await page.goto(`${cloud.url}/security`).then(
      () => page.locator('a[href="mailto:security@tallowbrook.test"]').count()) === 1);
  } finally {
    await phone.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(() => cloud.stop());
  },
}));
