// Browser test of the public demo request on a phone (390 px): the Xero page's accountants' form
// on a cloud without a demo account (the page says so and nothing is mailed), and a link that does
// not hold. Then an
// action held until its e-mail is confirmed: a landlord completes an inspection, the results offer
// the tenant an account, and the tenant opens the mailed link (twice), confirms, and finds it used. The cloud is
// the built executable on SQLite with a real SMTP server on loopback. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, cloudSignInOverHTTP, cloudSignUp, isoDaysFromNowNZ, launchChromium, mails,
  runBrowserTest, startCloud, waitForMail } from './harness.mjs';

let cloud;
process.exit(await runBrowserTest('demo', async ({ tmp }) => {
  const base = cloud.url;
  // The test cloud answers plain HTTP; the anti-spam script's hashing needs a secure context.
  const context = await launchChromium(path.join(tmp, 'demo-profile'), { width: 390, height: 844 },
    [`--unsafely-treat-insecure-origin-as-secure=${base}`]);
  const local = (link) => link.replace('https://tallowbrook.test', base);
  // The cloud's per-account request limits start afresh (the walk loads many pages quickly).
  const flush = () => fetch(`${base}/testing/flush-rate-limits`, { method: 'POST' });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${base}/integrations/xero`);
    await audit(page);
    await page.fill('#xero-acct-email', ' Acct@Example.com ');
    await page.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
    // This cloud has no demo account (it is seeded by the operator): the page says the demo is not
    // available, and no link that would open nothing is mailed.
    await Promise.all([page.waitForSelector('h1:has-text("The demo is not available right now")'), page.click('#antispam-submit')]);
    await audit(page);
    check('the page says nothing was sent', (await page.textContent('main')).includes('Nothing was sent.'));

    // A link whose signature does not hold: the expired page, with the way to a new one.
    await page.goto(`${base}/demo/start/not-a-signed-token`);
    await audit(page);
    check('a broken link shows the expired page', await page.isVisible('h1:has-text("This demo link has expired")'));
    await Promise.all([page.waitForURL(/\/integrations\/xero$/), page.click('a:has-text("Get a new demo link")')]);
    check('no demo mail at all', !mails(cloud.smtp.box).some((m) => m.subject === 'Your TallowBrook demo link'));

    // A landlord completes an inspection; its results mail offers the tenant an account, held until
    // the tenant confirms from the mailed link.
    await cloudSignUp(cloud);
    await cloudSignInOverHTTP(page, base, {}, { land: false });
    await flush();
    await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
    await addProperty(page, base, { line1: '12 Rata Street', city: 'Napier', postcode: '4110' });
    await flush();
    await addTenancy(page, base, { property: '12 Rata Street, Napier', tenant: 'Ann Lee', start: isoDaysFromNowNZ(-30), rent: '500' });
    const hrefs = await page.$$eval('[data-href^="/app/tenancies/"], a[href^="/app/tenancies/"]',
      (els) => els.map((e) => e.getAttribute('data-href') || e.getAttribute('href')));
    const tenancy = hrefs.map((h) => (h.match(/^\/app\/tenancies\/([0-9a-f-]{36})/) || [])[1]).find(Boolean);
    await flush();
    await page.goto(`${base}/app/inspections/new?tenancy_id=${tenancy}`);
    await page.waitForSelector('#template-missing:not(.hidden)');
    await Promise.all([page.waitForURL(/inspection-template\?from=new/), page.click('#template-missing a')]);
    await Promise.all([page.waitForURL(/flash=flash\.inspection_template_saved&from=new/), page.click('button[form="template-form"]')]);
    await flush();
    await page.goto(`${base}/app/inspections/new?tenancy_id=${tenancy}`);
    await page.waitForSelector('#template-found:not(.hidden)');
    await page.fill('#inspection_date', isoDaysFromNowNZ(10));
    await Promise.all([page.waitForURL(/\/inspections\?flash=flash\.inspection_created$/), page.click('button[form="inspection-form"]')]);
    await flush();
    await Promise.all([page.waitForURL(/\/app\/inspections\/[0-9a-f-]{36}$/), page.click('table tbody tr a')]);
    // The cloud here stores no documents: the inspection completes without its PDF report.
    await flush();
    await Promise.all([page.waitForURL(/flash=(ERR:)?flash\.inspection_complete/), page.click('#inspection-complete-form button')]);
    // The results mail carries the offer of a free tenant account: one mail, one invitation.
    const offer = await waitForMail(cloud.smtp.box, (m) => m.subject.startsWith('Inspection results'), { timeout: 60000 });
    const confirm = (/https:\/\/tallowbrook\.test\/confirm\/[A-Za-z0-9_.-]+/.exec(offer.text) || [])[0] || '';
    check('the results mail carries the offer\'s link', confirm !== '', offer.text);

    // The tenant, in a browser of their own: the link's page, twice, then its button.
    const tenant = await launchChromium(path.join(tmp, 'tenant-profile'), { width: 390, height: 844 });
    try {
      const tpage = tenant.pages()[0] || await tenant.newPage();
      for (let i = 0; i < 2; i++) {
        await tpage.goto(local(confirm));
        await audit(tpage);
        check('the page names what confirming does', await tpage.isVisible('h1:has-text("Create your tenant account")'));
      }
      await Promise.all([tpage.waitForSelector('h1:has-text("Check your email")'), tpage.click('button:has-text("Confirm and send")')]);
      await audit(tpage);
      check('the page names the address in bold', (await tpage.textContent('strong')) === 'ann@example.com');
      await waitForMail(cloud.smtp.box, (m) => m.subject === 'Reset your TallowBrook Apply password', { timeout: 60000 });
      check('the offer came in the results mail alone',
        !mails(cloud.smtp.box).some((m) => m.subject === 'Create your free TallowBrook tenant account'));
      await tpage.goto(local(confirm));
      await audit(tpage);
      check('the used link is no longer valid', await tpage.isVisible('h1:has-text("This link is no longer valid")'));
    } finally {
      await tenant.close();
    }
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
