// Browser test of reminders and the notification centre, all through the application: the
// dashboard's "Set a reminder" leads to the form, the saved reminder is on the reminders page and
// its tick box dims it; on the notification preferences Rent is set to "Immediate", saved, and its
// "Send test" mails a sample (a real SMTP server on loopback receives it); a tenancy six weeks in
// arrears is made through the forms, recording its overdue notice raises a notification, the bell
// shows 1, and "Mark all read" in its panel clears the badge. Debian's Chromium driven by
// playwright-core; axe-core audits every page it loads.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, isoDaysFromNowNZ, outDir, runBrowserTest, startSMTP,
  waitForMail } from './harness.mjs';

process.exit(await runBrowserTest('notify', async ({ page, base, tmp }) => {
  // The dashboard's quick action to a new reminder, saved, then ticked off on the reminders page.
  await page.goto(`${base}/app/`);
  await Promise.all([page.waitForURL(/\/app\/reminders\/new$/), page.click('a[href="/app/reminders/new"]')]);
  await page.fill('#title', 'Check smoke alarms');
  await page.fill('#due_date', isoDaysFromNowNZ(-1));
  await Promise.all([page.waitForURL(/\/app\/reminders\?flash=flash\.reminder_created$/),
    page.click('button[form="reminder-form"]')]);
  check('the page says the reminder was created', (await page.textContent('#flash-banner')).includes('Reminder created'));
  const row = page.locator('li[id^="rem-"]', { hasText: 'Check smoke alarms' });
  check('the open reminder due yesterday is red', (await row.locator('span.text-red-700').count()) === 1);
  await row.getByRole('button', { name: /Toggle complete/ }).click();
  await page.waitForSelector('li.reminder-done');
  check('the ticked reminder is dimmed',
    (await page.locator('li.reminder-done', { hasText: 'Check smoke alarms' }).count()) === 1);
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'notify-reminders.png'), fullPage: true });

  // Notification preferences: Rent by e-mail, saved, then a test mail of that category.
  await page.goto(`${base}/app/settings/notifications`);
  await page.selectOption('select[name="cadence_rent"]', 'immediate');
  // The save returns to the settings page's notifications tab.
  await Promise.all([page.waitForURL(/\/app\/settings\?flash=flash\.notification_prefs_saved#notifications$/), page.click('button:has-text("Update")')]);
  check('the preferences are saved', (await page.textContent('#flash-banner')).includes('Notification preferences saved'));
  await audit(page);
  check('the tab shows Rent by e-mail', await page.isChecked('#panel-notifications input[name="email_rent"]'));
  await page.goto(`${base}/app/settings/notifications`);
  check('Rent shows Immediate', (await page.inputValue('select[name="cadence_rent"]')) === 'immediate');
  await Promise.all([page.waitForURL(/flash=flash\.notif_test_sent$/), page.click('button[data-test-category="rent"]')]);
  check('the page says the test mail went', (await page.textContent('#flash-banner')).includes('Test email sent'));
  const test = await waitForMail(path.join(tmp, 'box'), (m) => m.subject.startsWith('Test: rent notification'));
  check('the sink holds the test mail', !!test);
  await page.screenshot({ path: path.join(outDir, 'notify-prefs.png'), fullPage: true });

  // A tenancy in arrears, made through the forms; its overdue notice recorded from the rent summary
  // raises the notification the bell counts, and "Mark all read" in its panel clears it.
  // Each form ends on its list, audited before the next form is opened.
  await addProperty(page, base, { line1: '12 Rata Street', city: 'Wellington', postcode: '6011' });
  await audit(page);
  await addTenant(page, base, { name: 'Ana Roa', email: 'ana@example.com' });
  await audit(page);
  await addTenancy(page, base, { property: '12 Rata Street, Wellington', tenant: 'Ana Roa', start: isoDaysFromNowNZ(-42),
    rent: '400' });
  await audit(page);
  const id = (await page.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];
  await page.goto(`${base}/app/tenancies/${id}/rent-summary`);
  await Promise.all([page.waitForURL(/\/overdue-notices$/), page.click('#overdue-notices-link')]);
  await Promise.all([page.waitForURL(/\/overdue-notice$/), page.click('#issue-notice')]);
  await Promise.all([page.waitForURL(/\/overdue-notices\?flash=/), page.getByRole('button', { name: 'Record as Issued' }).click()]);
  check('the notice is recorded', (await page.textContent('body')).includes('Notice recorded'), page.url());
  const bell = page.locator('.notif-root:visible').first();
  await bell.locator('.notif-badge:has-text("1")').waitFor();
  check('the bell shows 1', (await bell.locator('.notif-badge').textContent()) === '1');
  await bell.locator('button.notif-bell').click();
  await bell.locator('.notif-panel li', { hasText: 'Overdue rent notice #1 recorded' }).waitFor();
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'notify-bell.png') });
  await bell.locator('button:has-text("Mark all read")').click();
  // The refreshed badge is the bare (empty, so invisible) span.
  await page.waitForFunction(() => [...document.querySelectorAll('.notif-badge')].every((b) => b.textContent.trim() === ''));
  check('the badge is gone', ((await bell.locator('.notif-badge').textContent()) || '').trim() === '');
  check('the notification shows read', (await bell.locator('.notif-panel li.notif-read').count()) === 1);
}, {
  signInOverHTTP: true,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(smtp.stop);
    return () => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>' });
  },
}));
