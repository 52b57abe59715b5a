// Browser test of the public demo request on a phone (390 px): the Xero page's accountants' form,
// the sent page, the mailed link's page with its button, and a link that has run out. The cloud is
// the built executable on SQLite with a real SMTP server on loopback. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, launchChromium, mails, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

let cloud;
process.exit(await runBrowserTest('demo', async ({ tmp }) => {
  const base = cloud.url;
  // The test cloud answers plain HTTP; the anti-spam script's hashing needs a secure context.
  const context = await launchChromium(path.join(tmp, 'demo-profile'), { width: 390, height: 844 },
    [`--unsafely-treat-insecure-origin-as-secure=${base}`]);
  const local = (link) => link.replace('https://tallowbrook.test', base);
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${base}/integrations/xero`);
    await audit(page);
    await page.fill('#xero-acct-email', ' Acct@Example.com ');
    await page.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
    await Promise.all([page.waitForSelector('h1:has-text("Check your inbox")'), page.click('#antispam-submit')]);
    await audit(page);

    const mail = await waitForMail(cloud.smtp.box, (m) => m.subject === 'Your TallowBrook demo link', { timeout: 60000 });
    check('the mail goes to the address as stored', mail.to.includes('acct@example.com'), mail.to);
    const link = (/https:\/\/tallowbrook\.test\/demo\/start\/[A-Za-z0-9_.-]+/.exec(mail.text) || [])[0] || '';
    check('the mail carries the demo link', link !== '', mail.text);

    // Opening the link signs nobody in: its page has the button.
    await page.goto(local(link));
    await audit(page);
    check('the link page offers the button', await page.isVisible('button:has-text("Open the demo")'));
    const cookies = await context.cookies();
    check('opening the link sets no session', !cookies.some((c) => c.name === 'tb_session'));

    // A link whose signature does not hold: the expired page, with the way to a new one.
    await page.goto(local(link.slice(0, -1) + (link.endsWith('0') ? '1' : '0')));
    await audit(page);
    check('a broken link shows the expired page', await page.isVisible('h1:has-text("This demo link has expired")'));
    await Promise.all([page.waitForURL(/\/integrations\/xero$/), page.click('a:has-text("Get a new demo link")')]);
    check('one mail in all', mails(cloud.smtp.box).length === 1, String(mails(cloud.smtp.box).length));
  } finally {
    await context.close();
  }
}, {
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(() => cloud.stop());
  },
}));
