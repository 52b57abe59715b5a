// Browser test of the operator console in the cloud edition on a phone-sized screen (390 px). The
// first operator comes from the start-up settings; the operator turns on a second factor on the
// set-up page and signs in again with a code this test computes. An account owner's support
// message and a visitor's public contact message are sent through the application's own forms;
// the operator sees the badges load, marks a message read, declines a delete confirmation (nothing
// is sent) and replies to the public message (the reply reaches the visitor's address). It makes a
// customer account, finds and opens it. A property manager ends one of its agents, which locks the
// agent's account; the operator finds that account by its address, sees the lock and its reason,
// unlocks it, views the application as the agent and leaves. It runs the reminder jobs from the
// dashboard (a second press starts nothing) and opens the scheduled jobs' and sent mail's pages.
// axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { audit, auditAgain, check, operatorSignIn, totp, cloudSignInOverHTTP, cloudSignUp, flushRateLimits, launchChromium, outDir, runBrowserTest, startCloud,
  waitForMail }
  from './harness.mjs';

const PHONE = { width: 390, height: 844 };
const OPERATOR = 'ops@example.test';
const OPERATOR_PW = 'Console pass 9';
const OWNER = 'aroha@example.nz';
const OWNER_PW = 'Kowhai tree 42';
const MANAGER = 'kauri.pm@example.nz';
const MANAGER_PW = 'Totara grove 8';
const AGENT = 'rata.agent@example.nz';
const WAITING = 11;  // owners signed up and waiting, besides OWNER

