// Browser test of reminders and the notification centre, all through the application: the
// dashboard's "Set a reminder" leads to the form, the saved reminder is on the reminders page and
// its tick box dims it; on the notification preferences Rent is set to "Immediate", saved, and its
// "Send test" mails a sample (a real SMTP server on loopback receives it); a password reset raises
// the "Password changed" notification, the bell shows 1, and "Mark all read" in its panel clears
// the badge. Debian's Chromium driven by playwright-core; axe-core audits every page it loads.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { EMAIL, audit, check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// Debian's aiosmtpd storing every accepted mail in a Maildir.
async function startSMTP(dir) {
  const port = await freePort();
  const proc = spawn('/usr/bin/python3', ['-m', 'aiosmtpd', '-n', '-l', `127.0.0.1:${port}`, '-c',
    'aiosmtpd.handlers.Mailbox', path.join(dir, 'box')], { stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    const up = await new Promise((r) => { const c = net.connect(port, '127.0.0.1', () => { c.end(); r(true); }); c.on('error', () => r(false)); });
    if (up) return { proc, port };
    await sleep(50);
  }
  throw new Error('the SMTP server did not start');
}

function mails(dir) {
  const out = [];
  for (const sub of ['new', 'cur']) {
    const d = path.join(dir, 'box', sub);
    if (fs.existsSync(d)) for (const f of fs.readdirSync(d)) out.push(fs.readFileSync(path.join(d, f), 'utf8'));
  }
  return out;
}

async function waitForMail(dir, pred) {
  for (let i = 0; i < 1200; i++) {
    const m = mails(dir).find(pred);
    if (m) return m;
    await sleep(50);
  }
  return '';
}

function plainText(mail) {
  const m = /Content-Type: text\/plain[^\n]*\n(?:[^\n]+\n)*\r?\n([A-Za-z0-9+/=\r\n]+)/.exec(mail);
  return m ? Buffer.from(m[1].replace(/\s+/g, ''), 'base64').toString('utf8') : '';
}

const NEW_PASSWORD = 'Lighthouse 42';

process.exit(await runBrowserTest('notify', async ({ page, context, base, tmp }) => {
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
  check('the tab shows Rent by e-mail', await page.isChecked('#panel-notifications input[name="email_rent"]'));
  await page.goto(`${base}/app/settings/notifications`);
  check('Rent shows Immediate', (await page.inputValue('select[name="cadence_rent"]')) === 'immediate');
  await Promise.all([page.waitForURL(/flash=flash\.notif_test_sent$/), page.click('button[data-test-category="rent"]')]);
  check('the page says the test mail went', (await page.textContent('#flash-banner')).includes('Test email sent'));
  const test = await waitForMail(tmp, (m) => /^Subject: Test: rent notification/m.test(m));
  check('the sink holds the test mail', test !== '');
  await page.screenshot({ path: path.join(outDir, 'notify-prefs.png'), fullPage: true });

  // A password reset raises "Password changed"; the bell counts it, "Mark all read" clears it.
  await context.clearCookies();
  await page.goto(`${base}/forgot-password`);
  await page.fill('#fp-email', EMAIL);
  await page.click('#antispam-submit');
  await page.waitForSelector('text=Check your email');
  const reset = await waitForMail(tmp, (m) => /^Subject: Reset your TallowBrook password/m.test(m));
  const link = (plainText(reset).match(/https:\/\/\S+\/reset-password\/[0-9a-f]{64}/) || [''])[0];
  check('the reset link arrived', link !== '');
  await page.goto(link);
  await page.fill('#rp-pw', NEW_PASSWORD);
  await page.fill('#rp-pw2', NEW_PASSWORD);
  await Promise.all([page.waitForLoadState('load'), page.click('button:has-text("Update password")')]);
  await page.waitForSelector('text=Password updated!');
  await page.goto(`${base}/login`);
  await page.fill('#email', EMAIL);
  await page.fill('#password', NEW_PASSWORD);
  await Promise.all([page.waitForURL(/\/app\/$/), page.click('#antispam-submit')]);
  const bell = page.locator('.notif-root:visible').first();
  await bell.locator('.notif-badge:has-text("1")').waitFor();
  check('the bell shows 1', (await bell.locator('.notif-badge').textContent()) === '1');
  await bell.locator('button.notif-bell').click();
  await bell.locator('.notif-panel li', { hasText: 'Password changed' }).waitFor();
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'notify-bell.png') });
  await bell.locator('button:has-text("Mark all read")').click();
  // The refreshed badge is the bare (empty, so invisible) span.
  await page.waitForFunction(() => [...document.querySelectorAll('.notif-badge')].every((b) => b.textContent.trim() === ''));
  check('the badge is gone', ((await bell.locator('.notif-badge').textContent()) || '').trim() === '');
  check('the notification shows read', (await bell.locator('.notif-panel li.notif-read').count()) === 1);
}, {
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.proc.kill('SIGTERM'));
    return () => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>' });
  },
}));
