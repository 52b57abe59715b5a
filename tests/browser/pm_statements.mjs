// Browser test of owner statements and the owner portal on a phone-sized screen (390 px): the
// account becomes a property manager's, adds a landlord with a property, a tenancy and an 8 %
// management fee from the first of last month; last month's rent, a bank debit categorised to the
// property and an expense entered by hand go through their forms; last month's statement holds
// each once, and "generate last month for all" makes the same statement again; a plumber's line
// is added by hand, the statement e-mailed to the landlord (a real SMTP server on loopback); a
// second browser, the landlord's, opens the portal address, asks for an access link, opens the
// mailed link, presses its button and sees held in trust what the statement pays out; the
// manager marks it paid, after which the ledger's payout row holds nothing and the landlord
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
  await page.fill('#email', 'hemi.whatarangi@example.co.nz');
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
  // The fee applies from the first of last month, so last month can be charged.
  const [ty, tm] = isoDaysFromNowNZ(0).split('-').map(Number);
  const lastMonth = new Date(Date.UTC(ty, tm - 2, 1)).toISOString().slice(0, 10);
  const day = (n) => lastMonth.slice(0, 8) + String(n).padStart(2, '0');
  check('a new fee applies from today unless another day is chosen', (await page.inputValue('#effective_from')) === isoDaysFromNowNZ(0));
  await page.fill('#effective_from', lastMonth);
  await page.fill('#rate', '8');
  await Promise.all([page.waitForURL(/flash=flash\.fee_added/), page.locator('#fee-schedule form').last().locator('button[type=submit]').click()]);
  const fees = await page.textContent('#fee-schedule');
  const [ly, lm] = lastMonth.split('-');
  check('the fee is listed with GST on top from the day chosen', fees.includes('8.00%') && fees.includes('+GST') &&
    fees.includes(`01/${lm}/${ly}`), fees);
  const portalURL = await page.inputValue('#portal_url');
  check('the portal card shows the public address', portalURL === `${base}/owner/${contactID}`, portalURL);

  // Last month: the rent received, a bank debit categorised to the property, a cost entered by hand.
  const entry = async (date, description, amount, type, tenancy) => {
    await page.goto(`${base}/app/transactions/new`);
    await page.fill('#txn_date', date);
    await page.fill('#description', description);
    await page.fill('#amount', amount);
    await page.selectOption('#txn_type', type);
    if (tenancy) await page.selectOption('#tenancy_id', { label: tenancy });
    await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);
  };
  await entry(day(3), 'AP RENT', '2000', 'CREDIT', '1 Kauri Rd, Auckland - Ana Roa ($500/wk)');
  await entry(day(10), 'COUNCIL RATES', '980', 'DEBIT');
  // The only line to categorise, on a phone's card list.
  await Promise.all([page.waitForURL(/\/expense$/), page.locator('a[href$="/expense"]:visible').first().click()]);
  await page.selectOption('#property_id', { label: '1 Kauri Rd, Auckland' });
  await page.selectOption('#expense_category', 'rates');
  await Promise.all([page.waitForURL(/\/app\/transactions/), page.click('button[form="expense-form"]')]);
  await page.goto(`${base}/app/expenses/new`);
  await page.selectOption('#property_id', { label: '1 Kauri Rd, Auckland' });
  await page.selectOption('#category', 'repairs');
  await page.fill('#description', 'Gutter clean');
  await page.fill('#amount', '115');
  await page.fill('#expense_date', day(20));
  await Promise.all([page.waitForURL(/flash=flash\.expense_recorded$/), page.click('button[form="expense-form"]')]);

  // Last month's statement: rent, both costs once each, the fee.
  const lines = async () => (await page.locator('#lines tbody tr').allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());
  await page.goto(`${base}/app/pm/statements`);
  await Promise.all([page.waitForURL(/\/app\/pm\/statements\/generate$/), page.click('main a[href="/app/pm/statements/generate"] >> nth=0')]);
  await page.selectOption('#landlord_contact_id', { label: 'Kowhai Holdings (1 property)' });
  await page.selectOption('#period_year', ly);
  await page.selectOption('#period_month_num', lm);
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_generated$/), page.click('main form button[type=submit]')]);
  const generated = await lines();
  const once = (text) => generated.filter((l) => l.includes(text)).length === 1;
  check('the statement holds the rent, the categorised debit and the hand-entered cost, each once',
    generated.length === 4 && once('AP RENT') && once('COUNCIL RATES') && once('Gutter clean') && once('Management fee') &&
    once('-$980.00') && once('-$115.00') && once('Rent$2,000.00'), generated.join(' | '));
  // Net: $2,000 less the fee of $184.00 (8 % and GST) less $1,095 of costs.
  check('the statement nets $721.00', (await page.textContent('main')).includes('$721.00'));

  // The same month drafted for all landlords at once gives the same statement.
  const firstDraft = new URL(page.url()).pathname;
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_deleted$/), page.click(`form[action="${firstDraft}/delete"] button[type=submit]`)]);
  await Promise.all([page.waitForURL(/flash=flash\.pm_genall_done/), page.click('form[action$="/generate-all"] button[type=submit]')]);
  const ran = (await page.textContent('body')).replace(/\s+/g, ' ');
  check('the run drafts one statement', ran.includes("Last month's statements drafted: 1. Landlords skipped: 0"), ran.slice(0, 600));
  const drafted = await page.evaluate(() => [...document.querySelectorAll('main a')].map((a) => a.getAttribute('href'))
    .find((h) => /^\/app\/pm\/statements\/[0-9a-f-]{36}$/.test(h)));
  await Promise.all([page.waitForURL(/\/app\/pm\/statements\/[0-9a-f-]{36}$/), page.click(`main a[href="${drafted}"] >> nth=0`)]);
  check('generate-all gives the lines generate-one gave', JSON.stringify(await lines()) === JSON.stringify(generated),
    JSON.stringify(await lines()));

  // A plumber's bill by hand: the statement and the landlord's money in trust both lose it.
  await page.selectOption('#line_type', 'maintenance');
  await page.fill('#line_description', 'Plumber');
  await page.fill('#amount_dollars', '0.004');
  check('the form takes no part of a cent', !(await page.$eval('#amount_dollars', (el) => el.checkValidity())));
  await page.fill('#amount_dollars', '0');
  await Promise.all([page.waitForURL(/statement_invalid_amount/), page.click('form[action$="/lines"] button[type=submit]')]);
  check('a line of no money is refused', (await lines()).length === 4);
  await page.selectOption('#line_type', 'maintenance');
  await page.fill('#line_description', 'Plumber');
  await page.fill('#amount_dollars', '-150');
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_line_added#lines$/), page.click('form[action$="/lines"] button[type=submit]')]);
  let detail = await page.textContent('main');
  check('the statement nets $571.00', detail.includes('$571.00'), detail);
  const statementURL = page.url().split('?')[0];
  await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_emailed$/), page.click('form[action$="/email"] button[type=submit]')]);
  const mail = await waitForMail(smtp.box, (m) => m.to.includes('hemi.whatarangi@example.co.nz') && m.subject.startsWith('Owner Statement - '));
  check('the statement mail carries the PDF', /filename="owner-statement-Kowhai Holdings-\d{4}-\d{2}\.pdf"/.test(mail.raw), mail.subject);

  // The landlord's own browser: the portal address, a code by mail, the link's button.
  const landlord = await launchChromium(path.join(tmp, 'profile-landlord'), viewport);
  try {
    const lp = landlord.pages()[0] || await landlord.newPage();
    await lp.goto(portalURL);
    check('the portal asks for the e-mail address', (await lp.textContent('main')).includes('Access your property portal'));
    await lp.fill('#portal_email', ' HEMI.WHATARANGI@example.co.nz ');
    await Promise.all([lp.waitForURL(/flash=pm\.portal\.otp_sent$/), lp.click('main form button[type=submit]')]);
    const access = await waitForMail(smtp.box, (m) => m.to.includes('hemi.whatarangi@example.co.nz') && m.subject.includes('Property portal access'));
    const link = (access.text.match(/https:\/\/tallowbrook:\d+\/owner\/[0-9a-f-]{36}\/verify\/[0-9a-f]{64}/) || [])[0];
    check('the access mail holds the link', !!link, access.text);
    await lp.goto(link);
    check('opening the link opens no session yet', (await landlord.cookies()).every((c) => c.name !== 'tb_portal_session'));
    await Promise.all([lp.waitForURL(new RegExp(`/owner/${contactID}$`)), lp.click('main form button[type=submit]')]);
    let portal = await lp.textContent('main');
    check('the portal holds in trust what the statement pays out',
      (await lp.textContent('[data-testid=portal-held]')).trim() === '$571.00' && portal.includes('$571.00'), portal);
    check('the portal shows the rent in its period', portal.includes('$500/wk'), portal);
    // On a phone the statements table scrolls in its box; the page ends with the legal links, not
    // the product's sign-up (an owner is no prospect).
    const wide = lp.viewportSize();
    await lp.setViewportSize({ width: 390, height: 844 });
    const fit = await lp.evaluate(() => ({ page: document.documentElement.scrollWidth, main: document.querySelector('main').getBoundingClientRect().width }));
    check('the portal fits a 390 px phone', fit.page <= 390 && fit.main <= 390, JSON.stringify(fit));
    await lp.setViewportSize(wide);
    const footer = await lp.textContent('footer');
    check('the portal ends without the sign-up footer', !footer.includes('Start free') && footer.includes('Privacy') &&
      (await lp.locator('a[href$="/register"]').count()) === 0, footer);

    // The payout: the ledger's payout row holds nothing more, and neither does the portal.
    await page.goto(statementURL);
    await page.fill('#payout_reference', 'ABC');
    await Promise.all([page.waitForURL(/flash=pm\.statements\.flash_paid$/), page.click('form[action$="/paid"] button[type=submit]')]);
    detail = await page.textContent('main');
    check('the statement is paid with its reference', detail.includes('Paid') && detail.includes('ABC'), detail);
    await page.goto(`${base}/app/pm/trust/ledger`);
    const payoutRow = page.locator('tbody tr', { hasText: 'Disbursement to landlord' });
    check('the payout row leaves nothing held', (await payoutRow.locator('[data-testid=trust-balance]').textContent()).trim() === '$0.00',
      await payoutRow.textContent());
    await page.goto(`${base}/app/pm/trust/reconcile`);
    const reconcile = await page.textContent('main');
    check('no amount reads as minus nothing', !reconcile.includes('-$0.00'),
      reconcile.slice(Math.max(0, reconcile.indexOf('-$0.00') - 300), reconcile.indexOf('-$0.00') + 100));
    await page.screenshot({ path: path.join(outDir, 'pm-statements.png'), fullPage: true });
    await lp.reload();
    portal = await lp.textContent('main');
    check('the portal shows the paid statement and nothing held', portal.includes('Your property summary') && portal.includes('Paid') &&
      (await lp.$('[data-testid=portal-held]')) === null, portal);
    const [download] = await Promise.all([lp.waitForEvent('download'), lp.click('main a:has-text("Download PDF")')]);
    check('the PDF downloads under the landlord\'s name', /^owner-statement-Kowhai Holdings-\d{4}-\d{2}\.pdf$/.test(download.suggestedFilename()),
      download.suggestedFilename());
    await lp.screenshot({ path: path.join(outDir, 'pm-owner-portal.png'), fullPage: true });
  } finally {
    await landlord.close();
  }

  // Past the contacts a list holds, the form searches them: the landlord is found by typing and
  // chosen, and the month already drafted for that landlord is refused with the choice kept.
  for (let i = 0; i < 40; i++) {
    await page.goto(`${base}/app/pm/contacts/new`);
    await page.fill('#name', `Landlord ${String(i).padStart(2, '0')}`);
    await page.fill('#email', `l${i}@example.com`);
    await Promise.all([page.waitForURL(/flash=flash\.contact_added$/), page.click('main form button[type=submit]')]);
  }
  await page.goto(`${base}/app/pm/statements/generate`);
  check('the form lists no contacts once they are many', (await page.$('select#landlord_contact_id')) === null &&
    !(await page.content()).includes('Landlord 00'));
  const contactSearch = page.getByRole('combobox', { name: /Landlord contact/ });
  await contactSearch.fill('kowhai');
  await page.getByRole('option', { name: /Kowhai Holdings/ }).click();
  check('the chosen landlord is the one posted',
    (await page.$$eval('#statement-contact-chosen input[name=landlord_contact_id]', (els) => els.map((e) => e.value))).join() === contactID);
  await page.selectOption('#period_year', ly);
  await page.selectOption('#period_month_num', lm);
  await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/app/pm/statements/generate')),
    page.click('main form button[type=submit]')]);
  await page.waitForFunction(() => document.querySelector('main [role=alert]') !== null);
  const refusedForm = await page.textContent('main');
  check('the drafted month is refused for the landlord chosen by search, the choice kept',
    refusedForm.includes('A statement for this landlord and period already exists.') &&
    (await page.textContent('#statement-contact-chosen')).includes('Kowhai Holdings'), refusedForm.slice(0, 600));
  check('no mail went to anyone else', mails(smtp.box).every((m) => m.to.includes('hemi.whatarangi@example.co.nz')));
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
