// Browser test of the law a landlord's pages state, on a server whose own zone is New Zealand's
// (TZ=Pacific/Auckland) and reached at the application's own host: the landlord adds a New South
// Wales property, a tenant and a tenancy through their forms; the notice to remedy's legal box and
// its downloaded PDF cite the state's section and tribunal, the bond refund link lands on the
// tenancy, which says its state's authority holds the bond, the arrears guide and the help centre's
// Resources tab are the state's, the reminders say 7 days before entry, and a window of entry
// outside the state's hours is refused by its field's message. A Victorian property then makes the
// account Victorian: the help centre follows, the reminders say 7 days and "at most once every 6
// months", while the New South Wales tenancy's pages keep their state. The Edit form's rent change
// applies from the date it shows; a rent increase served by e-mail is recorded from its effective
// date. Every page is audited with axe-core on load.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { addTenancy, addTenant, check, isoDaysFromNowIn, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

// A property in an Australian state through its form.
async function addStateProperty(page, base, { line1, city, postcode, state }) {
  await page.goto(`${base}/app/properties/new`);
  await page.fill('#address_line1', line1);
  await page.fill('#city', city);
  await page.fill('#postcode', postcode);
  await page.fill('#country', 'AU');
  await page.selectOption('#state', state);
  await Promise.all([page.waitForURL(/flash=flash\.property_created/), page.click('#property-form button[type=submit]')]);
}

async function tenancyID(page, base, address) {
  await page.goto(`${base}/app/tenancies`);
  const row = page.locator('table tr[data-href]', { hasText: address });
  return (await row.first().getAttribute('data-href')).split('/')[3];
}

