// Browser test of owner statements and the owner portal on a phone-sized screen (390 px): the
// account becomes a property manager's, adds a landlord with a property, a tenancy and an 8 %
// management fee, generates this month's statement, adds a rent line, e-mails it to the landlord
// (a real SMTP server on loopback) and marks it paid; then a second browser, the landlord's, opens
// the portal address, asks for an access link, opens the mailed link, presses its button and
// downloads the statement PDF. Every page is checked by axe-core as it loads (harness.mjs).
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { EMAIL, PASSWORD, addProperty, addTenancy, addTenant, check, isoDaysFromNowNZ, launchChromium, mails, outDir,
  runBrowserTest, startSMTP, waitForMail } from './harness.mjs';

const viewport = { width: 390, height: 844 };
let smtp;

process.exit(await runBrowserTest('pm-statements', async ({ page, context, base, tmp }) => {
  page.on('dialog', (d) => d.accept());
  await page.goto(`${base}/app/settings`);
  await Promise.all([page.waitForURL(/flash=flash\.pm_converted/), page.click('#pm-upgrade button[type=submit]')]);
  // Leave the settings page before dropping the cookies: a request it still had in flight could
  // otherwise bring the refreshed session cookie back, and /login would then lead to the console.
  await page.waitForLoadState('networkidle');
  await page.goto('about:blank');
  await context.clearCookies();
  await page.goto(`${base}/login`);
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await Promise.all([page.waitForURL(/\/app\/pm\/$/), page.click('#antispam-submit')]);

  // The landlord, the property linked to it, a tenancy from two months ago, the management fee.
  await page.goto(`${base}/app/pm/contacts/new`);
  await page.fill('#name', 'Kowhai Holdings');
  await page.fill('#email', 'owner@example.com');
  await Promise.all([page.waitForURL(/flash=flash\.contact_added$/), page.click('main form button[type=submit]')]);
  const contactURL = page.url().split('?')[0];
  const contactID = contactURL.split('/').pop();
  await addProperty(page, base, { line1: '1 Kauri Rd', city: 'Auckland', postcode: '1011' });
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-cards a[href$="/summary"] >> nth=0')]);
  await page.selectOption('#contact_id', { label: 'Kowhai Holdings' });
  await Promise.all([page.waitForURL(/flash=flash\.contact_assigned$/), page.click('#pm-management form button[type=submit] >> nth=0')]);
  await addTenant(page, base, { name: 'Ana Roa', email: 'ana@example.com' });
  await addTenancy(page, base, { property: '1 Kauri Rd, Auckland', tenant: 'Ana Roa', start: isoDaysFromNowNZ(-70), rent: '500', bond: '0' });
  await page.goto(contactURL);
  await page.selectOption('#fee_type', 'letting');
  check('a letting fee is a fixed amount up to $99,999', (await page.inputValue('#rate_type')) === 'fixed' &&
    (await page.getAttribute('#rate', 'max')) === '99999');
  await page.selectOption('#fee_type', 'management');
  check('a management fee is a percentage up to 100', (await page.inputValue('#rate_type')) === 'percent' &&
    (await page.getAttribute('#rate', 'max')) === '100');
  await page.fill('#rate', '8');
  await Promise.all([page.waitForURL(/flash=flash\.fee_added/), page.locator('#fee-schedule form').last().locator('button[type=submit]').click()]);
  const fees = await page.textContent('#fee-schedule');
  check('the fee is listed with GST on top', fees.includes('8.00%') && fees.includes('+GST'), fees);
  const portalURL = await page.inputValue('#portal_url');
  check('the portal card shows the public address', portalURL === `${base}/owner/${contactID}`, portalURL);

  // Last month's statement, a line, the e-mail and the payout.
  await page.goto(`${base}/app/pm/statements`);
  await Promise.all([page.waitForURL(/\/app\/pm\/statements\/generate$/), page.click('main a[href="/app/pm/statements/generate"] >> nth=0')]);
  await page.selectOption('#landlord_contact_id', { label: 'Kowhai Holdings (1 properties)' });
  // This month: the fee added today is in force at its end (last month's statement would be refused).
  const today = isoDaysFromNowNZ(0);
  await page.selectOption('#period_year', today.slice(0, 4));
  await page.selectOption('#period_month_num', today.slice(5, 7));
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_generated$/), page.click('main form button[type=submit]')]);
  await page.selectOption('#line_type', 'rent');
  await page.fill('#line_description', 'Rent - 1 Kauri Rd');
  await page.fill('#amount_dollars', '2000');
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_line_added#lines$/), page.click('form[action$="/lines"] button[type=submit]')]);
  let detail = await page.textContent('main');
  check('the line makes the gross rent', detail.includes('Gross rent collected$2000.00') && detail.includes('$2000.00'), detail);
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_emailed$/), page.click('form[action$="/email"] button[type=submit]')]);
  const mail = await waitForMail(smtp.box, (m) => m.to.includes('owner@example.com') && m.subject.startsWith('Owner Statement - '));
  check('the statement mail carries the PDF', /filename="owner-statement-Kowhai Holdings-\d{4}-\d{2}\.pdf"/.test(mail.raw), mail.subject);
  await page.fill('#payout_reference', 'ABC');
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_paid$/), page.click('form[action$="/paid"] button[type=submit]')]);
  detail = await page.textContent('main');
  check('the statement is paid with its reference', detail.includes('Paid') && detail.includes('ABC'), detail);
  await page.goto(`${base}/app/pm/trust/ledger`);
  const ledger = await page.textContent('main');
  check('the ledger lists the disbursement', ledger.includes('Disbursement to landlord'), ledger);
  await page.goto(`${base}/app/pm/trust/reconcile`);
  await page.screenshot({ path: path.join(outDir, 'pm-statements.png'), fullPage: true });

  // The landlord's own browser: the portal address, a code by mail, the link's button, the PDF.
  const landlord = await launchChromium(path.join(tmp, 'profile-landlord'), viewport);
  try {
    const lp = landlord.pages()[0] || await landlord.newPage();
    await lp.goto(portalURL);
    check('the portal asks for the e-mail address', (await lp.textContent('main')).includes('Access your property portal'));
    await lp.fill('#portal_email', ' OWNER@example.com ');
    await Promise.all([lp.waitForURL(/flash=pm\.portal\.otp_sent$/), lp.click('main form button[type=submit]')]);
    const access = await waitForMail(smtp.box, (m) => m.to.includes('owner@example.com') && m.subject.includes('Property portal access'));
    const link = (access.text.match(/https:\/\/tallowbrook:\d+\/owner\/[0-9a-f-]{36}\/verify\/[0-9a-f]{64}/) || [])[0];
    check('the access mail holds the link', !!link, access.text);
    await lp.goto(link);
    check('opening the link opens no session yet', (await landlord.cookies()).every((c) => c.name !== 'tb_portal_session'));
    await Promise.all([lp.waitForURL(new RegExp(`/owner/${contactID}$`)), lp.click('main form button[type=submit]')]);
    const portal = await lp.textContent('main');
    check('the portal shows the paid statement', portal.includes('Your property summary') && portal.includes('Paid'), portal);
    const [download] = await Promise.all([lp.waitForEvent('download'), lp.click('main a:has-text("Download PDF")')]);
    check('the PDF downloads under the landlord\'s name', /^owner-statement-Kowhai Holdings-\d{4}-\d{2}\.pdf$/.test(download.suggestedFilename()),
      download.suggestedFilename());
    await lp.screenshot({ path: path.join(outDir, 'pm-owner-portal.png'), fullPage: true });
  } finally {
    await landlord.close();
  }
  check('no mail went to anyone else', mails(smtp.box).every((m) => m.to.includes('owner@example.com')));
}, {
  signInOverHTTP: true,
  viewport,
  prepare: async (tmp, defer) => {
    smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return (port) => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>',
      TALLOWBROOK_PUBLIC_URL: `https://tallowbrook:${port}` });
  },
}));
