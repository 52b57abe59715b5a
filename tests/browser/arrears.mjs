// Browser test of the arrears page: a tenant with an e-mail address, a property and a tenancy begun
// three weeks ago with nothing paid, all through the application's forms; the arrears page shows the
// tenancy in arrears, "Remind now" on its row sends the reminder (a real SMTP server on loopback
// receives it) and the page says "Informal reminder sent to tenant."; a second press is refused.
// Debian's Chromium driven by playwright-core; axe-core audits every page it loads.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, isoDaysFromNowNZ, mails, outDir, runBrowserTest, startSMTP,
  waitForMail } from './harness.mjs';

process.exit(await runBrowserTest('arrears', async ({ page, base, tmp }) => {
  await addTenant(page, base, { name: 'Ann Lee', email: 'ann@example.com' });
  await addProperty(page, base, { line1: '12 Harbour View Rd', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '12 Harbour View Rd, Wellington', tenant: 'Ann Lee',
    start: isoDaysFromNowNZ(-21), rent: '500' });

  // From the sidebar to the arrears page.
  await page.goto(`${base}/app/`);
  await Promise.all([page.waitForURL(/\/app\/arrears$/), page.click('a[href="/app/arrears"]:visible')]);
  await audit(page);
  const row = page.locator('tbody tr', { hasText: '12 Harbour View Rd' });
  const text = await row.textContent();
  check('the row shows the rent per week', text.includes('$500/wk'), text);
  check('the row shows $1,500 owed for 21 days', text.includes('$1,500') && text.includes('21 days'), text);
  check('the enforcement guide is shown', (await page.textContent('main')).includes('Enforcement guide'));
  await page.screenshot({ path: path.join(outDir, 'arrears.png'), fullPage: true });

  // Remind now: the form posts, the row's link is not followed.
  await Promise.all([page.waitForURL(/\/app\/arrears\?flash=flash\.arrears_remind_now_ok$/),
    row.getByRole('button', { name: 'Remind now' }).click()]);
  check('the page says the reminder was sent',
    (await page.textContent('#flash-banner')).includes('Informal reminder sent to tenant.'));
  const box = path.join(tmp, 'box');
  await waitForMail(box, () => true).catch(() => null);
  const got = mails(box).map((m) => m.raw);
  const toTenant = got.find((m) => /^To: ann@example\.com/mi.test(m));
  check('the sink holds the reminder to the tenant', !!toTenant && /^Subject: Rent payment reminder - 12 Harbour View Rd, Wellington/m.test(toTenant),
    got.join('\n----\n').slice(0, 1500));
  await page.screenshot({ path: path.join(outDir, 'arrears-reminded.png'), fullPage: true });

  // Pressed again: refused as a duplicate.
  await Promise.all([page.waitForURL(/flash=ERR:flash\.arrears_remind_now_dupe$/),
    page.locator('tbody tr', { hasText: '12 Harbour View Rd' }).getByRole('button', { name: 'Remind now' }).click()]);
  check('a second press is refused', (await page.textContent('#flash-banner')).includes('already sent for this tenancy'));
}, {
  signInOverHTTP: true,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return () => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>' });
  },
}));