process.exit(await runBrowserTest('law', async ({ page, base }) => {
  await addStateProperty(page, base, { line1: '1 George St', city: 'Sydney', postcode: '2000', state: 'NSW' });
  await addTenant(page, base, { name: 'Nina Tenant', email: 'nina@example.com' });
  await addTenancy(page, base, { property: '1 George St, Sydney', tenant: 'Nina Tenant', start: isoDaysFromNowNZ(-30),
    rent: '600' });
  const nsw = await tenancyID(page, base, '1 George St');

  // The notice to remedy: the legal box, the letter and its PDF cite the state's section.
  await page.goto(`${base}/app/tenancies/${nsw}/breach-notice`);
  const legal = await page.textContent('#breach-legal');
  check('the legal box cites s87 and NCAT', legal.includes('section 87 of the Residential Tenancies Act 2010') &&
    legal.includes('NSW Civil and Administrative Tribunal (NCAT)') && !(await page.textContent('body')).includes('RTA 1986'), legal);
  await page.selectOption('#breach_type', 'damage');
  await page.fill('#breach_details', 'The fence is down.');
  await page.fill('#remedy_action', 'Repair the fence.');
  await Promise.all([page.waitForLoadState('load'), page.click('button[form="breach-form"]')]);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-letter-btn')]);
  const pdf = spawnSync('pdftotext', [await download.path(), '-'], { encoding: 'utf8' }).stdout.replace(/\s+/g, ' ');
  check('its PDF cites the same section and tribunal', pdf.includes('section 87 of the Residential Tenancies Act 2010') &&
    pdf.includes('NSW Civil and Administrative Tribunal (NCAT)'), pdf.slice(0, 800));

  // Bond refunds here go through New Zealand's Tenancy Services: the menu's link lands on the
  // tenancy, which says the state's authority holds this bond.
  await page.goto(`${base}/app/tenancies/${nsw}`);
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/bond_nz_only/), page.click('#more-menu a[href$="/bond-claim"]')]);
  check('the bond refund link lands on the tenancy, which says so',
    (await page.textContent('body')).includes("this tenancy's bond is held by its state's bond authority"));

  // No property in view: the account's state, which its property made New South Wales.
  await page.goto(`${base}/app/arrears-guide`);
  const guide = await page.textContent('body');
  check('the arrears guide is New South Wales law', guide.includes('section 88 of the Residential Tenancies Act 2010') &&
    !guide.includes('Residential Tenancies Act 1986'));
  await page.goto(`${base}/app/help`);
  await page.click('#tab-resources');
  const resources = await page.textContent('#panel-resources');
  check('the help centre offers NSW Resources', (await page.textContent('#tab-resources')).includes('NSW Resources') &&
    resources.includes('NSW Civil and Administrative Tribunal (NCAT)') &&
    resources.includes("At least 7 days' written notice before entry"), resources.slice(0, 600));
  await page.screenshot({ path: path.join(outDir, 'law-help-resources.png'), fullPage: true });
  await page.goto(`${base}/app/reminders`);
  check('the inspection reminder says 7 days', (await page.textContent('body')).includes("at least 7 days' written notice"));

  // A window of entry before the state's hours is refused with the field's message.
  await page.goto(`${base}/app/tenancies/${nsw}/entry-notice`);
  check('the entry form states the hours', (await page.textContent('#entry-hours')).includes('between 08:00 and 20:00'));
  await page.selectOption('#entry_reason', 'inspection');
  await page.fill('#entry_date', isoDaysFromNowNZ(10));
  await page.fill('#entry_from', '07:00');
  await page.fill('#entry_to', '08:30');
  await page.selectOption('#service_method', 'in_person');
  await Promise.all([page.waitForLoadState('load'), page.click('#entry-form button[type=submit]')]);
  const refusal = (await page.textContent('[role=alert]')) || '';
  check('a window from 07:00 is refused', refusal.includes('Time window: entry is allowed between 08:00 and 20:00 only.'), refusal);

  // A Victorian property: the account follows it; the New South Wales tenancy keeps its own law.
  await addStateProperty(page, base, { line1: '2 Collins St', city: 'Melbourne', postcode: '3000', state: 'VIC' });
  await addTenancy(page, base, { property: '2 Collins St, Melbourne', tenant: 'Nina Tenant', start: isoDaysFromNowNZ(-30),
    rent: '550' });
  await page.goto(`${base}/app/help`);
  check('the help centre now offers VIC Resources', (await page.textContent('#tab-resources')).includes('VIC Resources'));
  await page.goto(`${base}/app/reminders`);
  const reminders = await page.textContent('body');
  check('the Victorian reminder says 7 days and its limit', reminders.includes("at least 7 days' written notice") &&
    reminders.includes('at most once every 6 months') && !reminders.includes("at least 24 hours' written notice"));
  await page.goto(`${base}/app/tenancies/${nsw}/breach-notice`);
  check('the New South Wales tenancy keeps its section',
    (await page.textContent('#breach-legal')).includes('section 87 of the Residential Tenancies Act 2010'));

  // The Edit form: a changed rent applies from the date it shows (today), not from the start.
  await page.goto(`${base}/app/tenancies/${nsw}/edit`);
  // Today in New South Wales, where the tenancy is: an hour or two behind New Zealand's date around midnight.
  const sydneyToday = isoDaysFromNowIn('Australia/Sydney', 0);
  check('the rent change asks from when, today by default', (await page.inputValue('#rent_from')) === sydneyToday);
  // A rise keeps the rent-increase page's rules (its notice, 12 months since the start): refused
  // with the reason; a lower rent from today is written.
  await page.fill('#weekly_rent', '650');
  await Promise.all([page.waitForLoadState('load'), page.click('#tenancy-form button[type=submit]')]);
  const refusedRise = (await page.textContent('main')) || '';
  check('a rise from today is refused with the notice it needs', refusedRise.includes('A rent increase needs 60 days'),
    refusedRise.slice(0, 600));
  await page.fill('#weekly_rent', '550');
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_updated/), page.click('#tenancy-form button[type=submit]')]);
  const csv = await (await page.request.get(`${base}/app/tenancies/${nsw}/rent-summary.csv`)).text();
  const due = csv.split('\n').slice(1).filter((l) => /^\d{4}-\d\d-\d\d,/.test(l) && l.slice(0, 10) <= sydneyToday);
  check('the periods already due keep their rent', due.length >= 4 && due.every((l) => l.split(',')[1] === '600.00'), csv);

  // A rent increase served by e-mail: the letter states the service and its receipt, and the new
  // rent is recorded from the letter's effective date as a dated row (the page then shows it as
  // the last change).
  await page.goto(`${base}/app/tenancies/${nsw}/rent-increase`);
  await page.fill('#rent-input', '700');
  const earliest = await page.getAttribute('#effective-date-input', 'min');
  check('the effective date starts at the earliest date', earliest && (await page.inputValue('#effective-date-input')) === earliest);
  await page.selectOption('#service_method', 'email');
  await Promise.all([page.waitForLoadState('load'), page.click('button[form="rent-increase-form"]')]);
  const served = (await page.textContent('#served-line')) || '';
  check('the letter states its service by e-mail and its receipt', served.startsWith('Served by e-mail on ') &&
    served.includes('deemed received'), served);
  await Promise.all([page.waitForURL(/flash=flash\.rent_change_recorded/), page.click('#record-rent-btn')]);
  await page.goto(`${base}/app/tenancies/${nsw}/rent-increase`);
  const shown = earliest.split('-').reverse().join('/');
  check('the rise is recorded from its effective date', (await page.textContent('main')).includes(`${shown} ($700`),
    (await page.textContent('main')).slice(0, 600));
}, { prepare: async () => () => ({ TZ: 'Pacific/Auckland' }) }));