function sql(dbPath, query) {
  const r = spawnSync('/usr/bin/python3',
    ['-c', 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])', dbPath, query],
    { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}


let cloud;
process.exit(await runBrowserTest('overlord', async ({ tmp }) => {
  // An account owner writes to support from inside the application.
  await cloudSignUp(cloud, { email: OWNER, password: OWNER_PW, fullName: 'Aroha Ngata' });
  // More owners have signed up and not yet confirmed their addresses, as on a working day: the
  // console's sidebar counts them in two digits.
  for (let i = 1; i <= WAITING; i++) {
    if (i % 4 === 1) await flushRateLimits(cloud.url);
    const r = await fetch(`${cloud.url}/owners`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: `new.owner${i}@example.nz`, full_name: `New Owner ${i}`, password: OWNER_PW }) });
    if (r.status !== 201) throw new Error(`registration of owner ${i}: ${r.status} ${await r.text()}`);
  }
  const ownerCtx = await launchChromium(path.join(tmp, 'owner-profile'), PHONE);
  try {
    const page = ownerCtx.pages()[0] || await ownerCtx.newPage();
    await cloudSignInOverHTTP(page, cloud.url, { email: OWNER, password: OWNER_PW }, { land: false });
    for (const subject of ['Reminder times', 'Old question']) {
      await page.goto(`${cloud.url}/app/contact`);
      await page.fill('#subject', subject);
      await page.fill('#message', `About: ${subject}`);
      await Promise.all([page.waitForLoadState('load'), page.click('main button[type="submit"]')]);
    }
    // A visitor writes through the public contact form.
    await page.goto(`${cloud.url}/contact`);
    await page.fill('#name', 'Wiremu Visitor');
    await page.fill('#pub-email', 'wiremu@example.org');
    await page.fill('#pub-subject', 'Pricing');
    await page.fill('#pub-message', 'How much is it for three houses?');
    await page.waitForFunction(() => { const p = document.getElementById('antispam-pow'); return !p || p.value !== ''; }, null,
      { timeout: 60000 });
    await Promise.all([page.waitForLoadState('load'), page.click('#antispam-submit')]);
    check('the public message is stored', sql(cloud.dbPath,
      "SELECT COUNT(*) FROM public_contact_messages WHERE email = 'wiremu@example.org'") === '1');
  } finally {
    await ownerCtx.close();
  }

  await flushRateLimits(cloud.url);
  // The operator works on the application's own domain, so that the impersonation cookie (set for
  // the domain and its subdomains) is one the browser keeps.
  const op = `http://tallowbrook.test:${cloud.port}`;
  const context = await launchChromium(path.join(tmp, 'operator-profile'), PHONE);
  try {
    const page = context.pages()[0] || await context.newPage();
    // The first operator is sent from the password to enrol a second factor; no console page opens
    // before a code of it is confirmed.
    await page.goto(`${op}/overlord/login`);
    await audit(page);
    await page.fill('#email', OPERATOR);
    await page.fill('#password', OPERATOR_PW);
    await Promise.all([page.waitForURL(/\/overlord\/login\/enrol$/), page.click('button[type="submit"]')]);
    await audit(page);
    const uri = await page.getAttribute('#qrcode', 'data-uri');
    check('the enrolment page draws the key as a QR code', await page.locator('#qrcode img').count() === 1);
    check('the key names the console', uri.startsWith(`otpauth://totp/TallowBrook%20Overlord:${OPERATOR}?`), uri);
    check('the key is also written out', uri.endsWith(`secret=${(await page.textContent('#totp-secret')).trim()}`), uri);
    // A reload, or the page in another tab, shows the same key: a code scanned from the first load
    // still confirms.
    const firstKey = (await page.textContent('#totp-secret')).trim();
    await page.reload();
    const tab = await context.newPage();
    await tab.goto(`${op}/overlord/login/enrol`);
    check('reloading the enrolment page shows the same key', (await page.textContent('#totp-secret')).trim() === firstKey &&
      (await tab.textContent('#totp-secret')).trim() === firstKey);
    await tab.close();
    await page.goto(`${op}/overlord/`);
    check('the dashboard waits for the second factor', new URL(page.url()).pathname === '/overlord/login', page.url());
    const secret = await operatorSignIn(page, op, OPERATOR, OPERATOR_PW);
    await audit(page);

    // Sign out, then in again: password, then a code computed here (the next step, as one was used).
    await page.click('button[aria-label="Open menu"]');
    await Promise.all([page.waitForURL(/\/overlord\/login$/), page.click('form[action="/overlord/logout"] button')]);
    await page.fill('#email', OPERATOR);
    await page.fill('#password', OPERATOR_PW);
    await Promise.all([page.waitForURL(/\/overlord\/login\/2fa$/), page.click('button[type="submit"]')]);
    await audit(page);
    await page.fill('#totp_code', '000000');
    await Promise.all([page.waitForLoadState('load'), page.click('button[type="submit"]')]);
    check('a wrong code is refused', (await page.textContent('body')).includes('Invalid code - please try again'));
    await audit(page);
    await page.fill('#totp_code', totp(secret, Date.now() + 30000));
    await Promise.all([page.waitForURL(/\/overlord\/$/), page.click('button[type="submit"]')]);

    // The badges load after the page: two unread owner messages plus one public message.
    await page.waitForFunction(() => (document.getElementById('badge-support') || {}).textContent === '3', null,
      { timeout: 10000 });
    check('the support badge counts the unread messages', (await page.textContent('#badge-support')) === '3');
    check('the owners badge counts the accounts',
      (await page.evaluate(() => document.getElementById('badge-owners').textContent)) === String(WAITING + 1));
    // The console as the operator sees it, with the sidebar's counts drawn (at a desk's width the
    // sidebar shows them beside its links), at both widths.
    await auditAgain(page);
    await page.screenshot({ path: path.join(outDir, 'overlord-dashboard.png'), fullPage: true });

    // Support inbox: mark one read.
    await page.goto(`${op}/overlord/support`);
    await page.waitForFunction((n) => (document.getElementById('badge-owners') || {}).textContent === n, String(WAITING + 1),
      { timeout: 10000 });
    await auditAgain(page);
    const ownerMsg = page.locator('li[id^="msg-"]', { hasText: 'Reminder times' });
    await Promise.all([page.waitForLoadState('load'), ownerMsg.locator('button', { hasText: 'Mark read' }).click()]);
    await page.waitForFunction(() => [...document.querySelectorAll('li[id^="msg-"]')].some(
      (li) => li.textContent.includes('Reminder times') && !li.textContent.includes('New')), null, { timeout: 10000 });
    check('the message is read', sql(cloud.dbPath,
      "SELECT COUNT(*) FROM support_messages WHERE subject = 'Reminder times' AND read_at IS NOT NULL") === '1');

    // A delete the operator declines sends nothing.
    let asked = '';
    page.once('dialog', (d) => { asked = d.message(); d.dismiss(); });
    await page.locator('li[id^="msg-"]', { hasText: 'Old question' }).locator('button', { hasText: 'Delete' }).click();
    await page.waitForTimeout(500);
    check('the delete asks first', asked === 'Delete this message?', asked);
    check('nothing was deleted', sql(cloud.dbPath, 'SELECT COUNT(*) FROM support_messages') === '2');

    // Reply to the public message: the reply reaches the visitor.
    const pub = page.locator('li[id^="pub-"]', { hasText: 'Pricing' });
    await pub.locator('button', { hasText: 'Reply' }).first().click();
    await pub.locator('textarea').fill('It is $5 a week per house.');
    await audit(page);
    await Promise.all([page.waitForLoadState('load'), pub.locator('button', { hasText: 'Send Reply' }).click()]);
    await page.waitForSelector('text=It is $5 a week per house.', { timeout: 15000 });
    const mail = await waitForMail(cloud.smtp.box, (m) => m.to.includes('wiremu@example.org'));
    check('the reply is mailed to the visitor', mail.text.includes('It is $5 a week per house.'), mail.text);
    check('the reply is recorded', sql(cloud.dbPath,
      "SELECT COUNT(*) FROM public_contact_messages WHERE replied_at IS NOT NULL AND reply_body = 'It is $5 a week per house.'") === '1');
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'overlord-support.png'), fullPage: true });

    // Customer accounts: the operator makes one, finds it by a search in capitals, opens it.
    await page.goto(`${op}/overlord/owners`);
    await page.fill('input[name="email"]', ' Tui.Owner@Example.NZ ');
    await page.fill('input[name="full_name"]', 'Tui Owner');
    await page.fill('input[name="password"]', 'Harakeke 7');
    await Promise.all([page.waitForLoadState('load'), page.click('form[method="POST"][action="/overlord/owners"] button[type="submit"]')]);
    check('the account is made', (await page.textContent('body')).includes('Account created: tui.owner@example.nz'));
    await audit(page);
    await page.fill('#q', 'TUI');
    await Promise.all([page.waitForLoadState('load'), page.click('form[role="search"] button')]);
    const rows = await page.$$eval('main tbody tr', (trs) => trs.map((t) => t.textContent));
    check('the search finds the account alone', rows.length === 1 && rows[0].includes('tui.owner@example.nz'), rows.join(' | '));
    await audit(page);
    await Promise.all([page.waitForLoadState('load'), page.click('main tbody a:has-text("Detail")')]);
    check('the detail page opens', (await page.textContent('h1')).includes('Tui Owner'));
    check('no logins yet', (await page.textContent('main')).includes('No logins recorded yet.'));
    await audit(page);

    // A property manager (an account made through sign-up, turned into a manager's on its settings
    // page) adds an agent on its team page and ends it: ending an agent locks the agent's account,
    // which is how an account comes to be locked.
    await flushRateLimits(cloud.url);
    await cloudSignUp(cloud, { email: MANAGER, password: MANAGER_PW, fullName: 'Kauri Property' });
    const managerCtx = await launchChromium(path.join(tmp, 'manager-profile'), PHONE);
    try {
      const pm = managerCtx.pages()[0] || await managerCtx.newPage();
      pm.on('dialog', (d) => d.accept());
      await cloudSignInOverHTTP(pm, cloud.url, { email: MANAGER, password: MANAGER_PW }, { land: false });
      await pm.goto(`${cloud.url}/app/settings`);
      await audit(pm);
      await Promise.all([pm.waitForURL(/flash=flash\.pm_converted/), pm.click('#pm-upgrade button[type=submit]')]);
      await pm.goto(`${cloud.url}/app/pm/team`);
      await audit(pm);
      await pm.fill('#full_name', 'Rata Agent');
      await pm.fill('#email', AGENT);
      await pm.fill('#password', 'Manuka honey 5');
      await Promise.all([pm.waitForURL(/\/app\/pm\/team\?flash=Agent/), pm.click('#team-add button[type=submit]')]);
      const agentRow = pm.locator('tr[data-agent]', { hasText: AGENT });
      check('the manager\'s team lists the agent', (await agentRow.count()) === 1, await pm.textContent('main'));
      await audit(pm);
      await Promise.all([pm.waitForURL(/flash=Agent(\+|%20)access(\+|%20)ended/),
        agentRow.locator('button:has-text("End access")').click()]);
      check('the team shows the agent ended', (await pm.locator('tr[data-agent]', { hasText: AGENT }).textContent()).includes('Ended'));
      await audit(pm);
    } finally {
      await managerCtx.close();
    }

    // The operator finds the agent's account by its address, sees the lock and its reason, unlocks it.
    await flushRateLimits(cloud.url);
    await page.goto(`${op}/overlord/owners`);
    await page.fill('#q', AGENT);
    await Promise.all([page.waitForLoadState('load'), page.click('form[role="search"] button')]);
    const found = await page.$$eval('main tbody tr', (trs) => trs.map((t) => t.textContent));
    check('the search finds the agent alone', found.length === 1 && found[0].includes(AGENT), found.join(' | '));
    await audit(page);
    await Promise.all([page.waitForLoadState('load'), page.click('main tbody a:has-text("Detail")')]);
    check('the agent\'s page opens', (await page.textContent('h1')).includes('Rata Agent'));
    const locked = await page.textContent('main');
    check('the lock is shown with its reason', locked.includes('Account Locked') &&
      locked.includes('Reason: agent access ended by PM'), locked.slice(0, 600));
    await audit(page);
    page.once('dialog', (d) => d.accept());
    await Promise.all([page.waitForLoadState('load'), page.click('form[action$="/unlock"] button')]);
    check('the account is unlocked', sql(cloud.dbPath,
      `SELECT COUNT(*) FROM owners WHERE email = '${AGENT}' AND locked_at IS NULL AND locked_reason IS NULL`) === '1');
    check('the lock card is gone', !(await page.textContent('main')).includes('Account Locked'));
    await audit(page);

    // The operator sees the application as the agent, then leaves.
    page.once('dialog', (d) => d.accept());
    await Promise.all([page.waitForURL(/\/app\/$/), page.click('form[action$="/impersonate"] button')]);
    const banner = await page.textContent('body');
    check('the application shows whom the operator is impersonating',
      banner.includes('Impersonating') && banner.includes(AGENT), banner.slice(0, 400));
    await audit(page);
    await Promise.all([page.waitForURL(/\/overlord\/$/), page.click('form[action="/app/auth/exit-impersonate"] button')]);
    check('the impersonation is recorded', sql(cloud.dbPath,
      "SELECT COUNT(*) FROM audit_log WHERE action = 'impersonate' AND target_type = 'owner'") === '1');
    check('leaving ends it', !(await context.cookies()).some((c) => c.name === 'tb_impersonate' && c.value !== ''));

    // Applicant accounts: one made, listed with its count, opened, its e-mail verification shown.
    await page.goto(`${op}/overlord/applicants`);
    await page.fill('input[name="email"]', 'kea.applicant@example.nz');
    await page.fill('input[name="full_name"]', 'Kea Applicant');
    await page.fill('input[name="password"]', 'Pohutukawa 3');
    await Promise.all([page.waitForLoadState('load'),
      page.click('form[action="/overlord/applicants/create"] button[type="submit"]')]);
    check('the applicant is made', (await page.textContent('body')).includes('Applicant created: kea.applicant@example.nz'));
    check('the list counts it', (await page.textContent('main')).includes('1 total'));
    await audit(page);
    await Promise.all([page.waitForLoadState('load'), page.click('main tbody a:has-text("Detail")')]);
    check('the applicant page shows it verified', (await page.textContent('main')).includes('Already verified'));
    await audit(page);

    // Every other console page passes the audit, with the sidebar's count of owners drawn (axe
    // reads the contrast of a count of two digits; one it leaves undecided).
    await flushRateLimits(cloud.url);
    for (const p of ['/overlord/', '/overlord/audit', '/overlord/admins', '/overlord/bug-reports',
      '/overlord/bug-reports?show=archived', '/overlord/sh/surveys', '/overlord/help-videos', '/overlord/feedback',
      '/overlord/analytics', '/overlord/usage', '/overlord/metrics', '/overlord/email-bounces', '/overlord/blog-stats']) {
      const r = await page.goto(`${op}${p}`);
      check(`${p} answers`, r.status() === 200, String(r.status()));
      await page.waitForFunction(() => /\d\d/.test((document.getElementById('badge-owners') || {}).textContent || ''), null,
        { timeout: 10000 });
      await auditAgain(page);
    }

    // The reminder jobs run from the dashboard's button, after a question; the dashboard comes back
    // with the message, and the scheduled jobs' page shows their claimed runs.
    await page.goto(`${op}/overlord/`);
    page.once('dialog', (d) => d.accept());
    await Promise.all([page.waitForURL(/\/overlord\/\?flash=/),
      page.click('form[action="/overlord/run-reminders"] button[type="submit"]')]);
    check('the run is triggered', (await page.textContent('body')).includes('Auto-reminders triggered'));
    await audit(page);
    page.once('dialog', (d) => d.accept());
    await Promise.all([page.waitForURL(/\/overlord\/\?flashErr=/),
      page.click('form[action="/overlord/run-reminders"] button[type="submit"]')]);
    check('a second press starts nothing', (await page.textContent('[role="alert"]')).includes('have already run'));
    await Promise.all([page.waitForLoadState('load'), page.click('a[href="/overlord/scheduler"]')]);
    check('the jobs page lists the run', (await page.textContent('tr[data-job="reminders"]')).includes('-'));
    await audit(page);
    await page.goto(`${op}/overlord/`);
    await Promise.all([page.waitForLoadState('load'), page.click('a[href="/overlord/emails"]')]);
    check('the sent mail page opens', (await page.textContent('h1')).includes('Sent Emails'));
    await audit(page);
    const trail = (await page.goto(`${op}/overlord/audit`), await page.textContent('main'));
    check('the audit trail lists the sign-ins and the sign-out', trail.includes('sign_in') && trail.includes('sign_out'));
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: { SUPPORT_EMAIL: 'ops@example.test', OVERLORD_SEED_EMAIL: OPERATOR,
      OVERLORD_SEED_PASSWORD: OPERATOR_PW } });
    defer(() => cloud.stop());
  },
}));
