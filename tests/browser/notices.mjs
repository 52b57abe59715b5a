// Browser test of the statutory notices as a landlord serves them: a tenancy made through its
// forms; from its More menu the termination notice, generated for a notice served in person and
// then posted (the posted one's vacate date four working days or more later) and e-mailed to the
// tenant as a PDF (a real SMTP server on loopback receives it), yesterday not accepted; the notice of entry
// refusing a date inside the notice period and naming the earliest lawful date, then printed; the
// end-of-fixed-term letter of a term ending in 20 days offering only a new term at a higher rent;
// the welcome letter with one section; the notice to remedy. The termination notice's "Download
// PDF" gives the letter the mail carries.
// Every page is audited with axe-core on load.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, check, isoDaysFromNowNZ, outDir, runBrowserTest, startSMTP,
  waitForMail } from './harness.mjs';

const ddmmyyyy = (iso) => iso.split('-').reverse().join('/');
const dayNumber = (ddmmyy) => Date.parse(ddmmyy.split('/').reverse().join('-')) / 86400000;

process.exit(await runBrowserTest('notices', async ({ page, base, tmp }) => {
  await addProperty(page, base, { line1: '4 Kowhai St', city: 'Napier', postcode: '4110' });
  await addTenant(page, base, { name: 'Rua Tenant', email: 'rua@example.com' });
  await addTenancy(page, base, { property: '4 Kowhai St, Napier', tenant: 'Rua Tenant', start: isoDaysFromNowNZ(-60),
    rent: '450' });
  const id = (await page.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];

  // Tenancy -> More -> Termination notice.
  await page.goto(`${base}/app/tenancies/${id}`);
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/\/termination-notice$/), page.click('#more-menu a[href$="/termination-notice"]')]);
  const today = isoDaysFromNowNZ(0);
  check('the service date defaults to today', (await page.inputValue('#service_date')) === today);
  await page.selectOption('#ground', 'periodic_no_cause');
  await page.selectOption('#service_method', 'in_person');
  await Promise.all([page.waitForLoadState('load'), page.click('#termination-form button[type=submit]')]);
  const inPerson = (await page.textContent('#vacate')).trim();
  check('in person: vacate 90 days after today (the period ends with day R + 90)', inPerson === ddmmyyyy(isoDaysFromNowNZ(90)), inPerson);
  check('the letter names the ground and period',
    (await page.textContent('#letter-body')).includes('Periodic tenancy, no cause (90 days). The required notice period is 90 days.'));

  await page.selectOption('#service_method', { label: 'Posted' });
  await Promise.all([page.waitForLoadState('load'), page.click('#termination-form button[type=submit]')]);
  const posted = (await page.textContent('#vacate')).trim();
  check('posted: vacate at least four days later', dayNumber(posted) - dayNumber(inPerson) >= 4, `${inPerson} ${posted}`);
  check('the letter states service and receipt',
    /^Served by post on \d\d\/\d\d\/\d{4}, deemed received \d\d\/\d\d\/\d{4}\.$/.test((await page.textContent('#served-line')).trim()));
  // Dates as they are read here, the letter's own and the print footer's too.
  const termination = await page.textContent('main');
  check('the letter is dated as New Zealanders write it', (await page.textContent('#letter-date')).trim() === ddmmyyyy(today));
  check('no ISO date on the termination notice', !/\b\d{4}-\d\d-\d\d\b/.test(termination), termination.match(/\b\d{4}-\d\d-\d\d\b/));
  await page.screenshot({ path: path.join(outDir, 'termination-notice.png'), fullPage: true });

  // "Download PDF": the letter the mail would carry, from the same fields; the tenant addressed at
  // the whole address.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-letter-btn')]);
  const letterText = spawnSync('pdftotext', [await download.path(), '-'], { encoding: 'utf8' }).stdout.replace(/\s+/g, ' ');
  check('the termination notice downloads as its PDF', letterText.includes('NOTICE TO TERMINATE TENANCY') &&
    letterText.includes('4 Kowhai St, Napier 4110'), letterText.slice(0, 600));

  // "Email tenant": the notice as a PDF, served by e-mail now; the tenancy page says so.
  await Promise.all([page.waitForURL(/flash=/), page.getByRole('button', { name: 'Email tenant' }).click()]);
  check('the tenancy page says the notice went', (await page.textContent('body')).includes('Letter emailed to Rua Tenant'),
    page.url());
  const mailed = (await waitForMail(path.join(tmp, 'box'), (m) => /rua@example\.com/.test(m.to)).catch(() => null))?.raw;
  check('the sink holds the notice with its PDF', !!mailed && /^Subject: Notice to Terminate Tenancy - 4 Kowhai St, Napier/m.test(mailed) &&
    mailed.includes('application/pdf'), (mailed || '').slice(0, 800));
  await page.goto(`${base}/app/tenancies/${id}/termination-notice`);

  // A service date in the past: the browser holds the form back (the server refuses it too).
  await page.fill('#service_date', isoDaysFromNowNZ(-1));
  check('yesterday is not a valid service date', await page.$eval('#service_date', (e) => !e.checkValidity()));

  // Tenancy -> More -> Entry notice for repairs: a date inside the 24 hours' notice is refused,
  // naming the earliest date.
  await page.goto(`${base}/app/tenancies/${id}`);
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/\/entry-notice$/), page.click('#more-menu a[href$="/entry-notice"]')]);
  await page.selectOption('#entry_reason', 'maintenance');
  await page.fill('#entry_date', isoDaysFromNowNZ(1));
  await page.fill('#entry_from', '09:00');
  await page.fill('#entry_to', '11:00');
  await page.selectOption('#service_method', 'in_person');
  // Served in person at 20:00: 24 hours end at 20:00 tomorrow, after the hours of entry, so the
  // earliest entry is 08:00 the day after.
  await page.fill('#service_time', '20:00');
  await Promise.all([page.waitForLoadState('load'), page.click('#entry-form button[type=submit]')]);
  const refusal = (await page.textContent('[role=alert]')) || '';
  check('an entry tomorrow is refused', refusal.includes(`the earliest lawful time of entry is ${ddmmyyyy(isoDaysFromNowNZ(2))} at 08:00.`), refusal);
  await page.fill('#entry_date', isoDaysFromNowNZ(3));
  await Promise.all([page.waitForLoadState('load'), page.click('#entry-form button[type=submit]')]);
  check('the entry letter shows', (await page.textContent('#purpose')) === 'Repairs or maintenance' &&
    (await page.textContent('#entry-date')) === ddmmyyyy(isoDaysFromNowNZ(3)));
  const entry = await page.textContent('main');
  check('no ISO date on the entry notice', !/\b\d{4}-\d\d-\d\d\b/.test(entry), entry.match(/\b\d{4}-\d\d-\d\d\b/));
  await page.screenshot({ path: path.join(outDir, 'entry-notice.png'), fullPage: true });

  // Tenancy -> More -> Welcome letter: one section filled, Generate.
  await page.goto(`${base}/app/tenancies/${id}`);
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/\/welcome-letter$/), page.click('#more-menu a[href$="/welcome-letter"]')]);
  await page.fill('#payment_details', 'Account 01-1234-5678901-00\nReference: your name');
  await Promise.all([page.waitForLoadState('load'), page.click('button[form="welcome-form"]')]);
  const welcome = await page.textContent('#welcome-letter');
  check('the welcome letter greets the tenant with the rent', welcome.includes('Dear Rua Tenant,') &&
    (await page.textContent('#rent')) === '$450/wk' && welcome.includes('Rent Payments') && !welcome.includes('Parking'), welcome);

  // Tenancy -> More -> Breach notice: the notice to remedy in 14 days.
  await page.goto(`${base}/app/tenancies/${id}`);
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/\/breach-notice$/), page.click('#more-menu a[href$="/breach-notice"]')]);
  await page.selectOption('#breach_type', 'damage');
  await page.fill('#breach_details', 'A broken window in the lounge.');
  await page.fill('#remedy_action', 'Have the window repaired.');
  await Promise.all([page.waitForLoadState('load'), page.click('button[form="breach-form"]')]);
  check('the notice to remedy shows', (await page.textContent('#breach-title')) === 'Notice to Remedy Breach - 14 Days' &&
    (await page.textContent('#breach-nature')) === 'Property damage');

  // A fixed term ending in 20 days: More -> Fixed-term notice, the amber banner; only option 2.
  await addProperty(page, base, { line1: '9 Rimu Rd', city: 'Napier', postcode: '4110' });
  await page.goto(`${base}/app/tenancies/new`);
  await page.selectOption('#property_id', { label: '9 Rimu Rd, Napier' });
  await page.selectOption('#tenant_id', { label: 'Rua Tenant' });
  await page.fill('#start_date', isoDaysFromNowNZ(-400));
  await page.fill('#end_date', isoDaysFromNowNZ(20));
  await page.fill('#weekly_rent', '500');
  await page.selectOption('#tenancy_type', 'fixed');
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_created/), page.click('#tenancy-form button[type=submit]')]);
  const fixedID = (await page.getAttribute('table tr[data-href]:has-text("9 Rimu Rd")', 'data-href')).split('/')[3];
  await page.goto(`${base}/app/tenancies/${fixedID}`);
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/\/fixed-term-notice$/), page.click('#more-menu a[href$="/fixed-term-notice"]')]);
  check('the banner counts 20 days', (await page.textContent('#term-banner')).startsWith('Only 20 days until end of fixed term.'));
  await page.uncheck('#offer_periodic');
  await page.check('#fixed_rent_change_increase');
  check('choosing a change shows the new rent', await page.isVisible('#fixed_new_weekly_rent'));
  await page.fill('#fixed_new_weekly_rent', '520');
  await Promise.all([page.waitForLoadState('load'), page.click('#ftn-form button[type=submit]')]);
  check('only option 2 and the vacate box', (await page.textContent('#option-fixed')).startsWith('Option 2 - Sign a new fixed-term agreement') &&
    (await page.textContent('#option-vacate')).startsWith('Option 2 - Vacate the property') && (await page.$('#option-periodic')) === null);
  check('the new rent is in the letter', (await page.textContent('#option-fixed')).includes('$520'));
  await page.screenshot({ path: path.join(outDir, 'fixed-term-notice.png'), fullPage: true });
}, {
  signInOverHTTP: true,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return () => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>' });
  },
}));
